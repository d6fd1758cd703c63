/*
 * Keeps sorted slot lists under case-folded relative paths and searches them by a 64-bit key. Add
 * needs the item's owner, order numbers and path already set, and Remove needs them unchanged
 * since, because both work out the map key and the slot position from the item itself. Find and
 * LowerBound then serve the look-ups of the list and its entries.
 */
#include "formats/itl_index.h"

#include "formats/itl_item.h"
#include "formats/itl_pack.h"
#include "formats/rel_path.h"

#include <algorithm>

// Entry 2, item 5 gives 0x0000000200000005, so entry order decides before item order.
uint64_t CItlIndex::KeyOf(const CItlItem* item) {
    return (static_cast<uint64_t>(item->m_pOwner->m_dwOrder) << 32) | item->m_dwOrder;
}

CItlIndex::Slots::const_iterator CItlIndex::LowerBound(const Slots& slots, uint64_t key) {
    return std::lower_bound(slots.begin(), slots.end(), key,
                            [](const Slot& s, uint64_t k) { return s.key < k; });
}

// Items whose path leaves the destination are never found: nothing may act on them.
void CItlIndex::Add(CItlItem* item) {
    if (!item->IsSafe())
        return;
    Slots& slots = m_map[formats::FoldCase(item->GetRelPath())];
    const uint64_t key = KeyOf(item);
    // Nearly always the newest item of the newest entry: the end of the list.
    auto at = (slots.empty() || slots.back().key < key)
                  ? slots.end()
                  : slots.begin() + (LowerBound(slots, key) - slots.begin());
    slots.insert(at, Slot{item->m_pOwner, item, key});
}

void CItlIndex::Remove(CItlItem* item) {
    if (!item->IsSafe())
        return;
    auto found = m_map.find(formats::FoldCase(item->GetRelPath()));
    if (found == m_map.end())
        return;
    Slots& slots = found->second;
    auto it = LowerBound(slots, KeyOf(item));
    if (it != slots.end() && it->item == item)
        slots.erase(it);
    // Erasing an emptied path means a list returned by Find holds at least one slot.
    if (slots.empty())
        m_map.erase(found);
}

const CItlIndex::Slots* CItlIndex::Find(const char* path) const {
    auto found = m_map.find(formats::FoldCase(path ? path : ""));
    return found == m_map.end() ? nullptr : &found->second;
}
