/*
 * Hands out item texts from fixed-size blocks and names each by one 32-bit offset, the block index
 * above the position in the block. Add fills the current block and asks NewBlock for another when
 * a text does not fit. Release counts a block's held bytes down and queues an emptied one for
 * NewBlock to reuse.
 */
#include "formats/itl_store.h"

#include <cstring>
#include <new>
#include <stdexcept>

namespace itl {

namespace {
constexpr size_t kMaxBlocks = size_t{1} << (32 - TextStore::kBlockBits);
}

uint32_t TextStore::NewBlock() {
    uint32_t index;
    if (!m_freeBlocks.empty()) {
        index = m_freeBlocks.back();
        m_freeBlocks.pop_back();
    } else {
        // The last offset is kNone: a full store would hand it out.
        if (m_blocks.size() + 1 >= kMaxBlocks)
            throw std::bad_alloc();
        index = static_cast<uint32_t>(m_blocks.size());
        m_blocks.emplace_back();
    }
    Block& block = m_blocks[index];
    block.text = std::make_unique<char[]>(kBlockSize);
    block.used = block.live = 0;
    return index;
}

uint32_t TextStore::Add(const char* text, size_t size) {
    if (size > kBlockSize)
        throw std::length_error("title list text longer than a block");
    if (m_current == kNone || kBlockSize - m_blocks[m_current].used < size)
        m_current = NewBlock();
    Block& block = m_blocks[m_current];
    // Block 2 with 100 bytes used gives 2 * 16384 + 100 = 32868, which At splits again.
    const uint32_t at = (m_current << kBlockBits) | block.used;
    if (size != 0)
        std::memcpy(block.text.get() + block.used, text, size);
    block.used += static_cast<uint32_t>(size);
    block.live += static_cast<uint32_t>(size);
    return at;
}

void TextStore::Release(uint32_t at, size_t size) {
    const uint32_t index = at >> kBlockBits;
    Block& block = m_blocks[index];
    // size must be the one given to Add, or live would not reach 0 with the last text.
    block.live -= static_cast<uint32_t>(size);
    if (block.live != 0)
        return;
    if (index == m_current) {
        block.used = 0; // nothing in it is held: start it again
        return;
    }
    block.text.reset();
    block.used = 0;
    m_freeBlocks.push_back(index);
}

} // namespace itl
