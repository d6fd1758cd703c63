#pragma once
// The look-up beside the title list: for every relative path (case folded), the items that
// record it, in entry order and then item order, which is the order a walk through the
// entries meets them. Entries and items carry rising order numbers that removals never
// change, so the index stays sorted without renumbering.
//
// It holds no text of its own: an open table of the paths' hashes, each beside the one item
// that records the path or, for a path several items record, a group of them; a path is told
// from another of the same hash by the items' own text.
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

class CItlItem;
class CItlPack;

class CItlIndex {
  public:
    // The items recording one path, in list order; good until the index changes.
    struct Records {
        CItlItem* const* first = nullptr;
        size_t count = 0;
        CItlItem* const* begin() const { return first; }
        CItlItem* const* end() const { return first + count; }
        bool empty() const { return count == 0; }
    };

    static uint64_t KeyOf(const CItlItem* item); // entry order high, item order low

    void Add(CItlItem* item);    // the item belongs to an entry of the list
    void Remove(CItlItem* item); // before it leaves, or its path changes
    void Clear();
    // The items recording path (compared ignoring case); empty when there are none.
    Records Find(const char* path) const;
    // The first of records at or after key.
    static CItlItem* const* LowerBound(const Records& records, uint64_t key);

  private:
    // A tag of 0 is an empty cell; else the path's hash, and kShared when a group of the
    // items recording the path stands in the cell for its one item.
    struct Cell {
        uint32_t tag;
        union {
            CItlItem* item;
            size_t group;
        };
    };
    static constexpr uint32_t kShared = 0x80000000u;
    static constexpr uint32_t kHashBits = 0x7FFFFFFFu;

    // The cell holding path (its tag's hash bits are hash), or the empty cell it would take.
    size_t Probe(std::string_view path, uint32_t hash, bool* pFound) const;
    const CItlItem* FirstOf(size_t cell) const;
    Records RecordsOf(size_t cell) const;
    void Grow();
    void Erase(size_t cell);
    size_t NewGroup();

    std::vector<Cell> m_cells; // tag and item side by side: one cache line for both
    size_t m_used = 0;
    std::vector<std::vector<CItlItem*>> m_groups; // each in key order
    std::vector<size_t> m_freeGroups;
};
