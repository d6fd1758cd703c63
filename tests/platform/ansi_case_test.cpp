// Names lowered the way the device holds them, and compared the same way.
#include "platform/ansi_case.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(AnsiLower, LettersOfTheCharacterSetAreLoweredAndNothingChangesLength) {
    const std::pair<const char*, const char*> cases[] = {
        {"GAMES\\CHESS.EXE", "games\\chess.exe"},
        {"b:\\A#$%&'()-@^_`{}~", "b:\\a#$%&'()-@^_`{}~"},
        {"CAF\xc3\x89.TXT", "caf\xc3\xa9.txt"},                                   // É
        {"\xc3\x80\xc3\x96\xc3\x98\xc3\x9e", "\xc3\xa0\xc3\xb6\xc3\xb8\xc3\xbe"}, // À Ö Ø Þ
        {"\xc3\x97", "\xc3\x97"},                                                 // × is no letter
        {"\xc5\x81\xc3\x93"
         "D\xc5\xb9",
         "\xc5\x82\xc3\xb3"
         "d\xc5\xba"},                                            // ŁÓDŹ
        {"\xce\xa3\xce\x9f\xce\xa6", "\xcf\x83\xce\xbf\xcf\x86"}, // ΣΟΦ
        {"\xd0\x94\xd0\x9e\xd0\x9c", "\xd0\xb4\xd0\xbe\xd0\xbc"}, // ДОМ
        {"\xef\xbc\xa1", "\xef\xbd\x81"},                         // fullwidth A
        {"\xc4\xb0", "\xc4\xb0"},         // İ lowers to two code points: kept
        {"\xe2\x84\xaa", "\xe2\x84\xaa"}, // the Kelvin sign lowers to one byte: kept
        // Bytes that are no UTF-8 stay as they are; ASCII around them is still lowered.
        {"A\xc3", "a\xc3"},
        {"\xc3(X", "\xc3(x"},
        {"\xc0\x80Z", "\xc0\x80z"},
        {"\xed\xa0\x80Q", "\xed\xa0\x80q"},
        {"\xc9X", "\xc9x"},
    };
    for (const auto& [in, out] : cases) {
        EXPECT_EQ(platform::AnsiLower(in), out) << in;
        EXPECT_EQ(platform::AnsiLower(in).size(), std::string(in).size()) << in;
    }
}

TEST(AnsiLower, NamesAreEqualWhenTheyLowerAlike) {
    const struct {
        const char* a;
        const char* b;
        bool equal;
    } cases[] = {
        {"GAMES\\CHESS.EXE", "games\\Chess.exe", true},
        {"CAF\xc3\x89", "caf\xc3\xa9", true},
        {"CAF\xc3\x89", "cafe", false},
        {"\xc3", "\xe3", false}, // stray bytes are compared as they are
        {"\xc3", "\xc3", true},
        {"A", "AB", false},
        {"", "", true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(platform::AnsiEqualNoCase(c.a, c.b), c.equal) << c.a << " / " << c.b;
        EXPECT_EQ(platform::AnsiEqualNoCase(c.b, c.a), c.equal) << c.b << " / " << c.a;
    }
}

} // namespace
