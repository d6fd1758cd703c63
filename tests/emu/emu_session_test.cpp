// The emulator's life on its pty: handshake openings, clients coming and going, the link
// path, stopping, the missing card, silence.
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include "tests/emu/emu_test_support.h"
#include "tests/emu/program_side.h"

using namespace emutest;

namespace {

class EmuSession : public EmuTest {};

// The program's handshake: AKon, a flush, EBon; then everything that arrives.
std::string ProgramHandshake(RawClient& c) {
    c.Flush();
    c.Send(Esc("AKon") + "!");
    c.Flush();
    c.Send(Esc("EBon") + "!");
    // Nothing is read between the two commands, so the result holds what came back for both. The
    // drain is timed because some openings answer less, or nothing, and leave no common end mark
    // to wait for.
    return c.Drain(std::chrono::milliseconds(500));
}

TEST_F(EmuSession, EachOpeningReachesTheProgramAsChosen) {
    struct Case {
        std::vector<std::string> options;
        std::string seen;
    };
    // The full opening is the default. With ack the text line of the first answer is missing but
    // its acknowledgement stays; with echo the whole first answer is missing. Turning the echo off
    // changes the second text and leaves both acknowledgements.
    const Case cases[] = {
        {{}, "Acknowledge = on\r\n" + kAck + "Echoback = on\r\n" + kAck},
        {{"--opening", "full"}, "Acknowledge = on\r\n" + kAck + "Echoback = on\r\n" + kAck},
        {{"--opening", "ack"}, kAck + "Echoback = on\r\n" + kAck},
        {{"--opening", "echo"}, "Echoback = on\r\n" + kAck},
        {{"--echoback-off"}, "Acknowledge = on\r\n" + kAck + "Echoback = off\r\n" + kAck},
    };
    for (const Case& c : cases) {
        // The options go on the command line, so each case needs a new emulator. The last argument
        // is false because the test sends the handshake itself.
        Start(c.options, true, false);
        EXPECT_EQ(ProgramHandshake(*client), c.seen) << ::testing::PrintToString(c.options);
    }
}

// The same option drops this answer when EBon follows, as in the table above; sent alone, AKon
// keeps both its text and its acknowledgement.
TEST_F(EmuSession, AcknowledgeOnAloneIsAnsweredInFull) {
    Start({"--opening", "echo"}, true, false);
    client->Send(Esc("AKon") + "!");
    EXPECT_EQ(client->Until(kAck), "Acknowledge = on\r\n" + kAck);
}

TEST_F(EmuSession, BareAcknowledgementsEndWithoutLineEnd) {
    Start({"--bare-ack"});
    client->Flush();
    client->Send(Esc("CD") + "!");
    // A timed drain, since waiting for an acknowledgement with its line end would wait for
    // characters that do not come.
    EXPECT_EQ(client->Drain(std::chrono::milliseconds(300)), "B:\\>;\r\n\x1b"
                                                             "ACK");
}

TEST_F(EmuSession, NextClientReopensThePtyAndIsServed) {
    Start();
    EXPECT_EQ(client->Command("CD"), "B:\\>;\r\n" + kAck);
    client->Send(Esc("EX") + "!");
    client.reset();
    RawClient second(emu->PtyPath());
    ASSERT_TRUE(second.IsOpen());
    second.Handshake();
    EXPECT_EQ(second.Command("CD"), "B:\\>;\r\n" + kAck);
}

// A client's TIOCEXCL outlives its descriptor while the master is open; without the clean-up
// every later open by an ordinary user would fail as busy.
TEST_F(EmuSession, ExclusiveFlagOfAClientThatLeftIsCleared) {
    Start({}, true, false);
    ASSERT_EQ(ioctl(client->Fd(), TIOCEXCL), 0);
    client.reset();
    // Starts at 1 so that the loop runs and a flag never seen cleared fails the test. The 200
    // tries, 10 ms apart, give the emulator about two seconds to notice that the client left.
    int exclusive = 1;
    for (int i = 0; i < 200 && exclusive; ++i) {
        usleep(10000);
        int fd = open(emu->PtyPath().c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK); // root may
        ASSERT_GE(fd, 0);
        ASSERT_EQ(ioctl(fd, TIOCGEXCL, &exclusive), 0);
        close(fd);
    }
    EXPECT_EQ(exclusive, 0);
}

TEST_F(EmuSession, AnAnswerLeftUnreadIsNotServedToTheNextClient) {
    Start();
    client->Send(Esc("AD") + "!");
    // This pause lets the answer reach the pty before the client closes; without it there might be
    // nothing left unread to test. The second lets the emulator notice the departure before the
    // next client opens.
    usleep(100000);
    client.reset(); // gone without reading
    usleep(100000);
    RawClient next(emu->PtyPath());
    ASSERT_TRUE(next.IsOpen());
    EXPECT_EQ(next.Drain(std::chrono::milliseconds(200)), "");
}

TEST_F(EmuSession, LinkPathLeadsToThePtyAndGoesAwayOnStop) {
    std::filesystem::path link = drives.root.Path() / "ttyTRELLAN";
    Start({"--link", link.string()});
    ASSERT_TRUE(std::filesystem::is_symlink(link));
    EXPECT_EQ(std::filesystem::read_symlink(link).string(), emu->PtyPath());
    RawClient viaLink(link.string());
    ASSERT_TRUE(viaLink.IsOpen());
    viaLink.Handshake();
    EXPECT_EQ(viaLink.Command("AD"), "b: Main Memory\r\nc: Memory Card\r\n" + kAck);
    EXPECT_EQ(emu->Stop(), 0);
    // symlink_status looks at the link itself; exists on the plain path would follow it and report
    // a link left dangling as gone.
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(link)));
}

TEST_F(EmuSession, WithoutCardOnlyMainMemoryIsThere) {
    // The card is left out by option in one round and by Start's second argument in the other;
    // both rounds must answer alike.
    for (bool noCardOption : {false, true}) {
        if (noCardOption)
            Start({"--no-card"});
        else
            Start({}, false);
        EXPECT_EQ(client->Command("AD"), "b: Main Memory\r\n" + kAck);
        EXPECT_EQ(client->Command("FSc:"), "Drive not ready.\r\n" + kAck);
        EXPECT_EQ(client->Command("LMc:"), "Path not found.\r\n" + kAck);
        EXPECT_EQ(client->Command("MDc:\\x"), "Path not found.\r\n" + kAck);
        EXPECT_FALSE(Download(*client, "c:\\install.itl"));
    }
}

TEST_F(EmuSession, ListingLinesCarryNameSizeDateAndAttributes) {
    setenv("TZ", "UTC", 1); // inherited by the emulator
    std::filesystem::create_directory(drives.b / "games");
    WriteHostFile(drives.b / "install.itl", "QEVO_ITL\n");
    WriteHostFile(drives.b / "games" / "chess.dat", Pattern(1234));
    WriteHostFile(drives.b / "games" / "rules.txt", "r");
    std::filesystem::permissions(drives.b / "games" / "rules.txt",
                                 std::filesystem::perms::owner_read);
    // 15 March 1996 00:05 and 12:05 UTC
    auto stamp = [](const std::filesystem::path& p, time_t t) {
        struct timespec times[2] = {{t, 0}, {t, 0}};
        utimensat(AT_FDCWD, p.c_str(), times, AT_SYMLINK_NOFOLLOW);
    };
    // The stamps come after the files are written, since creating a file in games would reset the
    // folder's own time. Five past midnight must print as 12:05a and five past noon as 12:05p.
    stamp(drives.b / "games" / "chess.dat", 826848300);
    stamp(drives.b / "games" / "rules.txt", 826848300 + 12 * 3600);
    stamp(drives.b / "games", 1104537600); // 1 January 2005 00:00
    stamp(drives.b / "install.itl", 1104537600 + 13 * 3600 + 59 * 60);
    Start();
    EXPECT_EQ(client->Command("LMb:\\games"),
              "Directory of b:\\games\r\n"
              "chess.dat          1234  03-15-96 12:05a ------\r\n"
              "rules.txt             1  03-15-96 12:05p -----r\r\n" +
                  kAck);
    EXPECT_EQ(client->Command("LMb:"), "Directory of b:\r\n"
                                       "games             <DIR>  01-01-05 12:00a -d----\r\n"
                                       "install.itl           9  01-01-05 01:59p ------\r\n" +
                                           kAck);
    EXPECT_EQ(client->Command("LMb:\\games\\*.txt"),
              "Directory of b:\\games\\*.txt\r\n"
              "rules.txt             1  03-15-96 12:05p -----r\r\n" +
                  kAck);
}

TEST_F(EmuSession, FallsSilentAfterTheGivenBytes) {
    // The handshake is 12 bytes; it is answered, the next command is not.
    Start({"--silent-after", "12"});
    // ESC, four letters and '!' make 6 bytes, twice that 12, so the handshake uses up the limit
    // exactly. The flush drops what is left of its answers, which the drain would otherwise count.
    client->Flush();
    client->Send(Esc("CD") + "!");
    EXPECT_EQ(client->Drain(std::chrono::milliseconds(700)), "");
}

TEST_F(EmuSession, SilentFromTheStartAnswersNoHandshake) {
    Start({"--silent-after", "0"}, true, false);
    EXPECT_EQ(ProgramHandshake(*client), "");
}

TEST_F(EmuSession, LostBytesAreLostInTheChosenDirectionOnly) {
    Start({"--lose-rate", "1", "--fault-direction", "out"}, true, false);
    EXPECT_EQ(ProgramHandshake(*client), "");
    // The rate of 1 would lose each byte, yet with the blocks-only option a command and its answer
    // pass untouched.
    Start({"--lose-rate", "1", "--fault-blocks-only"});
    EXPECT_EQ(client->Command("CD"), "B:\\>;\r\n" + kAck);
}

TEST_F(EmuSession, CorruptedBytesReachTheProgramChanged) {
    Start({"--corrupt-rate", "1", "--fault-direction", "out", "--seed", "7"}, true, false);
    std::string seen = ProgramHandshake(*client);
    std::string clean = "Acknowledge = on\r\n" + kAck + "Echoback = on\r\n" + kAck;
    // Corruption neither drops nor adds bytes, so the positions match, and at rate 1 each one must
    // differ. The check also keeps clean[i] in range.
    ASSERT_EQ(seen.size(), clean.size());
    for (size_t i = 0; i < seen.size(); ++i)
        EXPECT_NE(seen[i], clean[i]) << i;
}

TEST_F(EmuSession, StopsCleanlyOnSigint) {
    Start();
    kill(emu->Pid(), SIGINT);
    int status = 0;
    // The test collects the child itself to tell a normal exit with code 0 from death by the
    // signal.
    ASSERT_EQ(waitpid(emu->Pid(), &status, 0), emu->Pid());
    EXPECT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST(EmuCommandLine, HelpNamesEveryOptionAndBadOptionsFail) {
    std::string bin = qevo::test::EmuProcess::BinaryPath();
    FILE* p = popen((bin + " --help").c_str(), "r");
    ASSERT_TRUE(p);
    std::string help;
    char buf[512];
    while (size_t n = fread(buf, 1, sizeof buf, p))
        help.append(buf, n);
    EXPECT_EQ(pclose(p), 0);
    for (const char* opt :
         {"--drive", "--size", "--link", "--baud", "--no-card", "--card-write-protected",
          "--lose-rate", "--corrupt-rate", "--silent-after", "--refuse-blocks", "--nak-blocks",
          "--nak-at", "--nak-after", "--nak-each",
          "--seed", "--trace", "--opening", "--echoback-off", "--bare-ack"})
        EXPECT_NE(help.find(opt), std::string::npos) << opt;
    // The empty case fails because no drive is given. /tmp exists, so the cases that name it fail
    // for the option after it. The code has to be exactly 2, since a shell that cannot run the
    // program also gives a nonzero code, 126 or 127.
    for (const char* bad : {"", "--drive b=/nonexistent-folder", "--drive b=/tmp --baud x",
                            "--drive b=/tmp --lose-rate 2", "--drive b=/tmp --nak-at 0",
                            "--drive b=/tmp --nak-at 2,", "--drive b=/tmp --bogus"}) {
        std::string cmd = bin + " " + bad + " >/dev/null 2>&1";
        int rc = std::system(cmd.c_str());
        EXPECT_TRUE(WIFEXITED(rc) && WEXITSTATUS(rc) == 2) << bad;
    }
}

} // namespace
