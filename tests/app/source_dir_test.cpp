// The source-directory dialog on template 142: its texts from the module, the drives with
// their folders, the directory list, the package files of the folder, moving through
// folders (each becomes the process's folder), Cancel putting the folder back, help 15.
#include "tests/app/click_support.h"
#include "tests/feedback/feedback_test_support.h"

#include "app/source_dir_dlg.h"
#include "feedback/app_exception.h"
#include "platform/drive_table.h"
#include "platform/format.h"
#include "platform/resources.h"
#include "platform/ui_hooks.h"
#include "tests/support/fresh_run_state.h"

#include <QKeyEvent>

#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;

namespace {

// Drives the source-directory dialog over a temporary tree that stands in for drives C and E, with
// PACKAGES on C as the process's folder at the start. Tests on the fixture install a modal hook
// that receives the open dialog, reads its controls or moves through folders, and ends it with a
// command; DoModal then returns and the outcome is checked. The current folder belongs to the
// whole process, so TearDown restores it before deleting the tree. The file-name rule for packages
// is tested apart, without a dialog.
class SourceDirTest : public test_support::FreshRunTest {
  protected:
    void SetUp() override {
        FreshRunTest::SetUp();
        // mkdtemp replaces the X's in place, so the pattern has to be a writable array and not a
        // string literal.
        char pattern[] = "/tmp/qevo_src_XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        base = pattern;
        fs::create_directories(base / "c" / "PACKAGES" / "GAMES");
        fs::create_directories(base / "c" / "Docs");
        fs::create_directories(base / "e");
        // Two packages in different case and two files that must be left out: README.TXT has
        // another extension, and old.qpk.bak has .qpk only in the middle.
        for (const char* f : {"CHESS.QPK", "maps.qpk", "README.TXT", "old.qpk.bak"})
            std::ofstream(base / "c" / "PACKAGES" / f) << "x";
        platform::UseFixedDrives({{'C', (base / "c").string()}, {'E', (base / "e").string()}});
        savedCwd = fs::current_path();
        fs::current_path(base / "c" / "PACKAGES");
        ui::hooks().help = [this](unsigned context) { help.push_back(context); };
        ui::hooks().runMessage = [](const ui::MessageBoxSpec&) { return ui::IDOK; };
    }
    void TearDown() override {
        // The hooks capture locals of the finished test or the fixture itself, so they are removed
        // before anything else can call them.
        CDialog::SetModalHook(nullptr);
        ui::hooks().help = nullptr;
        ui::hooks().runMessage = nullptr;
        // The process leaves the tree before remove_all deletes it; otherwise its current folder
        // would no longer exist.
        fs::current_path(savedCwd);
        platform::ResetDrives();
        fs::remove_all(base);
        FreshRunTest::TearDown();
    }
    // Reads a list box or a combo box, whichever the id names. An id that is neither gives an
    // empty vector, so an empty result alone does not prove that the control exists.
    static std::vector<std::string> Items(CDialog& d, int id) {
        std::vector<std::string> out;
        if (auto* list = d.Item<CListBox>(id))
            for (int i = 0; i < list->GetCount(); ++i)
                out.push_back(list->GetText(i));
        if (auto* combo = d.Item<CComboBox>(id))
            for (int i = 0; i < combo->GetCount(); ++i)
                out.push_back(combo->GetLBText(i));
        return out;
    }
    // Opens an entry by its exact text, brackets included, by emitting the list's double-click
    // signal directly.
    static void Open(CDialog& d, const std::string& entry) {
        auto* list = d.Item<CListBox>(CSourceDirDlg::kDirectories);
        for (int i = 0; i < list->GetCount(); ++i)
            if (list->GetText(i) == entry) {
                list->SetCurSel(i);
                auto* item = list->item(i);
                emit list->itemDoubleClicked(item);
                // Opening a folder changes the list, so the loop must not go on: after "[..]" it
                // could find another "[..]" in the parent and climb twice.
                return;
            }
        ADD_FAILURE() << "no entry " << entry;
    }

    qttest::ShippedModule module;
    fs::path base, savedCwd;
    std::vector<unsigned> help;
};

TEST_F(SourceDirTest, ShowsTheFolderItsSubfoldersAndItsPackages) {
    // The hook copies the values out while the dialog is open; they are compared after DoModal has
    // returned.
    std::string title, ok, cancel, current;
    std::vector<std::string> dirs, files, drives;
    CDialog::SetModalHook([&](CDialog& d) {
        title = FromQt(d.windowTitle());
        ok = d.GetDlgItemText(ui::IDOK);
        cancel = d.GetDlgItemText(ui::IDCANCEL);
        current = d.GetDlgItemText(CSourceDirDlg::kCurrent);
        dirs = Items(d, CSourceDirDlg::kDirectories);
        files = Items(d, CSourceDirDlg::kFiles);
        drives = Items(d, CSourceDirDlg::kDrives);
        qttest::SaveScreen(d, "142-source-directory");
        d.SendCommand(ui::IDOK);
    });
    CSourceDirDlg dlg(nullptr);
    EXPECT_EQ(dlg.DoModal(), ui::IDOK);
    EXPECT_EQ(title, "Change Directories");
    EXPECT_EQ(ok, "OK");
    EXPECT_EQ(cancel, "Cancel");
    EXPECT_EQ(current, "C:\\PACKAGES");
    // PACKAGES is not a root, so the parent entry comes before its one subfolder.
    EXPECT_EQ(dirs, (std::vector<std::string>{"[..]", "[GAMES]"}));
    EXPECT_EQ(files, (std::vector<std::string>{"CHESS.QPK", "maps.qpk"}));
    ASSERT_EQ(drives.size(), 2u);
    EXPECT_EQ(drives[0], "C:   " + (base / "c").string());
    EXPECT_EQ(drives[1], "E:   " + (base / "e").string());
    EXPECT_EQ(dlg.GetDirectory(), "C:\\PACKAGES");
}

TEST_F(SourceDirTest, MovingThroughFoldersMakesEachTheCurrentOne) {
    std::vector<std::string> seen;
    CDialog::SetModalHook([&](CDialog& d) {
        auto& dlg = static_cast<CSourceDirDlg&>(d);
        Open(d, "[GAMES]");
        seen.push_back(dlg.GetDirectory());
        EXPECT_EQ(fs::current_path(), base / "c" / "PACKAGES" / "GAMES");
        // GAMES is empty, so the two packages of the folder before must be gone from the list.
        EXPECT_TRUE(Items(d, CSourceDirDlg::kFiles).empty());
        // From C:\PACKAGES\GAMES the first step up reaches C:\PACKAGES and the second C:\, where
        // the directory list is checked.
        Open(d, "[..]");
        Open(d, "[..]");
        seen.push_back(dlg.GetDirectory());
        EXPECT_EQ(Items(d, CSourceDirDlg::kDirectories),
                  (std::vector<std::string>{"[Docs]", "[PACKAGES]"})); // no [..] at a root
        auto* drives = d.Item<CComboBox>(CSourceDirDlg::kDrives);
        drives->setCurrentIndex(1);
        // Qt sends activated only for a user's choice, not for setCurrentIndex, so it is emitted
        // by hand. Index 1 is drive E, the second of the two drives.
        emit drives->activated(1);
        seen.push_back(dlg.GetDirectory());
        d.SendCommand(ui::IDOK);
    });
    CSourceDirDlg dlg(nullptr);
    EXPECT_EQ(dlg.DoModal(), ui::IDOK);
    EXPECT_EQ(seen, (std::vector<std::string>{"C:\\PACKAGES\\GAMES", "C:\\", "E:\\"}));
    // After OK the process stays in the folder chosen last.
    EXPECT_EQ(fs::current_path(), base / "e");
}

TEST_F(SourceDirTest, CancelPutsTheFolderBack) {
    CDialog::SetModalHook([&](CDialog& d) {
        // Moves away first, so that Cancel has a change to undo.
        Open(d, "[GAMES]");
        QKeyEvent f1(QEvent::KeyPress, Qt::Key_F1, Qt::NoModifier);
        QCoreApplication::sendEvent(&d, &f1);
        // The F1 key and the Help button each report context 15, which makes the two entries
        // checked below.
        d.SendCommand(CSourceDirDlg::kHelp);
        d.SendCommand(ui::IDCANCEL);
    });
    CSourceDirDlg dlg(nullptr);
    EXPECT_EQ(dlg.DoModal(), ui::IDCANCEL);
    EXPECT_EQ(fs::current_path(), base / "c" / "PACKAGES");
    EXPECT_EQ(help, (std::vector<unsigned>{15, 15}));
}

// A folder that went away while the list showed it: the message names it, and the dialog
// stays in the folder it was in.
TEST_F(SourceDirTest, AFolderThatIsGoneIsNamed) {
    std::vector<ui::MessageBoxSpec> shown;
    // Replaces the fixture's silent answer with one that keeps the whole message, because the path
    // in text1 is checked as well as the number.
    ui::hooks().runMessage = [&](const ui::MessageBoxSpec& spec) {
        shown.push_back(spec);
        return ui::IDOK;
    };
    std::string stayed;
    CDialog::SetModalHook([&](CDialog& d) {
        auto* dirs = d.Item<CListBox>(CSourceDirDlg::kDirectories);
        ASSERT_NE(dirs, nullptr);
        const auto found = dirs->findItems("[GAMES]", Qt::MatchExactly);
        ASSERT_EQ(found.size(), 1);
        // Removed only after the entry was found, so the list still offers a folder that is gone.
        // fs::remove deletes a folder only when it is empty, as GAMES is.
        fs::remove(base / "c" / "PACKAGES" / "GAMES");
        desttest::DoubleClickItem(dirs, found.front());
        // Read before Cancel, which puts the starting folder back by itself and would hide a wrong
        // move.
        stayed = static_cast<CSourceDirDlg&>(d).GetDirectory();
        desttest::ClickAt(d, ui::IDCANCEL);
    });
    CSourceDirDlg dlg(nullptr);
    EXPECT_EQ(dlg.DoModal(), ui::IDCANCEL);
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].message, 62);
    EXPECT_EQ(shown[0].text1, "C:\\PACKAGES\\GAMES");
    // Puts the recorded path into the module's own text 62, so the wording and its placeholder are
    // tested together.
    EXPECT_EQ(platform::FormatPlaceholders(res::String(62), shown[0].text1.c_str(), nullptr),
              "Specified Path 'C:\\PACKAGES\\GAMES' does not exist.");
    EXPECT_EQ(stayed, "C:\\PACKAGES");
}

TEST(PackageFileName, IsTheQpkExtensionInAnyCase) {
    struct Case {
        const char* name;
        bool package;
    } cases[] = {{"CHESS.QPK", true},    {"maps.qpk", true}, {"a.Qpk", true}, {"README.TXT", false},
                 {"old.qpk.bak", false}, {".qpk", false},    {"qpk", false},  {nullptr, false}};
    // A name needs at least one character before the extension: "a.Qpk" passes and ".qpk" does
    // not. Null is no package, and the message prints it as NULL because a null pointer cannot be
    // streamed.
    for (const Case& c : cases)
        EXPECT_EQ(IsPackageFileName(c.name), c.package) << (c.name ? c.name : "NULL");
}

} // namespace
