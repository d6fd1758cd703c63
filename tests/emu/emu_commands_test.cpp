// The command answers of trellan-emu over a real pty.
#include <fstream>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "tests/emu/raw_client.h"
#include "tests/support/emu_process.h"

using namespace emutest;
using qevo::test::EmuDrives;
using qevo::test::EmuProcess;

namespace {

void WriteFile(const std::filesystem::path& p, const std::string& data) {
    std::ofstream(p, std::ios::binary) << data;
}

std::vector<std::string> With(std::vector<std::string> args, std::vector<std::string> more) {
    args.insert(args.end(), more.begin(), more.end());
    return args;
}

class EmuCommands : public ::testing::Test {
  protected:
    // The emulator has to be running before its pty can be opened, and the handshake comes before
    // the test's own commands.
    void Start(std::vector<std::string> extra = {}, bool withCard = true) {
        emu = std::make_unique<EmuProcess>(With(drives.Args(withCard), extra));
        client = std::make_unique<RawClient>(emu->PtyPath());
        ASSERT_TRUE(client->IsOpen());
        client->Handshake();
    }
    // Destruction runs in reverse order, so the client goes first, then the emulator, and the
    // drives last.
    EmuDrives drives;
    std::unique_ptr<EmuProcess> emu;
    std::unique_ptr<RawClient> client;
};

TEST_F(EmuCommands, AnswersEachCommandWithItsTextAndAcknowledgement) {
    std::filesystem::create_directory(drives.b / "games");
    WriteFile(drives.b / "games" / "chess.dat", "12345");
    Start();
    struct Case {
        std::string command;
        std::string answer;
    };
    // The order matters, since the cases share one emulator: CD moves the current folder that the
    // next CD reports, new is made before it is refused as existing and then removed, and
    // CHESS.DAT is deleted under another letter case before it is missed. With its 5 bytes on b
    // the free space is 2097152 - 5 = 2097147; the empty card shows 8388608.
    const Case cases[] = {
        {"CD", "B:\\>;\r\n" + kAck},
        {"CDb:\\games", "B:\\games>;\r\n" + kAck},
        {"CD", "B:\\games>;\r\n" + kAck},
        {"CDb:\\", "B:\\>;\r\n" + kAck},
        {"FSb:", "b: 2097147 bytes free\r\n" + kAck},
        {"FSc:", "c: 8388608 bytes free\r\n" + kAck},
        {"AD", "b: Main Memory\r\nc: Memory Card\r\n" + kAck},
        {"LMb:\\nothing", "Path not found.\r\n" + kAck},
        {"MDb:\\games\\new", "Directory Made\r\n" + kAck},
        {"MDb:\\games\\new", "File already exists.\r\n" + kAck},
        {"MDb:\\none\\new", "Path not found.\r\n" + kAck},
        {"LMb:\\games\\new", "Directory of b:\\games\\new\r\nFile not found.\r\n" + kAck},
        {"RDb:\\games", "Access denied.\r\n" + kAck},
        {"RDb:\\games\\new", "Directory Removed\r\n" + kAck},
        {"RDb:\\games\\new", "Path not found.\r\n" + kAck},
        {"RFb:\\games\\missing.dat", "File not found.\r\n" + kAck},
        {"RFb:\\games", "Access denied.\r\n" + kAck},
        {"RFb:\\games\\CHESS.DAT", "File Removed\r\n" + kAck},
        {"RFb:\\games\\chess.dat", "File not found.\r\n" + kAck},
        {"CP", "Unknown command.\r\n\x1bNAK\r\n"},
    };
    for (const Case& c : cases) {
        client->Flush();
        client->Send(Esc(c.command) + "!");
        // The last six characters are the acknowledgement or, for the unknown command, ESC, NAK
        // and the line end, so one wait serves both.
        std::string end = c.answer.substr(c.answer.size() - 6);
        EXPECT_EQ(client->Until(end), c.answer) << c.command;
    }
}

} // namespace
