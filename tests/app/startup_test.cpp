// The start of the program: the first run with its welcome dialog, a cancel at start-up that
// writes nothing, the saved destination preselected, and the settings file a handheld
// choice leaves behind, read back with an independent INI reader.
#include "tests/app/dest_test_support.h"

#include "app/card_drive_dlg.h"
#include "app/destination_dlg.h"
#include "app/run_objects.h"
#include "app/welcome_dlg.h"
#include "core/installer_dlg.h"
#include "filesys/host_path.h"
#include "filesys/local_file_sys.h"
#include "platform/format.h"

#include "tests/support/package_builder.h"

#include "app/start.h"
#include "platform/qt/controls.h"
#include "resources/compiler/module_writer.h"
#include "resources/compiler/rc_script.h"

#include <QKeyEvent>

#include <cstdio>

using namespace desttest;

namespace {

// These tests end where the main dialog begins: it is left at once, as a confirmed Exit
// leaves it, before the modal hook's call (the dialog's first queued call) reaches it.
class LeaveMainDialog : public QObject {
  public:
    // The filter sits on the application object, so it sees events bound for objects of every kind
    // and catches the main dialog without the test holding a pointer to it. It works only while
    // this object lives, so it must be constructed before InitInstance and outlive that call.
    LeaveMainDialog() { QCoreApplication::instance()->installEventFilter(this); }
    ~LeaveMainDialog() override { QCoreApplication::instance()->removeEventFilter(this); }

  protected:
    // Called once with the dialog still open; a subclass overrides it to look at the controls
    // before they go.
    virtual void Read(CInstallerDlg&) {}

    bool eventFilter(QObject* target, QEvent* e) override {
        // A queued call arrives as a MetaCall event. Returning false hands any other event on to
        // its target unchanged.
        if (e->type() != QEvent::MetaCall)
            return false;
        auto* main = qobject_cast<CInstallerDlg*>(target);
        // The cast gives null for an object of another class, so the scripted dialogs before the
        // main one keep their own queued calls. The IsEnded test keeps Read and EndDialog from
        // running again on further queued calls after the first.
        if (!main || main->IsEnded())
            return false;
        Read(*main);
        main->EndDialog(ui::IDOK);
        // Returning true swallows the event, so the queued call itself is not delivered to the
        // dialog that was just ended.
        return true;
    }
};

// The main dialog's source side as it comes up: the selected row's text and the folder shown;
// the dialog is then left as LeaveMainDialog leaves it.
class ReadMainDialog : public LeaveMainDialog {
  public:
    std::string selected, folder;
    // Stays false when the main dialog never came up, which an empty selected or folder could not
    // tell apart from a dialog with nothing in it.
    bool seen = false;

  protected:
    void Read(CInstallerDlg& main) override {
        seen = true;
        CListBox* list = main.m_listSource;
        // GetCurSel is negative when no row is selected; selected then stays empty.
        if (list && list->GetCurSel() >= 0)
            selected = list->GetText(list->GetCurSel());
        folder = main.GetDlgItemText(CInstallerDlg::kSourcePath);
    }
};

// Runs the real start of theApp once or several times in a test, each with a module folder of the
// test's own. Everything here that is shared by the process (the working folder, the environment
// variable, theApp) is put back in TearDown, because the next test runs in the same process.
class StartupTest : public DestTest {
  protected:
    void SetUp() override {
        DestTest::SetUp();
        DeleteRunObjects(); // InitInstance makes its own
        // Kept because a test may move the working folder to check where the source opens.
        savedCwd = fs::current_path();
        fs::create_directories(modules);
        // A copy, not the built module itself: one test overwrites this file with a module of its
        // own making.
        fs::copy_file(qttest::ModuleBuildPath(), modules / "QEVESPAN.DLL");
        ::setenv("QEVO_MODULE_DIR", modules.c_str(), 1);
    }
    // Undoes SetUp, with the base class last as it was first there. ExitInstance also covers a
    // test that stopped early at a failed ASSERT.
    void TearDown() override {
        theApp.ExitInstance();
        fs::current_path(savedCwd);
        ::unsetenv("QEVO_MODULE_DIR");
        DestTest::TearDown();
    }
    // Runs the program's start; true when it went on to the main dialog.
    bool Start() {
        // Must stand before InitInstance and live to the end of the function; otherwise nothing
        // would end the main dialog and its modal loop would wait for a user.
        LeaveMainDialog leave;
        theApp.InitInstance();
        // The result is judged by the state left behind and not by what InitInstance returns: a
        // destination object must exist and must answer its probe. The null check comes first
        // because a cancelled start may leave no destination.
        return theApp.m_pDest && theApp.m_pDest->Probe(false, false);
    }
    // Gives an empty string when the combo box is missing or has no selection. Callers compare
    // substr(0, 2), which is valid on an empty string too, so such a case fails the comparison
    // instead of throwing.
    static std::string Selected(CDialog& d) {
        auto* combo = d.Item<CComboBox>(CCardDriveDlg::kDrives);
        return combo && combo->GetCurSel() >= 0 ? combo->GetLBText(combo->GetCurSel()) : "";
    }
    // The shell's exit status is 0 only if python3 was found and ran; the tests leave out the
    // independent reading otherwise.
    static bool HavePython() { return std::system("python3 -c pass >/dev/null 2>&1") == 0; }
    // What Python's configparser reads from the settings file.
    std::string ReadIndependently() {
        const char* source = std::getenv("QEVO_SOURCE_DIR");
        const std::string command = std::string("python3 ") + (source ? source : ".") +
                                    "/tests/app/read_settings.py " + SettingsPath().string();
        std::string out;
        if (std::FILE* p = ::popen(command.c_str(), "r")) {
            char buffer[256];
            // A line longer than the buffer arrives in pieces of up to 255 characters, and
            // appending joins them again.
            while (std::fgets(buffer, sizeof buffer, p))
                out += buffer;
            // pclose returns the exit status of the command, so a script that fails is reported
            // with its command line instead of showing up only as odd output.
            EXPECT_EQ(::pclose(p), 0) << command;
        }
        return out;
    }

    fs::path modules = dir.Path() / "modules";
    fs::path savedCwd;
};

TEST_F(StartupTest, FirstRunWelcomesThenOffersTheCableThenDriveA) {
    DialogScript script;
    bool pictures = false, cable = false;
    std::string exitText, selected;
    // Each On pairs a dialog's resource number with the answer to give when it opens: 104 is the
    // welcome, 106 the choice of destination, 105 the card drive. The answers mostly record what
    // they see into locals, which are checked after Start has returned.
    script
        .On(104,
            [&](CDialog& d) {
                auto* picture = d.Item<CBitmapButton>(CWelcomeDlg::kPicture);
                pictures = picture && picture->HasPictures();
                qttest::SaveScreen(d, "104-welcome");
                Click(d, ui::IDOK);
            })
        .On(106,
            [&](CDialog& d) {
                // Both buttons are read, so a dialog with both or neither checked fails as well.
                cable = d.IsDlgButtonChecked(CDestinationDlg::kSerial) &&
                        !d.IsDlgButtonChecked(CDestinationDlg::kPcDrive);
                exitText = d.GetDlgItemText(ui::IDCANCEL);
                qttest::SaveScreen(d, "106-destination");
                Choose(CDestinationDlg::kPcDrive)(d);
            })
        .On(105, [&](CDialog& d) {
            selected = Selected(d);
            Click(d, ui::IDOK);
        });
    EXPECT_TRUE(Start());
    // The exact sequence shows that no dialog was left out, repeated or opened in another order.
    EXPECT_EQ(script.seen, (std::vector<uint16_t>{104, 106, 105}));
    EXPECT_TRUE(pictures);
    EXPECT_TRUE(cable);
    EXPECT_EQ(exitText, "E&xit");
    EXPECT_EQ(selected.substr(0, 2), "A:");
    // The whole text is compared, so an extra key or section fails the test as much as a missing
    // one.
    EXPECT_EQ(ReadSettings(), "[HEADER]\nState=OK\n[DESTINATION]\nDestination=LOCAL\nDrive=A\n");
    EXPECT_TRUE(messages.empty());
}

TEST_F(StartupTest, CancellingAtStartUpEndsWithoutWritingSettings) {
    struct Case {
        const char* name;
        std::function<void(DialogScript&)> answers;
        std::vector<uint16_t> seen;
    } cases[] = {
        {"Esc at the welcome",
         [](DialogScript& s) {
             s.On(104, [](CDialog& d) {
                 // The event can live on the stack because sendEvent delivers it before returning
                 // and does not take ownership, unlike postEvent.
                 QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
                 QCoreApplication::sendEvent(&d, &esc);
             });
         },
         {104}},
        {"closing the welcome",
         [](DialogScript& s) { s.On(104, [](CDialog& d) { d.close(); }); },
         {104}},
        {"Exit in the destination dialog",
         [](DialogScript& s) { s.On(104, Press(ui::IDOK)).On(106, Press(ui::IDCANCEL)); },
         {104, 106}},
        {"Cancel in the card-drive dialog, then Exit",
         [](DialogScript& s) {
             // 106 is answered twice because cancelling the card-drive dialog leads back to the
             // destination dialog: 104, 106, 105, then 106 again, where Cancel ends the start.
             s.On(104, Press(ui::IDOK))
                 .On(106, Choose(CDestinationDlg::kPcDrive))
                 .On(105, Press(ui::IDCANCEL))
                 .On(106, Press(ui::IDCANCEL));
         },
         {104, 106, 105, 106}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        {
            DialogScript script;
            c.answers(script);
            EXPECT_FALSE(Start());
            EXPECT_EQ(script.seen, c.seen);
        }
        // Checked in every round, which also keeps the next one a first run: with a settings file
        // present the welcome would not open and the answer for 104 would go unused.
        EXPECT_FALSE(fs::exists(SettingsPath()));
        theApp.ExitInstance();
    }
}

TEST_F(StartupTest, ClosingTheWelcomeClosesHelpToo) {
    DialogScript script;
    script.On(104, [](CDialog& d) {
        QKeyEvent f1(QEvent::KeyPress, Qt::Key_F1, Qt::NoModifier);
        QCoreApplication::sendEvent(&d, &f1);
        d.close();
    });
    EXPECT_FALSE(Start());
    // Context 0 comes from F1 and kHelpQuit from closing the dialog. Comparing the full list also
    // fixes their order and that each is sent once.
    EXPECT_EQ(helpContexts, (std::vector<unsigned>{0, ui::kHelpQuit}));
}

TEST_F(StartupTest, TheSavedDestinationIsPreselected) {
    struct Case {
        const char* destination;
        const char* drive;
        int radio;
        const char* selected; // of the card-drive dialog; NULL: it is not reached
    } cases[] = {
        {"LOCAL", "E", CDestinationDlg::kPcDrive, "E:"},
        {"LOCAL", "e", CDestinationDlg::kPcDrive, "A:"},   // not a drive letter: A: stays
        {"LOCAL", "Q", CDestinationDlg::kPcDrive, "A:"},   // a drive that is gone: the first
        {"local", "E", CDestinationDlg::kSerial, nullptr}, // only "LOCAL" is the PC drive
        {"REMOTE", "E", CDestinationDlg::kSerial, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.destination) + "/" + c.drive);
        // Rewritten for every row, so no row depends on what the one before left. A file with
        // these sections also makes this a later run, without the welcome.
        WriteSettings(std::string("[HEADER]\nState=OK\n[DESTINATION]\nDestination=") +
                      c.destination + "\nDrive=" + c.drive + "\n");
        DialogScript script;
        int checked = 0;
        std::string selected;
        script.On(106, [&](CDialog& d) {
            for (int id : {CDestinationDlg::kSerial, CDestinationDlg::kPcDrive})
                if (d.IsDlgButtonChecked(id))
                    checked = id;
            // A PC-drive row goes on with OK to reach the card-drive dialog; a cable row cancels
            // here, so no connection is tried.
            Click(d, c.selected ? ui::IDOK : ui::IDCANCEL);
        });
        // For LOCAL/E the path is 106 with OK, 105 where "E:" is read and Cancel pressed, then 106
        // again with Cancel. Every row therefore ends in a cancelled start, which is why Start
        // must return false.
        if (c.selected)
            script
                .On(105,
                    [&](CDialog& d) {
                        selected = Selected(d);
                        Click(d, ui::IDCANCEL);
                    })
                .On(106, Press(ui::IDCANCEL));
        EXPECT_FALSE(Start()); // no welcome: the script has no answer for 104
        EXPECT_EQ(checked, c.radio);
        if (c.selected) {
            EXPECT_EQ(selected.substr(0, 2), c.selected);
        }
        theApp.ExitInstance();
    }
}

// The source opens on the package folder chosen last; on a first run, or when that folder
// has gone, on the folder the program was started from (not the module's folder).
TEST_F(StartupTest, TheSourceOpensOnTheSavedFolderOrWhereTheProgramStarted) {
    const fs::path started = dir.Path() / "started";
    const fs::path chosen = dir.Path() / "chosen";
    fs::create_directories(started);
    fs::create_directories(chosen / "SUB");
    std::ofstream(chosen / "FILE.QPK") << "not a folder";
    ::setenv("QEVO_DRIVE_S", chosen.c_str(), 1);
    // The drive table has to be read again after the variable changes, or S: would not exist for
    // the saved folders below.
    platform::RefreshDrives();
    const std::string local = "[HEADER]\nState=OK\n[DESTINATION]\nDestination=LOCAL\nDrive=A\n";
    struct Case {
        const char* name;
        std::string settings; // "": a first run
        fs::path expected;
    } cases[] = {
        {"first run", "", started},
        {"a saved folder", local + "[PACKAGES]\nFolder=S:\\SUB\n", chosen / "SUB"},
        {"a saved folder that has gone", local + "[PACKAGES]\nFolder=S:\\GONE\n", started},
        {"a saved drive root", local + "[PACKAGES]\nFolder=S:\\\n", chosen},
        {"a saved file, not a folder", local + "[PACKAGES]\nFolder=S:\\FILE.QPK\n", started},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The start before this one wrote settings, which would turn a first-run row into a later
        // run.
        fs::remove(SettingsPath());
        if (!c.settings.empty())
            WriteSettings(c.settings);
        // Set for each row, since this is the folder the source must fall back to.
        fs::current_path(started);
        DialogScript script;
        if (c.settings.empty())
            script.On(104, Press(ui::IDOK));
        script.On(106, Choose(CDestinationDlg::kPcDrive)).On(105, Press(ui::IDOK));
        EXPECT_TRUE(Start());
        // ASSERT and not EXPECT, because the lines below dereference the pointer.
        ASSERT_NE(theApp.m_pSource, nullptr);
        std::string host;
        EXPECT_EQ(ResolveHostPath(theApp.m_pSource->GetPathSegment(psFull), host),
                  HostPathResult::ok);
        // The source holds a drive path such as S:\SUB, so it is resolved to a host path first.
        // Both sides are then made canonical, so a temporary folder reached through a symbolic
        // link still compares equal.
        EXPECT_EQ(fs::weakly_canonical(host), fs::weakly_canonical(c.expected))
            << theApp.m_pSource->GetPathSegment(psFull);
        theApp.ExitInstance();
    }
    ::unsetenv("QEVO_DRIVE_S");
    // Drops S: from the table again, so that later tests do not find a drive whose variable is
    // gone.
    platform::RefreshDrives();
}

TEST_F(StartupTest, TheHandheldOnCom2LeavesExactlyTheseSettings) {
    Handheld handheld(2);
    DialogScript script;
    script.On(104, Press(ui::IDOK))
        .On(106, Press(ui::IDOK)) // the cable is preselected
        .On(103, Press(ui::IDOK)) // Connect on COM2, preselected
        .On(107, Choose(1022));   // main memory
    EXPECT_TRUE(Start());
    EXPECT_EQ(script.seen, (std::vector<uint16_t>{104, 106, 103, 107}));
    // There is no Drive line, because no card drive was ever chosen here; the next test shows that
    // an earlier one is kept.
    EXPECT_EQ(ReadSettings(), "[HEADER]\n"
                              "State=OK\n"
                              "[COM PARAMETER]\n"
                              "Port=2\n"
                              "Baud rate=9600\n"
                              "[DESTINATION]\n"
                              "Destination=REMOTE\n");
    if (HavePython()) {
        EXPECT_EQ(ReadIndependently(), "HEADER/State=OK\n"
                                       "COM PARAMETER/Port=2\n"
                                       "COM PARAMETER/Baud rate=9600\n"
                                       "DESTINATION/Destination=REMOTE\n");
    }
}

TEST_F(StartupTest, AHandheldChoiceKeepsTheCardDriveOfAnEarlierOne) {
    WriteSettings("[HEADER]\nState=OK\n[COM PARAMETER]\nPort=2\nBaud rate=2400\n"
                  "[DESTINATION]\nDestination=LOCAL\nDrive=E\n");
    Handheld handheld(2, false);
    DialogScript script;
    script.On(106, Choose(CDestinationDlg::kSerial)); // then COM2 connects by itself
    EXPECT_TRUE(Start());
    // Only the destination dialog opened: with the port already saved, neither the connection
    // dialog (103) nor the memory choice (107) is shown.
    EXPECT_EQ(script.seen, std::vector<uint16_t>{106});
    // The speed is written back as the only one the link runs at; the drive stays.
    EXPECT_EQ(ReadSettings(), "[HEADER]\nState=OK\n[COM PARAMETER]\nPort=2\nBaud rate=9600\n"
                              "[DESTINATION]\nDestination=REMOTE\nDrive=E\n");
    if (HavePython()) {
        EXPECT_EQ(ReadIndependently(), "HEADER/State=OK\n"
                                       "COM PARAMETER/Port=2\n"
                                       "COM PARAMETER/Baud rate=9600\n"
                                       "DESTINATION/Destination=REMOTE\n"
                                       "DESTINATION/Drive=E\n");
    }
    // The state in memory must agree with the file: the destination is the handheld, yet the
    // letter E is remembered for a later card-drive choice.
    EXPECT_EQ(theApp.m_bDestLocal, 0);
    EXPECT_EQ(theApp.m_chDrive, 'E');
}

TEST_F(StartupTest, TheSettingsFileNameOfTheModuleStaysInTheSettingsFolder) {
    const char* source = std::getenv("QEVO_SOURCE_DIR");
    // Needed before the next line, as building a path from a null pointer is undefined.
    ASSERT_NE(source, nullptr);
    const fs::path script = fs::path(source) / "resources" / "QEVESPAN" / "QEVESPAN.rc";
    std::ifstream in(script);
    const std::string text((std::istreambuf_iterator<char>(in)), {});
    struct Case {
        std::string name;
        fs::path written; // where the settings land
    } cases[] = {
        {"custom.ini", dir.Path() / "config" / "custom.ini"},
        {"../escaped.ini", SettingsPath()},
        {(dir.Path() / "absolute.ini").string(), SettingsPath()},
        {"..", SettingsPath()},
    };
    // String 8 of the module names the settings file. A plain name is used inside the config
    // folder; one that carries a path, or is "..", gives way to the usual file. "../escaped.ini"
    // taken literally from config would land beside that folder, which is where the checks at the
    // end look for it.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        rc::ModuleContent content;
        std::vector<fs::path> inputs;
        std::string why;
        // Parsed afresh for each row, so the modules differ in that one string only.
        ASSERT_TRUE(rc::ParseScript(text, script.parent_path(), content, inputs, why)) << why;
        content.strings[8] = c.name;
        std::vector<uint8_t> bytes;
        ASSERT_TRUE(rc::WriteModule(content, bytes, why)) << why;
        // The temporary stream is closed at the end of this statement, so the complete module is
        // on disk before Start loads it.
        std::ofstream(modules / "QEVESPAN.DLL", std::ios::binary | std::ios::trunc)
            .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        // Without this, a file from an earlier row could satisfy the exists check, and the welcome
        // scripted below would not open.
        fs::remove_all(dir.Path() / "config");
        {
            DialogScript answers;
            answers.On(104, Press(ui::IDOK))
                .On(106, Choose(CDestinationDlg::kPcDrive))
                .On(105, Press(ui::IDOK));
            EXPECT_TRUE(Start());
        }
        EXPECT_TRUE(fs::exists(c.written));
        EXPECT_FALSE(fs::exists(dir.Path() / "escaped.ini"));
        EXPECT_FALSE(fs::exists(dir.Path() / "absolute.ini"));
        theApp.ExitInstance();
        // theApp outlives this test, so the name taken from the altered module is put back for the
        // tests that follow.
        platform::CopyBounded(theApp.m_profileName, "instalr.ini");
    }
}

} // namespace

// The program started on a package or a folder, as a file manager's "Open with" starts it:
// the folder becomes the package folder, kept for the next run, and a package's title is
// the one selected; a folder opens with its first title. The saved folder gives way to it.
TEST_F(StartupTest, StartedOnAPackageOrAFolderItOpensThereWithThatTitleSelected) {
    const fs::path pkgs = cardE / "pkgs";
    fs::create_directories(pkgs);
    for (const char* title : {"Alpha", "Beta", "Gamma"})
        test_support::WritePackage(
            pkgs / (std::string(title) + ".qpk"),
            test_support::PackageSpec(
                title,
                {test_support::FileItem(std::string("\\") + title + "\\A.EXE", "1", {1, 2, 3})},
                "A letter."));
    struct Case {
        fs::path argument;
        const char* selected;
    } cases[] = {
        {pkgs / "Beta.qpk", "Beta"},
        {pkgs / "Gamma.qpk", "Gamma"},
        {pkgs, "Alpha"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.argument.string());
        // The saved folder is on another drive than the packages, so finding E:\pkgs below can
        // only come from the argument.
        WriteSettings("[HEADER]\nState=OK\n[DESTINATION]\nDestination=LOCAL\nDrive=A\n"
                      "[PACKAGES]\nFolder=A:\\\n");
        // Has to be set before InitInstance, which is where it is used. The argument is a host
        // path, while the dialog later shows the folder as a drive path.
        theApp.m_strOpenPath = PackagePathOf(c.argument.string());
        ASSERT_FALSE(theApp.m_strOpenPath.empty());
        DialogScript script;
        script.On(106, Choose(CDestinationDlg::kPcDrive)).On(105, Press(ui::IDOK));
        // Takes the place of Start(), whose own LeaveMainDialog would be installed later. Qt runs
        // the newest filter first, so that one would end the dialog before this one could read it.
        ReadMainDialog read;
        theApp.InitInstance();
        EXPECT_TRUE(read.seen);
        EXPECT_EQ(read.selected, c.selected);
        EXPECT_EQ(read.folder, "E:\\pkgs");
        EXPECT_NE(ReadSettings().find("Folder=E:\\pkgs\n"), std::string::npos) << ReadSettings();
        theApp.ExitInstance();
    }
    // A module path stays one.
    EXPECT_EQ(PackagePathOf((modules / "QEVESPAN.DLL").string()), "");
}
