// Block framing of the transfer application: start byte, stuffed data, end byte, CRC-16/XMODEM.
#pragma once

#include "link/block_frame.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace emu {

constexpr uint8_t kBlockStart = 0x01;
constexpr uint8_t kBlockEnd = 0x02;
constexpr uint8_t kBlockEscape = 0x03;
constexpr size_t kMaxBlockData = 1024;

// CRC-16/XMODEM, the program's own (known-answer vectors in tests/link and tests/emu).
using wexon::Crc16;

// One framed block; the check value sent is the CRC plus checkAdd (1 for the filename block).
std::string EncodeBlock(const uint8_t* data, size_t n, uint16_t checkAdd);

// Collects one block after its start byte: data (unstuffed), end byte, two check bytes.
class BlockReader {
  public:
    void Begin();
    // True once the second check byte has arrived.
    bool Feed(uint8_t b);
    bool InProgress() const { return m_state != State::Idle; }
    // The check matches and the data fit into one block.
    bool Valid(uint16_t checkAdd) const;
    const std::string& Data() const { return m_data; }
    bool Overflowed() const { return m_overflow; }

  private:
    enum class State { Idle, Data, Escaped, CheckLow, CheckHigh };
    State m_state = State::Idle;
    std::string m_data;
    bool m_overflow = false;
    uint16_t m_check = 0;
};

} // namespace emu
