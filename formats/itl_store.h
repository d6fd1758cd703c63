#pragma once
// The text of a title list's items, kept together: each item holds only where its text
// starts. Texts go into blocks of 16 KiB that never move, so a text stays where it is (and a
// pointer to it stays good) as long as its item holds it; a block whose texts are all let go
// is given back. A list of a million short paths costs its paths' bytes, not a million heap
// strings.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace itl {

class TextStore {
  public:
    static constexpr uint32_t kNone = UINT32_MAX; // no text held
    static constexpr uint32_t kBlockBits = 14;
    static constexpr uint32_t kBlockSize = 1u << kBlockBits;

    TextStore() = default;
    TextStore(const TextStore&) = delete;
    TextStore& operator=(const TextStore&) = delete;

    // Copies size bytes (NULs included, at most kBlockSize) and tells where they are. Raises
    // std::bad_alloc when the store would pass 4 GiB.
    uint32_t Add(const char* text, size_t size);
    // The size bytes at `at` are no longer held.
    void Release(uint32_t at, size_t size);
    const char* At(uint32_t at) const {
        return m_blocks[at >> kBlockBits].text.get() + (at & (kBlockSize - 1));
    }

  private:
    struct Block {
        std::unique_ptr<char[]> text; // NULL once given back
        uint32_t used = 0;            // bytes handed out, from the start
        uint32_t live = 0;            // of those, still held
    };
    uint32_t NewBlock();

    std::vector<Block> m_blocks;
    std::vector<uint32_t> m_freeBlocks; // given back, to be used again
    uint32_t m_current = kNone;         // the block new texts go into
};

} // namespace itl
