/*
 * Pins the wire format of a block to fixed bytes: the checksum, the escaping and the finished
 * frame. A frame is 0x01, the escaped data, 0x02 and two checksum bytes, low byte first.
 * EncodeFrame takes the checksum from its caller instead of working it out.
 */
#include "link/block_frame.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace wexon;

namespace {
std::vector<uint8_t> Bytes(const std::string& s) {
    return {s.begin(), s.end()};
}
} // namespace

TEST(Crc16, KnownValues) {
    struct Case {
        std::string data;
        uint16_t crc;
    } cases[] = {
        {"123456789", 0x31C3},          {"", 0x0000}, {"abc", 0x9DD6}, {"A", 0x58E5},
        {std::string(1, '\0'), 0x0000},
    };
    for (const auto& c : cases) {
        auto b = Bytes(c.data);
        EXPECT_EQ(Crc16(b.data(), b.size()), c.crc) << c.data;
    }
}

// 0x01, 0x02 and 0x03 go out as 0x03 followed by the byte plus 3, so 0x02 becomes 0x03 0x05.
TEST(BlockFrame, EscapesTheFrameBytes) {
    struct Case {
        std::vector<uint8_t> data;
        std::vector<uint8_t> wire;
    } cases[] = {
        {{0x02}, {0x03, 0x05}},
        {{0x01, 0x03}, {0x03, 0x04, 0x03, 0x06}},
        {{0x00, 0x04, 0xFF, 'a'}, {0x00, 0x04, 0xFF, 'a'}},
        {{}, {}},
    };
    for (const auto& c : cases) {
        uint8_t out[8] = {};
        size_t n = EscapeData(c.data.data(), c.data.size(), out);
        EXPECT_EQ(std::vector<uint8_t>(out, out + n), c.wire);
    }
}

TEST(BlockFrame, FilenameBlockCarriesCrcPlusOne) {
    auto abc = Bytes("abc");
    uint8_t frame[kMaxFrame];
    // 0x9DD6 + 1 is 0x9DD7, sent as 0xD7 0x9D.
    size_t n = EncodeFrame(abc.data(), abc.size(), Crc16(abc.data(), 3) + 1, frame);
    EXPECT_EQ(std::vector<uint8_t>(frame, frame + n),
              (std::vector<uint8_t>{0x01, 'a', 'b', 'c', 0x02, 0xD7, 0x9D}));
}

TEST(BlockFrame, LargestBlockFitsTheFrameBuffer) {
    // Every 0x02 doubles, which is the longest a full block can get.
    std::vector<uint8_t> data(kMaxBlock, 0x02);
    uint8_t frame[kMaxFrame];
    EXPECT_EQ(EncodeFrame(data.data(), data.size(), 0, frame), size_t(kMaxFrame));
    EXPECT_EQ(frame[kMaxFrame - 3], kBlockEnd);
}
