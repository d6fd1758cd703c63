// How the answers of the device's commands are judged, against scripted answers.
#include "link/link_errors.h"
#include "tests/link/link_fixture.h"
#include "tests/link/pty_peer.h"
#include "tests/support/fresh_run_state.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>

namespace {

// The literal is split because a hex escape takes in all hex digits that follow, and the A and C
// of ACK would be read as part of it.
const std::string kAck = "\x1b"
                         "ACK\r\n";

// Runs the file system under test against a scripted device. A test first sets the script with
// Answer, then makes the call that sends the command, and looks at the command only after
// peer.Join().
class CommandAnswers : public test_support::FreshRunTest {
  protected:
    void SetUp() override {
        FreshRunTest::SetUp();
        OpenRawLink(fs, peer.Path());
    }
    // The script writes to a member of this fixture, so it has to end before the fixture is torn
    // down.
    void TearDown() override {
        peer.Join();
        FreshRunTest::TearDown();
    }
    // The device reads one command up to its '!' and answers with `answer`.
    void Answer(const std::string& answer) {
        // The answer is captured by value, since Answer returns while the script is still waiting
        // for its command.
        peer.Run([this, answer](PtyPeer& p) {
            command = p.ReadUntil("!");
            p.Write(answer);
        });
    }
    PtyPeer peer;
    CRemoteFileSys fs;
    // What the device read, with the leading escape character and the closing '!'. The script
    // fills it, so it is settled only once the peer is joined.
    std::string command;
};

// Only "b:" and "c:" count as drives. A line that starts with the colon, one that ends in a
// semicolon and one without a colon add nothing, so C follows B directly at index 1.
TEST_F(CommandAnswers, DriveListRules) {
    Answer("b: Main memory\r\n:c skipped\r\nd: skipped;\r\nno colon\r\nc: Card\r\n" + kAck);
    EXPECT_EQ(fs.GetDriveLetter(1), 0); // nothing asked for yet
    // Index 0 is what sends the command. The later indexes are answered from the list it brought,
    // as the script answers just once.
    EXPECT_EQ(fs.GetDriveLetter(0), 'B');
    peer.Join();
    EXPECT_EQ(command, "\x1b"
                       "AD!");
    EXPECT_EQ(fs.GetDriveLetter(1), 'C');
    EXPECT_EQ(fs.GetDriveLetter(2), 0);
    EXPECT_EQ(fs.GetDriveLetter(3), 0);
}

// The lines run from a to z and then from a to d again, so index 26 would be a second A if the
// list did not stop at 26. The closing NAK does not spoil the list.
TEST_F(CommandAnswers, DriveListOfMoreThan26LinesKeeps26) {
    std::string lines;
    for (int i = 0; i < 30; ++i)
        lines += std::string(1, char('a' + i % 26)) + ": drive\r\n";
    Answer(lines + "\x1b"
                   "NAK\r\n");
    EXPECT_EQ(fs.GetDriveLetter(0), 'A');
    EXPECT_EQ(fs.GetDriveLetter(25), 'Z');
    EXPECT_EQ(fs.GetDriveLetter(26), 0);
}

// An answer line without a colon holds no free space figure, so the call throws and the error text
// carries the drive letter as the caller gave it.
TEST_F(CommandAnswers, FreeSpaceWithoutColonNamesTheDrive) {
    Answer("garbage\r\n" + kAck);
    g_error.Clear();
    EXPECT_THROW(fs.GetDriveFree('b'), CAppException);
    EXPECT_EQ(g_error.GetCode(), ErrCode(49, 45));
    EXPECT_STREQ(g_error.m_szText1, "b");
    peer.Join();
    EXPECT_EQ(command, "\x1b"
                       "FSb:!");
}

// A path the cable cannot carry is refused by every command before a byte goes out, with
// the path named; the next command is the first thing the device reads.
TEST_F(CommandAnswers, PathsTheCableCannotCarryAreRefusedBeforeAnythingIsSent) {
    // The '!' would end the command early, and an escape character could begin a second one, here
    // a file removal. Control characters, 0x7f among them, are shown as '?' in the error text.
    const struct {
        const char* path;
        uint32_t code;
        const char* shown;
    } paths[] = {
        {"b:\\games\\a!x", wexon::kErrNameCommandEnd, "b:\\games\\a!x"},
        {"b:\\games\\a\x1b"
         "RFb:\\mine",
         wexon::kErrNameControl, "b:\\games\\a?RFb:\\mine"},
        {"b:\\games\\a\x7f", wexon::kErrNameControl, "b:\\games\\a?"},
        {"b:\\my file", wexon::kErrNameSplitsListing, "b:\\my file"},
        {"b:\\a;b", wexon::kErrNameSplitsListing, "b:\\a;b"},
        {"b:\\a*", wexon::kErrNameReserved, "b:\\a*"},
        {"b:\\games\\\\x", wexon::kErrNameEmpty, "b:\\games\\\\x"},
    };
    // Both directions of a transfer are listed, since OpenFile takes the path for sending as well
    // as for receiving.
    const std::pair<const char*, void (*)(CRemoteFileSys&, const char*)> commands[] = {
        {"RF", [](CRemoteFileSys& f, const char* p) { f.RemoveFile(p); }},
        {"RD", [](CRemoteFileSys& f, const char* p) { f.RemoveDir(p); }},
        {"MD", [](CRemoteFileSys& f, const char* p) { f.MakeDir(p); }},
        {"LM", [](CRemoteFileSys& f, const char* p) { f.Commands().ListDirectory(p); }},
        {"XF up", [](CRemoteFileSys& f, const char* p) { f.OpenFile(p, true, 10); }},
        {"XF down", [](CRemoteFileSys& f, const char* p) { f.OpenFile(p, false, 0); }},
    };
    for (const auto& [name, run] : commands) {
        for (const auto& c : paths) {
            // Cleared for each pair, so that a code left by the pair before cannot pass for this
            // one's.
            g_error.Clear();
            EXPECT_THROW(run(fs, c.path), CAppException) << name << " " << c.shown;
            EXPECT_EQ(g_error.GetCode(), c.code) << name << " " << c.shown;
            EXPECT_STREQ(g_error.m_szText1, c.shown) << name;
        }
    }
    g_error.Clear();
    // The device starts reading only here. Had any refused command sent a byte, it would be
    // waiting in front of this one and the comparison below would fail.
    Answer("Directory Made\r\n" + kAck);
    // Letters outside ASCII are lowered too: the UTF-8 bytes C3 89 go out as C3 A9.
    EXPECT_TRUE(fs.MakeDir("B:\\CAF\xc3\x89"));
    peer.Join();
    EXPECT_EQ(command, "\x1b"
                       "MDb:\\caf\xc3\xa9!");
}

// The semicolon is taken off, and so is a '>' before it. A lone semicolon is a valid, empty
// answer, while a line without one raises an error.
TEST_F(CommandAnswers, CurrentDirMustEndWithSemicolon) {
    struct Case {
        std::string answer;
        uint32_t code;
        std::string dir;
    } cases[] = {
        {"b:\\apps\\x;\r\n", 0, "b:\\apps"},   {"B:\\>;\r\n", 0, "B:\\"},
        {"B:\\GAMES>;\r\n", 0, "B:\\GAMES"},   {";\r\n", 0, ""},
        {"b:\\apps\r\n", ErrCode(73, 92), ""},
    };
    for (const auto& c : cases) {
        Answer(c.answer + kAck);
        // Room for seven characters and the terminator, so "B:\GAMES" must come back as "B:\GAME".
        // The old text shows that an empty answer really overwrites the buffer.
        char dir[8] = "old";
        const uint32_t code = RaisedCode([&] { fs.GetCurrentDir(dir, sizeof dir); });
        peer.Join();
        EXPECT_EQ(code, c.code) << c.answer;
        if (c.code == 0) {
            EXPECT_EQ(std::string(dir), c.dir.substr(0, 7)) << c.answer;
        }
    }
}

// The answer text is compared with its case, so "Directory made" is refused. After the right text
// a NAK still counts as success, but the exit line is an error.
TEST_F(CommandAnswers, ExpectedTextsOfTheChangingCommands) {
    struct Case {
        std::string answer;
        uint32_t code;
    } cases[] = {
        {"Directory Made\r\n" + kAck, 0},
        {"Directory made\r\n" + kAck, ErrCode(73, 84)},
        {"File already exists.\r\n" + kAck, ErrCode(61, 46)},
        {"Access denied.\r\n" + kAck, ErrCode(73, 94)},
        {"Directory Made\r\n\x1b"
         "EX\r\n",
         ErrCode(61, 48)},
        {"Directory Made\r\n\x1b"
         "NAK\r\n",
         0},
    };
    for (const auto& c : cases) {
        Answer(c.answer);
        EXPECT_EQ(RaisedCode([&] { fs.MakeDir("B:\\New_Dir"); }), c.code) << c.answer;
        peer.Join();
        EXPECT_EQ(command, "\x1b"
                           "MDb:\\new_dir!");
    }
}

// Each of the three path commands goes out with its own letters and takes only its own
// answer: another one's is an answer this program does not know, with the command's message.
TEST_F(CommandAnswers, EachPathCommandTakesOnlyItsOwnAnswer) {
    using Run = bool (CRemoteFileSys::*)(const char*);
    struct Command {
        const char* letters;
        Run run;
        const char* done;
        // The code expected when the answer belongs to one of the other two commands.
        uint32_t refused;
    } commands[] = {
        {"RF", &CRemoteFileSys::RemoveFile, "File Removed", ErrCode(73, 104)},
        {"RD", &CRemoteFileSys::RemoveDir, "Directory Removed", ErrCode(73, 89)},
        {"MD", &CRemoteFileSys::MakeDir, "Directory Made", ErrCode(73, 84)},
    };
    for (const auto& c : commands) {
        for (const auto& answer : commands) {
            Answer(std::string(answer.done) + "\r\n" + kAck);
            const uint32_t code = RaisedCode([&] { (fs.*c.run)("B:\\Games\\X"); });
            peer.Join();
            EXPECT_EQ(command, std::string("\x1b") + c.letters + "b:\\games\\x!");
            // The addresses tell whether both loops stand on the same row: of the nine pairings,
            // three succeed.
            EXPECT_EQ(code, &answer == &c ? 0u : c.refused) << c.letters << " " << answer.done;
            fs.Link().FlushInput();
        }
    }
}

TEST_F(CommandAnswers, ADeviceErrorOutlivesAFailedAcknowledgement) {
    // The device's error stands whatever becomes of the acknowledgement that should close it.
    fs.Link().SetTimeout(300);
    // Each answer is tried on a removal and on a listing, so both ways of reading an answer are
    // held to the same rule.
    struct Case {
        std::string answer;
        uint32_t code;
    } cases[] = {
        {"Path not found.\r\n", ErrCode(62, 69)}, // no acknowledgement comes
        {"Access denied.\r\n\x1b"
         "EX\r\n",
         ErrCode(73, 94)}, // the exit line comes instead
    };
    for (const auto& c : cases) {
        Answer(c.answer);
        EXPECT_EQ(RaisedCode([&] { fs.RemoveFile("b:\\x"); }), c.code) << c.answer;
        peer.Join();
        // The peer is joined first, so everything it wrote has been sent by now and no rest of
        // this answer can be taken for the next one's.
        fs.Link().FlushInput();
        Answer(c.answer);
        EXPECT_EQ(RaisedCode([&] { fs.Commands().ListDirectory("b:\\x"); }), c.code) << c.answer;
        peer.Join();
        fs.Link().FlushInput();
    }
}

// "File not found." is a good listing with no entries, and the two heading lines add none. Unlike
// a directory creation, a listing closed by NAK fails, and the entry already read is dropped.
TEST_F(CommandAnswers, ListingEndsAndFailures) {
    struct Case {
        std::string answer;
        uint32_t code;
        size_t entries;
    } cases[] = {
        {"File not found.\r\n" + kAck, 0, 0},
        {"Directory of b:\\\r\nb:\\;\r\nx.txt 12 03-15-96 12:05a ------\r\n" + kAck, 0, 1},
        {"x.txt 12 03-15-96 12:05a ------\r\n\x1b"
         "NAK\r\n",
         ErrCode(74, 126), 0},
        {"x.txt 12 03-15-96 12:05a ------\r\n\x1b"
         "EX\r\n",
         ErrCode(74, 126), 0},
        {"broken\r\n" + kAck, ErrCode(74, 123), 0},
        {"Access denied.\r\n" + kAck, ErrCode(73, 94), 0},
    };
    for (const auto& c : cases) {
        Answer(c.answer);
        EXPECT_EQ(RaisedCode([&] { fs.Commands().ListDirectory("B:\\Apps"); }), c.code) << c.answer;
        peer.Join();
        // The path goes out in lower case, although the cache is checked below for the spelling
        // the caller used.
        EXPECT_EQ(command, "\x1b"
                           "LMb:\\apps!");
        EXPECT_EQ(fs.Cache().Current().size(), c.entries) << c.answer;
        // A failed listing leaves nothing cached; a good one caches the name as given.
        EXPECT_EQ(fs.Cache().CurrentDir(), c.code == 0 ? "B:\\Apps" : "");
        // Emptied so that the entries and the folder name the next row finds come from its own
        // listing.
        fs.ClearDirCache();
        fs.Link().FlushInput();
    }
}

// A device that answers a listing with a short line now and then, each well within a line's
// wait, cannot hold the listing for as long as it keeps doing so.
TEST_F(CommandAnswers, ATricklingListingEndsAsANotRespondingDevice) {
    // A line comes every 400 ms, well inside the 1000 ms wait, so no single wait runs out. Only a
    // limit on the listing as a whole can end it before the 40 lines, about 16 seconds, are
    // through.
    fs.Link().SetTimeout(1000);
    std::atomic<bool> over{false};
    peer.Run([&over](PtyPeer& p) {
        p.ReadUntil("!");
        for (int i = 0; i < 40 && !over; ++i) {
            p.Write(";\r\n");
            std::this_thread::sleep_for(std::chrono::milliseconds(400));
        }
        // Without such a limit the listing would end well on this acknowledgement, and the test
        // would fail on the code instead of hanging.
        p.Write(kAck);
    });
    const uint32_t code = RaisedCode([&] { fs.Commands().ListDirectory("b:\\"); });
    // Set before the join, which would otherwise wait until the script had sent all its lines.
    over = true;
    peer.Join();
    EXPECT_EQ(code, ErrCode(70, 55));
}

TEST_F(CommandAnswers, LongestLinesStayInTheirBuffers) {
    // A listing line and an acknowledgement wait line of 1000 characters each.
    Answer(std::string(1000, 'n') + " 1 01-01-01 01:01a ------\r\n" + std::string(1000, 'q') +
           "\r\n" + kAck);
    const uint32_t code = RaisedCode([&] { fs.Commands().ListDirectory("b:"); });
    // Either outcome is accepted, as the test is about the length and not about whether the cut
    // line still reads as an entry.
    EXPECT_TRUE(code == 0 || code == ErrCode(74, 123));
    peer.Join();
    fs.Link().FlushInput();
    Answer("File Removed\r\n" + std::string(1000, 'q') + "\r\n" + kAck);
    EXPECT_EQ(RaisedCode([&] { fs.RemoveFile("b:\\x"); }), 0u);
    // The escape character and "ACK" make four characters: the line end is gone and nothing of the
    // long line before it remains.
    EXPECT_EQ(std::strlen(fs.Link().AckLine()), 4u);
}

} // namespace
