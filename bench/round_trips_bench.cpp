// Round trips of whole operations: trellan installs, reinstalls and uninstalls a title of 200
// files of 1 KiB in 20 folders on the card of trellan-emu at 9600 baud. For each it prints the
// wall time against the time the files' own bytes need on the wire (960 bytes/s), the bytes
// that crossed the wire either way, and the commands sent against the fewest the operation
// needs: one listing per folder it must look into, one transfer per file, one handshake and
// one free-space query per check.
//   round_trips_bench [--quick] [--bin BUILD_DIR]
// --quick: 20 files in 2 folders. --bin: the trellan and trellan-emu of another build (for
// figures before a change); default this build's own.
#include "tests/support/emu_process.h"
#include "tests/trellan/trellan_runner.h"

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
constexpr double kWireBytesPerSecond = 960.0;

int RunTrellan(const std::string& binary, std::vector<std::string> args, const fs::path& config) {
    pid_t pid = fork();
    if (pid == 0) {
        setenv("QEVO_CONFIG_DIR", config.c_str(), 1);
        int null = open("/dev/null", O_RDWR);
        dup2(null, 0);
        dup2(null, 1);
        dup2(null, 2);
        args.insert(args.begin(), binary);
        std::vector<char*> argv;
        for (auto& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        execv(binary.c_str(), argv.data());
        _exit(127);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

struct Traffic {
    std::map<std::string, int> commands; // by name: LM, XF, FS, AKon, MD, RD, RF
    long bytes = 0;                      // either way
};

Traffic ReadTrace(const fs::path& trace) {
    Traffic t;
    std::ifstream in(trace);
    std::string line;
    while (std::getline(in, line)) {
        const size_t at = line.find("command ");
        if (at != std::string::npos) {
            std::istringstream words(line.substr(at + 8));
            std::string name;
            words >> name;
            ++t.commands[name];
            continue;
        }
        const size_t dir = line.find_first_of("<>");
        if (dir == std::string::npos)
            continue;
        std::istringstream hex(line.substr(dir + 1));
        std::string byte;
        while (hex >> byte)
            ++t.bytes;
    }
    return t;
}

struct Fewest {
    int listings, transfers, makeDirs, removeDirs, removeFiles;
};

} // namespace

int main(int argc, char** argv) {
    bool quick = false;
    fs::path bin;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--quick") == 0)
            quick = true;
        else if (std::strcmp(argv[i], "--bin") == 0 && i + 1 < argc)
            bin = argv[++i];
    }
    const std::string emuBinary = bin.empty() ? qevo::test::EmuProcess::BinaryPath()
                                              : (bin / "tools/emu/trellan-emu").string();
    const std::string trellan =
        bin.empty() ? qevo::test::TrellanBinary() : (bin / "tools/trellan/trellan").string();
    const int folders = quick ? 2 : 20;
    const int perFolder = 10;
    const size_t fileSize = 1024;
    const int files = folders * perFolder;

    qevo::test::TempDir scratch;
    qevo::test::EmuDrives drives;
    std::vector<qevo::test::PackageFile> items;
    for (int d = 0; d < folders; ++d) {
        const std::string dir = "APP" + std::to_string(d);
        items.push_back({dir, "1", {}, true});
        for (int f = 0; f < perFolder; ++f)
            items.push_back({dir + "\\FILE" + std::to_string(f) + ".DAT", "1",
                             qevo::test::Bytes(fileSize, static_cast<uint32_t>(d * 100 + f))});
    }
    const fs::path package = scratch.Path() / "bench.qpk";
    qevo::test::WritePackage(package, "Bench", items);
    const double payloadSeconds = static_cast<double>(files * fileSize) / kWireBytesPerSecond;

    std::printf("%d files of %zu bytes in %d folders on the card, trellan-emu at 9600 baud;\n"
                "the files' bytes alone need %.1f s on the wire\n",
                files, fileSize, folders, payloadSeconds);
    // wall/files: against the files' bytes alone; wall/wire: against everything that crossed
    // the wire either way (commands, answers, listings, frames), one direction at a time.
    std::printf("%-10s %8s %10s %9s %9s  %-s\n", "operation", "wall", "wall/files", "wire B",
                "wall/wire", "commands sent (fewest)");
    struct Step {
        const char* name;
        std::vector<std::string> args;
        Fewest fewest;
    } steps[] = {
        // A fresh install: the root is listed; the folders it makes are known to be empty.
        {"install", {"install", package.string(), "--yes"}, {1, files, folders, 0, 0}},
        // The root and each folder once.
        {"reinstall", {"install", package.string(), "--yes"}, {folders + 1, files, 0, 0, 0}},
        {"uninstall", {"uninstall", "Bench", "--yes"}, {folders + 1, 0, 0, folders, files}},
    };
    int run = 0;
    for (const Step& step : steps) {
        const fs::path trace = scratch.Path() / ("trace" + std::to_string(++run));
        std::vector<std::string> emuArgs = drives.Args();
        emuArgs.insert(emuArgs.end(), {"--baud", "9600", "--trace", trace.string()});
        qevo::test::EmuProcess emu(emuArgs, emuBinary);
        std::vector<std::string> args = {"--port", emu.PtyPath(), "--drive", "C"};
        args.insert(args.end(), step.args.begin(), step.args.end());
        const auto t0 = Clock::now();
        const int status = RunTrellan(trellan, args, scratch.Path());
        const double wall = std::chrono::duration<double>(Clock::now() - t0).count();
        if (status != 0) {
            std::fprintf(stderr, "%s: trellan ended with status %d\n", step.name, status);
            return 1;
        }
        usleep(300000); // the exit command's arrival in the trace
        Traffic t = ReadTrace(trace);
        // Title-list transfers are counted apart from the files'.
        const int transfers = t.commands["XF"];
        const int checks = t.commands["AKon"];
        std::printf(
            "%-10s %7.1fs %9.2fx %9ld %8.2fx  LM %d (%d), XF %d (%d files + title list), "
            "MD %d (%d), RD %d (%d), RF %d (%d + title list), handshakes %d, FS %d "
            "(%d)\n",
            step.name, wall, step.fewest.transfers > 0 ? wall / payloadSeconds : 0.0, t.bytes,
            t.bytes > 0 ? wall / (static_cast<double>(t.bytes) / kWireBytesPerSecond) : 0.0,
            t.commands["LM"], step.fewest.listings, transfers, step.fewest.transfers,
            t.commands["MD"], step.fewest.makeDirs, t.commands["RD"], step.fewest.removeDirs,
            t.commands["RF"], step.fewest.removeFiles, checks, t.commands["FS"], checks);
        std::fflush(stdout);
    }
    return 0;
}
