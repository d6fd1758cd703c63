// The modal wrapper and its test hook, registered messages, the loop filter, the wait cursor
// and the help window.
#include "tests/platform/qt/qt_test_support.h"

#include "app/installer_app.h"
#include "feedback/app_exception.h"
#include "platform/qt/help_window.h"
#include "platform/qt/messages.h"
#include "platform/qt/wait_cursor.h"
#include "platform/ui_hooks.h"
#include "tests/support/fresh_run_state.h"

#include <QFile>
#include <QKeyEvent>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBrowser>

using namespace qttest;
using K = res::ControlKind;

namespace {

constexpr uint16_t kTest = 901;

class CMessageCounterDlg : public CDialog {
  public:
    CMessageCounterDlg() : CDialog(kTest) {}
    std::vector<unsigned> received;

  protected:
    // Returns true without calling the base class, so a test counts exactly the messages that
    // reached this dialog.
    bool OnRegisteredMessage(unsigned message) override {
        received.push_back(message);
        return true;
    }
};

class ModalTest : public test_support::FreshRunTest {
  protected:
    void SetUp() override {
        // The base fixture prepares the run state first, and TearDown undoes things in the
        // opposite order.
        FreshRunTest::SetUp();
        set.AddDialog(Dlg(kTest, "Modal", "System", 10, 100, 40,
                          {Ctl(K::DefPushButton, 1, "OK", 10, 20, 40, 14),
                           Ctl(K::PushButton, 2, "Cancel", 55, 20, 40, 14)}));
    }
    void TearDown() override {
        // The hooks capture locals of the test body by reference. They are removed here so that no
        // later dialog calls one whose variables are gone.
        CDialog::SetModalHook(nullptr);
        FreshRunTest::TearDown();
    }
    TemplateSet set;
    ScopedResources scope{&set};
};

} // namespace

TEST_F(ModalTest, DialogIsTheMainWindowWhileItRunsAndTheHookSeesIt) {
    QWidget outer;
    theApp.m_pMainWnd = &outer;
    std::vector<QWidget*> mainWhileOpen;
    int calls = 0;
    // The hook runs for both dialogs. Call 1 is for the outer one and opens the inner, whose own
    // DoModal makes call 2 and is cancelled. Control then returns to call 1, which finds the outer
    // dialog as main window again and clicks OK. The counter is raised first so that the nested
    // call takes the other branch.
    CDialog::SetModalHook([&](CDialog& dlg) {
        ++calls;
        EXPECT_TRUE(dlg.isVisible());
        EXPECT_EQ(dlg.TemplateId(), kTest);
        mainWhileOpen.push_back(theApp.m_pMainWnd);
        if (calls == 1) {
            // A dialog opened from inside another one nests; the hook sees it too.
            CDialog inner(kTest, &dlg);
            EXPECT_EQ(inner.DoModal(), ui::IDCANCEL);
            EXPECT_EQ(theApp.m_pMainWnd, &dlg);
            dlg.Item<QPushButton>(1)->click();
        } else {
            dlg.Item<QPushButton>(2)->click();
        }
    });
    CDialog dlg(kTest);
    EXPECT_EQ(dlg.DoModal(), ui::IDOK);
    EXPECT_EQ(calls, 2);
    ASSERT_EQ(mainWhileOpen.size(), 2u);
    EXPECT_EQ(mainWhileOpen[0], &dlg);
    // The inner dialog no longer exists here, so its address is only compared, never followed.
    EXPECT_NE(mainWhileOpen[1], &dlg);
    EXPECT_EQ(theApp.m_pMainWnd, &outer);
}

TEST_F(ModalTest, EscAndClosingEndWithCancel) {
    CDialog::SetModalHook([](CDialog& dlg) { dlg.close(); });
    CDialog dlg(kTest);
    EXPECT_EQ(dlg.DoModal(), ui::IDCANCEL);
    // Replaces the first hook, so the same dialog object is now ended by a key press instead of by
    // closing.
    CDialog::SetModalHook([](CDialog& dlg) {
        QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        QApplication::sendEvent(&dlg, &esc);
    });
    EXPECT_EQ(dlg.DoModal(), ui::IDCANCEL); // a second run builds the dialog again
}

TEST_F(ModalTest, RegisteredMessagesArePostedAndBroadcast) {
    const unsigned a = ui::RegisterMessage("QEVO_TEST_A");
    const unsigned b = ui::RegisterMessage("QEVO_TEST_B");
    EXPECT_NE(a, b);
    // Registering a name again gives the number it already has, so separate callers can agree on a
    // message by its name alone.
    EXPECT_EQ(ui::RegisterMessage("QEVO_TEST_A"), a);
    EXPECT_GE(a, unsigned(QEvent::User));

    CMessageCounterDlg dlg;
    ASSERT_TRUE(dlg.Create());
    dlg.show();
    EXPECT_TRUE(qtui::PostRegisteredMessage(&dlg, a));
    EXPECT_TRUE(dlg.received.empty()); // posted: only when the loop runs
    // Running the loop delivers the posted message. The broadcast below needs no such step,
    // because it has arrived by the time the call returns.
    ui::PumpEvents();
    EXPECT_EQ(dlg.received, std::vector<unsigned>{a});
    ui::Broadcast(b); // sent at once to every top-level window
    EXPECT_EQ(dlg.received, (std::vector<unsigned>{a, b}));
    dlg.hide();
    EXPECT_FALSE(qtui::PostRegisteredMessage(nullptr, a));
}

TEST_F(ModalTest, LoopMessagesResetHoldAndCancelButBroadcastsDoNot) {
    const unsigned m = ui::RegisterMessage("QEVO_TEST_FILTER");
    CMessageCounterDlg dlg;
    ASSERT_TRUE(dlg.Create());

    theApp.HoldPump(true);
    theApp.RequestCancel();
    // The broadcast calls the windows directly and does not pass through the loop, so the hold
    // count stays at 1 and the cancel request stands.
    ui::Broadcast(m);
    EXPECT_EQ(theApp.m_nHold, 1);
    EXPECT_TRUE(theApp.IsCancelRequested());

    // A message dispatched by the pump itself is not an ordinary loop.
    theApp.m_bInPump = 1;
    qtui::PostRegisteredMessage(&dlg, m);
    QCoreApplication::processEvents();
    EXPECT_TRUE(theApp.IsCancelRequested());
    theApp.m_bInPump = 0;

    qtui::PostRegisteredMessage(&dlg, m);
    QCoreApplication::processEvents();
    EXPECT_EQ(theApp.m_nHold, 0);
    EXPECT_FALSE(theApp.IsCancelRequested());
    EXPECT_EQ(qtui::WaitCursorCount(), 0);
}

TEST_F(ModalTest, PumpDispatchesWaitingEventsOnce) {
    const unsigned m = ui::RegisterMessage("QEVO_TEST_PUMP");
    CMessageCounterDlg dlg;
    ASSERT_TRUE(dlg.Create());
    qtui::PostRegisteredMessage(&dlg, m);
    theApp.PumpMessages();
    EXPECT_EQ(dlg.received.size(), 1u);
    // Nothing is dispatched while the pump is held or an error is recorded.
    qtui::PostRegisteredMessage(&dlg, m);
    // The second message stays in the queue while the pump is held and while an error is recorded.
    // It is delayed, not lost: the count stays at 1 through both calls and becomes 2 only at the
    // last one.
    theApp.HoldPump(true);
    theApp.PumpMessages();
    EXPECT_EQ(dlg.received.size(), 1u);
    theApp.HoldPump(false);
    g_error.Set(ErrCode(73, 95));
    theApp.PumpMessages();
    EXPECT_EQ(dlg.received.size(), 1u);
    g_error.Clear();
    theApp.PumpMessages();
    EXPECT_EQ(dlg.received.size(), 2u);
}

TEST_F(ModalTest, WaitCursorNestsAndStepsAsideForDialogs) {
    // The calls are counted. Two raises and one drop leave 1, so the cursor is still shown when
    // the dialog opens.
    ui::WaitCursor(1);
    ui::WaitCursor(1);
    EXPECT_TRUE(qtui::IsWaitCursorShown());
    ui::WaitCursor(-1);
    EXPECT_TRUE(qtui::IsWaitCursorShown());
    // Starts as true so that the test fails if the hook never runs.
    bool shownInDialog = true;
    CDialog::SetModalHook([&](CDialog& dlg) {
        shownInDialog = qtui::IsWaitCursorShown();
        dlg.EndDialog(ui::IDOK);
    });
    CDialog dlg(kTest);
    dlg.DoModal();
    EXPECT_FALSE(shownInDialog);
    EXPECT_TRUE(qtui::IsWaitCursorShown()); // back after the dialog
    ui::WaitCursor(-1);
    EXPECT_FALSE(qtui::IsWaitCursorShown());
    // If this drop took the count to -1, the raise that follows would only bring it back to 0 and
    // the cursor would not show.
    ui::WaitCursor(-1); // never below zero
    ui::WaitCursor(1);
    EXPECT_TRUE(qtui::IsWaitCursorShown());
    ui::WaitCursor(-1);
    EXPECT_EQ(qtui::WaitCursorCount(), 0);
}

TEST_F(ModalTest, HelpOpensTheTopicOfTheContextAndQuitCloses) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QFile file(dir.filePath("TEST.HLP"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // Topics are found by anchors named context followed by the number, so help context 16 must
    // lead to context16.
    file.write("<html><head><title>Test help</title></head><body>"
               "<h1><a name=\"context0\"></a>Start</h1><p>one</p>"
               "<h1><a name=\"context16\"></a>Main</h1><p>two</p></body></html>");
    file.close();
    const QString saved = QDir::currentPath();
    // The help path is a bare file name, so the temporary folder is made current for it to be
    // found. The old folder is restored at the end, before the temporary one is removed.
    QDir::setCurrent(dir.path());
    platform::CopyBounded(theApp.m_szHelpPath, "TEST.HLP");

    ui::ShowHelp(16);
    QTextBrowser* help = qtui::HelpWindow();
    ASSERT_NE(help, nullptr);
    EXPECT_TRUE(help->isVisible());
    EXPECT_EQ(help->source().fragment(), "context16");
    EXPECT_TRUE(help->toPlainText().contains("two"));
    EXPECT_EQ(help->windowTitle(), "Test help");
    // Quitting also forgets the window, so the next ShowHelp starts with a new one.
    ui::ShowHelp(ui::kHelpQuit);
    EXPECT_EQ(qtui::HelpWindow(), nullptr);

    // A help file that is not there: the window says so.
    platform::CopyBounded(theApp.m_szHelpPath, "MISSING.HLP");
    ui::ShowHelp(2);
    ASSERT_NE(qtui::HelpWindow(), nullptr);
    EXPECT_TRUE(qtui::HelpWindow()->toPlainText().contains("MISSING.HLP"));
    ui::ShowHelp(ui::kHelpQuit);
    QDir::setCurrent(saved);
}

TEST_F(ModalTest, UserInputInAnOrdinaryLoopResetsHoldAndCancel) {
    CMessageCounterDlg dlg;
    ASSERT_TRUE(dlg.Create());
    dlg.show();
    struct Case {
        bool inPump;
        bool reset;
    } cases[] = {{true, false}, {false, true}};
    for (const Case& c : cases) {
        theApp.HoldPump(true);
        theApp.RequestCancel();
        theApp.m_bInPump = c.inPump;
        // Shift is real input to the window but does not press the OK button, so the dialog stays
        // open for the second case.
        QTest::keyClick(dlg.GetDlgItem(1), Qt::Key_Shift); // input from the window system
        theApp.m_bInPump = 0;
        EXPECT_EQ(theApp.m_nHold == 0, c.reset) << c.inPump;
        EXPECT_EQ(!theApp.IsCancelRequested(), c.reset) << c.inPump;
        // In the first case the hold and the cancel request survive by design. They are cleared by
        // hand, after the pump flag is off, so that the second case starts from the same state.
        theApp.m_nHold = 0;
        if (theApp.IsCancelRequested())
            theApp.ProcessMessageFilter();
    }
    EXPECT_EQ(qtui::WaitCursorCount(), 0);
    dlg.hide();
}

TEST_F(ModalTest, ADialogEndedDuringItsInitialisationDoesNotWait) {
    class CEndsAtOnce : public CDialog {
      public:
        CEndsAtOnce() : CDialog(kTest) {}

      protected:
        bool OnInitDialog() override {
            // The dialog is ended before it has been shown. DoModal must still return 42, without
            // showing the window or entering its wait.
            EndDialog(42);
            return true;
        }
    };
    int hookCalls = 0;
    CDialog::SetModalHook([&](CDialog&) { ++hookCalls; });
    CEndsAtOnce dlg;
    EXPECT_EQ(dlg.DoModal(), 42);
    // Gives anything still queued a chance to run, so a hook call that was merely delayed would be
    // counted too.
    QCoreApplication::processEvents();
    EXPECT_EQ(hookCalls, 0);
    EXPECT_FALSE(dlg.isVisible());
}
