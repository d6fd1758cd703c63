// trellan on a terminal: questions asked and answered there, Ctrl-C typed on the line asking
// the progress dialog's stop question, and the bar drawn.
#include "tests/support/emu_process.h"
#include "tests/trellan/trellan_runner.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <thread>
#include <vector>

namespace qevo::test {
namespace {

namespace fs = std::filesystem;

class TrellanTtyTest : public ::testing::Test {
  protected:
    void SetUp() override {
        package = (packages.Path() / "big.qpk").string();
        WritePackage(package, "Big", {{"BIG.BIN", "1", Bytes(20000, 8)}});
    }
    std::vector<std::string> Install(const EmuProcess& emu) {
        return {"--port", emu.PtyPath(), "--drive", "B", "install", package};
    }
    // The title "Many" of these files, installed on B: at full speed, for a paced run to take
    // away again.
    void InstallMany(const std::vector<PackageFile>& files) {
        const std::string many = (packages.Path() / "many.qpk").string();
        WritePackage(many, "Many", files);
        EmuProcess fast(drives.Args());
        ASSERT_EQ(RunTrellan({"--port", fast.PtyPath(), "--drive", "B", "install", many}).status,
                  0);
    }
    // The same drives behind a line of that speed.
    std::vector<std::string> PacedArgs(const char* baud) {
        auto args = drives.Args();
        args.insert(args.end(), {"--baud", baud});
        return args;
    }
    EmuDrives drives;
    TempDir packages;
    std::string package;
};

// The first install meets an empty drive and runs without a terminal. Each later run finds the
// title there and must ask; "n" comes first because it leaves the title installed for the "y"
// round.
TEST_F(TrellanTtyTest, TheReinstallQuestionIsAskedOnTheTerminal) {
    EmuProcess emu(drives.Args());
    ASSERT_EQ(RunTrellan({"--port", emu.PtyPath(), "--drive", "B", "install", package}).status, 0);
    for (const auto& [typed, status] : {std::pair<std::string, int>{"n\r", 3}, {"y\r", 0}}) {
        TtyTrellan run(Install(emu));
        ASSERT_TRUE(run.WaitFor("[Yes/No] ")) << run.Output();
        EXPECT_NE(run.Output().find("Package 'Big' is already installed."), std::string::npos);
        run.Type(typed);
        EXPECT_EQ(run.Wait(), status) << run.Output();
    }
}

TEST_F(TrellanTtyTest, CtrlCAsksToStopAndNoGoesOnWhileYesCancels) {
    // 20000 bytes at 19200 baud take about ten seconds: time to type.
    EmuProcess emu([&] {
        auto args = drives.Args();
        args.insert(args.end(), {"--baud", "19200"});
        return args;
    }());
    {
        // The block ends this run before the next command opens the same port.
        TtyTrellan run(Install(emu));
        // The bar is drawn; interrupt once the first block is on its way.
        ASSERT_TRUE(run.WaitFor(" 1024 bytes")) << run.Output();
        // About 1024 of 20000 bytes have been counted by now, so the copy is still under way when
        // the interrupt is typed.
        run.Type("\x03");
        ASSERT_TRUE(run.WaitFor("Stop installing this title?")) << run.Output();
        run.Type("n\r");
        // "No" to stopping means the install carries on to the end, hence status 0 and a bar that
        // reached 100%.
        EXPECT_EQ(run.Wait(), 0) << run.Output();
        EXPECT_NE(run.Output().find("100%"), std::string::npos) << run.Output();
    }
    EXPECT_EQ(RunTrellan({"--port", emu.PtyPath(), "--drive", "B", "titles"}).out, "Big\n");
    {
        TtyTrellan run(Install(emu));
        // Installed unchanged: the question comes first, then the copy.
        ASSERT_TRUE(run.WaitFor("[Yes/No] ")) << run.Output();
        // This "y" agrees to reinstall; the one after the Ctrl-C agrees to stop. A fresh
        // TtyTrellan starts with empty output, so the waits cannot match text of the first run.
        run.Type("y\r");
        ASSERT_TRUE(run.WaitFor(" 1024 bytes")) << run.Output();
        run.Type("\x03");
        ASSERT_TRUE(run.WaitFor("Stop installing this title?")) << run.Output();
        run.Type("y\r");
        EXPECT_EQ(run.Wait(), 3) << run.Output();
        EXPECT_NE(run.Output().find("Cancelling..."), std::string::npos) << run.Output();
    }
    // The cancelled reinstall leaves the title listed, but marked as partial.
    EXPECT_EQ(RunTrellan({"--port", emu.PtyPath(), "--drive", "B", "titles"}).out,
              "Big -Partial- \n");
}

// Makes one of two files undeletable, stops at the question about it, and checks that the other
// file was not removed either.
TEST_F(TrellanTtyTest, StopAtAFileInUseKeepsTheTitleAsItWas) {
    EmuProcess emu(drives.Args());
    const std::string chess = (packages.Path() / "chess.qpk").string();
    WritePackage(chess, "Chess",
                 {{"GAMES\\CHESS.EXE", "1", Bytes(100, 1)}, {"GAMES\\README.TXT", "1", {'x'}}});
    const std::vector<std::string> dest = {"--port", emu.PtyPath(), "--drive", "B"};
    // Puts the destination options in front of a command; args is taken by value, so the caller's
    // list is unchanged.
    auto with = [&](std::vector<std::string> args) {
        args.insert(args.begin(), dest.begin(), dest.end());
        return args;
    };
    ASSERT_EQ(RunTrellan(with({"install", chess})).status, 0);
    fs::path games;
    // Looks in the host folder behind drive B for the one the install made. If there were none,
    // games would stay empty and the next iterator would throw, failing the test.
    for (const auto& e : fs::directory_iterator(drives.b))
        if (e.is_directory())
            games = e.path();
    for (const auto& e : fs::directory_iterator(games))
        if (e.path().filename().string().find("readme") == 0)
            fs::permissions(e.path(), fs::perms::owner_read); // the device cannot delete it

    TtyTrellan run(with({"uninstall", "Chess"}));
    ASSERT_TRUE(run.WaitFor("[OK/Cancel] ")) << run.Output();
    EXPECT_NE(run.Output().find("This will completely delete 'Chess'."), std::string::npos);
    run.Type("o\r");
    ASSERT_TRUE(run.WaitFor("[Continue/Stop] ")) << run.Output();
    EXPECT_NE(run.Output().find("The file 'README.TXT' is currently in use"), std::string::npos)
        << run.Output();
    // "s" picks Stop; status 3 is also what a declined reinstall and a cancelled install give.
    run.Type("s\r");
    EXPECT_EQ(run.Wait(), 3) << run.Output();
    // Nothing was removed before the stop: the title stays complete with both files.
    EXPECT_EQ(RunTrellan(with({"titles"})).out, "Chess\n");
    // Counts the entries on the host itself, so the result does not rest on the title list alone.
    EXPECT_EQ(std::distance(fs::directory_iterator(games), fs::directory_iterator()), 2);
}

// Ctrl-C once the uninstall has removed its first file: the walk ends at its next item, the
// list records what is left, partial, and the command ends with status 3.
TEST_F(TrellanTtyTest, CtrlCEndsAnUninstallAtItsNextItem) {
    std::vector<PackageFile> files;
    for (int i = 0; i < 60; ++i)
        files.push_back({"M" + std::to_string(i) + ".DAT", "1", {'x'}});
    ASSERT_NO_FATAL_FAILURE(InstallMany(files));
    // The uninstall against the same drives, paced: time to see its first removal.
    EmuProcess emu(PacedArgs("9600"));
    const std::vector<std::string> dest = {"--port", emu.PtyPath(), "--drive", "B"};
    auto with = [&](std::vector<std::string> args) {
        args.insert(args.begin(), dest.begin(), dest.end());
        return args;
    };
    const auto count = [&] {
        return std::distance(fs::directory_iterator(drives.b), fs::directory_iterator());
    };
    const fs::path last = drives.b / "m59.dat"; // the walk's first item

    TtyTrellan run(with({"uninstall", "Many", "--yes"}));
    for (int look = 0; look < 4000 && fs::exists(last); ++look) // gives up after 20 s
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_FALSE(fs::exists(last)) << run.Output();
    run.Type("\x03");
    EXPECT_EQ(run.Wait(), 3) << run.Output();
    EXPECT_EQ(RunTrellan(with({"titles"})).out, "Many -Partial- \n");
    EXPECT_GT(count(), 1); // the list and files the walk did not reach
}

// An uninstall on a terminal: its line counts the items removed and tells the time left, as
// an install's does, and one line sums it up.
TEST_F(TrellanTtyTest, AnUninstallShowsTheTimeLeftAndEndsWithASummary) {
    std::vector<PackageFile> files = {{"MANY", "1", {}, true}};
    for (int i = 0; i < 20; ++i)
        files.push_back({"MANY\\M" + std::to_string(i) + ".DAT", "1", {'x'}});
    ASSERT_NO_FATAL_FAILURE(InstallMany(files));
    EmuProcess emu(PacedArgs("19200"));
    TtyTrellan run({"--port", emu.PtyPath(), "--drive", "B", "uninstall", "Many", "--yes"});
    ASSERT_TRUE(run.WaitFor(" of 21 removed ")) << run.Output();
    ASSERT_TRUE(run.WaitFor(" left")) << run.Output();
    EXPECT_EQ(run.Wait(), 0) << run.Output();
    EXPECT_NE(run.Output().find("Uninstalling 'Many' ["), std::string::npos) << run.Output();
    EXPECT_NE(run.Output().find("Uninstalled 'Many': 20 files, 1 folder removed\r\n"),
              std::string::npos)
        << run.Output();
    EXPECT_TRUE(fs::is_empty(drives.b) ||
                std::distance(fs::directory_iterator(drives.b), fs::directory_iterator()) == 1)
        << "only the title list is left";
}

// The lines a terminal shows at the end: a carriage return goes back to the line's start and
// ESC [K clears from there.
std::vector<std::string> Screen(const std::string& output) {
    std::vector<std::string> lines(1);
    size_t column = 0;
    for (size_t i = 0; i < output.size(); ++i) {
        const char c = output[i];
        std::string& line = lines.back();
        if (c == '\n') {
            lines.emplace_back();
            column = 0;
        } else if (c == '\r') {
            column = 0;
        } else if (c == '\033' && output.compare(i, 3, "\033[K") == 0) {
            line.erase(std::min(column, line.size()));
            i += 2;
        } else {
            if (column < line.size())
                line[column] = c;
            else
                line += c;
            ++column;
        }
    }
    return lines;
}

TEST_F(TrellanTtyTest, TheConnectionLineIsGoneOnceTheHandheldAnswers) {
    EmuProcess emu(drives.Args());
    TrellanEnv env;
    env.vars = {{"QEVO_COM2", emu.PtyPath()}};
    TtyTrellan run({"--serial", "COM2", "--drive", "B", "titles"}, env);
    EXPECT_EQ(run.Wait(), 0) << run.Output();
    ASSERT_NE(run.Output().find("Attempting to connect to COM2:"), std::string::npos)
        << "the wait was drawn";
    for (const std::string& line : Screen(run.Output()))
        EXPECT_EQ(line.find("Attempting to connect"), std::string::npos) << line;
}

} // namespace
} // namespace qevo::test
