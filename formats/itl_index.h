#pragma once
// The look-up beside the title list: for every relative path (case folded), the items that
// record it, in entry order and then item order, which is the order a walk through the
// entries meets them. Entries and items carry rising order numbers that removals never
// change, so the index stays sorted without renumbering.
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

class CItlItem;
class CItlPack;

class CItlIndex {
  public:
    struct Slot {
        CItlPack* pack;
        CItlItem* item;
        uint64_t key; // entry order in the high half, item order in the low half
    };
    using Slots = std::vector<Slot>;

    static uint64_t KeyOf(const CItlItem* item);

    void Add(CItlItem* item);    // the item belongs to an entry of the list
    void Remove(CItlItem* item); // before it leaves, or its path changes
    void Clear() { m_map.clear(); }
    // The slots recording path (compared ignoring case), or NULL.
    const Slots* Find(const char* path) const;
    // The first slot at or after key.
    static Slots::const_iterator LowerBound(const Slots& slots, uint64_t key);

  private:
    std::unordered_map<std::string, Slots> m_map;
};
