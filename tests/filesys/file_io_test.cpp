// The open file of a file system: the one-file discipline, its errors, and the readers and
// writers of the installer's text files.
#include "filesys/local_file_sys.h"
#include "temp_drives.h"

#include <cstring>
#include <string>
#include <vector>

namespace {

class FileIoTest : public TempDrives {
  protected:
    // Opens C:\DATA holding bytes for reading.
    void OpenWith(CLocalFileSys& fs, const std::string& bytes) {
        WriteHostFile(m_c / "DATA", bytes);
        fs.SetPath("C:\\DATA");
        ASSERT_TRUE(fs.Open(false, kReadSize));
    }
};

struct TokenCase {
    std::string bytes;
    int32_t max;
    std::vector<std::string> tokens; // read one after another; "" at the end
    std::vector<uint32_t> positions; // the file position after each token
};

class ReadTokenTest : public FileIoTest, public ::testing::WithParamInterface<TokenCase> {};

TEST_P(ReadTokenTest, ReadsTheTokens) {
    const TokenCase& c = GetParam();
    CLocalFileSys fs;
    OpenWith(fs, c.bytes);
    for (size_t i = 0; i < c.tokens.size(); ++i) {
        std::vector<char> buffer(static_cast<size_t>(c.max) + 8, 'X');
        EXPECT_TRUE(fs.ReadToken(buffer.data(), c.max));
        EXPECT_EQ(std::string(buffer.data(), c.tokens[i].size()), c.tokens[i]) << "token " << i;
        EXPECT_EQ(buffer[c.tokens[i].size()], '\0') << "token " << i;
        EXPECT_EQ(buffer[static_cast<size_t>(c.max)], 'X') << "wrote past max";
        EXPECT_EQ(fs.GetPos(), c.positions[i]) << "token " << i;
    }
    fs.Close();
}

INSTANTIATE_TEST_SUITE_P(
    Tokens, ReadTokenTest,
    ::testing::Values(
        // leading separators eaten, the ending one consumed
        TokenCase{"\t\nPACK\t", 16, {"PACK", ""}, {7, 7}},
        TokenCase{
            "QEVO_ITL\t1\t2\r\nPACK", 16, {"QEVO_ITL", "1", "2", "PACK", ""}, {9, 11, 13, 18, 18}},
        // spaces belong to the token, NUL is stored like any byte
        TokenCase{"A B\tC", 16, {"A B", "C"}, {4, 5}},
        TokenCase{std::string("A\0B\t", 4), 16, {std::string("A\0B", 3)}, {4}},
        // a long token is cut to max - 1; max bytes are consumed, the rest is the next one
        TokenCase{"ABCDEFG\tH", 4, {"ABC", "EFG", "H"}, {4, 8, 9}},
        // max 1 gives an empty token and consumes one byte
        TokenCase{"AB", 1, {"", ""}, {1, 2}}));

TEST_F(FileIoTest, ReadStringStopsAfterTheNul) {
    CLocalFileSys fs;
    OpenWith(fs, std::string("AB\0CD\0ABCDEF\0Z", 15));
    char buffer[16];
    fs.ReadString(buffer, sizeof buffer);
    EXPECT_STREQ(buffer, "AB");
    EXPECT_EQ(fs.GetPos(), 3u);
    fs.ReadString(buffer, sizeof buffer);
    EXPECT_STREQ(buffer, "CD");
    // cut: four bytes consumed, the last one overwritten by the NUL
    fs.ReadString(buffer, 4);
    EXPECT_STREQ(buffer, "ABC");
    EXPECT_EQ(fs.GetPos(), 10u);
    fs.ReadString(buffer, sizeof buffer);
    EXPECT_STREQ(buffer, "EF");
    fs.ReadString(buffer, sizeof buffer);
    EXPECT_STREQ(buffer, "Z"); // the end of the file ends the string
    fs.ReadString(buffer, sizeof buffer);
    EXPECT_STREQ(buffer, "");
    fs.Close();
}

TEST_F(FileIoTest, ReadNumberTakesTheLeadingDigits) {
    CLocalFileSys fs;
    OpenWith(fs, "42\t-7\n12abc\tabc\t +3\t99999999999\t-99999999999\t70000");
    const std::vector<int32_t> expected = {42, -7, 12, 0, 3, INT32_MAX, INT32_MIN, 70000, 0};
    for (int32_t value : expected)
        EXPECT_EQ(fs.ReadNumber(), value);
    fs.Close();
}

struct NumberCase {
    int32_t value;
    const char* text;
};

class WriteNumberTest : public FileIoTest, public ::testing::WithParamInterface<NumberCase> {};

// Counts are written whole: a title list with more than 32767 entries or items must read back
// the count it was written with.
TEST_P(WriteNumberTest, CountsAndWritesTheFullValue) {
    const NumberCase& c = GetParam();
    CLocalFileSys fs;
    fs.SetPath("C:\\OUT");
    ASSERT_TRUE(fs.Open(true, static_cast<uint32_t>(strlen(c.text))));
    int32_t counter = 10;
    EXPECT_TRUE(fs.WriteNumber(c.value, &counter));
    EXPECT_EQ(counter, 10 + static_cast<int32_t>(strlen(c.text)));
    EXPECT_EQ(fs.GetPos(), 0u) << "the counting form writes nothing";
    EXPECT_TRUE(fs.WriteNumber(c.value, nullptr));
    fs.Close();
    EXPECT_EQ(ReadHostFile(m_c / "OUT"), c.text);
}

INSTANTIATE_TEST_SUITE_P(Numbers, WriteNumberTest,
                         ::testing::Values(NumberCase{5, "5"}, NumberCase{0, "0"},
                                           NumberCase{-12, "-12"}, NumberCase{32767, "32767"},
                                           NumberCase{32768, "32768"}, NumberCase{70000, "70000"},
                                           NumberCase{INT32_MIN, "-2147483648"}));

TEST_F(FileIoTest, WriteByteAndWriteAppendToTheFile) {
    CLocalFileSys fs;
    fs.SetPath("C:\\OUT");
    ASSERT_TRUE(fs.Open(true, 5));
    fs.Write("PACK", 4);
    fs.WriteByte('\t');
    EXPECT_EQ(fs.GetPos(), 5u);
    fs.Close();
    EXPECT_EQ(ReadHostFile(m_c / "OUT"), "PACK\t");
}

TEST_F(FileIoTest, OneFileAtATime) {
    WriteHostFile(m_c / "DATA", "0123456789");
    CLocalFileSys fs;
    char byte = 0;
    EXPECT_EQ(CodeOf([&] { fs.GetPos(); }), ErrCode(73, 103));
    EXPECT_EQ(CodeOf([&] { fs.Seek(0, soStart); }), ErrCode(73, 103));
    EXPECT_EQ(CodeOf([&] { fs.Read(&byte, 1); }), ErrCode(73, 103));
    EXPECT_EQ(CodeOf([&] { fs.Write(&byte, 1); }), ErrCode(73, 103));

    fs.SetPath("C:\\DATA");
    ASSERT_TRUE(fs.Open(false, kReadSize));
    EXPECT_TRUE(fs.IsOpen());
    EXPECT_EQ(CodeOf([&] { fs.Open(false, kReadSize); }), ErrCode(73, 102));
    EXPECT_EQ(CodeOf([&] { fs.Write("x", 1); }), ErrCode(73, 85));
    EXPECT_TRUE(fs.IsOpen()) << "a refused call leaves the file open";
    fs.Close();
    EXPECT_FALSE(fs.IsOpen());
    fs.Close(); // closing again is harmless
    EXPECT_EQ(g_error.GetCode(), 0u);
    EXPECT_EQ(ReadHostFile(m_c / "DATA"), "0123456789");
}

TEST_F(FileIoTest, FailedOpenLeavesNoFileOpen) {
    CLocalFileSys fs;
    fs.SetPath("C:\\MISSING");
    EXPECT_EQ(CodeOf([&] { fs.Open(false, kReadSize); }), ErrCode(73, 83));
    EXPECT_FALSE(fs.IsOpen());
    fs.SetPath("C:\\NODIR\\NEW");
    EXPECT_EQ(CodeOf([&] { fs.Open(true, 1); }), ErrCode(73, 83));
    EXPECT_FALSE(fs.IsOpen());
    // a directory is not a file
    fs.SetPath("C:\\");
    EXPECT_EQ(CodeOf([&] { fs.Open(false, kReadSize); }), ErrCode(61, 46));
    EXPECT_FALSE(fs.IsOpen());
    WriteHostFile(m_c / "DATA", "x");
    fs.SetPath("C:\\DATA");
    EXPECT_TRUE(fs.Open(false, kReadSize));
    fs.Close();
}

TEST_F(FileIoTest, OpenForWritingEmptiesTheFile) {
    WriteHostFile(m_c / "OLD", "old content that is long");
    CLocalFileSys fs;
    fs.SetPath("C:\\OLD");
    ASSERT_TRUE(fs.Open(true, 3));
    EXPECT_EQ(fs.GetPos(), 0u);
    fs.Write("new", 3);
    fs.Close();
    EXPECT_EQ(ReadHostFile(m_c / "OLD"), "new");
}

TEST_F(FileIoTest, SeekFromEachOrigin) {
    CLocalFileSys fs;
    OpenWith(fs, "0123456789");
    EXPECT_EQ(fs.Seek(3, soStart), 3u);
    EXPECT_EQ(fs.Seek(2, soForward), 5u);
    EXPECT_EQ(fs.Seek(1, soBackward), 4u);
    EXPECT_EQ(fs.Seek(-2, soEnd), 8u);
    char byte = 0;
    EXPECT_EQ(fs.Read(&byte, 1), 1u);
    EXPECT_EQ(byte, '8');
    char rest[8];
    EXPECT_EQ(fs.Read(rest, sizeof rest), 1u);
    EXPECT_EQ(fs.Read(rest, sizeof rest), 0u) << "0 at the end of the file";
    EXPECT_EQ(CodeOf([&] { fs.Seek(-1, soStart); }), ErrCode(73, 91));
    fs.Close();
}

} // namespace
