// How many commands the window program sends the handheld for a title's install, reinstall
// and uninstall, driven with mouse clicks and counted in trellan-emu's trace: each command
// checks the link once, asks the free space only where the answer may have changed, and does
// not read back the title list it has just written. What the window then shows is what the
// device holds.
#include "tests/app/click_support.h"
#include "tests/core/gui/main_dlg_support.h"

#include "tests/core/gui/round_trip_count.h"

#include <QPointer>

#include <algorithm>
#include <sstream>

using namespace maintest;

namespace {

using D = CInstallerDlg;
using roundtrip::CountFrom;
using roundtrip::Sent;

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

// Where the window cannot know what the handheld holds, it asks again: after an install
// cancelled in the middle of a file (the list as the install left it, partial), and in the
// command after the handheld's list changed behind it.
TEST_F(WindowRoundTrips, WhatTheWindowCannotKnowItReadsFromTheHandheldAgain) {
    const fs::path trace = dir.Path() / "trace.txt";
    Handheld handheld(2, true, {"--trace", trace.string()});
    UseHandheld(handheld, "C:\\");
    WritePackage("ATLAS.QPK", "Atlas", {Dir("\\ATLAS"), File("\\ATLAS\\ATLAS.DAT", "1", 65536)});
    size_t from = 0;
    RunMain([&](D& d) {
        CountFrom(trace, from); // the opening
        {
            CancelDuringCopy cancel;
            script.On(110, [](CDialog& m) { ClickAt(m, ui::IDOK); }); // "Stop installing?" Yes
            Press(d, D::kSourceList, "Atlas", D::kInstall);
            EXPECT_TRUE(cancel.pressed);
        }
        const Sent cancelled = CountFrom(trace, from);
        // The cut file leaves the device's state unknown: the refresh checks the link again
        // and reads the list the install wrote before the file.
        EXPECT_EQ(cancelled.handshakes, 2) << cancelled;
        EXPECT_EQ(cancelled.listReads, 4) << cancelled;
        EXPECT_EQ(Texts(d, D::kDestList), std::vector<std::string>{"Atlas -Partial- "});
        ExpectWindowShowsTheDevice(d, handheld.drives.c);
        theApp.ProcessMessageFilter(); // the user's next input ends the cancel request

        Press(d, D::kSourceList, "Atlas", D::kInstall); // the partial title finished
        ASSERT_EQ(Texts(d, D::kDestList), std::vector<std::string>{"Atlas"});
        // The handheld's user takes a title off by hand, list and all.
        fs::remove(FindNoCase(handheld.drives.c, "INSTALL.ITL"));
        CountFrom(trace, from);
        script.On(110, [](CDialog& m) { ClickAt(m, 1031); }); // question 77: No
        Press(d, D::kSourceList, "Atlas", D::kInstall);
        const Sent changed = CountFrom(trace, from);
        EXPECT_EQ(changed.handshakes, 1) << changed;
        EXPECT_EQ(changed.fileUploads, 0) << changed;
        ExpectWindowShowsTheDevice(d, handheld.drives.c);
        EXPECT_TRUE(Texts(d, D::kDestList).empty());
    });
    EXPECT_EQ(Ids(), std::vector<uint16_t>{77});
}

} // namespace
