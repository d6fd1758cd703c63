// The window program's install beside the batch front end's, in one run: a title of a folder
// and one file (64 KiB unless --bytes N) installed on the card C: of trellan-emu at 9600
// baud, once through the main window (offscreen, with mouse clicks, as the window tests drive
// it) and once with `trellan install`, each against a fresh emulator with --trace. For each it
// prints the wall time of the install, the bytes that crossed the wire either way and the
// commands sent; for the window also what opening the window sent before it.
//   window_round_trips_bench [--bytes N] [--unpaced]
#include "tests/app/click_support.h"
#include "tests/core/gui/main_dlg_support.h"
#include "tests/core/gui/round_trip_count.h"
#include "tests/trellan/trellan_runner.h"

#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

using D = CInstallerDlg;
using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

size_t g_bytes = 65536;
bool g_paced = true;

void Print(const char* what, double wall, const roundtrip::Whole& whole,
           const roundtrip::Sent& sent) {
    std::printf("%-22s %8.1fs %9ld %5d   %s\n", what, wall, whole.bytes, whole.commands,
                ::testing::PrintToString(sent).c_str());
    std::fflush(stdout);
}

std::vector<std::string> Pacing() {
    return g_paced ? std::vector<std::string>{"--baud", "9600"} : std::vector<std::string>{};
}

class WindowBench : public maintest::MainDlgTest {};

TEST_F(WindowBench, InstallThroughTheWindowAndWithTrellan) {
    WritePackage("ATLAS.QPK", "Atlas",
                 {maintest::Dir("\\ATLAS"), maintest::File("\\ATLAS\\ATLAS.DAT", "1", g_bytes)});
    std::printf("a folder and a file of %zu bytes installed on C:, trellan-emu %s\n", g_bytes,
                g_paced ? "at 9600 baud" : "unpaced");
    std::printf("%-22s %9s %9s %5s   %s\n", "run", "wall", "wire B", "cmds", "commands");

    // The window: connected as the destination choice leaves it, then opened and Install
    // clicked.
    {
        const fs::path trace = dir.Path() / "window.txt";
        std::vector<std::string> extra = Pacing();
        extra.insert(extra.end(), {"--trace", trace.string()});
        desttest::Handheld handheld(2, true, extra);
        UseHandheld(handheld, "C:\\");
        size_t from = 0;
        const roundtrip::Whole connected = roundtrip::CountWhole(trace);
        roundtrip::CountFrom(trace, from);
        const auto opening = Clock::now();
        RunMain([&](D& d) {
            const double openWall = std::chrono::duration<double>(Clock::now() - opening).count();
            const roundtrip::Whole opened = roundtrip::CountWhole(trace);
            const roundtrip::Sent openSent = roundtrip::CountFrom(trace, from);
            Print("window: opening", openWall,
                  {opened.commands - connected.commands, opened.bytes - connected.bytes}, openSent);
            Pick(d, D::kSourceList, "Atlas");
            QApplication::setActiveWindow(&d);
            const auto t0 = Clock::now();
            desttest::ClickAt(d, D::kInstall);
            const double wall = std::chrono::duration<double>(Clock::now() - t0).count();
            const roundtrip::Whole installed = roundtrip::CountWhole(trace);
            const roundtrip::Sent sent = roundtrip::CountFrom(trace, from);
            Print("window: Install", wall,
                  {installed.commands - opened.commands, installed.bytes - opened.bytes}, sent);
            EXPECT_EQ(maintest::Texts(d, D::kDestList), std::vector<std::string>{"Atlas"});
        });
    }

    // The batch front end, on fresh folders, from its connection to its exit.
    {
        const fs::path trace = dir.Path() / "trellan.txt";
        qevo::test::EmuDrives drives;
        std::vector<std::string> emuArgs = drives.Args();
        const std::vector<std::string> pacing = Pacing();
        emuArgs.insert(emuArgs.end(), pacing.begin(), pacing.end());
        emuArgs.insert(emuArgs.end(), {"--trace", trace.string()});
        qevo::test::EmuProcess emu(emuArgs);
        const auto t0 = Clock::now();
        const qevo::test::TrellanResult r =
            qevo::test::RunTrellan({"--port", emu.PtyPath(), "--drive", "C", "install",
                                    (packages / "ATLAS.QPK").string(), "--yes"});
        const double wall = std::chrono::duration<double>(Clock::now() - t0).count();
        EXPECT_EQ(r.status, 0) << r.err;
        size_t from = 0;
        Print("trellan install", wall, roundtrip::CountWhole(trace),
              roundtrip::CountFrom(trace, from));
    }
}

} // namespace

int main(int argc, char** argv) {
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    ::setenv("QEVO_BUILD_DIR", QEVO_BUILD_DIR, 0);
    ::testing::InitGoogleTest(&argc, argv);
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--bytes") == 0 && i + 1 < argc)
            g_bytes = std::strtoul(argv[++i], nullptr, 10);
        else if (std::strcmp(argv[i], "--unpaced") == 0)
            g_paced = false;
    }
    return RUN_ALL_TESTS();
}
