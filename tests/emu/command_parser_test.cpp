// Splitting the command stream into commands.
#include <gtest/gtest.h>
#include <vector>

#include "tools/emu/command_parser.h"

namespace {

// Feeds one parser a byte at a time and collects a command at the byte that completes it. A
// command still unfinished when the bytes run out leaves no trace in the result.
std::vector<emu::Command> Parse(const std::string& bytes) {
    emu::CommandParser parser;
    std::vector<emu::Command> out;
    for (char c : bytes) {
        if (auto cmd = parser.Feed(static_cast<uint8_t>(c)))
            out.push_back(*cmd);
    }
    return out;
}

TEST(EmuCommandParser, SplitsNameAndArgument) {
    struct Case {
        std::string bytes;
        std::string name;
        std::string arg;
        emu::Command::Kind kind;
    };
    using K = emu::Command::Kind;
    // The literals are broken after \x1b and \x01 because a hex escape swallows every hex digit
    // that follows, such as the A of AK or the b of b:. The XF cases end at NUL instead of '!', so
    // the '!' in x!y.dat stays in the name. They pass a length, 1 + 2 + 1 + 10 + 1 = 15 for the
    // first, because a string built from the plain literal would stop before that NUL.
    const Case cases[] = {
        {"\x1b"
         "AKon!",
         "AKon", "", K::Text},
        {"\x1b"
         "AKoff!",
         "AKoff", "", K::Text},
        {"\x1b"
         "EBon!",
         "EBon", "", K::Text},
        {"\x1b"
         "CD!",
         "CD", "", K::Text},
        {"\x1b"
         "FSb:!",
         "FS", "b:", K::Text},
        {"\x1b"
         "LMb:\\games!",
         "LM", "b:\\games", K::Text},
        {"\x1b"
         "RFb:\\a b.txt!",
         "RF", "b:\\a b.txt", K::Text},
        {"noise\x1b"
         "EX!",
         "EX", "", K::Text},
        {"\x1b"
         "LMb:\x1b"
         "CD!",
         "CD", "", K::Text}, // broken command, then a whole one
        {"\x1b"
         "XF\x01"
         "b:\\lost-nul\x1b"
         "AD!",
         "AD", "", K::Text}, // NUL lost on the line
        {std::string("\x1b"
                     "XF\x01"
                     "b:\\x!y.dat\0",
                     15),
         "XF", "b:\\x!y.dat", K::Upload},
        {std::string("\x1b"
                     "XF\x04"
                     "c:\\install.itl\0",
                     19),
         "XF", "c:\\install.itl", K::Download},
    };
    for (const Case& c : cases) {
        auto cmds = Parse(c.bytes);
        ASSERT_EQ(cmds.size(), 1u) << c.bytes;
        EXPECT_EQ(cmds[0].name, c.name);
        EXPECT_EQ(cmds[0].arg, c.arg);
        EXPECT_EQ(cmds[0].kind, c.kind);
        EXPECT_FALSE(cmds[0].overlong);
    }
}

// The excess is cut from the argument and flagged, yet the command still ends at its '!' and comes
// out once.
TEST(EmuCommandParser, BoundsAnOverlongCommand) {
    auto cmds = Parse("\x1b"
                      "LM" +
                      std::string(5000, 'x') + "!");
    ASSERT_EQ(cmds.size(), 1u);
    EXPECT_TRUE(cmds[0].overlong);
    EXPECT_LE(cmds[0].arg.size(), emu::CommandParser::kMaxBody);
}

TEST(EmuCommandParser, KeepsCommandsApartInOneStream) {
    auto cmds = Parse("\x1b"
                      "AKon!\x1b"
                      "EBon!\x1b"
                      "AD!");
    ASSERT_EQ(cmds.size(), 3u);
    EXPECT_EQ(cmds[2].name, "AD");
}

} // namespace
