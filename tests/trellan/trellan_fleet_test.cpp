// trellan on several handhelds at once: four emulators, one of which refuses a block in the
// middle of the install.
#include "tests/support/emu_process.h"
#include "tests/trellan/trellan_runner.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <sstream>
#include <thread>

namespace qevo::test {
namespace {

namespace fs = std::filesystem;

// The table's row of a device: its result.
std::string ResultOf(const std::string& out, const std::string& device) {
    // The first two words of a line are taken as port and result. Ports are compared whole, so
    // "/dev/pts/1" does not match the row of "/dev/pts/10". When no line matches, the text
    // returned equals neither "done" nor "failed", so the caller's check fails and shows why.
    std::istringstream in(out);
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream row(line);
        std::string name, result;
        row >> name >> result;
        if (name == device)
            return result;
    }
    return "(no row)";
}

// Four emulators and the drives they serve, paired by index: emus[i] was started with the
// arguments of drives[i]. Members are destroyed in reverse order, so emus, declared after drives,
// goes first and no emulator object outlives the drives it was given.
class TrellanFleetTest : public ::testing::Test {
  protected:
    // The failing device takes the package's first file's name and a block, then refuses.
    void StartDevices(int failing, const std::vector<std::string>& how = {"--refuse-blocks", "3"}) {
        // Only the device whose index equals failing gets the extra options in how. Passing -1
        // matches no index, so all four run without them.
        for (int i = 0; i < 4; ++i) {
            drives.push_back(std::make_unique<EmuDrives>());
            std::vector<std::string> args = drives.back()->Args();
            if (i == failing)
                args.insert(args.end(), how.begin(), how.end());
            emus.push_back(std::make_unique<EmuProcess>(args));
        }
    }
    fs::path Chess() {
        const fs::path chess = packages.Path() / "chess.qpk";
        // The order of the items matters: the folder comes before the files in it, and README.TXT
        // comes after CHESS.EXE, so an install that stops inside CHESS.EXE never gets to the
        // readme.
        WritePackage(chess, "Chess",
                     {{"GAMES", "1.0", {}, true},
                      {"GAMES\\CHESS.EXE", "1.0", Bytes(5000, 1)},
                      {"GAMES\\README.TXT", "1.0", {'h', 'i', '\n'}}});
        return chess;
    }
    std::vector<std::string> AllPorts() const {
        std::vector<std::string> args;
        for (const auto& emu : emus)
            args.insert(args.end(), {"--port", emu->PtyPath()});
        return args;
    }
    std::vector<std::unique_ptr<EmuDrives>> drives;
    std::vector<std::unique_ptr<EmuProcess>> emus;
    TempDir packages;
};

TEST_F(TrellanFleetTest, OneDeviceFailingMidInstallStopsNoOtherAndTheTableSaysWhich) {
    const int failing = 2;
    StartDevices(failing);
    const fs::path chess = Chess();
    std::vector<std::string> args = AllPorts();
    args.insert(args.end(), {"--drive", "B", "install", chess.string(), "--yes"});
    // One run serves all four devices. Its status is 1 as soon as one of them fails, though the
    // other three finish, so the table is what tells them apart.
    const TrellanResult r = RunTrellan(args);
    EXPECT_EQ(r.status, 1) << r.out << r.err;
    for (int i = 0; i < 4; ++i) {
        const std::string port = emus[static_cast<size_t>(i)]->PtyPath();
        EXPECT_EQ(ResultOf(r.out, port), i == failing ? "failed" : "done") << r.out;
        // A separate run for one port reads the title list back. It must work on the failed device
        // too, which refused a block but still answers.
        const TrellanResult titles = RunTrellan({"--port", port, "--drive", "B", "titles"});
        EXPECT_EQ(titles.status, 0) << titles.err;
        if (i == failing) {
            // Its message, named by its port; its list tells what it holds.
            EXPECT_NE(r.err.find(port + ": "), std::string::npos) << r.err;
            EXPECT_EQ(titles.out, "Chess -Partial- \n");
            EXPECT_FALSE(fs::exists(drives[static_cast<size_t>(i)]->b / "games" / "readme.txt"));
        } else {
            EXPECT_EQ(titles.out, "Chess\n") << port;
            EXPECT_EQ(ReadAll(drives[static_cast<size_t>(i)]->b / "games" / "chess.exe"),
                      Bytes(5000, 1));
        }
    }
}

TEST_F(TrellanFleetTest, ADevicePulledMidInstallStopsNoOther) {
    const int pulled = 1;
    TempDir scratch;
    const fs::path trace = scratch.Path() / "emu.trace";
    // The slow rate keeps the upload open long enough to interrupt: the 5000 bytes of CHESS.EXE
    // are 40000 bits, over four seconds at 9600 bits a second, against a poll every 20 ms.
    StartDevices(pulled, {"--baud", "9600", "--trace", trace.string()});
    std::vector<std::string> args = AllPorts();
    args.insert(args.end(), {"--drive", "B", "install", Chess().string(), "--yes"});
    // Started in the background, because RunTrellan would return only after the install had ended.
    TrellanProcess run(args);
    // Pulled once the game's upload is under way.
    while (ReadText(trace).find("chess.exe") == std::string::npos)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    emus[pulled]->Stop();
    const TrellanResult r = run.Wait();
    EXPECT_EQ(r.status, 1) << r.out << r.err;
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(ResultOf(r.out, emus[static_cast<size_t>(i)]->PtyPath()),
                  i == pulled ? "failed" : "done")
            << r.out;
    // Plugged in again, its list tells what it holds.
    EmuProcess again(drives[pulled]->Args());
    // The new emulator has a port of its own but the same drives, so the partial title it lists
    // was read from what the first one left there.
    const TrellanResult titles = RunTrellan({"--port", again.PtyPath(), "--drive", "B", "titles"});
    EXPECT_EQ(titles.out, "Chess -Partial- \n") << titles.err;
}

TEST_F(TrellanFleetTest, AFleetRunThatWouldAskIsRefusedBeforeAnyDeviceIsReached) {
    StartDevices(-1);
    // Each case is appended to the four --port options; says is a part of the expected error
    // message.
    struct Case {
        std::vector<std::string> args;
        std::string says;
    } cases[] = {
        {{"uninstall", "Chess"}, "give --yes or --no"},
        {{"put", "/etc/hostname", "c:\\h"}, "give --yes or --no"},
        {{"mount", "C:", "/tmp"}, "one handheld at a time"},
        {{"--all-ports", "titles"}, "--all-ports takes the place of --port"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args = AllPorts();
        args.insert(args.end(), c.args.begin(), c.args.end());
        const TrellanResult r = RunTrellan(args);
        // Status 2 marks a refused command line, where a device's failure gives 1. The empty
        // output shows that no table was begun.
        EXPECT_EQ(r.status, 2) << c.says;
        EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
        EXPECT_EQ(r.out, "");
    }
    // Without a question to ask, the answers need not be given.
    std::vector<std::string> args = AllPorts();
    args.push_back("titles");
    const TrellanResult r = RunTrellan(args);
    EXPECT_EQ(r.status, 0) << r.err;
    for (const auto& emu : emus)
        EXPECT_EQ(ResultOf(r.out, emu->PtyPath()), "done") << r.out;
}

TEST_F(TrellanFleetTest, OnATerminalEachDeviceHasAProgressLineOfItsOwn) {
    StartDevices(-1);
    const fs::path big = packages.Path() / "big.qpk";
    WritePackage(big, "Big", {{"BIG.BIN", "1", Bytes(20000, 3)}});
    std::vector<std::string> args = {"--port",           emus[0]->PtyPath(), "--port",
                                     emus[1]->PtyPath(), "--drive",          "B",
                                     "install",          big.string(),       "--yes"};
    // WaitFor searches everything read since the start, so the two devices may show their lines in
    // either order: one that came early is still found.
    TtyTrellan t(args);
    // Both devices' bars on their own lines, each named by its port.
    for (int i = 0; i < 2; ++i)
        EXPECT_TRUE(t.WaitFor(emus[static_cast<size_t>(i)]->PtyPath() + ": Installing 'Big'"))
            << t.Output();
    EXPECT_EQ(t.Wait(), 0) << t.Output();
    EXPECT_NE(t.Output().find("% "), std::string::npos) << t.Output();
    for (int i = 0; i < 2; ++i)
        EXPECT_EQ(ReadAll(drives[static_cast<size_t>(i)]->b / "big.bin"), Bytes(20000, 3));
}

} // namespace
} // namespace qevo::test
