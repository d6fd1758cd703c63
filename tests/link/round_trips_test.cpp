// How many commands the whole program sends for an install, a reinstall, an uninstall and a
// listing, counted in trellan-emu's trace: one listing per folder touched, one transfer per
// file written, one handshake and one free-space query per check.
#include "tests/support/emu_process.h"
#include "tests/trellan/trellan_runner.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <unistd.h>

namespace qevo::test {
namespace {

namespace fs = std::filesystem;

// What one run of trellan sent, by command.
struct Sent {
    int listings = 0;    // LM
    int handshakes = 0;  // AKon (each handshake sends AKon and EBon)
    int freeQueries = 0; // FS
    int fileUploads = 0; // XF of anything but the title list and its side copy
    int listTransfers = 0;
    int makeDirs = 0;
    int removeDirs = 0;
    int removeFiles = 0; // RF of anything but the title list and its side copy
};

Sent Count(const fs::path& trace) {
    Sent s;
    std::ifstream in(trace);
    std::string line;
    while (std::getline(in, line)) {
        const size_t at = line.find("command ");
        if (at == std::string::npos)
            continue;
        const std::string cmd = line.substr(at + 8);
        const bool titleList = cmd.find("install.it") != std::string::npos;
        if (cmd.rfind("LM", 0) == 0)
            ++s.listings;
        else if (cmd.rfind("AKon", 0) == 0)
            ++s.handshakes;
        else if (cmd.rfind("FS", 0) == 0)
            ++s.freeQueries;
        else if (cmd.rfind("XF", 0) == 0)
            ++(titleList ? s.listTransfers : s.fileUploads);
        else if (cmd.rfind("MD", 0) == 0)
            ++s.makeDirs;
        else if (cmd.rfind("RD", 0) == 0)
            ++s.removeDirs;
        else if (cmd.rfind("RF", 0) == 0 && !titleList)
            ++s.removeFiles;
    }
    return s;
}

bool Contains(const fs::path& file, const std::string& text) {
    std::ifstream in(file);
    std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return all.find(text) != std::string::npos;
}

class RoundTrips : public ::testing::Test {
  protected:
    // One trellan run against a fresh emulator on the same drives; what it sent.
    Sent Run(std::vector<std::string> args) {
        const fs::path trace = scratch.Path() / ("trace" + std::to_string(++runs) + ".txt");
        std::vector<std::string> emuArgs = drives.Args();
        emuArgs.insert(emuArgs.end(), {"--trace", trace.string()});
        EmuProcess emu(emuArgs);
        args.insert(args.begin(), {"--port", emu.PtyPath(), "--drive", "C"});
        const TrellanResult r = RunTrellan(args);
        EXPECT_EQ(r.status, 0) << r.err;
        // trellan's last words are the exit command; the trace is complete once it came.
        for (int i = 0; i < 500 && !Contains(trace, "command EX"); ++i)
            ::usleep(10000);
        emu.Stop();
        return Count(trace);
    }
    // 100 files of 1 to 100 bytes in 5 folders.
    std::string Package() {
        std::vector<PackageFile> items;
        for (int d = 1; d <= 5; ++d) {
            const std::string dir = "FOLDER" + std::to_string(d);
            items.push_back({dir, "1", {}, true});
            for (int f = 1; f <= 20; ++f)
                items.push_back({dir + "\\FILE" + std::to_string(f) + ".DAT", "1",
                                 Bytes(static_cast<size_t>(d * f), static_cast<uint32_t>(f))});
        }
        const fs::path file = scratch.Path() / "hundred.qpk";
        WritePackage(file, "Hundred", items);
        return file.string();
    }

    EmuDrives drives;
    TempDir scratch;
    int runs = 0;
};

TEST_F(RoundTrips, InstallReinstallAndUninstallOfOneHundredFilesInFiveFolders) {
    const std::string package = Package();
    struct Step {
        const char* name;
        std::vector<std::string> args;
        int listings, makeDirs, uploads, removeFiles, removeDirs;
    } steps[] = {
        // The card's root is listed once; a folder the program made is known to be empty.
        {"install", {"install", package, "--yes"}, 1, 5, 100, 0, 0},
        // The root and each folder once.
        {"reinstall", {"install", package, "--yes"}, 6, 0, 100, 0, 0},
        {"uninstall", {"uninstall", "Hundred", "--yes"}, 6, 0, 0, 100, 5},
    };
    for (const Step& step : steps) {
        const Sent s = Run(step.args);
        EXPECT_EQ(s.listings, step.listings) << step.name;
        EXPECT_EQ(s.makeDirs, step.makeDirs) << step.name;
        EXPECT_EQ(s.fileUploads, step.uploads) << step.name;
        EXPECT_EQ(s.removeFiles, step.removeFiles) << step.name;
        EXPECT_EQ(s.removeDirs, step.removeDirs) << step.name;
        // Each check of the destination: one handshake and one free-space query.
        EXPECT_EQ(s.freeQueries, s.handshakes) << step.name;
        std::printf("%s: %d listings, %d handshakes, %d free-space queries, %d title-list "
                    "transfers\n",
                    step.name, s.listings, s.handshakes, s.freeQueries, s.listTransfers);
    }
    EXPECT_FALSE(fs::exists(drives.c / "folder1"));
}

TEST_F(RoundTrips, ListingOfAFolderOfOneHundredFilesIsOneListing) {
    fs::create_directories(drives.c / "many");
    for (int f = 0; f < 100; ++f)
        WriteText(drives.c / ("file" + std::to_string(f) + ".txt"), "x");
    for (int f = 0; f < 100; ++f)
        WriteText(drives.c / "many" / ("file" + std::to_string(f) + ".txt"), "x");
    struct Case {
        const char* folder;
        int listings; // the folder, and the folder that holds it
    } cases[] = {{"C:\\", 1}, {"C:\\MANY", 2}};
    for (const Case& c : cases) {
        const Sent s = Run({"ls", c.folder});
        EXPECT_EQ(s.listings, c.listings) << c.folder;
        EXPECT_EQ(s.handshakes, 1) << c.folder;
        EXPECT_EQ(s.freeQueries, 1) << c.folder;
    }
}

} // namespace
} // namespace qevo::test
