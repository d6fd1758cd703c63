/*
 * Builds the byte frame of one block. EncodeFrame wraps the output of EscapeData in its markers
 * and appends a check value the caller supplies, usually from Crc16, which works bytewise from a
 * table computed at compile time.
 */
#include "link/block_frame.h"

#include <array>

namespace wexon {
namespace {

constexpr std::array<uint16_t, 256> MakeTable() {
    std::array<uint16_t, 256> table{};
    for (unsigned i = 0; i < 256; ++i) {
        uint16_t crc = static_cast<uint16_t>(i << 8);
        for (int bit = 0; bit < 8; ++bit)
            crc = static_cast<uint16_t>((crc & 0x8000) ? (crc << 1) ^ 0x1021 : crc << 1);
        // The CRC of the single byte i; entry 1 is 0x1021.
        table[i] = crc;
    }
    return table;
}

constexpr std::array<uint16_t, 256> kTable = MakeTable();

} // namespace

uint16_t Crc16(const uint8_t* data, size_t count) {
    uint16_t crc = 0;
    for (size_t i = 0; i < count; ++i)
        crc = static_cast<uint16_t>((crc << 8) ^ kTable[((crc >> 8) ^ data[i]) & 0xFF]);
    return crc;
}

size_t EscapeData(const uint8_t* data, size_t count, uint8_t* out) {
    size_t n = 0;
    for (size_t i = 0; i < count; ++i) {
        uint8_t b = data[i];
        // Keeps the start and end markers out of the data: 0x02 goes out as 0x03 0x05.
        if (b >= kBlockStart && b <= kBlockEscape) {
            out[n++] = kBlockEscape;
            out[n++] = static_cast<uint8_t>(b + 3);
        } else {
            out[n++] = b;
        }
    }
    return n;
}

size_t EncodeFrame(const uint8_t* data, size_t count, uint16_t check, uint8_t* out) {
    if (count > static_cast<size_t>(kMaxBlock))
        count = kMaxBlock;
    size_t n = 0;
    out[n++] = kBlockStart;
    n += EscapeData(data, count, out + n);
    out[n++] = kBlockEnd;
    // Written unescaped and as given: SendBlocks passes the CRC plus 1 for a filename block.
    out[n++] = static_cast<uint8_t>(check & 0xFF);
    out[n++] = static_cast<uint8_t>(check >> 8);
    return n;
}

} // namespace wexon
