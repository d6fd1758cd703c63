// Choosing a destination: the order of the dialogs, what each result leads to, and what
// stays of the previous destination; the handheld is trellan-emu, card drives are folders.
#include "tests/app/click_support.h"
#include "tests/app/dest_test_support.h"

#include "app/card_drive_dlg.h"
#include "app/destination_dlg.h"
#include "app/device_drive_dlg.h"
#include "app/serial_port_dlg.h"

#include <QKeyEvent>

using namespace desttest;

namespace {

// Runs the destination choice and its dialogs with real clicks, then checks which templates came
// up, which path was left and whether the link or settings changed. Each test queues its answers
// by template id in a DialogScript, which plays them from inside the modal call, so captions and
// selections are copied to locals there and compared after the call returns. A template that comes
// up more than once takes its actions in the order they were queued. Tests with a handheld save
// port 2 and start the emulator behind COM2 before the choice begins, so that the port dialog can
// connect without a click.
class ChooseTest : public DestTest {
  protected:
    // The main dialog, up and running: a cancelled change keeps the destination.
    QWidget runningMain;
    // May give null when no path is set; EXPECT_STREQ copes with that, but code building a
    // std::string from it must check first.
    const char* Path() { return theApp.m_pDest->GetPathSegment(psFull); }
    // An entry starts with the drive letter and colon, followed by its folder, so callers compare
    // the first two characters. The result is empty when there is no combo box or nothing is
    // selected.
    std::string Selected(CDialog& d) {
        auto* combo = d.Item<CComboBox>(CCardDriveDlg::kDrives);
        return combo && combo->GetCurSel() >= 0 ? combo->GetLBText(combo->GetCurSel()) : "";
    }
};

TEST_F(ChooseTest, CancellingTheSerialPortDialogReturnsToTheDestinationDialog) {
    DialogScript script;
    std::string exitText;
    // Template 106 gets two actions: the first picks the serial port, the second answers the
    // dialog when it returns after 103 is cancelled.
    script.On(106, Choose(CDestinationDlg::kSerial))
        .On(103, Press(ui::IDCANCEL))
        .On(106, [&](CDialog& d) {
            exitText = d.GetDlgItemText(ui::IDCANCEL);
            Click(d, ui::IDCANCEL);
        });
    EXPECT_FALSE(theApp.ChooseDestination(nullptr, false));
    EXPECT_EQ(script.seen, (std::vector<uint16_t>{106, 103, 106}));
    EXPECT_EQ(exitText, "E&xit"); // at start-up the dialog's cancel ends the program
    EXPECT_FALSE(theApp.m_pDest->Probe(false, false));
    // This test writes no settings itself, so a file here would mean that the cancelled choice had
    // saved something.
    EXPECT_FALSE(fs::exists(SettingsPath()));
}

TEST_F(ChooseTest, CancellingTheDeviceDriveDialogReturnsToTheDestinationDialog) {
    // The port number must match the one given to Handheld, which publishes its pty as QEVO_COM2.
    WriteSettings("[COM PARAMETER]\nPort=2\n");
    // The emulator has a card by default, and that is what makes dialog 107 ask between card and
    // main memory.
    Handheld handheld(2);
    DialogScript script;
    script.On(106, Choose(CDestinationDlg::kSerial))
        .On(107, Press(ui::IDCANCEL))
        .On(106, Press(ui::IDCANCEL));
    EXPECT_FALSE(theApp.ChooseDestination(nullptr, false));
    // 103 connected by itself and was never shown to the script.
    EXPECT_EQ(script.seen, (std::vector<uint16_t>{106, 107, 106}));
    EXPECT_FALSE(theApp.m_pDest->IsRemote()); // dropped, and its link with it
    EXPECT_EQ(ReadSettings(), "[COM PARAMETER]\nPort=2\n");
}

TEST_F(ChooseTest, ADeviceWithoutACardGetsMainMemoryWithoutAsking) {
    WriteSettings("[COM PARAMETER]\nPort=2\n");
    // With false there is no card, leaving main memory as the one place to install. Were 107 to
    // open all the same, the script would fail the test, having no action for it.
    Handheld handheld(2, false);
    DialogScript script;
    script.On(106, Choose(CDestinationDlg::kSerial));
    EXPECT_TRUE(theApp.ChooseDestination(nullptr, false));
    EXPECT_EQ(script.seen, std::vector<uint16_t>{106});
    EXPECT_STREQ(Path(), "B:\\");
    EXPECT_TRUE(LinkUp());
    EXPECT_TRUE(messages.empty());
}

TEST_F(ChooseTest, TheDeviceDriveDialogPicksTheCardOrMainMemory) {
    WriteSettings("[COM PARAMETER]\nPort=2\n");
    Handheld handheld(2);
    struct Case {
        int radio;
        const char* path;
    } cases[] = {{CDeviceDriveDlg::kCardSlot, "C:\\"}, {CDeviceDriveDlg::kMainMemory, "B:\\"}};
    for (const Case& c : cases) {
        DialogScript script;
        bool cardDefault = false;
        script.On(106, Choose(CDestinationDlg::kSerial)).On(107, [&](CDialog& d) {
            // Read before Choose clicks a radio button, and both buttons are checked so that two
            // marked at once would not pass.
            cardDefault = d.IsDlgButtonChecked(CDeviceDriveDlg::kCardSlot) &&
                          !d.IsDlgButtonChecked(CDeviceDriveDlg::kMainMemory);
            if (c.radio == CDeviceDriveDlg::kCardSlot)
                qttest::SaveScreen(d, "107-device-drive");
            Choose(c.radio)(d);
        });
        EXPECT_TRUE(theApp.ChooseDestination(nullptr, false));
        EXPECT_TRUE(cardDefault);
        EXPECT_STREQ(Path(), c.path);
    }
}

TEST_F(ChooseTest, ReChoosingTheHandheldKeepsTheOpenLink) {
    WriteSettings("[COM PARAMETER]\nPort=2\n");
    Handheld handheld(2, false);
    {
        // The block ends this script before the next one is made: there is a single modal hook,
        // and the destructor clears it.
        DialogScript script;
        script.On(106, Choose(CDestinationDlg::kSerial));
        ASSERT_TRUE(theApp.ChooseDestination(nullptr, false));
    }
    CRemoteFileSys* before = Remote();
    // An unchanged pointer would not reveal a link closed and reopened inside the same object, so
    // the port id is compared as well.
    const int16_t deviceId = before->Link().PortId();
    runningMain.show();
    // Created after the first choice, so it counts only dialogs shown during the second.
    DialogWatch watch;
    DialogScript script;
    std::string cancelText;
    script.On(106, [&](CDialog& d) {
        cancelText = d.GetDlgItemText(ui::IDCANCEL);
        EXPECT_TRUE(d.IsDlgButtonChecked(CDestinationDlg::kSerial));
        Click(d, ui::IDOK);
    });
    EXPECT_TRUE(theApp.ChooseDestination(&runningMain, false));
    EXPECT_EQ(cancelText, "Cancel"); // opened from the running main dialog
    EXPECT_EQ(Remote(), before);
    EXPECT_EQ(Remote()->Link().PortId(), deviceId); // the port was never closed
    EXPECT_TRUE(LinkUp());
    EXPECT_EQ(watch.Count(103), 0); // the link was up: the port dialog ended unseen
}

TEST_F(ChooseTest, SwitchingKindsDropsTheOldImplementation) {
    WriteSettings("[COM PARAMETER]\nPort=2\n");
    Handheld handheld(2, false);
    {
        DialogScript script;
        script.On(106, Choose(CDestinationDlg::kSerial));
        ASSERT_TRUE(theApp.ChooseDestination(nullptr, false));
    }
    runningMain.show();
    DialogScript script;
    // Dialog 105 is confirmed untouched, so the result is its preselected entry: A:, the first of
    // the two mapped drives.
    script.On(106, Choose(CDestinationDlg::kPcDrive)).On(105, Press(ui::IDOK));
    EXPECT_TRUE(theApp.ChooseDestination(&runningMain, false));
    EXPECT_TRUE(theApp.m_pDest->IsLocal());
    EXPECT_FALSE(theApp.m_pDest->IsRemote());
    EXPECT_STREQ(Path(), "A:\\");
}

TEST_F(ChooseTest, CancelFromTheRunningMainDialogKeepsTheDestination) {
    // Create(true) sets up the local kind, a card drive; Create(false) sets up the handheld.
    theApp.m_pDest->Create(true);
    theApp.m_pDest->SetPath("E:\\");
    runningMain.show();
    DialogScript script;
    script.On(106, Press(ui::IDCANCEL));
    // Cancelling counts as success here because a destination is already in force; the same cancel
    // at start-up returns false.
    EXPECT_TRUE(theApp.ChooseDestination(&runningMain, false));
    EXPECT_TRUE(theApp.m_pDest->IsLocal());
    EXPECT_STREQ(Path(), "E:\\");
    EXPECT_FALSE(fs::exists(SettingsPath())); // nothing was chosen
}

TEST_F(ChooseTest, ReconnectSkipsTheDestinationDialog) {
    WriteSettings("[COM PARAMETER]\nPort=2\n");
    Handheld handheld(2, false);
    // The kind has to be set beforehand, since reconnecting does not ask for it.
    theApp.m_pDest->Create(false);
    runningMain.show();
    DialogScript script; // nothing to answer: the port connects by itself
    EXPECT_TRUE(theApp.ChooseDestination(&runningMain, true));
    EXPECT_TRUE(script.seen.empty());
    EXPECT_TRUE(LinkUp());
    EXPECT_STREQ(Path(), "B:\\");
}

TEST_F(ChooseTest, CardDriveDialogWithoutTheCardShows49AndStays) {
    theApp.m_pDest->Create(true);
    theApp.m_pDest->SetPath("E:\\");
    DialogScript script;
    bool stayed = false;
    std::string selected;
    script.On(105, [&](CDialog& d) {
        selected = Selected(d);
        qttest::SaveScreen(d, "105-card-drive");
        // The card is taken out and its letter goes with it.
        ::unsetenv("QEVO_DRIVE_E");
        // A changed drive variable is followed by a refresh so that the drive table takes it up.
        platform::RefreshDrives();
        // The click is handled before it returns, and the fixture's message hook answers at once,
        // so the dialog's state can be read on the next line.
        Click(d, ui::IDOK);
        stayed = !d.IsEnded();
        EXPECT_EQ(MessageIds(), std::vector<uint16_t>{49});
        if (!messages.empty()) {
            EXPECT_EQ(messages[0].text1, "E:\\"); // the drive's root
        }
        EXPECT_STREQ(Path(), "E:\\"); // back as it was
        // With the card back, OK takes it.
        ::setenv("QEVO_DRIVE_E", cardE.c_str(), 1);
        platform::RefreshDrives();
        Click(d, ui::IDOK);
    });
    CCardDriveDlg dlg(nullptr);
    EXPECT_EQ(dlg.DoModal(), ui::IDOK);
    EXPECT_EQ(selected.substr(0, 2), "E:");
    EXPECT_NE(selected.find(cardE.string()), std::string::npos); // its folder beside it
    EXPECT_TRUE(stayed);
    // The failed first attempt must not leave its error code behind once the second has succeeded.
    EXPECT_EQ(g_error.GetCode(), 0u);
}

TEST_F(ChooseTest, CardDriveDialogWithTheFolderGoneShowsTheRemovedCard) {
    theApp.m_pDest->Create(true);
    theApp.m_pDest->SetPath("E:\\");
    DialogScript script;
    bool stayed = false;
    script.On(105, [&](CDialog& d) {
        // Only the folder goes; the variable stays and the drives are not refreshed, so E: is
        // still listed. That is why message 66 is expected and not 49. The removal works because
        // the folder is empty.
        fs::remove(cardE);
        Click(d, ui::IDOK);
        stayed = !d.IsEnded();
        Click(d, ui::IDCANCEL);
    });
    CCardDriveDlg dlg(nullptr);
    EXPECT_EQ(dlg.DoModal(), ui::IDCANCEL);
    EXPECT_TRUE(stayed);
    EXPECT_EQ(MessageIds(), std::vector<uint16_t>{66}); // "Memory card has been removed."
}

TEST_F(ChooseTest, CardDriveDialogSelectsTheSavedDriveOrTheFirst) {
    theApp.m_pDest->Create(true);
    struct Case {
        const char* path;
        const char* selected;
    } cases[] = {{"E:\\", "E:"}, {"A:\\", "A:"}, {"Q:\\", "A:"}, {"", "A:"}};
    for (const Case& c : cases) {
        theApp.m_pDest->SetPath(c.path);
        DialogScript script;
        std::string selected;
        std::vector<std::string> entries;
        script.On(105, [&](CDialog& d) {
            selected = Selected(d);
            auto* combo = d.Item<CComboBox>(CCardDriveDlg::kDrives);
            for (int i = 0; i < combo->GetCount(); ++i)
                entries.push_back(combo->GetLBText(i));
            Click(d, ui::IDCANCEL);
        });
        CCardDriveDlg dlg(nullptr);
        EXPECT_EQ(dlg.DoModal(), ui::IDCANCEL);
        EXPECT_EQ(selected.substr(0, 2), c.selected) << c.path;
        ASSERT_FALSE(entries.empty());
        EXPECT_EQ(entries.front().substr(0, 2), "A:");
        // The last case may give a null path, which must become an empty string before a
        // std::string is built from it.
        const char* path = Path();
        EXPECT_EQ(std::string(path ? path : ""), c.path) << "the path is kept";
    }
}

// The drives a card may be in: the whole file system is never one of them, media and the
// user's own drives lead, the saved drive is preselected, and OK (a click) takes the choice.
TEST_F(ChooseTest, CardDriveDialogOffersCardsNotTheWholeFileSystem) {
    const fs::path media = dir.Path() / "media";
    const fs::path cardC = dir.Path() / "cardC";
    fs::create_directories(media / "CARD");
    fs::create_directories(cardC);
    const std::string medium = (media / "CARD").string();
    struct Case {
        const char* name;
        std::vector<std::pair<std::string, std::string>> env; // variable, value ("": unset)
        const char* path;                                     // the saved drive's root
        std::vector<std::string> offered;
        const char* chosen; // the path after OK; "" when the dialog must stay
    } cases[] = {
        {"no saved drive: the medium, not C:  /",
         {{"QEVO_DRIVE_A", ""}, {"QEVO_DRIVE_E", ""}},
         "A:\\",
         {"D:"},
         "D:\\"},
        {"the saved drive among media and mapped ones",
         {{"QEVO_DRIVE_A", ""}},
         "E:\\",
         {"D:", "E:"},
         "E:\\"},
        {"the whole file system spelt otherwise",
         {{"QEVO_DRIVE_A", ""}, {"QEVO_DRIVE_Z", "/."}, {"QEVO_DRIVE_Y", "//"}},
         "Z:\\",
         {"D:", "E:"},
         "D:\\"},
        {"C: mapped to a card by the user",
         {{"QEVO_DRIVE_C", cardC.string()}},
         "C:\\",
         {"A:", "C:", "D:", "E:"},
         "C:\\"},
        {"no card drive at all",
         {{"QEVO_DRIVE_A", ""}, {"QEVO_DRIVE_E", ""}, {"QEVO_MEDIA_DIR", "/nonexistent"}},
         "A:\\",
         {},
         ""},
    };
    // In the third case A: is off and Z: and Y: are the root spelt "/." and "//", so neither is
    // offered. That leaves D:, the medium, and E:. The saved Z: is not among them, so D: is
    // preselected and OK gives D:\.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ::setenv("QEVO_MEDIA_DIR", media.c_str(), 1);
        // Applied after the common media folder is set, because the last case replaces that folder
        // with one that does not exist.
        for (const auto& [var, value] : c.env)
            ::setenv(var.c_str(), value.c_str(), 1);
        platform::RefreshDrives();
        theApp.m_pDest->Create(true);
        theApp.m_pDest->SetPath(c.path);
        // The list belongs to the fixture and grows from case to case; the last case expects
        // exactly one message in it.
        messages.clear();

        DialogScript script;
        std::vector<std::string> offered;
        std::string selected;
        bool stayed = false;
        script.On(105, [&](CDialog& d) {
            auto* combo = d.Item<CComboBox>(CCardDriveDlg::kDrives);
            for (int i = 0; i < combo->GetCount(); ++i) {
                const std::string entry = combo->GetLBText(i);
                offered.push_back(entry.substr(0, 2));
                // After the letter come three spaces and the folder. The whole remainder is
                // compared, so "/" alone is rejected while a longer path beginning with "/"
                // passes.
                EXPECT_NE(entry.substr(2), "   /") << entry;
            }
            selected = Selected(d);
            // The loop variable is a reference into the array, so comparing addresses picks out
            // the first case.
            if (&c == &cases[0])
                qttest::SaveScreen(d, "105-card-drive-first-run");
            ClickAt(d, ui::IDOK);
            stayed = !d.IsEnded();
            // A dialog that refused OK is still open and needs Cancel to end it.
            if (stayed)
                ClickAt(d, ui::IDCANCEL);
        });
        CCardDriveDlg dlg(nullptr);
        const int result = dlg.DoModal();
        EXPECT_EQ(offered, c.offered);
        if (c.chosen[0] != '\0') {
            EXPECT_EQ(result, ui::IDOK);
            // Takes "D:" from "D:\"; the branch guarantees a path that is not empty.
            EXPECT_EQ(selected.substr(0, 2), std::string(c.chosen, 2));
            EXPECT_STREQ(Path(), c.chosen);
            if (std::string(c.chosen) == "D:\\") {
                EXPECT_NE(selected.find(medium), std::string::npos) << selected;
            }
        } else {
            EXPECT_TRUE(stayed) << "OK with no card drive must not take the whole disk";
            EXPECT_EQ(MessageIds(), std::vector<uint16_t>{49});
            if (!messages.empty()) {
                EXPECT_EQ(messages[0].text1, "A:\\"); // the drive the card was looked for in
            }
            EXPECT_EQ(result, ui::IDCANCEL);
        }
        // TearDown clears only A: and E:, so these variables would otherwise reach the next case
        // and later tests.
        for (const char* var : {"QEVO_DRIVE_C", "QEVO_DRIVE_Y", "QEVO_DRIVE_Z", "QEVO_MEDIA_DIR"})
            ::unsetenv(var);
        ::setenv("QEVO_DRIVE_A", cardA.c_str(), 1);
        ::setenv("QEVO_DRIVE_E", cardE.c_str(), 1);
        platform::RefreshDrives();
        g_error.Clear();
    }
}

TEST_F(ChooseTest, EachDialogOpensItsHelpTopic) {
    theApp.m_pDest->Create(true);
    struct Case {
        int helpButton;
        unsigned context;
        std::function<std::unique_ptr<CDialog>()> make;
    } cases[] = {
        {CDestinationDlg::kHelp, 2, [] { return std::make_unique<CDestinationDlg>(nullptr); }},
        {CCardDriveDlg::kHelp, 7, [] { return std::make_unique<CCardDriveDlg>(nullptr); }},
        {CDeviceDriveDlg::kHelp, 8, [] { return std::make_unique<CDeviceDriveDlg>(nullptr); }},
    };
    for (const Case& c : cases) {
        helpContexts.clear();
        DialogScript script;
        // Built before the answer is queued, because the script needs its template id.
        std::unique_ptr<CDialog> dlg = c.make();
        script.On(dlg->TemplateId(), [&](CDialog& d) {
            Click(d, c.helpButton);
            QKeyEvent f1(QEvent::KeyPress, Qt::Key_F1, Qt::NoModifier);
            // Sent straight to the dialog and handled before the call returns, so the event can
            // live on the stack. With the button's click it makes the two equal contexts expected
            // below.
            QCoreApplication::sendEvent(&d, &f1);
            Click(d, ui::IDCANCEL);
        });
        dlg->DoModal();
        EXPECT_EQ(helpContexts, (std::vector<unsigned>{c.context, c.context})) << dlg->TemplateId();
    }
}

} // namespace
