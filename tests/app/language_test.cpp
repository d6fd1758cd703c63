// Choosing the language module: one module is taken without asking, several are offered in
// the language dialog (the default first, at most six), Cancel quits, and no module at all
// ends the program with error 60 in the program's own dialog.
#include "tests/feedback/feedback_test_support.h"

#include "app/installer_app.h"
#include "app/language_dlg.h"
#include "app/start.h"
#include "feedback/app_exception.h"
#include "feedback/message_hook.h"
#include "tests/support/fresh_run_state.h"

#include <QAbstractButton>
#include <QKeyEvent>
#include <QTemporaryDir>

#include <filesystem>

using namespace qttest;
namespace fs = std::filesystem;

namespace {

// Drives the choice of a language module with copies of the real module in a temporary folder,
// which QEVO_MODULE_DIR makes the place to search. A test places its modules, then calls Select or
// RunInstaller with a modal hook that answers the dialogs in the user's place, and afterwards
// inspects theApp, the current resources, the working directory and g_error. All of these are
// process-wide, so SetUp and TearDown bring the folder, the variable, the hook and the resources
// back to a known state around each test.
class LanguageTest : public test_support::FreshRunTest {
  protected:
    void SetUp() override {
        FreshRunTest::SetUp();
        ASSERT_TRUE(dir.isValid());
        root = fs::path(dir.path().toStdString());
        // A successful choice moves the working directory into the module's folder, which lies
        // inside the temporary folder, so the old one is kept and restored before that folder is
        // deleted.
        savedCwd = fs::current_path();
        res::SetProgram(&res::ProgramResources());
        // The program's own resources are current at the start; a failed search must leave them
        // so.
        res::MakeProgramCurrent();
        setenv("QEVO_MODULE_DIR", root.c_str(), 1);
        InstallMessageHook();
    }
    void TearDown() override {
        // The tests that call RunInstaller set the hook themselves and leave it set. It refers to
        // locals of the test body, which are gone by now.
        CDialog::SetModalHook(nullptr);
        fs::current_path(savedCwd);
        unsetenv("QEVO_MODULE_DIR");
        res::MakeProgramCurrent();
        FreshRunTest::TearDown();
    }
    // A copy of the shipped module at `relative` under the test folder.
    fs::path AddModule(const std::string& relative) {
        fs::path target = root / relative;
        fs::create_directories(target.parent_path());
        // copy_file fails if the target exists, so a test must use each relative path once. The
        // target's file name is free, which lets one shipped module pose as several.
        fs::copy_file(ModuleBuildPath(), target);
        return target;
    }
    // Runs SelectResourceModule; `onDialog` sees each modal dialog.
    bool Select(std::function<void(CDialog&)> onDialog, bool* threw = nullptr) {
        CDialog::SetModalHook(std::move(onDialog));
        bool ok = false, thrown = false;
        // A refusal and a fatal error both leave ok false; only the flag handed back through threw
        // tells them apart.
        try {
            ok = theApp.SelectResourceModule();
        } catch (const CAppException&) {
            thrown = true;
        }
        // The hook refers to the caller's locals, so it is dropped as soon as the selection is
        // over.
        CDialog::SetModalHook(nullptr);
        if (threw)
            *threw = thrown;
        return ok;
    }

    QTemporaryDir dir;
    fs::path root, savedCwd;
};

// Counts over six consecutive ids. Each lookup is dereferenced, so buttons without a module must
// still exist in the dialog and merely be hidden.
int VisibleButtons(CDialog& dlg) {
    int n = 0;
    for (int id = CLanguageDlg::kFirstButton; id < CLanguageDlg::kFirstButton + 6; ++id)
        n += !dlg.GetDlgItem(id)->isHidden();
    return n;
}

void Click(CDialog& dlg, int id) {
    // click() runs the button's handler before it returns, so the dialog has already reacted when
    // the next line of a hook runs.
    dlg.Item<QAbstractButton>(id)->click();
}

} // namespace

TEST_F(LanguageTest, OneModuleIsLoadedWithoutAsking) {
    const fs::path module = AddModule("lang/es/QEVESPAN.DLL");
    int dialogs = 0;
    EXPECT_TRUE(Select([&](CDialog& d) {
        ++dialogs;
        // No dialog is expected; if one did come up, this would end it, and the count would fail
        // the test.
        d.EndDialog(ui::IDCANCEL);
    }));
    EXPECT_EQ(dialogs, 0);
    ASSERT_NE(theApp.m_hResModule, nullptr);
    EXPECT_EQ(res::Current(), theApp.m_hResModule);
    // The module lies two folders down, so this shows that the program moved there and did not
    // stay at the search root. canonical() is needed because the temporary path may itself contain
    // links.
    EXPECT_EQ(fs::current_path(), fs::canonical(module.parent_path()));
    // A bare name is enough for the help path, since the working directory is now the module's
    // folder.
    EXPECT_STREQ(theApp.m_szHelpPath, "QEVESPAN.HLP");
    EXPECT_EQ(res::String(17), "QEVO LANGUAGE DLL ID");
}

TEST_F(LanguageTest, TwoModulesAreOfferedWithTheDefaultFirst) {
    AddModule("QEVESPAN.DLL");
    // This one is the default because of its file name alone: its content is the same shipped
    // module as the other's.
    const fs::path english = AddModule("us/qevridazovo.dll");
    int asked = 0;
    std::string first, second;
    EXPECT_TRUE(Select([&](CDialog& d) {
        ASSERT_EQ(d.TemplateId(), 139);
        ++asked;
        auto& lang = static_cast<CLanguageDlg&>(d);
        EXPECT_EQ(VisibleButtons(d), 2);
        EXPECT_EQ(lang.ButtonCount(), 2);
        // The paths are copied out while the dialog exists, to be compared once it has closed.
        first = lang.PathOf(0);
        second = lang.PathOf(1);
        // Nothing overlaps, nothing is cut.
        QRect picture = d.GetDlgItem(CLanguageDlg::kPicture)->geometry();
        QRect b1 = d.GetDlgItem(1065)->geometry(), b2 = d.GetDlgItem(1066)->geometry();
        EXPECT_LT(picture.bottom(), b1.top());
        EXPECT_LT(b1.bottom(), b2.top());
        EXPECT_TRUE(d.rect().contains(b2));
        // Halving whole pixels rounds down, so centres may differ by one without the layout being
        // wrong.
        EXPECT_LE(std::abs(b1.left() + b1.width() / 2 - d.width() / 2), 1);
        EXPECT_LE(std::abs(picture.left() + picture.width() / 2 - d.width() / 2), 1);
        // QRect::bottom() is the last row inside the rectangle, hence the -1: with a height of 200
        // and a bottom of 189, 10 rows are free. The margin under the last button must equal the
        // gap under the picture.
        EXPECT_EQ(d.height() - b2.bottom() - 1, b1.top() - picture.bottom() - 1);
        EXPECT_TRUE(SaveScreen(d, "139"));
        // Takes the second button, so the result cannot be the default module by mere fallback.
        Click(d, 1066);
    }));
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(first, english.string());
    EXPECT_EQ(second, (root / "QEVESPAN.DLL").string());
    ASSERT_NE(theApp.m_hResModule, nullptr);
    EXPECT_EQ(theApp.m_hResModule->Path(), second);
    EXPECT_EQ(fs::current_path(), fs::canonical(root));
}

TEST_F(LanguageTest, SevenModulesGiveSixButtons) {
    for (int i = 1; i <= 7; ++i)
        AddModule("m" + std::to_string(i) + "/qevlang" + std::to_string(i) + ".dll");
    EXPECT_TRUE(Select([&](CDialog& d) {
        auto& lang = static_cast<CLanguageDlg&>(d);
        EXPECT_EQ(VisibleButtons(d), 6);
        EXPECT_EQ(lang.ButtonCount(), 6);
        // The sixth button must still lie inside the dialog, so its height has to follow the
        // number of buttons.
        EXPECT_TRUE(d.rect().contains(d.GetDlgItem(1070)->geometry()));
        SaveScreen(d, "139-six");
        // Enter takes the language button with the focus.
        d.GetDlgItem(1067)->setFocus();
        QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
        // The key goes to the button itself, not to the dialog, and sendEvent handles it before
        // returning.
        QApplication::sendEvent(d.GetDlgItem(1067), &enter);
    }));
    ASSERT_NE(theApp.m_hResModule, nullptr);
    EXPECT_NE(theApp.m_hResModule->Path().find("qevlang"), std::string::npos);
}

TEST_F(LanguageTest, CancelQuitsWithoutAMessage) {
    AddModule("QEVESPAN.DLL");
    AddModule("QEVCOPY.DLL");
    std::vector<uint16_t> seen;
    // Starts as true, so the false checked below can only have been written by Select.
    bool threw = true;
    EXPECT_FALSE(Select(
        [&](CDialog& d) {
            seen.push_back(d.TemplateId());
            // Only the language dialog is answered; any other would still be recorded in seen and
            // fail the comparison below.
            if (d.TemplateId() == 139) {
                QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
                QApplication::sendEvent(&d, &esc);
            }
        },
        &threw));
    EXPECT_FALSE(threw);
    EXPECT_EQ(seen, std::vector<uint16_t>{139});
    EXPECT_EQ(theApp.m_hResModule, nullptr);
    // Quitting by choice leaves no error code, unlike the search that finds nothing.
    EXPECT_EQ(g_error.GetCode(), 0u);
}

TEST_F(LanguageTest, CommandLineModuleThatCannotBeLoadedWarnsThenSearches) {
    AddModule("QEVESPAN.DLL");
    theApp.m_commandLine = (root / "missing" / "QEVFR.DLL").string();
    std::string warning, caption;
    EXPECT_TRUE(Select([&](CDialog& d) {
        caption = d.windowTitle().toStdString();
        warning = d.GetDlgItemText(1038);
        // Only the warning is expected here: with a single module under the root, the search that
        // follows has nothing to ask.
        d.EndDialog(ui::IDOK);
    }));
    // The message quotes the path exactly as it was given on the command line, folders included.
    EXPECT_EQ(warning, "The '" + theApp.m_commandLine + "' localization file was not found.");
    ASSERT_NE(theApp.m_hResModule, nullptr);
    EXPECT_EQ(theApp.m_hResModule->Path(), (root / "QEVESPAN.DLL").string());
}

TEST_F(LanguageTest, CommandLineModuleIsTakenAsItStands) {
    const fs::path module = AddModule("elsewhere/QEVESPAN.DLL");
    // A second module under the search root: a search would find two and open the language dialog,
    // so zero dialogs shows that the command line settled the matter.
    AddModule("QEVOTHER.DLL");
    theApp.m_commandLine = module.string();
    int dialogs = 0;
    EXPECT_TRUE(Select([&](CDialog&) { ++dialogs; }));
    EXPECT_EQ(dialogs, 0);
    ASSERT_NE(theApp.m_hResModule, nullptr);
    EXPECT_EQ(fs::current_path(), fs::canonical(module.parent_path()));
}

TEST_F(LanguageTest, NoModuleIsAFatalError) {
    // A qev*.dll that is no module, and one without the identity, do not count.
    fs::create_directories(root / "sub");
    // The name passes the name test, so it is the content that must rule this file out.
    std::FILE* f = std::fopen((root / "sub" / "qevdata.dll").c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fputs("not a module", f);
    std::fclose(f);
    bool threw = false;
    EXPECT_FALSE(Select([&](CDialog&) {}, &threw));
    EXPECT_TRUE(threw);
    // The exception leaves its code in g_error for whoever catches it; Select only notes that it
    // was thrown.
    EXPECT_EQ(g_error.GetCode(), ErrCode(60, 61));
    EXPECT_EQ(res::Current(), res::Program());
}

TEST_F(LanguageTest, InstallWithoutModulesShowsError60AndEnds) {
    std::vector<std::string> texts;
    std::vector<uint16_t> dialogs;
    // Set directly, because RunInstaller runs the whole program and not just the selection.
    CDialog::SetModalHook([&](CDialog& d) {
        dialogs.push_back(d.TemplateId());
        texts.push_back(d.GetDlgItemText(1038));
        SaveScreen(d, "error-60");
        d.Item<QAbstractButton>(1)->click();
    });
    // The run returns 0 even though it ended with an error; the user learns of it from the dialog
    // alone.
    EXPECT_EQ(RunInstaller(""), 0);
    EXPECT_EQ(dialogs, std::vector<uint16_t>{112});
    EXPECT_EQ(texts,
              std::vector<std::string>{"No localization files found, Cannot run installer."});
    // The code is cleared once the error has been shown, whereas a direct call to
    // SelectResourceModule leaves it set.
    EXPECT_EQ(g_error.GetCode(), 0u);
    EXPECT_EQ(theApp.m_hResModule, nullptr);
}

TEST_F(LanguageTest, InstallWithAModuleLoadsItAndEnds) {
    // The first run shows the welcome dialog, then the destination dialog; its Exit ends the
    // program before anything is written.
    AddModule("QEVESPAN.DLL");
    // The settings folder is placed under the test folder and not created, so the run finds no
    // earlier settings and touches none of the user's own.
    setenv("QEVO_CONFIG_DIR", (root / "config").c_str(), 1);
    std::vector<uint16_t> dialogs;
    CDialog::SetModalHook([&](CDialog& d) {
        dialogs.push_back(d.TemplateId());
        // Dialog 104 is accepted and whatever follows is cancelled, which gives the sequence 104,
        // 106 checked below.
        Click(d, d.TemplateId() == 104 ? ui::IDOK : ui::IDCANCEL);
    });
    EXPECT_EQ(RunInstaller(""), 0);
    unsetenv("QEVO_CONFIG_DIR");
    EXPECT_EQ(dialogs, (std::vector<uint16_t>{104, 106}));
    EXPECT_FALSE(fs::exists(root / "config" / "instalr.ini"));
    EXPECT_EQ(theApp.m_hResModule, nullptr); // freed at the end
    EXPECT_EQ(res::Current(), res::Program());
}
