/*
 * Checks the link's block framing in both directions: CRC, escaping and whole frames are compared
 * with hand-written bytes, then a decoder is fed wire forms one byte at a time. A frame is the
 * start byte 0x01, the escaped data, the end byte 0x02 and two check bytes, low byte first.
 * Escaping writes 0x03 and then the byte plus 3, so no start or end byte occurs inside the data.
 * The decoder keeps its state between Feed calls, so each table row gets a fresh one and the last
 * test resets its decoder before using it again.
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

// 0x31C3 is the usual check value of the CRC with polynomial 0x1021 and start value 0. Because of
// that zero start, the empty input and a single zero byte both give 0.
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

// 0x04 goes out unchanged although it also ends the pair for 0x01: it has that meaning only right
// after 0x03.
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
        // The longest row has four bytes and each can double, so eight bytes are enough.
        uint8_t out[8] = {};
        size_t n = EscapeData(c.data.data(), c.data.size(), out);
        EXPECT_EQ(std::vector<uint8_t>(out, out + n), c.wire);
    }
}

// EncodeFrame sends the check it is given and does not work one out: 0x9DD6 + 1 is 0x9DD7, which
// goes out as D7 9D.
TEST(BlockFrame, FilenameBlockCarriesCrcPlusOne) {
    auto abc = Bytes("abc");
    uint8_t frame[kMaxFrame];
    size_t n = EncodeFrame(abc.data(), abc.size(), Crc16(abc.data(), 3) + 1, frame);
    EXPECT_EQ(std::vector<uint8_t>(frame, frame + n),
              (std::vector<uint8_t>{0x01, 'a', 'b', 'c', 0x02, 0xD7, 0x9D}));
}

// With every data byte escaped the frame takes 2 * kMaxBlock bytes plus start, end and two check
// bytes, which must be exactly kMaxFrame.
TEST(BlockFrame, LargestBlockFitsTheFrameBuffer) {
    std::vector<uint8_t> data(kMaxBlock, 0x02);
    uint8_t frame[kMaxFrame];
    EXPECT_EQ(EncodeFrame(data.data(), data.size(), 0, frame), size_t(kMaxFrame));
    EXPECT_EQ(frame[kMaxFrame - 3], kBlockEnd);
}

// The decoder fed a wire form byte by byte: where it ends up and what it holds.
TEST(FrameDecoder, WireFormsTable) {
    using State = CFrameDecoder::State;
    const auto abc = Bytes("abc");
    const uint16_t abcCrc = Crc16(abc.data(), abc.size());
    const uint8_t lo = abcCrc & 0xFF, hi = abcCrc >> 8;
    const std::vector<uint8_t> escaped = {0x01, 0x02, 0x03};
    const uint16_t escCrc = Crc16(escaped.data(), escaped.size());
    struct Case {
        const char* what;
        std::vector<uint8_t> wire;
        State state;
        std::vector<uint8_t> data;
        // False for each unfinished frame too, even the row without a start, whose empty data
        // would have the CRC 0.
        bool matches;
    } cases[] = {
        {"plain block", {0x01, 'a', 'b', 'c', 0x02, lo, hi}, State::complete, abc, true},
        {"noise before the start is skipped",
         {'n', 0x00, 0xFF, 0x01, 'a', 'b', 'c', 0x02, lo, hi},
         State::complete,
         abc,
         true},
        {"a second start begins afresh",
         {0x01, 'x', 'y', 0x01, 'a', 'b', 'c', 0x02, lo, hi},
         State::complete,
         abc,
         true},
        {"escape pairs give the frame bytes",
         {0x01, 0x03, 0x04, 0x03, 0x05, 0x03, 0x06, 0x02, uint8_t(escCrc & 0xFF),
          uint8_t(escCrc >> 8)},
         State::complete,
         escaped,
         true},
        {"an escaped start is data, not a new block",
         {0x01, 'a', 0x03, 0x01, 0x02, 0x00, 0x00},
         State::complete,
         {'a', 0xFE},
         false},
        {"wrong check",
         {0x01, 'a', 'b', 'c', 0x02, lo, uint8_t(hi ^ 1)},
         State::complete,
         abc,
         false},
        {"empty block", {0x01, 0x02, 0x00, 0x00}, State::complete, {}, true},
        {"bytes after the check are not taken",
         {0x01, 'a', 'b', 'c', 0x02, lo, hi, 0x01, 'z'},
         State::complete,
         abc,
         true},
        {"cut in the data", {0x01, 'a', 'b'}, State::data, {'a', 'b'}, false},
        {"cut inside an escape", {0x01, 'a', 0x03}, State::escaped, {'a'}, false},
        {"cut before the high check byte", {0x01, 'a', 0x02, 0x00}, State::checkHigh, {'a'}, false},
        {"no start at all", {'a', 'b', 0x02, 0x03}, State::hunting, {}, false},
    };
    // The state that the last Feed returned is not enough here: data and check are judged as well,
    // so bytes fed after the end must change none of the three.
    for (const auto& c : cases) {
        CFrameDecoder decoder;
        for (uint8_t b : c.wire)
            decoder.Feed(b);
        EXPECT_EQ(decoder.GetState(), c.state) << c.what;
        EXPECT_EQ(std::vector<uint8_t>(decoder.Data(), decoder.Data() + decoder.Size()), c.data)
            << c.what;
        EXPECT_EQ(decoder.CheckMatches(), c.matches) << c.what;
    }
}

TEST(FrameDecoder, OverflowPastTheLargestBlockAndReset) {
    CFrameDecoder decoder;
    decoder.Feed(kBlockStart);
    for (int i = 0; i < kMaxBlock; ++i)
        EXPECT_EQ(decoder.Feed('d'), CFrameDecoder::State::data);
    EXPECT_EQ(decoder.Feed('d'), CFrameDecoder::State::overflow);
    EXPECT_EQ(decoder.Feed(kBlockEnd), CFrameDecoder::State::overflow); // no more bytes taken
    EXPECT_EQ(decoder.Size(), size_t(kMaxBlock));
    // Reset, then the largest block escaped throughout comes back whole, the filename
    // block's check included.
    decoder.Reset();
    EXPECT_EQ(decoder.GetState(), CFrameDecoder::State::hunting);
    std::vector<uint8_t> data(kMaxBlock);
    // The values 0 to 4 repeat, so the three bytes that need escaping stand next to 0 and 4, which
    // do not.
    for (size_t i = 0; i < data.size(); ++i)
        data[i] = static_cast<uint8_t>(i % 5);
    uint8_t frame[kMaxFrame];
    const size_t n =
        EncodeFrame(data.data(), data.size(), Crc16(data.data(), data.size()) + 1, frame);
    for (size_t i = 0; i < n; ++i)
        decoder.Feed(frame[i]);
    ASSERT_TRUE(decoder.Complete());
    EXPECT_EQ(std::vector<uint8_t>(decoder.Data(), decoder.Data() + decoder.Size()), data);
    // The check was sent one too high, so the plain comparison fails and only the one that allows
    // for an offset of 1 succeeds.
    EXPECT_FALSE(decoder.CheckMatches());
    EXPECT_TRUE(decoder.CheckMatches(1));
}
