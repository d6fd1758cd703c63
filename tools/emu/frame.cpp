/*
 * Packs data into blocks and reads them back byte by byte. A block is a start mark, the data with
 * its reserved bytes escaped, an end mark and a 16-bit check over the unescaped data. Begin
 * readies the reader, Feed returns true at the last check byte, and Valid then judges the block
 * with the same checkAdd the sender used.
 */
#include "tools/emu/frame.h"

namespace emu {

std::string EncodeBlock(const uint8_t* data, size_t n, uint16_t checkAdd) {
    std::string out;
    out.reserve(n * 2 + 4);
    out.push_back(static_cast<char>(kBlockStart));
    for (size_t i = 0; i < n; ++i) {
        uint8_t b = data[i];
        if (b >= kBlockStart && b <= kBlockEscape) {
            out.push_back(static_cast<char>(kBlockEscape));
            out.push_back(static_cast<char>(b + 3));
        } else {
            out.push_back(static_cast<char>(b));
        }
    }
    out.push_back(static_cast<char>(kBlockEnd));
    // The sum wraps at 16 bits, as in Valid; 0x1234 is sent as 34 12.
    uint16_t check = static_cast<uint16_t>(Crc16(data, n) + checkAdd);
    out.push_back(static_cast<char>(check & 0xFF));
    out.push_back(static_cast<char>(check >> 8));
    return out;
}

void BlockReader::Begin() {
    m_state = State::Data;
    m_data.clear();
    m_overflow = false;
    m_check = 0;
}

bool BlockReader::Feed(uint8_t b) {
    switch (m_state) {
    case State::Idle:
        return false;
    case State::Data:
        if (b == kBlockStart) {
            Begin(); // a new block starts over the broken one
        } else if (b == kBlockEnd) {
            m_state = State::CheckLow;
        } else if (b == kBlockEscape) {
            m_state = State::Escaped;
        } else if (m_data.size() < kMaxBlockData) {
            m_data.push_back(static_cast<char>(b));
        } else {
            // An oversized block is still read to its end, which keeps the reader in step; Valid
            // then refuses it.
            m_overflow = true;
        }
        return false;
    case State::Escaped:
        m_state = State::Data;
        // Takes off the 3 that EncodeBlock added.
        if (m_data.size() < kMaxBlockData)
            m_data.push_back(static_cast<char>(b - 3));
        else
            m_overflow = true;
        return false;
    case State::CheckLow:
        m_check = b;
        m_state = State::CheckHigh;
        return false;
    case State::CheckHigh:
        m_check = static_cast<uint16_t>(m_check | (b << 8));
        m_state = State::Idle;
        return true;
    }
    return false;
}

bool BlockReader::Valid(uint16_t checkAdd) const {
    if (m_overflow)
        return false;
    auto* p = reinterpret_cast<const uint8_t*>(m_data.data());
    return static_cast<uint16_t>(Crc16(p, m_data.size()) + checkAdd) == m_check;
}

} // namespace emu
