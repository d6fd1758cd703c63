// Install, Uninstall and Size through the main dialog, on a card folder and on trellan-emu:
// what reaches the destination, what the lists show afterwards, the questions asked, a title
// list changed behind the program's back, and a card pulled before a command.
#include "tests/app/click_support.h"
#include "tests/core/gui/main_dlg_support.h"

#include "app/device_drive_dlg.h"
#include "app/serial_port_dlg.h"
#include "feedback/progress_dlg.h"

#include <QPointer>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

using namespace maintest;

namespace {

using D = CInstallerDlg;

const std::vector<qpk::BuildItem> kChess = {
    Dir("\\CHESS"),
    File("\\CHESS\\CHESS.EXE", "1.0", 5000, 7),
    File("\\CHESS\\OPENINGS.DAT", "1.0", 300, 9),
};

// Saves one picture of the progress dialog once its bar has passed the half.
class ProgressPicture : public QObject {
  public:
    explicit ProgressPicture(QString name) : m_name(std::move(name)) {
        QCoreApplication::instance()->installEventFilter(this);
    }
    ~ProgressPicture() override { QCoreApplication::instance()->removeEventFilter(this); }
    bool saved = false;

  protected:
    bool eventFilter(QObject* target, QEvent* e) override {
        if (saved || static_cast<unsigned>(e->type()) != g_msgUpdateStatus)
            return false;
        auto* p = qobject_cast<CProgressDlg*>(target);
        if (!p)
            return false;
        // This update is not drawn yet; the one before it, past the half, is.
        if (m_armed)
            saved = qttest::SaveScreen(*p, m_name);
        else if (p->m_lTotal > 0 && p->m_lDone * 2 > p->m_lTotal)
            m_armed = true;
        return false;
    }

  private:
    QString m_name;
    bool m_armed = false;
};

class MainCommandsTest : public MainDlgTest {
  protected:
    // Installs the selected source title; the dialog must still be up afterwards.
    void Install(D& d, const std::string& title) {
        Pick(d, D::kSourceList, title);
        ASSERT_TRUE(Enabled(d, D::kInstall));
        Click(d, D::kInstall);
        EXPECT_FALSE(d.IsEnded());
        EXPECT_EQ(d.m_pProgressDlg, nullptr);
        EXPECT_EQ(d.m_pCurPackage, nullptr);
    }
    void Uninstall(D& d, const std::string& shown) {
        Pick(d, D::kDestList, shown);
        ASSERT_TRUE(Enabled(d, D::kUninstall));
        script.On(111, [](CDialog& m) { Click(m, ui::IDOK); });
        Click(d, D::kUninstall);
    }
    // Checks a first install of kChess under root and its title list.
    static void ExpectChessInstalled(const fs::path& root) {
        const fs::path exe = FindNoCase(root, "CHESS\\CHESS.EXE");
        const fs::path dat = FindNoCase(root, "CHESS\\OPENINGS.DAT");
        ASSERT_FALSE(exe.empty());
        ASSERT_FALSE(dat.empty());
        EXPECT_EQ(ReadBytes(exe), Bytes(5000, 7));
        EXPECT_EQ(ReadBytes(dat), Bytes(300, 9));
        EXPECT_EQ(ReadText(FindNoCase(root, "INSTALL.ITL")), "QEVO_ITL\t1\t1\n"
                                                             "PACK\tChess\t1\t3\n"
                                                             "ITEM\tCHESS\t1\t1\n"
                                                             "ITEM\tCHESS\\CHESS.EXE\t1.0\t0\n"
                                                             "ITEM\tCHESS\\OPENINGS.DAT\t1.0\t0\n");
    }
    static void ExpectChessGone(const fs::path& root) {
        EXPECT_TRUE(FindNoCase(root, "CHESS").empty());
        EXPECT_EQ(ReadText(FindNoCase(root, "INSTALL.ITL")), "QEVO_ITL\t1\t0\n");
    }
    // Install, reinstall (question 83, "Updating"), uninstall, all through the dialog.
    void RunFullCycle(const fs::path& root, const char* destName) {
        WritePackage("CHESS.QPK", "Chess", kChess);
        DialogWatch watch;
        ProgressPicture picture(QStringLiteral("102-progress-install"));
        RunMain([&](D& d) {
            EXPECT_EQ(d.GetDlgItemText(D::kDestName), destName);
            EXPECT_TRUE(Texts(d, D::kDestList).empty());
            Install(d, "Chess");
            EXPECT_EQ(Texts(d, D::kDestList), std::vector<std::string>{"Chess"});
            ExpectChessInstalled(root);

            script.On(110, [](CDialog& m) { Click(m, ui::IDOK); }); // reinstall: Yes
            Install(d, "Chess");
            EXPECT_EQ(Texts(d, D::kDestList), std::vector<std::string>{"Chess"});
            ExpectChessInstalled(root);

            Uninstall(d, "Chess");
            EXPECT_TRUE(Texts(d, D::kDestList).empty());
        });
        ExpectChessGone(root);
        EXPECT_EQ(Ids(), (std::vector<uint16_t>{83, 4}));
        EXPECT_EQ(messages[1].text1, "Chess");
        EXPECT_EQ(watch.statusTexts,
                  (std::vector<std::string>{"Calculating Sizes...", "Installing 'Chess'",
                                            "Calculating Sizes...", "Updating 'Chess'"}));
        EXPECT_EQ(watch.Count(102), 2);
        EXPECT_TRUE(picture.saved);
    }
};

TEST_F(MainCommandsTest, InstallReinstallAndUninstallOnACardDrive) {
    UseCard();
    RunFullCycle(cardA, "PCMCIA Card");
}

TEST_F(MainCommandsTest, InstallReinstallAndUninstallOnTheHandheldsMainMemory) {
    Handheld handheld(2);
    UseHandheld(handheld, "B:\\");
    RunFullCycle(handheld.drives.b, "Trellan Main Memory");
}

TEST_F(MainCommandsTest, InstallReinstallAndUninstallOnTheHandheldsCard) {
    Handheld handheld(2);
    UseHandheld(handheld, "C:\\");
    RunFullCycle(handheld.drives.c, "Trellan PCMCIA CARD");
}

TEST_F(MainCommandsTest, ACancelDuringTheCopyLeavesThePartialTitleAndNoPartialFile) {
    UseCard();
    WritePackage("CHESS.QPK", "Chess", kChess);
    CancelDuringCopy cancel;
    bool asked = false;
    RunMain([&](D& d) {
        script.On(110, [&](CDialog& m) { // "Stop installing this title?"
            asked = true;
            EXPECT_EQ(m.windowTitle(), "Stop Install");
            Click(m, ui::IDOK); // Yes
        });
        Install(d, "Chess");
        EXPECT_TRUE(cancel.pressed);
        EXPECT_EQ(Texts(d, D::kDestList), std::vector<std::string>{"Chess -Partial- "});
    });
    theApp.ProcessMessageFilter(); // the user's next input ends the cancel request
    EXPECT_TRUE(asked);
    EXPECT_TRUE(messages.empty()); // no error: a cancel is not a failure
    // The file being copied went with the cancel; nothing after it was written.
    EXPECT_FALSE(fs::exists(cardA / "CHESS" / "CHESS.EXE"));
    EXPECT_FALSE(fs::exists(cardA / "CHESS" / "OPENINGS.DAT"));
    EXPECT_EQ(ReadText(cardA / "INSTALL.ITL"), "QEVO_ITL\t1\t1\n"
                                               "PACK\tChess\t0\t3\n"
                                               "ITEM\tCHESS\t1\t1\n"
                                               "ITEM\tCHESS\\CHESS.EXE\t1.0\t0\n"
                                               "ITEM\tCHESS\\OPENINGS.DAT\t1.0\t0\n");
}

// The user kept a file of their own in the title's folder: the folder stays with it, the
// title goes whole, and the window says once which folder was kept.
TEST_F(MainCommandsTest, AFolderHoldingTheUsersFilesIsKeptAndTheTitleGoes) {
    UseCard();
    WritePackage("CHESS.QPK", "Chess", kChess);
    RunMain([&](D& d) {
        Install(d, "Chess");
        std::ofstream(cardA / "CHESS" / "NOTES.TXT") << "the user's own file";
        std::string told;
        std::vector<std::string> listShown;
        Pick(d, D::kDestList, "Chess");
        script.On(111, Press(ui::IDOK)); // "This will completely delete 'Chess'..."
        script.On(112, [&](CDialog& m) {
            told = m.GetDlgItemText(1038);
            listShown = Texts(d, D::kDestList); // the list is brought up to date first
            Click(m, ui::IDOK);
        });
        Click(d, D::kUninstall);
        EXPECT_EQ(told, "The folder 'CHESS' was not deleted because it holds other files.");
        EXPECT_TRUE(listShown.empty());
        EXPECT_TRUE(Texts(d, D::kDestList).empty());
    });
    EXPECT_EQ(MessageIds(), (std::vector<uint16_t>{4, 87}));
    EXPECT_EQ(messages[1].caption, 20);
    EXPECT_EQ(messages[1].icon, ui::Icon::Information);
    EXPECT_EQ(ReadText(cardA / "CHESS" / "NOTES.TXT"), "the user's own file");
    EXPECT_FALSE(fs::exists(cardA / "CHESS" / "CHESS.EXE"));
    EXPECT_EQ(ReadText(cardA / "INSTALL.ITL"), "QEVO_ITL\t1\t0\n");
}

// A file the handheld cannot delete (read-only) still asks question 48; Continue leaves the
// title partial with that file and its folder.
TEST_F(MainCommandsTest, AFileThatCannotGoAsksAndContinueLeavesThePartialTitle) {
    Handheld device(2, false);
    UseHandheld(device, "B:\\");
    WritePackage("CHESS.QPK", "Chess", kChess);
    RunMain([&](D& d) {
        Install(d, "Chess");
        const fs::path dat = FindNoCase(device.drives.b, "CHESS\\OPENINGS.DAT");
        ASSERT_FALSE(dat.empty());
        fs::permissions(dat, fs::perms::owner_read);
        std::vector<std::string> asked;
        Pick(d, D::kDestList, "Chess");
        script.On(111, Press(ui::IDOK)); // "This will completely delete 'Chess'..."
        for (int i = 0; i < 2; ++i)      // the file, then the folder that still holds it
            script.On(111, [&](CDialog& m) {
                asked.push_back(m.GetDlgItemText(1035));
                Click(m, ui::IDOK); // Continue
            });
        Click(d, D::kUninstall);
        ASSERT_EQ(asked.size(), 2u);
        EXPECT_NE(asked[0].find("'OPENINGS.DAT'"), std::string::npos) << asked[0];
        EXPECT_NE(asked[1].find("'CHESS'"), std::string::npos) << asked[1];
        EXPECT_EQ(Texts(d, D::kDestList), std::vector<std::string>{"Chess -Partial- "});
    });
    EXPECT_EQ(MessageIds(), (std::vector<uint16_t>{4, 48, 48}));
    EXPECT_EQ(messages[1].button1, 64);
    EXPECT_EQ(messages[1].button2, 65);
    EXPECT_TRUE(FindNoCase(device.drives.b, "CHESS\\CHESS.EXE").empty());
    EXPECT_EQ(ReadText(FindNoCase(device.drives.b, "INSTALL.ITL")),
              "QEVO_ITL\t1\t1\nPACK\tChess\t0\t2\nITEM\tCHESS\t1\t1\n"
              "ITEM\tCHESS\\OPENINGS.DAT\t1.0\t0\n");
}

TEST_F(MainCommandsTest, SizeOfAnInstalledTitleAndOfAPackage) {
    UseCard();
    WritePackage("CHESS.QPK", "Chess", kChess);
    RunMain([&](D& d) {
        Install(d, "Chess");
        script.On(110, [](CDialog& m) { Click(m, ui::IDOK); });
        Pick(d, D::kDestList, "Chess");
        Click(d, D::kSize);
        script.On(110, [](CDialog& m) { Click(m, ui::IDOK); });
        Pick(d, D::kSourceList, "Chess");
        Click(d, D::kSize);
    });
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_EQ(messages[0].text1, "'Chess' is using 6k."); // 5300 bytes
    EXPECT_EQ(messages[1].text1, "The package 'Chess' requires 6k\nbut is already installed.");
    EXPECT_EQ(messages[1].caption, 19);
    EXPECT_EQ(messages[1].icon, ui::Icon::Information);
}

// Another program writes a different title list on the card while the dialog is up.
class ChangedBehindTest : public MainCommandsTest {
  protected:
    void SetUp() override {
        MainCommandsTest::SetUp();
        UseCard();
        WritePackage("CHESS.QPK", "Chess", kChess);
        fs::create_directories(cardA / "ATLAS");
        std::ofstream(cardA / "ATLAS" / "ATLAS.EXE") << "atlas";
        WriteTitleList(cardA, kBefore);
    }
    void ChangeList() { WriteTitleList(cardA, kAfter); }
    static constexpr const char* kBefore =
        "QEVO_ITL\t1\t1\nPACK\tAtlas\t1\t1\nITEM\tATLAS\\ATLAS.EXE\t1\t0\n";
    static constexpr const char* kAfter = "QEVO_ITL\t1\t2\n"
                                          "PACK\tAtlas\t1\t1\nITEM\tATLAS\\ATLAS.EXE\t1\t0\n"
                                          "PACK\tWriter\t1\t1\nITEM\tWRITE.EXE\t1\t0\n";
    const std::vector<std::string> kListed{"Atlas", "Writer"};
};

TEST_F(ChangedBehindTest, InstallAsks77AndNoInstallsNothing) {
    RunMain([&](D& d) {
        ChangeList();
        script.On(110, Press(1031)); // No
        Install(d, "Chess");
        EXPECT_EQ(Texts(d, D::kDestList), kListed);
    });
    EXPECT_EQ(Ids(), std::vector<uint16_t>{77});
    EXPECT_EQ(messages[0].button1, 25);
    EXPECT_EQ(messages[0].button2, 26);
    EXPECT_TRUE(FindNoCase(cardA, "CHESS").empty());
    EXPECT_EQ(ReadText(cardA / "INSTALL.ITL"), kAfter);
}

TEST_F(ChangedBehindTest, InstallAsks77AndYesInstallsBesideTheNewList) {
    RunMain([&](D& d) {
        ChangeList();
        script.On(110, Press(ui::IDOK)); // Yes
        Install(d, "Chess");
        EXPECT_EQ(Texts(d, D::kDestList), (std::vector<std::string>{"Atlas", "Chess", "Writer"}));
    });
    EXPECT_EQ(Ids(), std::vector<uint16_t>{77});
    EXPECT_EQ(ReadBytes(FindNoCase(cardA, "CHESS\\CHESS.EXE")), Bytes(5000, 7));
    // The entry another program wrote is kept.
    EXPECT_NE(ReadText(cardA / "INSTALL.ITL").find("PACK\tWriter\t1\t1\n"), std::string::npos);
}

TEST_F(ChangedBehindTest, UninstallTells78AndDeletesNothing) {
    RunMain([&](D& d) {
        Pick(d, D::kDestList, "Atlas");
        ChangeList();
        script.On(112, Press(ui::IDOK));
        Click(d, D::kUninstall);
        EXPECT_EQ(Texts(d, D::kDestList), kListed);
    });
    EXPECT_EQ(Ids(), std::vector<uint16_t>{78});
    EXPECT_EQ(messages[0].text1, "Atlas");
    EXPECT_EQ(messages[0].caption, 37);
    EXPECT_TRUE(fs::exists(cardA / "ATLAS" / "ATLAS.EXE"));
    EXPECT_EQ(ReadText(cardA / "INSTALL.ITL"), kAfter);
}

TEST_F(ChangedBehindTest, SizeTells79AndShowsNoFigure) {
    RunMain([&](D& d) {
        Pick(d, D::kDestList, "Atlas");
        ChangeList();
        script.On(112, Press(ui::IDOK));
        Click(d, D::kSize);
        EXPECT_EQ(Texts(d, D::kDestList), kListed);
    });
    EXPECT_EQ(Ids(), std::vector<uint16_t>{79});
    EXPECT_EQ(messages[0].text1, "Atlas");
}

TEST_F(ChangedBehindTest, ATitleListThatCannotBeReadIsAFailureNotAChange) {
    RunMain([&](D& d) {
        // The list can be neither read nor replaced: no question about a changed device,
        // the failure itself is reported and the destination read again.
        fs::remove(cardA / "INSTALL.ITL");
        fs::create_directories(cardA / "INSTALL.ITL");
        script.On(112, Press(ui::IDOK));
        Install(d, "Chess");
        EXPECT_EQ(d.m_bNoDestination, 1);
    });
    ASSERT_FALSE(messages.empty());
    for (const auto& m : messages)
        EXPECT_NE(m.message, 77);
    EXPECT_TRUE(FindNoCase(cardA, "CHESS").empty());
}

// Another program holds the card (its lock file beside the title list): Install and Uninstall
// wait a moment under the wait cursor, then say so and leave the card as it is.
TEST_F(ChangedBehindTest, AnotherProgramOnTheCardIsToldAndNothingChanges) {
    const int fd = ::open((cardA / "QEVO.LCK").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::flock(fd, LOCK_EX), 0);
    RunMain([&](D& d) {
        script.On(112, Press(ui::IDOK));
        Install(d, "Chess");
        Pick(d, D::kDestList, "Atlas");
        script.On(111, [](CDialog& m) { Click(m, ui::IDOK); });
        script.On(112, Press(ui::IDOK));
        Click(d, D::kUninstall);
        EXPECT_EQ(Texts(d, D::kDestList), std::vector<std::string>{"Atlas"});
    });
    ::close(fd);
    ASSERT_FALSE(messages.empty());
    EXPECT_EQ(messages.front().message, 106);
    EXPECT_EQ(messages.back().message, 106);
    EXPECT_TRUE(FindNoCase(cardA, "CHESS").empty());
    EXPECT_TRUE(fs::exists(cardA / "ATLAS" / "ATLAS.EXE"));
    EXPECT_EQ(ReadText(cardA / "INSTALL.ITL"), kBefore);
}

TEST_F(MainCommandsTest, APulledCardIsReportedAndTheDestinationChosenAgain) {
    WritePackage("CHESS.QPK", "Chess", kChess);
    const struct {
        int list;
        const char* entry;
        int command;
    } cases[] = {
        {D::kSourceList, "Chess", D::kInstall},
        {D::kDestList, "Atlas", D::kUninstall},
        {D::kDestList, "Atlas", D::kSize},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.command);
        messages.clear();
        script.seen.clear();
        fs::create_directories(cardA);
        WriteTitleList(cardA, "QEVO_ITL\t1\t1\nPACK\tAtlas\t1\t1\nITEM\tATLAS.EXE\t1\t0\n");
        theApp.m_pDest->Drop();
        UseCard();
        RunMain([&](D& d) {
            ASSERT_EQ(d.m_bNoDestination, 0);
            Pick(d, c.list, c.entry);
            fs::remove_all(cardA);               // the card is taken out
            script.On(112, Press(ui::IDOK));     // "Memory card has been removed."
            script.On(105, Press(ui::IDCANCEL)); // the card-drive dialog comes first...
            script.On(106, Press(ui::IDCANCEL)); // ...then the destination dialog
            Click(d, c.command);
            EXPECT_EQ(d.m_bNoDestination, 1);
            EXPECT_EQ(d.GetDlgItemText(D::kDestName), "--- NO DESTINATION ---");
            EXPECT_FALSE(Shown(d, D::kFreeSpace));
            EXPECT_TRUE(Texts(d, D::kDestList).empty());
            EXPECT_FALSE(Enabled(d, D::kInstall));
            EXPECT_FALSE(Enabled(d, D::kUninstall));
        });
        EXPECT_EQ(Ids(), std::vector<uint16_t>{66});
        EXPECT_EQ(script.seen, (std::vector<uint16_t>{101, 112, 105, 106}));
        EXPECT_FALSE(theApp.m_pDest->Probe(false, false));
    }
}

TEST_F(MainCommandsTest, APulledCableIsReportedAndTheConnectionOffered) {
    Handheld handheld(2, false);
    WriteTitleList(handheld.drives.b, "QEVO_ITL\t1\t1\nPACK\tAtlas\t1\t1\nITEM\tATLAS.EXE\t1\t0\n");
    std::ofstream(handheld.drives.b / "ATLAS.EXE") << "atlas";
    UseHandheld(handheld, "B:\\");
    RunMain([&](D& d) {
        EXPECT_EQ(d.GetDlgItemText(D::kDestName), "Trellan Main Memory");
        Pick(d, D::kDestList, "Atlas");
        handheld.Pause();                    // the cable is pulled
        script.On(110, Press(ui::IDOK));     // "Connection interrupted!"
        script.On(112, Press(ui::IDOK));     // the port dialog tries the same port again
        script.On(103, Press(ui::IDCANCEL)); // the port dialog comes first...
        script.On(106, Press(ui::IDCANCEL)); // ...then the destination dialog
        Click(d, D::kSize);
        EXPECT_EQ(d.m_bNoDestination, 1);
        EXPECT_EQ(d.GetDlgItemText(D::kDestName), "--- NO DESTINATION ---");
        EXPECT_TRUE(Texts(d, D::kDestList).empty());
    });
    EXPECT_EQ(Ids(), (std::vector<uint16_t>{52, 53}));
    EXPECT_EQ(script.seen, (std::vector<uint16_t>{101, 110, 112, 103, 106}));
    EXPECT_FALSE(theApp.m_pDest->Probe(false, false));
    EXPECT_TRUE(fs::exists(handheld.drives.b / "ATLAS.EXE"));
}

TEST_F(MainCommandsTest, AHandheldFallingSilentMidFileLeavesThePartialEntryForASecondInstall) {
    // Main memory only, so a reconnection needs no drive choice. The device stops answering
    // once it has received 6000 bytes: well inside the 20000-byte file.
    Handheld silent(2, false, {"--silent-after", "6000"});
    UseHandheld(silent, "B:\\");
    WritePackage("ATLAS.QPK", "Atlas", {File("\\ATLAS.DAT", "2", 20000, 5)});
    std::unique_ptr<qevo::test::EmuProcess> again;
    RunMain([&](D& d) {
        script.On(110, Press(ui::IDOK)); // "Connection interrupted!" (OK and Help)
        script.On(112, Press(ui::IDOK)); // the port dialog's own attempt on the silent device
        script.On(103, [&](CDialog& port) {
            // The cable is back, on a device that answers again.
            again = std::make_unique<qevo::test::EmuProcess>(
                std::vector<std::string>{"--drive", "b=" + silent.drives.b.string()});
            ::setenv("QEVO_COM2", again->PtyPath().c_str(), 1);
            Click(port, CSerialPortDlg::kFirstPort + 1);
            Click(port, ui::IDOK);
        });
        Install(d, "Atlas");
        EXPECT_EQ(d.m_bNoDestination, 0);
        EXPECT_EQ(Texts(d, D::kDestList), std::vector<std::string>{"Atlas -Partial- "});
        Install(d, "Atlas");
        EXPECT_EQ(Texts(d, D::kDestList), std::vector<std::string>{"Atlas"});
    });
    EXPECT_EQ(ReadBytes(FindNoCase(silent.drives.b, "ATLAS.DAT")), Bytes(20000, 5));
    EXPECT_EQ(MessageIds(), (std::vector<uint16_t>{52, 53}));
    EXPECT_EQ(messages[0].helpContext, 19);
    EXPECT_EQ(script.seen, (std::vector<uint16_t>{101, 110, 112, 103}));
}

// After a pulled cable and a reconnection the drive dialog offers the drive the user was on.
TEST_F(MainCommandsTest, AfterAReconnectionTheDriveDialogOffersTheDriveTheUserWasOn) {
    Handheld handheld(2, true);
    WriteTitleList(handheld.drives.b, "QEVO_ITL\t1\t1\nPACK\tAtlas\t1\t1\nITEM\tATLAS.EXE\t1\t0\n");
    std::ofstream(handheld.drives.b / "ATLAS.EXE") << "atlas";
    UseHandheld(handheld, "B:\\");
    std::unique_ptr<qevo::test::EmuProcess> again;
    bool mainMemory = false, cardSlot = true;
    RunMain([&](D& d) {
        Pick(d, D::kDestList, "Atlas");
        handheld.Pause();                // the cable is pulled
        script.On(110, Press(ui::IDOK)); // "Connection interrupted!"
        script.On(112, Press(ui::IDOK)); // the port dialog's own attempt
        script.On(103, [&](CDialog& port) {
            // The cable is back.
            again = std::make_unique<qevo::test::EmuProcess>(handheld.drives.Args(true));
            ::setenv("QEVO_COM2", again->PtyPath().c_str(), 1);
            ClickAt(port, ui::IDOK);
        });
        script.On(107, [&](CDialog& drive) {
            mainMemory = drive.IsDlgButtonChecked(CDeviceDriveDlg::kMainMemory);
            cardSlot = drive.IsDlgButtonChecked(CDeviceDriveDlg::kCardSlot);
            ClickAt(drive, ui::IDOK);
        });
        ClickAt(d, D::kSize);
        EXPECT_EQ(d.GetDlgItemText(D::kDestName), "Trellan Main Memory");
        EXPECT_EQ(Texts(d, D::kDestList), std::vector<std::string>{"Atlas"});
    });
    EXPECT_EQ(script.seen, (std::vector<uint16_t>{101, 110, 112, 103, 107}));
    EXPECT_TRUE(mainMemory);
    EXPECT_FALSE(cardSlot);
    EXPECT_STREQ(theApp.m_pDest->GetPathSegment(psFull), "B:\\");
}

} // namespace
