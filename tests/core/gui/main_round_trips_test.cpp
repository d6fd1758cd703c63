// How many commands the window program sends the handheld for a title's install, reinstall
// and uninstall, driven with mouse clicks and counted in trellan-emu's trace: each command
// checks the link once, asks the free space only where the answer may have changed, and does
// not read back the title list it has just written. What the window then shows is what the
// device holds.
#include "tests/app/click_support.h"
#include "tests/core/gui/main_dlg_support.h"

#include "formats/itl_pack.h"

#include <fstream>

using namespace maintest;

namespace {

using D = CInstallerDlg;

// What the handheld was sent, by command; the title list and its side copy apart.
struct Sent {
    int handshakes = 0; // AKon (each handshake sends AKon and EBon)
    int freeQueries = 0;
    int listings = 0;
    int listReads = 0;  // downloads of the title list or its side copy
    int listWrites = 0; // uploads and removals of them
    int fileUploads = 0;
    int makeDirs = 0;
    int removeFiles = 0;
    int removeDirs = 0;
    bool operator==(const Sent&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Sent& s) {
    return out << "handshakes " << s.handshakes << ", FS " << s.freeQueries << ", LM " << s.listings
               << ", list read " << s.listReads << ", list written " << s.listWrites << ", files "
               << s.fileUploads << ", MD " << s.makeDirs << ", RF " << s.removeFiles << ", RD "
               << s.removeDirs;
}

// The commands of the trace from line `from` on; `from` moves past them.
Sent CountFrom(const fs::path& trace, size_t& from) {
    Sent s;
    std::ifstream in(trace);
    std::string line;
    std::string lastOpen; // the last transfer opened: "XF path"
    for (size_t n = 0; std::getline(in, line); ++n) {
        if (n < from)
            continue;
        from = n + 1;
        const size_t at = line.find("command ");
        if (at == std::string::npos) {
            // A transfer's direction shows in the emulator's note on its end.
            const bool listFile = line.find("install.it") != std::string::npos;
            if (line.find("download") != std::string::npos && listFile)
                ++s.listReads;
            else if (line.find("upload stored") != std::string::npos)
                ++(listFile ? s.listWrites : s.fileUploads);
            continue;
        }
        const std::string cmd = line.substr(at + 8);
        const bool listFile = cmd.find("install.it") != std::string::npos;
        if (cmd.rfind("AKon", 0) == 0)
            ++s.handshakes;
        else if (cmd.rfind("FS", 0) == 0)
            ++s.freeQueries;
        else if (cmd.rfind("LM", 0) == 0)
            ++s.listings;
        else if (cmd.rfind("MD", 0) == 0)
            ++s.makeDirs;
        else if (cmd.rfind("RD", 0) == 0)
            ++s.removeDirs;
        else if (cmd.rfind("RF", 0) == 0)
            ++(listFile ? s.listWrites : s.removeFiles);
    }
    return s;
}

class WindowRoundTrips : public MainDlgTest {
  protected:
    // The window's figures against the device's own: the free space it reports now, and the
    // titles of the list it holds.
    void ExpectWindowShowsTheDevice(D& d, const fs::path& card) {
        Remote()->ClearDirCache(); // asked afresh, not from what the program knows
        const uint64_t freeBytes = Remote()->GetDriveFree('C');
        EXPECT_EQ(d.GetDlgItemText(D::kFreeSpace),
                  std::to_string((freeBytes + 1023) / 1024) + " k");
        std::vector<std::string> titles;
        std::istringstream list(ReadText(FindNoCase(card, "INSTALL.ITL")));
        std::string line;
        while (std::getline(list, line))
            if (line.rfind("PACK\t", 0) == 0) {
                const std::string rest = line.substr(5);
                const std::string title = rest.substr(0, rest.find('\t'));
                const bool complete = rest.substr(title.size() + 1, 1) == "1";
                titles.push_back(complete ? title : title + " -Partial- ");
            }
        std::sort(titles.begin(), titles.end());
        EXPECT_EQ(Texts(d, D::kDestList), titles);
    }
    void Press(D& d, int list, const std::string& entry, int button) {
        Pick(d, list, entry);
        QApplication::setActiveWindow(&d);
        ASSERT_TRUE(Enabled(d, button));
        ClickAt(d, button);
    }
};

// A title of a folder and a 64 KiB file on the handheld's card: opening the window, Install,
// Install again (answered Yes) and Uninstall, each with what it must send.
TEST_F(WindowRoundTrips, InstallReinstallAndUninstallCheckOnceAndReadBackNothingWritten) {
    const fs::path trace = dir.Path() / "trace.txt";
    Handheld handheld(2, true, {"--trace", trace.string()});
    UseHandheld(handheld, "C:\\");
    WritePackage("ATLAS.QPK", "Atlas", {Dir("\\ATLAS"), File("\\ATLAS\\ATLAS.DAT", "1", 65536)});
    size_t from = 0;
    CountFrom(trace, from); // the connection
    struct Step {
        const char* name;
        std::function<void(D&)> act;
        Sent sent;
    } steps[] = {
        // The title list is not there yet: read, found missing, and made.
        {"open", [](D&) {}, {1, 2, 0, 2, 3, 0, 0, 0, 0}},
        // The check and the list compared; the card's root listed; the list written before
        // and after the file; the free space asked again once the file is there.
        {"install",
         [&](D& d) { Press(d, D::kSourceList, "Atlas", D::kInstall); },
         {1, 2, 1, 2, 6, 1, 1, 0, 0}},
        {"reinstall",
         [&](D& d) {
             script.On(110, [](CDialog& m) { ClickAt(m, ui::IDOK); }); // question 83: Yes
             Press(d, D::kSourceList, "Atlas", D::kInstall);
         },
         {1, 2, 2, 2, 6, 1, 0, 0, 0}},
        {"uninstall",
         [&](D& d) {
             script.On(111, [](CDialog& m) { ClickAt(m, ui::IDOK); }); // question 4: OK
             Press(d, D::kDestList, "Atlas", D::kUninstall);
         },
         {1, 2, 2, 2, 6, 0, 0, 1, 1}},
    };
    RunMain([&](D& d) {
        for (const Step& step : steps) {
            SCOPED_TRACE(step.name);
            step.act(d);
            const Sent sent = CountFrom(trace, from);
            std::printf("%-9s %s\n", step.name, ::testing::PrintToString(sent).c_str());
            EXPECT_EQ(sent, step.sent);
            ExpectWindowShowsTheDevice(d, handheld.drives.c);
            CountFrom(trace, from); // the test's own question
        }
    });
    EXPECT_TRUE(FindNoCase(handheld.drives.c, "ATLAS").empty());
    EXPECT_EQ(Ids(), (std::vector<uint16_t>{83, 4}));
}

} // namespace
