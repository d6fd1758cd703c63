// The main dialog driven as a user drives it, where the window system has a say: a click
// that also activates the window, and the help window (found from the package folder, placed
// beside the dialog, closed with Esc).
#include "tests/core/gui/main_dlg_support.h"

#include "platform/qt/help_window.h"

#include <QAbstractButton>
#include <QScreen>
#include <QTest>
#include <QTextBrowser>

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
        EXPECT_FALSE(help->toPlainText().contains("Cannot find")) << help->toPlainText().toStdString();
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
    WritePackage("SOLITAIRE.QPK", "Solitaire", {File("\\GAMES\\SOL.EXE", "1.0", 100)},
                 "Patience.");
    RunMain([&](D& d) {
        ASSERT_EQ(d.m_listSource->GetCurSel(), 0); // Chess, at opening
        QWidget other;                              // say, the progress window just gone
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
