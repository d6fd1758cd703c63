// The main dialog driven as a user drives it, where the window system has a say: a click
// that also activates the window, and the help window (found from the package folder, placed
// beside the dialog, closed with Esc), and a package or folder dropped from a file manager.
#include "tests/core/gui/main_dlg_support.h"

#include "platform/qt/help_window.h"

#include <QAbstractButton>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QScreen>
#include <QTest>
#include <QTextBrowser>
#include <QUrl>

using namespace maintest;

namespace {
using D = CInstallerDlg;
} // namespace

// Help after the main window has moved into the package folder: the help file is the one in
// the language module's folder, the window opens beside or over the dialog (not in the
// screen's corner), and Esc closes it.
TEST_F(MainDlgTest, HelpIsFoundFromThePackageFolderOpensBesideTheDialogAndEscCloses) {
    UseCard();
    WritePackage("CHESS.QPK", "Chess", {File("\\CHESS\\CHESS.EXE", "1.0", 100)});
    const fs::path modules = dir.Path() / "modules";
    fs::create_directories(modules);
    const fs::path shipped = fs::path(qttest::ModuleBuildPath()).parent_path();
    for (const char* name : {"QEVESPAN.DLL", "QEVESPAN.HLP"})
        fs::copy_file(shipped / name, modules / name);
    ::setenv("QEVO_MODULE_DIR", modules.c_str(), 1);
    ASSERT_TRUE(theApp.SelectResourceModule()); // as at start: the module's folder is current
    EXPECT_TRUE(fs::equivalent(fs::current_path(), modules));
    ui::hooks().help = [](unsigned context) { qtui::ShowHelp(context); };
    RunMain([&](D& d) {
        ASSERT_FALSE(fs::equivalent(fs::current_path(), modules)); // now in the package folder
        QApplication::setActiveWindow(&d);
        auto* button = d.Item<QAbstractButton>(D::kHelp);
        QTest::mouseClick(button, Qt::LeftButton, Qt::NoModifier, button->rect().center());
        QTextBrowser* help = qtui::HelpWindow();
        ASSERT_NE(help, nullptr);
        EXPECT_EQ(help->source().fragment(), "context16");
        EXPECT_FALSE(help->toPlainText().contains("Cannot find"))
            << help->toPlainText().toStdString();
        const QRect own = d.frameGeometry().adjusted(-2, -2, 2, 2);
        EXPECT_TRUE(help->frameGeometry().intersects(own))
            << "help at " << help->x() << "," << help->y();
        EXPECT_NE(help->pos(), QPoint(0, 0));
        EXPECT_TRUE(d.screen()->availableGeometry().contains(help->geometry()));
        QTest::keyClick(help, Qt::Key_Escape);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_EQ(qtui::HelpWindow(), nullptr) << "Esc left the help open";
        EXPECT_FALSE(d.IsEnded()); // Esc went to the help, not to the dialog
    });
    ui::ShowHelp(ui::kHelpQuit);
    ::unsetenv("QEVO_MODULE_DIR");
    qtui::SetHelpFolder("");
    res::SetCurrent(module.Module());
}

// A click into the main window while another window is active: the window system may hand
// the focus over only after the click. The title clicked stays selected, as when the focus
// came first (the old system activated the window before it let the click through).
TEST_F(MainDlgTest, AClickThatActivatesTheWindowSelectsTheTitleClicked) {
    UseCard();
    WritePackage("CHESS.QPK", "Chess", {File("\\CHESS\\CHESS.EXE", "1.0", 100)}, "Chess.");
    WritePackage("SOLITAIRE.QPK", "Solitaire", {File("\\GAMES\\SOL.EXE", "1.0", 100)}, "Patience.");
    RunMain([&](D& d) {
        ASSERT_EQ(d.m_listSource->GetCurSel(), 0); // Chess, at opening
        QWidget other;                             // say, the progress window just gone
        other.show();
        QApplication::setActiveWindow(&other);
        ASSERT_FALSE(d.isActiveWindow());
        CListBox* list = d.m_listSource;
        const QRect r = list->visualItemRect(list->item(1));
        QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, r.center());
        QApplication::setActiveWindow(&d); // the focus arrives after the click
        EXPECT_EQ(list->GetCurSel(), 1);
        EXPECT_EQ(d.GetDlgItemText(D::kDescription), "Patience.");
        EXPECT_TRUE(Enabled(d, D::kInstall));
    });
}

// A package file or a folder dropped from a file manager onto the window, over the list the
// user aims at: the folder becomes the package folder (and is kept for the next run) and a
// dropped package's title is selected; anything else is refused and changes nothing.
TEST_F(MainDlgTest, ADroppedPackageOrFolderOpensAsThePackageFolder) {
    UseCard();
    WritePackage("CHESS.QPK", "Chess", {File("\\CHESS\\CHESS.EXE", "1.0", 100)});
    const fs::path more = packages / "more";
    fs::create_directories(more);
    test_support::WritePackage(
        more / "ALPHA.QPK",
        test_support::PackageSpec("Alpha", {File("\\ALPHA\\A.EXE", "1.0", 10)}, "First letter."));
    test_support::WritePackage(
        more / "beta.qpk",
        test_support::PackageSpec("Beta", {File("\\BETA\\B.EXE", "1.0", 10)}, "Second letter."));
    std::ofstream(more / "notes.txt") << "not a package";
    struct Case {
        const char* name;
        fs::path dropped;
        bool accepted;
        std::vector<std::string> rows;
        std::string selected;
    } cases[] = {
        {"a text file", more / "notes.txt", false, {"Chess"}, "Chess"},
        {"a package", more / "beta.qpk", true, {"Alpha", "Beta"}, "Beta"},
        {"a folder", more, true, {"Alpha", "Beta"}, "Alpha"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove(SettingsPath());
        RunMain([&](D& d) {
            QApplication::setActiveWindow(&d);
            QWidget* target = d.m_listSource->viewport();
            const QPoint at = target->rect().center();
            QMimeData data;
            data.setUrls({QUrl::fromLocalFile(QString::fromStdString(c.dropped.string()))});
            QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(target, &enter);
            EXPECT_EQ(enter.isAccepted(), c.accepted);
            QDropEvent drop(QPointF(at), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(target, &drop);
            EXPECT_EQ(drop.isAccepted(), c.accepted);
            EXPECT_EQ(Texts(d, D::kSourceList), c.rows);
            ASSERT_GE(d.m_listSource->GetCurSel(), 0);
            EXPECT_EQ(d.m_listSource->GetText(d.m_listSource->GetCurSel()), c.selected);
            EXPECT_EQ(d.GetDlgItemText(D::kSourcePath), c.accepted ? "S:\\more" : "S:\\");
        });
        EXPECT_EQ(ReadSettings().find("Folder=S:\\more") != std::string::npos, c.accepted)
            << ReadSettings();
        theApp.m_pSource->SetPath("S:\\");
    }
}
