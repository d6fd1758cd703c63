/*
 * Checks how the device's lines of text become values: listing lines into CDirInfo, drive lines
 * into a letter, and free-space lines, error replies and plain figures into numbers or codes. Most
 * tests walk a table of lines through one parsing function and print the line when a result
 * differs. Expected times go through Local, so they follow the time zone of the computer that runs
 * the tests. Malformed and oversized input is covered too, where the parsers must refuse or stay
 * within range.
 */
#include "link/listing_parser.h"

#include "feedback/app_exception.h"
#include "link/dir_info.h"

#include <gtest/gtest.h>

#include <ctime>
#include <string>

using namespace wexon;

namespace {
// struct tm counts years from 1900 and months from 0, so March 1996 goes in as 96 and 2.
int64_t Local(int y, int mo, int d, int h, int mi) {
    std::tm tm{};
    tm.tm_year = y - 1900;
    tm.tm_mon = mo - 1;
    tm.tm_mday = d;
    tm.tm_hour = h;
    tm.tm_min = mi;
    // Zero has mktime read the fields as standard time. In a zone with summer time the July case
    // matches only if the parser does the same; otherwise it is an hour off.
    tm.tm_isdst = 0;
    return std::mktime(&tm);
}
} // namespace

TEST(ListingEntry, ReadsNameSizeTimeAndFlags) {
    struct Case {
        const char* line;
        const char* name;
        int32_t size;
        int16_t dir, readOnly, attr1;
        // The rows cover the turns of the 12-hour clock, 12:05a being 0:05 and 12:05p being 12:05,
        // and both centuries: 70, 96 and 99 are 19xx, 05 is 2005.
        int64_t time;
    } cases[] = {
        {"readme.txt   1234   03-15-96 12:05a ------", "readme.txt", 1234, 0, 0, 0,
         Local(1996, 3, 15, 0, 5)},
        {"readme.txt   1234   03-15-96 12:05p ------", "readme.txt", 1234, 0, 0, 0,
         Local(1996, 3, 15, 12, 5)},
        {"new.dat 10 01-02-05 03:04p -----r", "new.dat", 10, 0, 1, 0, Local(2005, 1, 2, 15, 4)},
        {"apps   <DIR>   12-31-99 11:59p -d----", "apps", 0, 1, 0, 0, Local(1999, 12, 31, 23, 59)},
        // "<DIR>" in the size but '-' as the directory flag: a file of size 0.
        {"odd   <DIR>   07-04-70 01:00a a-----", "odd", 0, 0, 0, 1, Local(1970, 7, 4, 1, 0)},
    };
    for (const auto& c : cases) {
        CDirInfo info;
        ASSERT_EQ(ParseListingEntry(c.line, info), 0u) << c.line;
        EXPECT_STREQ(info.m_szName, c.name);
        EXPECT_EQ(info.m_lSize, c.size) << c.line;
        EXPECT_EQ(info.m_bDir, c.dir) << c.line;
        EXPECT_EQ(info.m_bReadOnly, c.readOnly) << c.line;
        EXPECT_EQ(info.m_bAttr1, c.attr1) << c.line;
        EXPECT_EQ(info.m_time, c.time) << c.line;
    }
}

TEST(ListingEntry, MalformedLinesAreRefused) {
    // One of the negative sizes is INT32_MIN, whose positive counterpart does not fit in an
    // int32_t, so a check that negates first would miss it.
    const char* lines[] = {
        "nospace",
        "name",
        "name    ",
        "name 1234 no date here",
        "name 1234 03-15-96 1205a ------", // no ':'
        "name 1234 03-15-96 12:05a ---",   // attributes cut short
        "name 1234 03-15-96 12:05a",       // no attributes
        "name -5 03-15-96 12:05a ------",  // a file smaller than nothing
        "name   -2147483648   03-15-96 12:05a ------",
        "-",
    };
    for (const char* line : lines) {
        CDirInfo info;
        EXPECT_EQ(ParseListingEntry(line, info), ErrCode(74, 123)) << line;
    }
}

TEST(ListingEntry, HostileFiguresStayBounded) {
    std::string line(200, 'x');
    line += " 99999999999999 99-99-99999999 99999999:99999p ------";
    CDirInfo info;
    uint32_t code = ParseListingEntry(line.c_str(), info);
    // Either outcome will do, a refusal or an entry. An accepted size must be held at INT32_MAX
    // rather than wrapped.
    EXPECT_TRUE(code == 0 || code == ErrCode(74, 123));
    if (code == 0) {
        EXPECT_EQ(info.m_lSize, INT32_MAX);
    }
}

TEST(DriveLine, NamesALetterOnlyBeforeAColon) {
    struct Case {
        const char* line;
        // The letter right before the first colon, in upper case: "drive c: card" gives C and
        // "x:y:" gives X. 0 means that the line names no drive, as with a digit before the colon.
        char letter;
    } cases[] = {
        {"b: Main memory", 'B'},
        {"C:", 'C'},
        {"drive c: card", 'C'},
        {":b", 0},
        {"b: memory;", 0},
        {"b", 0},
        {"", 0},
        {"1: what", 0},
        {"x:y:", 'X'},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ParseDriveLine(c.line), c.letter) << c.line;
}

TEST(FreeSpace, NumberAfterTheFirstColon) {
    struct Case {
        const char* line;
        bool ok;
        // Compared only when ok is true. A minus figure and a missing one both count as 0.
        uint32_t value;
    } cases[] = {
        {"b: 123456", true, 123456},
        {"Free:  +77 bytes", true, 77},
        {"b:-5", true, 0},
        {"no colon", false, 0},
        {"b:", true, 0},
    };
    for (const auto& c : cases) {
        // A start value that no row expects, so an output left unwritten shows up.
        uint32_t v = 999;
        EXPECT_EQ(ParseFreeSpace(c.line, &v), c.ok) << c.line;
        if (c.ok) {
            EXPECT_EQ(v, c.value) << c.line;
        }
    }
}

TEST(ErrorReply, WholeLinesOnly) {
    EXPECT_EQ(ErrorReplyCode("Path not found."), ErrCode(62, 69));
    EXPECT_EQ(ErrorReplyCode("File not found."), ErrCode(73, 87));
    EXPECT_EQ(ErrorReplyCode("Access denied."), ErrCode(73, 94));
    EXPECT_EQ(ErrorReplyCode("File already exists."), ErrCode(61, 46));
    // One trailing space, or a small first letter below, is enough for 0, which stands for no
    // error reply.
    EXPECT_EQ(ErrorReplyCode("File not found. "), 0u);
    EXPECT_EQ(ErrorReplyCode("file not found."), 0u);
}

TEST(Number, SaturatesInsteadOfWrapping) {
    // Leading blanks are skipped and reading ends at the first character that is no digit.
    EXPECT_EQ(ParseNumber("  42x"), 42);
    EXPECT_EQ(ParseNumber("-17"), -17);
    EXPECT_EQ(ParseNumber("99999999999"), INT32_MAX);
    EXPECT_EQ(ParseNumber("-99999999999"), INT32_MIN);
    EXPECT_EQ(ParseNumber(""), 0);
}
