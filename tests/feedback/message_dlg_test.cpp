// Message dialogs: texts, fit to text, button results and help.
#include "tests/feedback/feedback_test_support.h"

#include "app/installer_app.h"
#include "feedback/app_exception.h"
#include "feedback/message_dlg.h"
#include "feedback/message_hook.h"
#include "tests/support/fresh_run_state.h"

#include <QFontMetrics>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>

using namespace qttest;

namespace {

// Fixture for dialogs built from the shipped module's templates. Help requests are caught in
// helpCalls instead of opening anything, and each test drives its dialog from the modal hook,
// because DoModal does not return until something inside ends the dialog.
class MessageDlgTest : public test_support::FreshRunTest {
  protected:
    void SetUp() override {
        FreshRunTest::SetUp();
        helpCalls.clear();
        ui::hooks().help = [this](unsigned context) { helpCalls.push_back(context); };
        InstallMessageHook();
    }
    void TearDown() override {
        // The modal hook is static and outlives the test. RunModal clears it itself, but
        // ErrorReportsShowInTheMessageDialogs sets its own, with references to loop locals, and
        // relies on this line.
        CDialog::SetModalHook(nullptr);
        qtui::InstallQtHooks();
        FreshRunTest::TearDown();
    }
    // As a member it is built before SetUp and destroyed after TearDown, so the module's resources
    // are current for the whole test.
    ShippedModule module;
    std::vector<unsigned> helpCalls;
};

// Opens `dlg` modally, lets `act` look at it and press something, returns the result.
int RunModal(CDialog& dlg, std::function<void(CDialog&)> act) {
    // The hook is called for a dialog opened modally anywhere, so the address check keeps act away
    // from any other dialog. act has to end the dialog, or DoModal below never returns.
    CDialog::SetModalHook([&](CDialog& open) {
        if (&open == &dlg)
            act(open);
    });
    const int result = dlg.DoModal();
    CDialog::SetModalHook(nullptr);
    return result;
}

// Goes through the button's own click handling, so the result is the one a user would get.
void Press(CDialog& dlg, int id) {
    dlg.Item<QAbstractButton>(id)->click();
}

} // namespace

TEST_F(MessageDlgTest, FitsTheDialogToItsText) {
    struct Case {
        const char* text;
        int lines; // lines measured
        bool wide; // wider than the template's message control
    } cases[] = {
        {"Disk", 1, false},
        {"One\nTwo\nThree", 3, false},
        {"One\n\nThree", 3, false}, // the empty line counts as a space's height
        {"A message line that is a good deal wider than the template allows", 1, true},
        {"Title List on destination is unreadable.\n\nA new one will be created.", 3, true},
    };
    for (const Case& c : cases) {
        // Message id 0 shows the first text as it is, which lets each case supply its own wording.
        CNoticeDlg dlg(nullptr, 0, ui::Icon::Exclamation, 0, 0, 0, c.text);
        RunModal(dlg, [&](CDialog& open) {
            const res::DialogTemplate& t = open.Template();
            const QSize templ(open.DluToPixelsX(t.cx), open.DluToPixelsY(t.cy));
            auto* label = open.Item<QLabel>(1038);
            QFontMetrics fm(label->font());
            const int h = fm.height();
            const QRect textRect = open.DluRect(32, 10, 68, 8);
            int widest = 0;
            // Measures the widest line with the label's own font to get the expected width; an
            // empty line is measured as one space.
            for (const QString& line : QString::fromUtf8(c.text).split('\n'))
                widest = std::max(widest, fm.horizontalAdvance(line.isEmpty() ? " " : line));
            // One line fits the template as it is. Further lines add a font height each, plus 6
            // once: with h = 16, three lines give 2 * 16 + 6 = 38.
            const int dy = c.lines == 1 ? 0 : (c.lines - 1) * h + 6;
            // The width grows only for text wider than the control: a 150-pixel line in a
            // 100-pixel control gives 150 - 100 + 6 = 56.
            const int dx = c.wide ? widest - textRect.width() + 6 : 0;
            EXPECT_EQ(textRect.height(), h);
            EXPECT_EQ(open.size(), templ + QSize(dx, dy)) << c.text;
            EXPECT_EQ(label->geometry(), textRect.adjusted(0, 0, dx, dy)) << c.text;
            const QRect button = open.DluRect(35, 32, 40, 14);
            // Moving by half of dx keeps the button's place relative to the middle of the widened
            // dialog; it moves down by the full dy.
            EXPECT_EQ(open.GetDlgItem(1)->pos(), button.topLeft() + QPoint(dx / 2, dy)) << c.text;
            Press(open, 1);
        });
    }
}

TEST_F(MessageDlgTest, ButtonsGiveTheirResults) {
    enum Act { kButton1, kSecond, kThird, kEsc, kClose };
    struct Case {
        int dialog;
        // What a button does follows from its label: as second or third button, 22 asks for help
        // and leaves the dialog open, while 24 and 26 end it with IDCANCEL. A label id of 0 leaves
        // the template's own text.
        uint16_t b1, b2, b3;
        Act act;
        int result;      // 0: the dialog stays open (help)
        int helpContext; // help shown, -1: none
    } cases[] = {
        {110, 21, 22, 0, kButton1, ui::IDOK, -1},
        {110, 21, 22, 0, kSecond, 0, 9},             // Help: stays open, shows the context
        {110, 23, 24, 0, kSecond, ui::IDCANCEL, -1}, // "Cancel" is a second no
        {110, 25, 26, 0, kSecond, ui::IDCANCEL, -1},
        {110, 0, 0, 0, kSecond, 0, 9}, // the template's own "&Help"
        {110, 21, 22, 0, kEsc, ui::IDCANCEL, -1},
        {111, 21, 24, 22, kButton1, ui::IDOK, -1},
        {111, 21, 24, 22, kSecond, ui::IDCANCEL, -1},
        {111, 21, 24, 22, kThird, 0, 9},
        {111, 64, 65, 22, kSecond, ui::IDCANCEL, -1},
        {111, 64, 65, 26, kThird, ui::IDCANCEL, -1},
        {111, 21, 24, 22, kClose, ui::IDCANCEL, -1},
        {112, 21, 0, 0, kButton1, ui::IDOK, -1},
        {112, 21, 0, 0, kEsc, ui::IDCANCEL, -1},
    };
    for (const Case& c : cases) {
        helpCalls.clear();
        std::unique_ptr<CMessageBaseDlg> dlg;
        if (c.dialog == 110)
            dlg = std::make_unique<CMessageDlg>(nullptr, 45, ui::Icon::Question, c.b1, c.b2, 9, 42);
        else if (c.dialog == 111)
            dlg = std::make_unique<CQuestionDlg>(nullptr, 20, ui::Icon::Question, c.b1, c.b2, c.b3,
                                                 9, 4, "TITLE");
        else
            dlg = std::make_unique<CNoticeDlg>(nullptr, 37, ui::Icon::Exclamation, c.b1, 9, 63);
        // The second button has id 1031 in dialog 110 but 2 in dialog 111; the 112 cases never
        // press one.
        const int second = c.dialog == 110 ? 1031 : 2;
        bool stayedOpen = false;
        const int result = RunModal(*dlg, [&](CDialog& open) {
            switch (c.act) {
            case kButton1:
                Press(open, 1);
                break;
            case kSecond:
                Press(open, second);
                break;
            case kThird:
                Press(open, 1033);
                break;
            case kEsc: {
                // sendEvent handles the key before it returns, so an event on the stack is enough.
                QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
                QApplication::sendEvent(&open, &esc);
                break;
            }
            case kClose:
                open.close();
                break;
            }
            // A help press does not end the dialog, so visibility is noted here while it is open
            // and button 1 then ends it; that is why IDOK is expected below for these cases.
            if (c.result == 0) {
                stayedOpen = open.isVisible();
                Press(open, 1);
            }
        });
        SCOPED_TRACE(testing::Message() << c.dialog << " " << c.b1 << "/" << c.b2 << "/" << c.b3);
        if (c.result == 0) {
            EXPECT_TRUE(stayedOpen);
            EXPECT_EQ(result, ui::IDOK);
        } else {
            EXPECT_EQ(result, c.result);
        }
        if (c.helpContext < 0)
            EXPECT_TRUE(helpCalls.empty());
        else
            EXPECT_EQ(helpCalls, std::vector<unsigned>{unsigned(c.helpContext)});
    }
}

TEST_F(MessageDlgTest, F1OpensHelpAtTheDialogsContext) {
    struct Case {
        int dialog;
        // The notice dialog is built with context 14 like the others, yet F1 there asks for
        // context 0.
        unsigned context;
    } cases[] = {{110, 14}, {111, 14}, {112, 0}};
    for (const Case& c : cases) {
        helpCalls.clear();
        std::unique_ptr<CMessageBaseDlg> dlg;
        if (c.dialog == 110)
            dlg = std::make_unique<CMessageDlg>(nullptr, 0, ui::Icon::None, 0, 0, 14, 63);
        else if (c.dialog == 111)
            dlg = std::make_unique<CQuestionDlg>(nullptr, 0, ui::Icon::None, 0, 0, 0, 14, 63);
        else
            dlg = std::make_unique<CNoticeDlg>(nullptr, 0, ui::Icon::None, 0, 14, 63);
        RunModal(*dlg, [&](CDialog& open) {
            QKeyEvent f1(QEvent::KeyPress, Qt::Key_F1, Qt::NoModifier);
            QApplication::sendEvent(&open, &f1);
            // F1 leaves the dialog open, so it still has to be ended.
            Press(open, 1);
        });
        EXPECT_EQ(helpCalls, std::vector<unsigned>{c.context}) << c.dialog;
    }
}

TEST_F(MessageDlgTest, FillsCaptionIconButtonsAndMessage) {
    struct Case {
        uint16_t caption;
        uint16_t message;
        const char* text1;
        const char* text2;
        // Caption id 0 falls back to "Installer", while 999, which has no string, gives an empty
        // title.
        const char* caption_shown;
        // Text shown under message id 0 keeps its %1 and & unchanged; with message 49 the second
        // text, 45, appears nowhere.
        const char* text_shown;
    } cases[] = {
        {38, 49, "B:\\GAMES", "45", "WARNING",
         "Cannot access 'B:\\GAMES'.\nCheck that the card is properly inserted."},
        {0, 0, "Size of '%1' & more", nullptr, "Installer", "Size of '%1' & more"},
        {999, 63, nullptr, nullptr, "", "Disk is full."},
        {37, 73, "95", nullptr, "ERROR", "An unexpected internal file error (#95) has occurred."},
    };
    for (const Case& c : cases) {
        CMessageDlg dlg(nullptr, c.caption, ui::Icon::Exclamation, 23, 24, 0, c.message, c.text1,
                        c.text2);
        RunModal(dlg, [&](CDialog& open) {
            EXPECT_EQ(open.windowTitle().toStdString(), c.caption_shown);
            EXPECT_EQ(open.GetDlgItemText(1032), c.text_shown);
            EXPECT_EQ(open.GetDlgItemText(1), "E&xit");
            EXPECT_EQ(open.GetDlgItemText(1031), "Cancel");
            EXPECT_FALSE(open.Item<QLabel>(1036)->pixmap().isNull());
            Press(open, 1);
        });
    }
}

TEST_F(MessageDlgTest, ErrorReportsShowInTheMessageDialogs) {
    struct Case {
        uint32_t code;
        int severity;
        // A nonzero help context picks dialog 110 with its second button; 0 picks 112.
        uint16_t help;
        uint16_t dialog;
        const char* caption;
    } cases[] = {
        {ErrCode(63, 70), sevError, 0, 112, "ERROR"},
        {ErrCode(59, 60), sevWarning, 0, 112, "WARNING"},
        {ErrCode(52, 50), sevError, 19, 110, "ERROR"},
    };
    for (const Case& c : cases) {
        g_error.Clear();
        g_error.Set(c.code, c.severity, "QEVXX.DLL", nullptr, c.help);
        uint16_t seen = 0;
        std::string caption, text;
        // Report creates the dialog itself, so there is no object to hand to RunModal and the hook
        // takes whichever dialog opens.
        CDialog::SetModalHook([&](CDialog& open) {
            seen = open.TemplateId();
            caption = open.windowTitle().toStdString();
            // The message control is 1032 in dialog 110 and 1038 in dialog 112.
            text = open.GetDlgItemText(seen == 110 ? 1032 : 1038);
            open.EndDialog(ui::IDOK);
        });
        g_error.Report(true);
        EXPECT_EQ(seen, c.dialog);
        EXPECT_EQ(caption, c.caption);
        EXPECT_FALSE(text.empty());
        EXPECT_EQ(g_error.GetCode(), 0u);
    }
}

TEST_F(MessageDlgTest, SavesPicturesOfTheMessageDialogs) {
    struct Shot {
        const char* name;
        int dialog;
        uint16_t caption, b1, b2, b3, message;
        ui::Icon icon;
        const char* text1;
    } shots[] = {
        {"110", 110, 37, 21, 22, 0, 52, ui::Icon::Exclamation, nullptr},
        {"111", 111, 20, 21, 24, 22, 4, ui::Icon::Question, "Trellan Chess 2.1"},
        {"112", 112, 39, 21, 0, 0, 60, ui::Icon::Stop, nullptr},
        {"message-short", 112, 37, 21, 0, 0, 63, ui::Icon::Exclamation, nullptr},
        {"message-exit", 110, 45, 23, 24, 0, 42, ui::Icon::Question, nullptr},
        {"message-long", 111, 0, 64, 65, 22, 48, ui::Icon::Exclamation,
         "B:\\TRELLAN\\APPS\\SPREADSHEET\\WORKSHEETS\\QUARTERLY.DAT"},
        {"message-empty-line", 110, 37, 21, 22, 0, 72, ui::Icon::Exclamation, nullptr},
        {"message-size", 110, 19, 21, 22, 0, 57, ui::Icon::Information, nullptr},
    };
    for (const Shot& s : shots) {
        std::unique_ptr<CMessageBaseDlg> dlg;
        if (s.dialog == 110)
            dlg = std::make_unique<CMessageDlg>(nullptr, s.caption, s.icon, s.b1, s.b2, 0,
                                                s.message, s.text1);
        else if (s.dialog == 111)
            dlg = std::make_unique<CQuestionDlg>(nullptr, s.caption, s.icon, s.b1, s.b2, s.b3, 0,
                                                 s.message, s.text1);
        else
            dlg = std::make_unique<CNoticeDlg>(nullptr, s.caption, s.icon, s.b1, 0, s.message,
                                               s.text1);
        RunModal(*dlg, [&](CDialog& open) {
            EXPECT_TRUE(SaveScreen(open, s.name));
            // Nothing overlaps: the message sits above the buttons and inside the dialog.
            QRect text = open.GetDlgItem(s.dialog == 110   ? 1032
                                         : s.dialog == 111 ? 1035
                                                           : 1038)
                             ->geometry();
            QRect button = open.GetDlgItem(1)->geometry();
            // QRect::bottom() is the last row inside the rectangle, so a button that starts right
            // under the text passes.
            EXPECT_LT(text.bottom(), button.top()) << s.name;
            EXPECT_TRUE(open.rect().contains(text)) << s.name;
            EXPECT_TRUE(open.rect().contains(button)) << s.name;
            // Ends the dialog without a click, as only its picture and layout matter here.
            open.EndDialog(ui::IDOK);
        });
    }
}

TEST_F(MessageDlgTest, WithoutTemplatesTheMessageGoesToStandardErrorAndAsksNo) {
    // String 63 is present but template 110 is not, so the text can be looked up while the dialog
    // cannot be built.
    TemplateSet empty; // no dialogs at all
    empty.SetString(63, "Disk is full.");
    ScopedResources none(&empty);
    ui::MessageBoxSpec spec;
    spec.dialog = 110;
    spec.message = 63;
    // Capturing has to start before the call, which writes the text and returns the answer no
    // without waiting for anyone.
    testing::internal::CaptureStderr();
    EXPECT_EQ(RunMessageDialog(spec), ui::IDCANCEL);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Disk is full.\n");
}
