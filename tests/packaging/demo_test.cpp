// The README's first command on a machine without a display: the demo brings the installer up
// on the emulated handheld under Xvfb, connects through the port dialog after a look at its
// help, installs two titles that share a file through the dialogs, uninstalls one, exits, and
// stops the emulator.
#include "tests/support/shell_run.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

using testsupport::ReadText;
using testsupport::Shell;

// The file of the emulated device whose name matches `name` ignoring case, or empty.
fs::path FindOnDevice(const fs::path& drive, const std::string& relative) {
    fs::path found = drive;
    std::stringstream parts(relative);
    std::string part;
    while (std::getline(parts, part, '/')) {
        bool matched = false;
        std::error_code ec;
        for (const auto& entry : fs::directory_iterator(found, ec)) {
            std::string name = entry.path().filename().string();
            if (name.size() == part.size() &&
                std::equal(name.begin(), name.end(), part.begin(), [](char a, char b) {
                    return std::tolower(static_cast<unsigned char>(a)) ==
                           std::tolower(static_cast<unsigned char>(b));
                })) {
                found = entry.path();
                matched = true;
                break;
            }
        }
        if (!matched)
            return {};
    }
    return found;
}

TEST(Demo, InstallsAndUninstallsThroughTheDialogsOnAVirtualScreen) {
    if (Shell("command -v Xvfb && command -v xdotool").status != 0)
        GTEST_SKIP() << "Xvfb or xdotool is not installed";
    const char* source = std::getenv("QEVO_SOURCE_DIR");
    const char* build = std::getenv("QEVO_BUILD_DIR");
    ASSERT_NE(source, nullptr);
    ASSERT_NE(build, nullptr);
    char pattern[] = "/tmp/qevo-demo-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const fs::path demo = fs::path(pattern) / "demo";

    const testsupport::ShellResult run =
        Shell("env -u DISPLAY QEVO_DEMO_HEADLESS=1 QEVO_DEMO_DIR='" + demo.string() + "' '" +
              source + "/tools/demo/run-demo' '" + build + "'");
    const std::string& output = run.output;
    EXPECT_EQ(run.status, 0) << output;

    // Solitaire stays, with the library it shares with Chess; Chess's own files are gone.
    const fs::path b = demo / "device/b";
    EXPECT_FALSE(FindOnDevice(b, "GAMES/SOLITAIR.EXE").empty()) << output;
    EXPECT_FALSE(FindOnDevice(b, "GAMES/GAMELIB.DLL").empty()) << output;
    EXPECT_TRUE(FindOnDevice(b, "GAMES/CHESS.EXE").empty()) << output;
    EXPECT_TRUE(FindOnDevice(b, "GAMES/OPENINGS.DAT").empty()) << output;
    // The user's own files are untouched.
    EXPECT_EQ(ReadText(b / "memo.txt"), "Buy batteries.\r\nCall the office at 9.\r\n");
    const std::string titles = ReadText(FindOnDevice(b, "INSTALL.ITL"));
    EXPECT_NE(titles.find("Solitaire"), std::string::npos) << titles;
    EXPECT_EQ(titles.find("Chess"), std::string::npos) << titles;
    // The settings went to the demo's folder.
    EXPECT_NE(ReadText(demo / "config/instalr.ini").find("State=OK"), std::string::npos);

    // A picture of each step, the main window, the port dialog and the help beside it among
    // them; each picture shows its step's change, so none is the same as the one before it.
    int pictures = 0;
    bool main = false, port = false, help = false;
    std::error_code ec;
    std::vector<fs::path> files;
    for (const auto& entry : fs::directory_iterator(demo / "screens", ec))
        files.push_back(entry.path());
    std::sort(files.begin(), files.end());
    std::string previous;
    for (const fs::path& file : files) {
        ++pictures;
        const std::string name = file.filename().string();
        main = main || name.find("main-look") != std::string::npos;
        port = port || name.find("serial-port") != std::string::npos;
        help = help || name.find("help") != std::string::npos;
        std::ifstream in(file, std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(in)), {});
        EXPECT_NE(bytes, previous) << name << " is the picture before it again";
        previous = bytes;
    }
    EXPECT_GE(pictures, 8) << output;
    EXPECT_TRUE(main) << output;
    EXPECT_TRUE(port) << output;
    EXPECT_TRUE(help) << output;

    // Nothing of the demo is left running.
    // "[/]tmp..." matches the demo's processes but not this command line itself.
    EXPECT_NE(
        Shell("pgrep -f -- '[" + demo.string().substr(0, 1) + "]" + demo.string().substr(1) + "'")
            .status,
        0)
        << "a process of the demo is still running";

    fs::remove_all(pattern, ec);
}

} // namespace
