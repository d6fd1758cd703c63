/*
 * Looks up list items by case-folded relative path through an open-addressed hash table. Add,
 * Remove and Find hash the path and let Probe walk to its cell, which holds a single item or the
 * number of a group sorted by KeyOf. The table keeps no text and compares against the items' own,
 * so an item must be removed while its old path is still in place. Add turns a single item into a
 * group, and Remove turns a group of one back.
 */
#include "formats/itl_index.h"

#include "formats/itl_item.h"
#include "formats/itl_pack.h"
#include "formats/rel_path.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace {

bool IsAscii(std::string_view text) {
    for (char c : text)
        if (static_cast<unsigned char>(c) >= 0x80)
            return false;
    return true;
}

char LowerAscii(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c + ('a' - 'A')) : c;
}

uint32_t HashLowered(std::string_view text) {
    uint64_t h = 0xcbf29ce484222325ull; // FNV-1a over the lowered bytes, then mixed
    for (char c : text) {
        h ^= static_cast<unsigned char>(LowerAscii(c));
        h *= 0x100000001b3ull;
    }
    // The table picks a cell from the low bits, so the high bits are folded down into them.
    h ^= h >> 33;
    h *= 0xff51afd7ed558ccdull;
    h ^= h >> 33;
    const uint32_t hash = static_cast<uint32_t>(h) & 0x7FFFFFFFu;
    // The top bit stays free for kShared, and 0 becomes 1 because a tag of 0 means an empty cell.
    return hash != 0 ? hash : 1;
}

// The hash of the path as FoldCase lowers it; only a path with letters beyond ASCII is copied.
uint32_t FoldedHash(std::string_view path) {
    return IsAscii(path) ? HashLowered(path) : HashLowered(formats::FoldCase(path));
}

// As FoldCase(a) == FoldCase(b): lowering keeps every length.
bool FoldedEqual(std::string_view a, std::string_view b) {
    if (a.size() != b.size())
        return false;
    if (!IsAscii(a) || !IsAscii(b))
        return formats::FoldCase(a) == formats::FoldCase(b);
    for (size_t i = 0; i < a.size(); ++i)
        if (LowerAscii(a[i]) != LowerAscii(b[i]))
            return false;
    return true;
}

bool KeyBefore(const CItlItem* item, uint64_t key) {
    return CItlIndex::KeyOf(item) < key;
}

} // namespace

// Entry order 2 and item order 5 give 0x0000000200000005, so entry order decides first. The item
// must have an owner.
uint64_t CItlIndex::KeyOf(const CItlItem* item) {
    return (static_cast<uint64_t>(item->Owner()->m_dwOrder) << 32) | item->m_dwOrder;
}

CItlItem* const* CItlIndex::LowerBound(const Records& records, uint64_t key) {
    return std::lower_bound(records.begin(), records.end(), key, KeyBefore);
}

const CItlItem* CItlIndex::FirstOf(size_t cell) const {
    const Cell& at = m_cells[cell];
    // Any member would do, since a group's paths all fold alike; a group in use is never empty.
    return (at.tag & kShared) ? m_groups[at.group].front() : at.item;
}

CItlIndex::Records CItlIndex::RecordsOf(size_t cell) const {
    if (m_cells[cell].tag & kShared) {
        const std::vector<CItlItem*>& group = m_groups[m_cells[cell].group];
        return Records{group.data(), group.size()};
    }
    // This points into the cell itself, so a later Grow or Erase makes the result stale.
    return Records{&m_cells[cell].item, 1};
}

// Needs a table with at least one empty cell: with no cells the mask would be meaningless, and in
// a full table a missing path would loop forever. The hash is compared first, so texts are read
// only when the hashes agree.
size_t CItlIndex::Probe(std::string_view path, uint32_t hash, bool* pFound) const {
    const size_t mask = m_cells.size() - 1;
    for (size_t cell = hash & mask;; cell = (cell + 1) & mask) {
        const uint32_t tag = m_cells[cell].tag;
        if (tag == 0) {
            *pFound = false;
            return cell;
        }
        if ((tag & kHashBits) == hash && FoldedEqual(FirstOf(cell)->GetRelPath(), path)) {
            *pFound = true;
            return cell;
        }
    }
}

// Kept under seven tenths full, so that a path not in the table meets an empty cell soon.
void CItlIndex::Grow() {
    const size_t size = m_cells.empty() ? 16 : m_cells.size() * 2;
    std::vector<Cell> cells(size, Cell{0, {nullptr}});
    const size_t mask = size - 1;
    for (const Cell& from : m_cells) {
        if (from.tag == 0)
            continue;
        // The tag already holds the hash, so no path is read again. No two cells share a path, so
        // the first empty cell will do.
        size_t cell = from.tag & kHashBits & mask;
        while (cells[cell].tag != 0)
            cell = (cell + 1) & mask;
        cells[cell] = from;
    }
    m_cells.swap(cells);
}

size_t CItlIndex::NewGroup() {
    if (!m_freeGroups.empty()) {
        const size_t group = m_freeGroups.back();
        m_freeGroups.pop_back();
        return group;
    }
    m_groups.emplace_back();
    return m_groups.size() - 1;
}

// Items whose path leaves the destination are never found: nothing may act on them.
void CItlIndex::Add(CItlItem* item) {
    if (!item->IsSafe())
        return;
    const std::string_view path = item->GetRelPath();
    const uint32_t hash = FoldedHash(path);
    // With 16 cells, 11 paths fit; at the next Add 12 * 10 exceeds 16 * 7 and the table doubles.
    // An empty table grows here too, before Probe needs it.
    if ((m_used + 1) * 10 > m_cells.size() * 7)
        Grow();
    bool found = false;
    const size_t cell = Probe(path, hash, &found);
    Cell& at = m_cells[cell];
    if (!found) {
        at.tag = hash;
        at.item = item;
        ++m_used;
        return;
    }
    if (!(at.tag & kShared)) {
        const size_t group = NewGroup();
        // The item is copied out before at.group is set, because both share the same storage.
        m_groups[group].assign(1, at.item);
        at.tag |= kShared;
        at.group = group;
    }
    // Taken only after NewGroup, which may move the groups.
    std::vector<CItlItem*>& items = m_groups[at.group];
    const uint64_t key = KeyOf(item);
    // Nearly always the newest item of the newest entry: the end of the list.
    auto place = (KeyOf(items.back()) < key)
                     ? items.end()
                     : std::lower_bound(items.begin(), items.end(), key, KeyBefore);
    items.insert(place, item);
}

// Takes the cell out, moving back the cells after it that would no longer be reached.
void CItlIndex::Erase(size_t cell) {
    const size_t mask = m_cells.size() - 1;
    size_t hole = cell;
    for (size_t next = (hole + 1) & mask; m_cells[next].tag != 0; next = (next + 1) & mask) {
        const size_t home = m_cells[next].tag & kHashBits & mask;
        // True when the cell's home lies after the hole, up to its present place, counting round
        // the end. With 16 cells, hole 15 and next 0, a home of 15 must move back, while a home of
        // 0 stays.
        const bool reached =
            hole <= next ? (hole < home && home <= next) : (hole < home || home <= next);
        if (reached)
            continue;
        m_cells[hole] = m_cells[next];
        hole = next;
    }
    m_cells[hole].tag = 0;
    --m_used;
}

void CItlIndex::Remove(CItlItem* item) {
    if (!item->IsSafe() || m_cells.empty())
        return;
    const std::string_view path = item->GetRelPath();
    bool found = false;
    const size_t cell = Probe(path, FoldedHash(path), &found);
    if (!found)
        return;
    Cell& at = m_cells[cell];
    if (!(at.tag & kShared)) {
        // Another item may record the same path; its cell must stay.
        if (at.item == item)
            Erase(cell);
        return;
    }
    // Copied because setting at.item below overwrites at.group.
    const size_t group = at.group;
    std::vector<CItlItem*>& items = m_groups[group];
    auto it = std::lower_bound(items.begin(), items.end(), KeyOf(item), KeyBefore);
    if (it == items.end() || *it != item)
        return;
    items.erase(it);
    if (items.size() == 1) { // a path one item records holds it in its cell again
        at.tag &= kHashBits;
        at.item = items.front();
        std::vector<CItlItem*>().swap(items);
        m_freeGroups.push_back(group);
    }
}

void CItlIndex::Clear() {
    std::vector<Cell>().swap(m_cells);
    m_used = 0;
    std::vector<std::vector<CItlItem*>>().swap(m_groups);
    std::vector<size_t>().swap(m_freeGroups);
}

CItlIndex::Records CItlIndex::Find(const char* path) const {
    if (m_cells.empty())
        return {};
    // A null path is looked up as the empty path.
    const std::string_view text = path ? path : "";
    bool found = false;
    const size_t cell = Probe(text, FoldedHash(text), &found);
    return found ? RecordsOf(cell) : Records{};
}
