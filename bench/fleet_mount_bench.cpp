// Many handhelds and the mount, at 9600 baud on trellan-emu.
//  1. One title (a folder and a 2 KiB file) installed on 1, 4 and 8 handhelds at once with
//     one trellan: the run's wall time, and each device's time and CPU from the run's table.
//  2. The mount: a folder of 100 files listed (ls -l, which lists and stats every file); a
//     file of 64 KiB read and written through the mount against trellan get and put.
//   fleet_mount_bench [--baud N] [--skip-mount]
#include "tests/support/emu_process.h"
#include "tests/trellan/trellan_runner.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <sys/resource.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace qevo::test;
using Clock = std::chrono::steady_clock;

double Since(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// Looks for the folder as a whole field between spaces, so "/tmp/m" is not found in "/tmp/m2". It
// must be given as an absolute path, as the kernel lists mount points.
bool IsMounted(const fs::path& folder) {
    std::ifstream info("/proc/self/mountinfo");
    std::string line;
    while (std::getline(info, line))
        if (line.find(" " + folder.string() + " ") != std::string::npos)
            return true;
    return false;
}

void Fleet(const std::string& baud) {
    std::printf("install of one title, devices in parallel at %s baud\n", baud.c_str());
    std::printf("%8s %10s %16s %16s\n", "devices", "wall", "device time avg", "device cpu avg");
    TempDir packages;
    const fs::path qpk = packages.Path() / "t.qpk";
    WritePackage(qpk, "Title", {{"APP", "1", {}, true}, {"APP\\DATA.BIN", "1", Bytes(2048, 1)}});
    for (int n : {1, 4, 8}) {
        // Both vectors live until the run is over, and the emulators, declared after the drives,
        // are destroyed before the drives they use.
        std::vector<std::unique_ptr<EmuDrives>> drives;
        std::vector<std::unique_ptr<EmuProcess>> emus;
        std::vector<std::string> args;
        for (int i = 0; i < n; ++i) {
            drives.push_back(std::make_unique<EmuDrives>());
            std::vector<std::string> e = drives.back()->Args();
            e.insert(e.end(), {"--baud", baud});
            emus.push_back(std::make_unique<EmuProcess>(e));
            // One --port for each emulator; the single trellan run below gets them all.
            args.insert(args.end(), {"--port", emus.back()->PtyPath()});
        }
        args.insert(args.end(), {"--drive", "B", "install", qpk.string(), "--yes"});
        // One port is a plain run, with no table: its time and CPU are the run's own.
        const auto start = Clock::now();
        const TrellanResult r = RunTrellan(args);
        const double wall = Since(start);
        double time = 0, cpu = 0;
        int rows = 0;
        std::istringstream in(r.out);
        std::string line;
        while (std::getline(in, line)) {
            std::istringstream row(line);
            std::string name, result, t, c;
            // Only a line whose second word is "done" counts, which leaves out headings and failed
            // devices. "p1 done 12.5s 0.03s" adds 12.5 and 0.03, as atof stops at the letter.
            if (row >> name >> result >> t >> c && result == "done") {
                time += std::atof(t.c_str());
                cpu += std::atof(c.c_str());
                ++rows;
            }
        }
        if (n == 1) {
            rusage usage{}; // the one trellan is the only child waited for so far
            // RUSAGE_CHILDREN sums all children waited for, so 1 must stay first in the list of
            // fleet sizes; a later place would add the earlier runs.
            getrusage(RUSAGE_CHILDREN, &usage);
            time = wall;
            // Seconds and microseconds are summed apart: 2 s and 250000 us of user time with 1 s
            // and 500000 us of system time make 3.75.
            cpu = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                  static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
            // Without a table, the exit status tells whether the one device is done.
            rows = r.status == 0 ? 1 : 0;
        }
        // With no finished device the averages print as 0 instead of dividing by zero.
        std::printf("%8d %9.2fs %15.2fs %15.3fs   (%d of %d done)\n", n, wall,
                    rows ? time / rows : 0.0, rows ? cpu / rows : 0.0, rows, n);
    }
}

void Mount(const std::string& baud) {
    std::printf("\nthe mount at %s baud\n", baud.c_str());
    EmuDrives drives;
    TempDir scratch;
    fs::create_directories(drives.c / "many");
    for (int i = 0; i < 100; ++i)
        WriteAll(drives.c / "many" / ("f" + std::to_string(i) + ".txt"), Bytes(100, i));
    const std::vector<uint8_t> big = Bytes(64 * 1024, 9);
    WriteAll(drives.c / "big.bin", big);
    WriteAll(scratch.Path() / "up.bin", Bytes(64 * 1024, 10));
    std::vector<std::string> e = drives.Args();
    e.insert(e.end(), {"--baud", baud});
    EmuProcess emu(e);
    const fs::path folder = scratch.Path() / "m";
    fs::create_directories(folder);

    auto timed = [](const char* what, const std::vector<std::string>& args) {
        // The time covers the whole trellan process, its start and connection included.
        const auto start = Clock::now();
        const TrellanResult r = RunTrellan(args);
        std::printf("  %-44s %8.2fs%s\n", what, Since(start), r.status == 0 ? "" : "  FAILED");
    };
    timed("trellan ls of the folder of 100 files", {"--port", emu.PtyPath(), "ls", "c:\\many"});
    timed("trellan get of 64 KiB",
          {"--port", emu.PtyPath(), "get", "c:\\big.bin", (scratch.Path() / "g.bin").string()});
    timed("trellan put of 64 KiB",
          {"--port", emu.PtyPath(), "put", (scratch.Path() / "up.bin").string(), "c:\\up1.bin"});

    TrellanProcess mount({"--port", emu.PtyPath(), "mount", "C:", folder.string()});
    // Polls for at most 400 times 50 ms, 20 seconds, as the mount comes up on its own in the
    // background.
    for (int i = 0; i < 400 && !IsMounted(folder); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    if (!IsMounted(folder)) {
        std::printf("  the mount did not come up: %s\n", mount.Wait().err.c_str());
        return;
    }
    // Times an ordinary tool through the shell. The paths are put between single quotes, so they
    // must not contain one.
    auto shell = [](const char* what, const std::string& cmd) {
        const auto start = Clock::now();
        const int status = std::system(cmd.c_str());
        std::printf("  %-44s %8.2fs%s\n", what, Since(start), status == 0 ? "" : "  FAILED");
    };
    const std::string m = folder.string();
    // The order matters: the first listing and the first cat go to the device, the repeats measure
    // what the mount has kept.
    shell("mount: ls -l of the folder of 100 files", "ls -l '" + m + "/many' > /dev/null");
    shell("mount: ls -l of it again (kept listing)", "ls -l '" + m + "/many' > /dev/null");
    shell("mount: cat of 64 KiB (first read)", "cat '" + m + "/big.bin' > /dev/null");
    shell("mount: cat of it again (kept)", "cat '" + m + "/big.bin' > /dev/null");
    // Writes up2.bin, not the up1.bin that put made, so both copies create a new file.
    shell("mount: cp of 64 KiB onto the device",
          "cp '" + (scratch.Path() / "up.bin").string() + "' '" + m + "/up2.bin'");
    // The unmount must come before Wait: it is what lets the mount process end, and Wait would
    // otherwise not return.
    std::system(("fusermount3 -u '" + m + "'").c_str());
    mount.Wait();
}

} // namespace

int main(int argc, char** argv) {
    std::string baud = "9600";
    bool mount = true;
    // A --baud without a value and unknown arguments are passed over, and the defaults stay.
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--baud") == 0 && i + 1 < argc)
            baud = argv[++i];
        else if (std::strcmp(argv[i], "--skip-mount") == 0)
            mount = false;
    }
    // Fleet runs before Mount because its one-device figure takes in the CPU time of all children
    // waited for by then.
    Fleet(baud);
    if (mount)
        Mount(baud);
    return 0;
}
