#pragma once
// The block frame of the cable: start 0x01, data with 0x01-0x03 escaped as 0x03 and the byte
// plus 3, end 0x02, then the CRC-16/XMODEM of the raw data, low byte first.
#include <cstddef>
#include <cstdint>

namespace wexon {

constexpr int kMaxBlock = 1024;
constexpr uint8_t kBlockStart = 0x01;
constexpr uint8_t kBlockEnd = 0x02;
constexpr uint8_t kBlockEscape = 0x03;
constexpr uint8_t kBlockAccepted = 0xFF;
constexpr uint8_t kBlockAgain = 0x01;
constexpr uint8_t kBlockRefused = 0x02;
// A whole frame: start, every data byte escaped, end, two check bytes.
constexpr int kMaxFrame = 1 + 2 * kMaxBlock + 1 + 2;

// CRC-16/XMODEM: polynomial 0x1021, initial 0, no reflection, no final exclusive-or.
uint16_t Crc16(const uint8_t* data, size_t count);

// Escapes data into out (2 * count bytes at most); returns the bytes written.
size_t EscapeData(const uint8_t* data, size_t count, uint8_t* out);

// The whole frame of one block into out (kMaxFrame bytes); returns its length.
size_t EncodeFrame(const uint8_t* data, size_t count, uint16_t check, uint8_t* out);

// Reads one frame a byte at a time, with no I/O: bytes before the start are skipped, a start
// inside the data begins the block afresh, an escape takes the next byte less 3 whatever it
// is, and data past kMaxBlock bytes ends the frame as overflowed. Once complete or
// overflowed it takes no more bytes until Reset.
class CFrameDecoder {
  public:
    enum class State { hunting, data, escaped, checkLow, checkHigh, complete, overflow };

    void Reset();
    State Feed(uint8_t byte);
    State GetState() const { return m_state; }
    bool Complete() const { return m_state == State::complete; }
    bool Overflowed() const { return m_state == State::overflow; }
    // Complete, and the check that came is the CRC of the data plus checkAdd.
    bool CheckMatches(uint16_t checkAdd = 0) const;
    const uint8_t* Data() const { return m_data; }
    size_t Size() const { return m_size; }
    uint16_t Check() const { return m_check; }

  private:
    State m_state = State::hunting;
    uint8_t m_data[kMaxBlock] = {};
    size_t m_size = 0;
    uint16_t m_check = 0;
    void Store(uint8_t byte);
};

} // namespace wexon
