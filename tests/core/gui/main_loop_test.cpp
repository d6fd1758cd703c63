// The program from start to Exit: the language module from the command line, the settings,
// the destination dialogs, the main dialog, and the end; a main dialog left any other way
// leads through the destination dialogs again.
#include "tests/app/click_support.h"
#include "tests/core/gui/main_dlg_support.h"

#include "app/card_drive_dlg.h"
#include "app/destination_dlg.h"
#include "app/run_objects.h"
#include "app/source_dir_dlg.h"

#include <QKeyEvent>

using namespace maintest;

namespace {

using D = CInstallerDlg;

// Esc in a dialog.
Action Escape() {
    return [](CDialog& d) {
        QKeyEvent key(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        QCoreApplication::sendEvent(&d, &key);
    };
}

class MainLoopTest : public DestTest {
  protected:
    void SetUp() override {
        DestTest::SetUp();
        // InitInstance makes the application's objects itself.
        DeleteRunObjects();
        fs::create_directories(packages);
        ::setenv("QEVO_DRIVE_S", packages.c_str(), 1);
        platform::RefreshDrives();
        ui::hooks().runMessage = [this](const ui::MessageBoxSpec& spec) {
            messages.push_back(spec);
            return RunMessageDialog(spec);
        };
        theApp.m_commandLine = qttest::ModuleBuildPath();
        WriteSettings("[HEADER]\nState=OK\n[DESTINATION]\nDestination=LOCAL\nDrive=A\n");
        test_support::WritePackage(
            packages / "CHESS.QPK",
            test_support::PackageSpec("Chess", {File("\\CHESS.EXE", "1", 2000)}, "Chess."));
    }
    void TearDown() override {
        std::error_code ec;
        fs::current_path(fs::temp_directory_path(), ec);
        ::unsetenv("QEVO_DRIVE_S");
        DestTest::TearDown();
    }
    // Runs the program; ExitInstance's result.
    int RunProgram() {
        EXPECT_TRUE(theApp.InitInstance());
        const int code = theApp.ExitInstance();
        EXPECT_EQ(g_mainDlg, nullptr);
        EXPECT_EQ(theApp.m_pDest, nullptr);
        EXPECT_EQ(theApp.m_pSource, nullptr);
        EXPECT_EQ(theApp.m_pTitleList, nullptr);
        EXPECT_EQ(theApp.m_pPackages, nullptr);
        return code;
    }

    fs::path packages = dir.Path() / "packages";
    DialogScript script;
};

TEST_F(MainLoopTest, FromStartThroughAnInstallToExit) {
    script.On(106, Choose(CDestinationDlg::kPcDrive));
    script.On(105, Press(ui::IDOK)); // A: as the settings say
    script.On(101, [&](CDialog& d) {
        auto& main = static_cast<D&>(d);
        EXPECT_EQ(&main, g_mainDlg);
        EXPECT_EQ(theApp.m_pMainWnd, &main);
        EXPECT_EQ(main.GetDlgItemText(D::kDestName), "PCMCIA Card");
        // The program starts in a folder without packages; they are elsewhere.
        EXPECT_TRUE(Texts(main, D::kSourceList).empty());
        script.On(142, [](CDialog& dir) {
            EXPECT_TRUE(static_cast<CSourceDirDlg&>(dir).ChangeTo("S:\\"));
            Click(dir, ui::IDOK);
        });
        Click(main, D::kDirectory);
        EXPECT_EQ(main.GetDlgItemText(D::kSourcePath), "S:\\");
        EXPECT_EQ(Texts(main, D::kSourceList), std::vector<std::string>{"Chess"});
        Click(main, D::kInstall);
        EXPECT_EQ(Texts(main, D::kDestList), std::vector<std::string>{"Chess"});
        Click(main, D::kExit);
    });
    script.On(110, Press(ui::IDOK)); // Exit Installer? Exit
    EXPECT_EQ(RunProgram(), 0);
    EXPECT_EQ(script.seen, (std::vector<uint16_t>{106, 105, 101, 142, 110}));
    EXPECT_EQ(MessageIds(), std::vector<uint16_t>{42});
    EXPECT_EQ(ReadBytes(cardA / "CHESS.EXE"), Bytes(2000));
    EXPECT_NE(ReadSettings().find("Destination=LOCAL"), std::string::npos);
}

// The folder chosen with Directory... is kept in a section of its own, every other line of
// the settings file as it was, and the next run opens on it wherever it is started from.
TEST_F(MainLoopTest, TheChosenPackageFolderIsTheNextRunsSource) {
    const std::string before = ReadSettings();
    fs::current_path(dir.Path()); // started in the folder that holds the package folder
    std::string chosen;
    script.On(106, Choose(CDestinationDlg::kPcDrive));
    script.On(105, Press(ui::IDOK));
    script.On(101, [&](CDialog& d) {
        auto& main = static_cast<D&>(d);
        EXPECT_TRUE(Texts(main, D::kSourceList).empty());
        script.On(142, [&](CDialog& dlg) {
            auto* dirs = dlg.Item<CListBox>(CSourceDirDlg::kDirectories);
            ASSERT_NE(dirs, nullptr);
            const auto found = dirs->findItems("[packages]", Qt::MatchExactly);
            ASSERT_EQ(found.size(), 1);
            DoubleClickItem(dirs, found.front());
            ClickAt(dlg, ui::IDOK);
        });
        ClickAt(main, D::kDirectory);
        chosen = theApp.m_pSource->GetPathSegment(psFull);
        EXPECT_EQ(Texts(main, D::kSourceList), std::vector<std::string>{"Chess"});
        ClickAt(main, D::kExit);
    });
    script.On(110, Press(ui::IDOK));
    EXPECT_EQ(RunProgram(), 0);
    ASSERT_FALSE(chosen.empty());
    EXPECT_EQ(ReadSettings(), before + "[PACKAGES]\nFolder=" + chosen + "\n");

    // The next run, started elsewhere, lists the chosen folder's packages at once.
    fs::current_path(cardE);
    script.On(106, Choose(CDestinationDlg::kPcDrive));
    script.On(105, Press(ui::IDOK));
    script.On(101, [&](CDialog& d) {
        auto& main = static_cast<D&>(d);
        EXPECT_EQ(main.GetDlgItemText(D::kSourcePath), chosen);
        EXPECT_EQ(Texts(main, D::kSourceList), std::vector<std::string>{"Chess"});
        ClickAt(main, D::kExit);
    });
    script.On(110, Press(ui::IDOK));
    EXPECT_EQ(RunProgram(), 0);
}

// A damaged package is shown once when its folder is read, and once more each time the user
// chooses a folder with OK; a cancelled choice reads nothing, and the window opened anew on
// the same folder says nothing again.
TEST_F(MainLoopTest, DamagedPackagesAreShownOncePerFolderChosen) {
    std::ofstream(packages / "BAD1.QPK") << "not a package";
    std::ofstream(packages / "BAD2.QPK") << "QEVO but cut short";
    fs::current_path(packages);
    auto damaged = [&] {
        const std::vector<uint16_t> ids = MessageIds();
        return int(std::count(ids.begin(), ids.end(), uint16_t{71}));
    };
    std::vector<int> counts; // messages 71 so far, after each step
    for (int i = 0; i < 12; ++i) // more than enough: each is answered OK
        script.On(112, Press(ui::IDOK));
    script.On(106, Choose(CDestinationDlg::kPcDrive));
    script.On(105, Press(ui::IDOK));
    script.On(101, [&](CDialog& d) {
        auto& main = static_cast<D&>(d);
        counts.push_back(damaged()); // the first read of the folder
        script.On(142, [](CDialog& dlg) { ClickAt(dlg, ui::IDCANCEL); });
        ClickAt(main, D::kDirectory);
        counts.push_back(damaged());
        EXPECT_EQ(Texts(main, D::kSourceList), std::vector<std::string>{"Chess"});
        script.On(142, [](CDialog& dlg) { ClickAt(dlg, ui::IDOK); });
        ClickAt(main, D::kDirectory);
        counts.push_back(damaged());
        EXPECT_EQ(Texts(main, D::kSourceList), std::vector<std::string>{"Chess"});
        QTest::keyClick(&main, Qt::Key_Escape); // back through the destination dialogs
    });
    script.On(106, Choose(CDestinationDlg::kPcDrive));
    script.On(105, Press(ui::IDOK));
    script.On(101, [&](CDialog& d) {
        counts.push_back(damaged());
        EXPECT_EQ(Texts(d, D::kSourceList), std::vector<std::string>{"Chess"});
        ClickAt(d, D::kExit);
    });
    script.On(110, Press(ui::IDOK));
    EXPECT_EQ(RunProgram(), 0);
    EXPECT_EQ(counts, (std::vector<int>{2, 2, 4, 4}));
}

TEST_F(MainLoopTest, LeavingTheMainDialogOtherwiseChoosesTheDestinationAgain) {
    script.On(106, Choose(CDestinationDlg::kPcDrive));
    script.On(105, Press(ui::IDOK));
    script.On(101, Escape());
    script.On(106, Choose(CDestinationDlg::kPcDrive));
    script.On(105, Press(ui::IDOK));
    script.On(101, [&](CDialog& d) {
        // Opened anew: its controls are built and filled again.
        EXPECT_EQ(d.GetDlgItemText(D::kDestName), "PCMCIA Card");
        // The description box of the new window has the description font too.
        EXPECT_EQ(d.GetDlgItem(D::kDescription)->font(), static_cast<D&>(d).m_fontDesc);
        d.close(); // the window's close box asks as Exit does
    });
    script.On(110, Press(ui::IDOK));
    EXPECT_EQ(RunProgram(), 0);
    EXPECT_EQ(script.seen, (std::vector<uint16_t>{106, 105, 101, 106, 105, 101, 110}));
}

TEST_F(MainLoopTest, CancellingTheDestinationAfterTheMainDialogEndsTheProgram) {
    script.On(106, Choose(CDestinationDlg::kPcDrive));
    script.On(105, Press(ui::IDOK));
    script.On(101, Escape());
    script.On(106, Press(ui::IDCANCEL));
    EXPECT_EQ(RunProgram(), 0);
    EXPECT_EQ(script.seen, (std::vector<uint16_t>{106, 105, 101, 106}));
    EXPECT_TRUE(messages.empty());
}

} // namespace
