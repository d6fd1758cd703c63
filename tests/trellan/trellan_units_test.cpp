// trellan's small pieces: the command line, the answers to questions, the progress line and
// the trace format.
#include "app/installer_app.h"
#include "platform/resources.h"
#include "platform/tick.h"
#include "tests/support/fresh_run_state.h"
#include "tools/common/terminal_text.h"
#include "tools/trellan/link_trace.h"
#include "tools/trellan/options.h"
#include "tools/trellan/progress_bar.h"
#include "tools/trellan/terminal_ui.h"

#include "platform/tick.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace trellan {
namespace {

// Puts the program's name in front, as argv has it, and runs ParseOptions. The options come back
// even when the line was refused, so a caller must look at problem, which is empty for an accepted
// line.
Options Parse(std::vector<std::string> args, std::string* problem = nullptr) {
    args.insert(args.begin(), "trellan");
    // These pointers lead into the strings of args, so args must not change between this loop and
    // the call below.
    std::vector<const char*> argv;
    for (const std::string& a : args)
        argv.push_back(a.c_str());
    Options opts;
    const std::string p = ParseOptions(static_cast<int>(argv.size()), argv.data(), opts);
    if (problem)
        *problem = p;
    return opts;
}

TEST(TrellanOptions, OptionsMayStandAnywhereAroundTheCommand) {
    std::string problem;
    // The flag --yes stands between the two package names and still leaves both in args, in order.
    // The drive is typed as 'b' and kept as 'B'.
    Options o = Parse(
        {"--port", "/dev/pts/3", "--drive", "b", "install", "X.qpk", "--yes", "Y.qpk"}, &problem);
    EXPECT_EQ(problem, "");
    EXPECT_EQ(o.dest, DestKind::port);
    EXPECT_EQ(o.destArg, "/dev/pts/3");
    EXPECT_EQ(o.drive, 'B');
    EXPECT_EQ(o.answers, AnswerMode::yes);
    EXPECT_EQ(o.command, "install");
    EXPECT_EQ(o.args, (std::vector<std::string>{"X.qpk", "Y.qpk"}));

    // --title takes no value here: it sets sizeTitle, and the name after it lands in args like any
    // other argument.
    o = Parse({"--serial", "com2", "size", "--title", "Chess", "--no", "--trace", "t.log"},
              &problem);
    EXPECT_EQ(problem, "");
    EXPECT_EQ(o.dest, DestKind::serial);
    EXPECT_TRUE(o.sizeTitle);
    EXPECT_EQ(o.answers, AnswerMode::no);
    EXPECT_EQ(o.trace, "t.log");
    EXPECT_EQ(o.args, std::vector<std::string>{"Chess"});

    // After "--" a name that starts with dashes is an argument.
    o = Parse({"--card", "E:", "get", "--", "--odd", "out"}, &problem);
    EXPECT_EQ(problem, "");
    EXPECT_EQ(o.args, (std::vector<std::string>{"--odd", "out"}));
    EXPECT_EQ(Parse({"ports"}, &problem).command, "ports");
    EXPECT_EQ(problem, "");
    Parse({"packages"}, &problem);
    EXPECT_EQ(problem, "") << "needs no destination";
    // --packages takes just the next word, so "pk" is its value while "Chess" and "Go" stay
    // arguments.
    o = Parse({"--card", "E:", "verify", "Chess", "--packages", "pk", "Go"}, &problem);
    EXPECT_EQ(problem, "");
    EXPECT_EQ(o.packages, "pk");
    EXPECT_EQ(o.args, (std::vector<std::string>{"Chess", "Go"}));
    // Each --port a handheld of its own.
    o = Parse({"--port", "/dev/a", "install", "x.qpk", "--port", "/dev/b", "--no"}, &problem);
    EXPECT_EQ(problem, "");
    EXPECT_TRUE(o.IsFleet());
    EXPECT_EQ(o.ports, (std::vector<std::string>{"/dev/a", "/dev/b"}));
    // --all-ports makes a fleet with no port named, while a single --port does not.
    EXPECT_TRUE(Parse({"--all-ports", "titles"}, &problem).IsFleet());
    EXPECT_EQ(problem, "");
    EXPECT_FALSE(Parse({"--port", "/dev/a", "mount", "c:", "/m"}, &problem).IsFleet());
    EXPECT_EQ(problem, "");
}

TEST(TrellanOptions, WrongLinesSayWhatIsWrong) {
    // Every line here must be refused. Some differ little from lines accepted above: drive E
    // against b, verify without --packages, and an install on two ports with neither --yes nor
    // --no, where one with --no passes.
    const std::vector<std::vector<std::string>> lines = {
        {},
        {"--drive", "B"},
        {"--port", "/dev/x", "--drive", "E", "titles"},
        {"--port", "/dev/x", "--drive", "BB", "titles"},
        {"--serial", "COM0", "titles"},
        {"--card", "EE", "titles"},
        {"--port"},
        {"--card-dir", "/tmp", "size"},
        {"--card-dir", "/tmp", "put", "a"},
        {"--card-dir", "/tmp", "ls", "a", "b"},
        {"--card-dir", "/tmp", "--trace", "t", "titles"},
        {"--card-dir", "/tmp", "install", "x", "--title", "y"},
        {"size", "--title", "Chess"},
        {"uninstall", "Chess"},
        {"--card-dir", "/tmp", "backup"},
        {"--card-dir", "/tmp", "restore", "a", "b"},
        {"--card-dir", "/tmp", "verify", "Chess"},
        {"--card-dir", "/tmp", "backup", "a", "--packages", "p"},
        {"verify", "--packages", "p"},
        {"--port", "/dev/x", "--port", "/dev/x", "titles"},
        {"--all-ports", "--card-dir", "/tmp", "titles"},
        {"--port", "/dev/x", "--port", "/dev/y", "--trace", "t", "titles"},
        {"--port", "/dev/x", "--port", "/dev/y", "mount", "C:", "/m"},
        {"--port", "/dev/x", "--port", "/dev/y", "install", "x.qpk"},
        {"--port", "/dev/x", "mount", "C:x", "/m"},
        {"--port", "/dev/x", "mount", "C:"},
    };
    for (const auto& line : lines) {
        std::string problem;
        Parse(line, &problem);
        EXPECT_NE(problem, "") << testing::PrintToString(line);
    }
}

// A device path the cable cannot carry is a wrong command line, said before any connection.
TEST(TrellanOptions, DevicePathsTheCableCannotCarryAreRefused) {
    // line is what follows the destination, and why is a piece of the expected message. One
    // backslash at the end of a path is accepted, where two in a row make an empty name.
    const struct {
        std::vector<std::string> line;
        const char* why; // empty: accepted
    } cases[] = {
        {{"ls", "b:\\a!b"}, "'b:\\a!b': the name 'a!b' cannot go to the handheld: it holds '!'"},
        {{"get",
          "GAMES\\A\x1b"
          "RFX",
          "out"},
         "'GAMES\\A?RFX': the name 'A?RFX' cannot go to the handheld: it holds a control"},
        {{"put", "in", "b:\\my file"},
         "the name 'my file' cannot go to the handheld: it holds a "
         "blank or ';'"},
        {{"put", "in", "b:\\a;b"}, "it holds a blank or ';'"},
        {{"get", "b:\\a*", "out"}, "it holds one of"},
        {{"ls", "b:\\games\\\\x"}, "it has an empty name"},
        {{"ls", "b:\\games\\"}, ""},
        {{"ls", "b:\\"}, ""},
        {{"get", "b:\\CAF\xc3\x89.TXT", "out"}, ""},
        {{"put", "a!b", "b:\\games"}, ""}, // a host file's name is not this rule's
    };
    for (const auto& c : cases) {
        std::vector<std::string> line = {"--port", "/dev/x"};
        line.insert(line.end(), c.line.begin(), c.line.end());
        std::string problem;
        Parse(line, &problem);
        // The accepted cases need their own check: find("") succeeds on any string, so the other
        // branch would pass even with a refusal.
        if (c.why[0] == '\0')
            EXPECT_EQ(problem, "") << testing::PrintToString(c.line);
        else
            EXPECT_NE(problem.find(c.why), std::string::npos)
                << testing::PrintToString(c.line) << ": " << problem;
        // The message repeats the path as typed, so the ESC in the GAMES case must have become '?'
        // before a terminal gets it.
        EXPECT_EQ(problem.find('\x1b'), std::string::npos);
    }
}

// Gives AnswerQuestion the strings it looks up by number. The mark behind WasDeclined outlives a
// single question, so it is cleared before each test.
class TrellanAnswers : public ::testing::Test {
  protected:
    void SetUp() override {
        strings.SetString(25, "&Yes");
        strings.SetString(26, "&No");
        strings.SetString(64, "&Continue");
        strings.SetString(65, "&Stop");
        strings.SetString(47, "Stop installing this title?");
        strings.SetString(83, "Package '%1' is already installed.");
        res::SetCurrent(&strings);
        ClearDeclined();
    }
    // Runs before the fixture's members are destroyed, so the current set does not go on pointing
    // at strings that are gone.
    void TearDown() override { res::SetCurrent(nullptr); }

    // In the answers below button1 stands for IDOK and button2 for IDCANCEL. text1 takes the place
    // of '%1' in message 83.
    static ui::MessageBoxSpec Question(uint16_t message, uint16_t b1, uint16_t b2) {
        ui::MessageBoxSpec spec;
        spec.dialog = 110;
        spec.message = message;
        spec.button1 = b1;
        spec.button2 = b2;
        spec.hasText1 = true;
        spec.text1 = "Chess";
        return spec;
    }
    // The answer with typed input on an interactive terminal, and what was shown.
    int Typed(const ui::MessageBoxSpec& spec, const std::string& typed, std::string* shown) {
        // The stream reads the caller's string in place and ends where it ends, so text without a
        // usable answer runs into end of input.
        std::FILE* in = fmemopen(const_cast<char*>(typed.data()), typed.size(), "r");
        std::FILE* out = std::tmpfile();
        const int answer = AnswerQuestion(spec, AnswerMode::ask, in, true, out);
        std::rewind(out);
        char buffer[1024];
        const size_t n = std::fread(buffer, 1, sizeof buffer, out);
        *shown = std::string(buffer, n);
        std::fclose(in);
        std::fclose(out);
        return answer;
    }

    res::MapResourceSet strings;
};

// Yes to the reinstall goes on, but yes to the stop question ends the install. With no terminal
// both take the side that stops: IDCANCEL for the first, IDOK for the second. Only a refused
// reinstall counts as declined.
TEST_F(TrellanAnswers, FlagsTerminalAndNoTerminal) {
    const ui::MessageBoxSpec reinstall = Question(83, 25, 26);
    const ui::MessageBoxSpec stop = Question(47, 25, 26);
    struct Case {
        const ui::MessageBoxSpec& spec;
        AnswerMode mode;
        int answer;
        bool declined;
    } cases[] = {
        {reinstall, AnswerMode::yes, ui::IDOK, false},
        {reinstall, AnswerMode::no, ui::IDCANCEL, true},
        {reinstall, AnswerMode::ask, ui::IDCANCEL, true}, // no terminal: stop
        {stop, AnswerMode::yes, ui::IDOK, false},         // a cancel, not a refusal
        {stop, AnswerMode::no, ui::IDCANCEL, false},      // goes on
        {stop, AnswerMode::ask, ui::IDOK, false},         // no terminal: stop the install
    };
    for (const Case& c : cases) {
        // The second and third cases set the mark, and without this the fourth would still see it.
        ClearDeclined();
        std::FILE* sink = std::tmpfile();
        EXPECT_EQ(AnswerQuestion(c.spec, c.mode, nullptr, false, sink), c.answer)
            << c.spec.message << " " << static_cast<int>(c.mode);
        EXPECT_EQ(WasDeclined(), c.declined) << c.spec.message;
        std::fclose(sink);
    }
}

TEST_F(TrellanAnswers, TheTerminalShowsTheTextAndReadsTheButtonsInitial) {
    std::string shown;
    EXPECT_EQ(Typed(Question(83, 25, 26), "y\n", &shown), ui::IDOK);
    EXPECT_EQ(shown, "Package 'Chess' is already installed.\n[Yes/No] ");
    // Blanks before the answer are skipped and the first letter decides, so "No thanks" is a No.
    EXPECT_EQ(Typed(Question(83, 25, 26), "  No thanks\n", &shown), ui::IDCANCEL);
    // 'm' is the initial of neither Continue nor Stop, so the question is put again and the 'c' of
    // the second line answers it.
    EXPECT_EQ(Typed(Question(48, 64, 65), "maybe\nc\n", &shown), ui::IDOK) << "asked again";
    EXPECT_NE(shown.find("[Continue/Stop] "), std::string::npos);
    // A digit picks a button by its place: 2 is the second one, Stop.
    EXPECT_EQ(Typed(Question(48, 64, 65), "2\n", &shown), ui::IDCANCEL);
    EXPECT_EQ(Typed(Question(83, 25, 26), "", &shown), ui::IDCANCEL) << "end of input stops";
    EXPECT_EQ(Typed(Question(47, 25, 26), "", &shown), ui::IDOK) << "end of input stops";
}

// The cancel a test requests ends with it.
using TrellanProgress = test_support::FreshRunTest;

TEST_F(TrellanProgress, TheLineShowsStatusBarPercentAndBytes) {
    TerminalProgress progress;
    progress.SetStatus("Installing 'Chess'");
    EXPECT_EQ(progress.Line(), "Installing 'Chess'") << "no total, no bar";
    progress.Fields().total = 2021; // 2000 bytes, with the install's hundredth and one more
    progress.Fields().done = 1000;
    progress.Update();
    // 1000 of 2021 is 49.48 percent, cut to 49, and 14.8 of the 30 places in the bar, cut to 14.
    EXPECT_EQ(progress.Line(),
              "Installing 'Chess' [##############................]  49% 1000 bytes");
    progress.Fields().done = 2000;
    progress.Update();
    progress.Fields().done = 2021; // the full bar at the end
    progress.Update();
    // The extra 21 units fill the bar but are not bytes, so the count stops at 2000.
    EXPECT_EQ(progress.Line(),
              "Installing 'Chess' [##############################] 100% 2000 bytes");
    progress.SetBarOnly(true);
    EXPECT_EQ(progress.Line(), "Installing 'Chess' [##############################]");
    theApp.RequestCancel();
    EXPECT_EQ(progress.Line(), "Installing 'Chess'") << "no bar once cancelling";
}

TEST_F(TrellanProgress, TheTimeLeftFollowsThePaceSinceItWasAskedFor) {
    TerminalProgress progress;
    progress.SetStatus("B:\\GAMES\\CHESS.EXE");
    progress.Fields().total = 1001;
    // The pace is measured from this call, so the clock is moved only after it.
    progress.ShowTimeLeft();
    EXPECT_EQ(progress.Line().find("left"), std::string::npos) << "nothing moved yet";
    // Half the bytes in 100 s of the (moved) clock: about 100 s to go.
    platform::SetTickOffsetForTest(100000);
    progress.Fields().done = 500;
    // The line is taken while the clock stands ahead, and the offset, shared by the whole process,
    // goes back before the checks.
    const std::string line = progress.Line();
    platform::SetTickOffsetForTest(0);
    // 500 of 1001 is 49.95 percent, cut to 49. The 501 left at 5 a second take 100.2 s, shown as
    // 1:40.
    EXPECT_NE(line.find("  49% 500 bytes 1:40 left"), std::string::npos) << line;
    progress.Fields().done = 1001;
    EXPECT_EQ(progress.Line().find("left"), std::string::npos) << "done";
}

TEST(TrellanTrace, ChunksAreTimedHexAndText) {
    std::FILE* out = std::tmpfile();
    // These are 18 bytes, two more than a row holds, so the chunk takes a second row with the same
    // time. ESC and CR show as '.' in the text column.
    const uint8_t bytes[] = {0x1b, 'A', 'K', 'o', 'n', '!', 'a', 'b', 'c',
                             'd',  'e', 'f', 'g', 'h', 'i', 'j', 'k', '\r'};
    WriteTraceChunk(out, 1.5, true, bytes, sizeof bytes);
    WriteTraceChunk(out, 2.25, false, bytes, 2);
    std::rewind(out);
    char buffer[1024];
    const size_t n = std::fread(buffer, 1, sizeof buffer, out);
    std::fclose(out);
    EXPECT_EQ(std::string(buffer, n),
              "    1.500000 > 1b 41 4b 6f 6e 21 61 62 63 64 65 66 67 68 69 6a |.AKon!abcdefghij|\n"
              "    1.500000 > 6b 0d                                           |k.|\n"
              "    2.250000 < 1b 41                                           |.A|\n");
}

// Text from outside reaches the terminal with nothing the terminal would obey.
TEST(TerminalText, ControlsAndBrokenCharactersShowAsQuestionMarks) {
    // shown is the result of TerminalText and lines that of TerminalLines; they differ only where
    // raw holds a line feed. Broken sequences give one '?' for each byte: 2 overlong, 3 surrogate
    // and 2 cut make seven.
    const struct {
        std::string raw, shown, lines;
    } cases[] = {
        {"Chess", "Chess", "Chess"},
        {"\x1b[2J\x1b]0;owned\x07", "?[2J?]0;owned?", "?[2J?]0;owned?"},
        {"a\tb\r\nc\x7f", "a?b??c?", "a?b?\nc?"},
        {"caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x8e\xb2", "caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x8e\xb2",
         "caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x8e\xb2"},
        {"\xc2\x9b"
         "2J\xc2\xa0",
         "?2J\xc2\xa0", "?2J\xc2\xa0"}, // C1 CSI; a no-break space
        {"\x9b"
         "2J\xe9t\xe9",
         "?2J?t?", "?2J?t?"},                                   // bytes of no UTF-8 character
        {"\xc0\xaf\xed\xa0\x80\xe2\x82", "???????", "???????"}, // overlong, surrogate, cut
        {std::string("a\0b", 3), "a?b", "a?b"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(tools::TerminalText(c.raw), c.shown) << c.raw;
        EXPECT_EQ(tools::TerminalLines(c.raw), c.lines) << c.raw;
    }
}

} // namespace
} // namespace trellan
