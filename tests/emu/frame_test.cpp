// Block framing and CRC of the emulator.
#include <gtest/gtest.h>
#include <string>

#include "tools/emu/frame.h"

namespace {

// Points into the string itself. With a literal as argument the temporary string lives only to the
// end of the full expression, so pass the result straight on and do not keep it.
const uint8_t* Bytes(const std::string& s) {
    return reinterpret_cast<const uint8_t*>(s.data());
}

TEST(EmuFrame, CrcMatchesTheXmodemCheckValues) {
    struct Case {
        std::string data;
        uint16_t crc;
    };
    // The empty input giving 0 shows that the CRC starts from 0 and is not inverted at the end.
    const Case cases[] = {{"123456789", 0x31C3}, {"", 0x0000}, {"abc", 0x9DD6}};
    for (const Case& c : cases)
        EXPECT_EQ(emu::Crc16(Bytes(c.data), c.data.size()), c.crc) << c.data;
}

TEST(EmuFrame, StuffsTheThreeFramingBytesAndSendsTheCheckLowByteFirst) {
    std::string data = std::string("\x01\x02\x03", 3) + "A";
    std::string frame = emu::EncodeBlock(Bytes(data), data.size(), 0);
    uint16_t crc = emu::Crc16(Bytes(data), data.size());
    // Each framing byte goes out as 0x03 and its value plus 3: 01 becomes 03 04, 02 becomes 03 05
    // and 03 becomes 03 06, while A stays as it is. Start, six stuffed bytes, A and end make 9.
    std::string expected = std::string("\x01\x03\x04\x03\x05\x03\x06"
                                       "A\x02",
                                       9);
    expected.push_back(static_cast<char>(crc & 0xFF));
    expected.push_back(static_cast<char>(crc >> 8));
    EXPECT_EQ(frame, expected);
}

TEST(EmuFrame, FilenameBlockCarriesCrcPlusOne) {
    // The CRC of abc is 0x9DD6, so 0x9DD7 is sent, D7 first. The size is 1 + 3 + 1 + 2 = 7.
    std::string frame = emu::EncodeBlock(Bytes("abc"), 3, 1);
    ASSERT_EQ(frame.size(), 7u);
    EXPECT_EQ(static_cast<uint8_t>(frame[5]), 0xD7);
    EXPECT_EQ(static_cast<uint8_t>(frame[6]), 0x9D);
}

// Feeds a frame (without its start byte) to a reader; true when it completed.
bool Feed(emu::BlockReader& reader, const std::string& frame) {
    reader.Begin();
    bool done = false;
    // Begin stands for the start byte at index 0. Only the last result is kept, so the frame must
    // complete exactly on its final byte.
    for (size_t i = 1; i < frame.size(); ++i)
        done = reader.Feed(static_cast<uint8_t>(frame[i]));
    return done;
}

TEST(EmuFrame, ReaderRecoversEveryByteValue) {
    std::string data;
    // Since 7 is odd, i * 7 runs through all 256 byte values four times, the framing bytes among
    // them.
    for (int i = 0; i < 1024; ++i)
        data.push_back(static_cast<char>(i * 7));
    emu::BlockReader reader;
    ASSERT_TRUE(Feed(reader, emu::EncodeBlock(Bytes(data), data.size(), 0)));
    EXPECT_TRUE(reader.Valid(0));
    EXPECT_FALSE(reader.Valid(1));
    EXPECT_EQ(reader.Data(), data);
}

TEST(EmuFrame, ReaderRejectsAChangedByteAndAnOverlongBlock) {
    std::string frame = emu::EncodeBlock(Bytes("hello"), 5, 0);
    // Index 0 is the start byte and 1 the h, so this changes the e. The frame still completes and
    // only its check fails.
    frame[2] = 'E';
    emu::BlockReader reader;
    ASSERT_TRUE(Feed(reader, frame));
    EXPECT_FALSE(reader.Valid(0));

    std::string big(1025, 'x');
    std::string frame2 = emu::EncodeBlock(Bytes(big), big.size(), 0);
    ASSERT_TRUE(Feed(reader, frame2));
    EXPECT_TRUE(reader.Overflowed());
    EXPECT_FALSE(reader.Valid(0));
    EXPECT_EQ(reader.Data().size(), emu::kMaxBlockData);
}

TEST(EmuFrame, AStartByteInsideABlockStartsItOver) {
    std::string good = emu::EncodeBlock(Bytes("new"), 3, 0);
    emu::BlockReader reader;
    reader.Begin();
    for (char c : std::string("old"))
        reader.Feed(static_cast<uint8_t>(c));
    bool done = false;
    for (char c : good)
        done = reader.Feed(static_cast<uint8_t>(c));
    ASSERT_TRUE(done);
    EXPECT_TRUE(reader.Valid(0));
    EXPECT_EQ(reader.Data(), "new");
}

} // namespace
