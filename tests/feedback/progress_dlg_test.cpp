// The progress dialog: the start message to the parent, the status line, the bar and its
// percentage, and the Cancel rules.
#include "tests/feedback/feedback_test_support.h"

#include "app/installer_app.h"
#include "feedback/message_dlg.h"
#include "feedback/progress_dlg.h"
#include "platform/qt/messages.h"
#include "tests/support/fresh_run_state.h"

#include <QAbstractButton>
#include <QFontMetrics>
#include <QLabel>

using namespace qttest;

namespace {

// Stands in for the main dialog or the serial-port dialog: its handler for the start
// message runs the test's work inside the progress dialog's loop.
class CFakeOwner : public QWidget {
  public:
    std::function<void()> work;
    unsigned started = 0;

  protected:
    bool event(QEvent* e) override {
        const unsigned type = e->type();
        if (type == g_msgInstalling || type == g_msgConnecting) {
            started = type;
            if (work)
                work();
            return true;
        }
        return QWidget::event(e);
    }
};

class ProgressTest : public test_support::FreshRunTest {
  protected:
    void SetUp() override {
        FreshRunTest::SetUp();
        RegisterAppMessages();
        owner.show();
    }
    void TearDown() override {
        CDialog::SetModalHook(nullptr);
        FreshRunTest::TearDown();
    }

    // Runs a progress dialog for `start`; `work` runs in the owner's handler and ends it.
    int Run(unsigned start, std::function<void(CProgressDlg&)> work) {
        CProgressDlg dlg(&owner);
        dlg.m_nStartMsg = start;
        owner.work = [&] { work(dlg); };
        return dlg.DoModal();
    }
    static void Update(CProgressDlg& dlg, const char* status, int32_t done, int32_t total) {
        dlg.m_pszStatus = status;
        dlg.m_lDone = done;
        dlg.m_lTotal = total;
        ui::Broadcast(g_msgUpdateStatus);
    }

    ShippedModule module;
    CFakeOwner owner;
};

} // namespace

TEST_F(ProgressTest, StartsTheOwnersWorkAndShowsTheBar) {
    struct Case {
        int32_t done, total;
        bool bar;
        int percent; // -1: no text
    } cases[] = {
        {0, 0, false, -1}, // total 0: no bar, no percentage
        {0, 100, true, 0},
        {1, 3, true, 33},
        {100, 100, true, 100},               // full and 100%
        {2000000000, 2000000000, true, 100}, // large counts do not wrap
    };
    int result = Run(g_msgInstalling, [&](CProgressDlg& dlg) {
        EXPECT_FALSE(dlg.GetDlgItem(2)->isHidden()); // Cancel while installing
        for (const Case& c : cases) {
            Update(dlg, "Installing 'Chess'", c.done, c.total);
            SCOPED_TRACE(testing::Message() << c.done << "/" << c.total);
            EXPECT_EQ(dlg.GetDlgItemText(1007), "Installing 'Chess'");
            EXPECT_EQ(dlg.IsBarShown(), c.bar);
            if (c.bar) {
                EXPECT_EQ(dlg.BarFilled(), int(int64_t(c.done) * dlg.BarWidth() / c.total));
                EXPECT_EQ(dlg.BarText(), QString("%1%").arg(c.percent));
            }
        }
        EXPECT_EQ(dlg.BarFilled(), dlg.BarWidth());
        // The status pointer is taken once: a NULL one keeps the line.
        Update(dlg, nullptr, 1, 4);
        EXPECT_EQ(dlg.GetDlgItemText(1007), "Installing 'Chess'");
        Update(dlg, "Calculating Sizes...", 1, 4);
        EXPECT_EQ(dlg.GetDlgItemText(1007), "Calculating Sizes...");
        dlg.EndDialog(ui::IDOK);
    });
    EXPECT_EQ(owner.started, g_msgInstalling);
    EXPECT_EQ(result, ui::IDOK);
}

TEST_F(ProgressTest, ConnectingHasNoCancelButtonAndNoPercentage) {
    Run(g_msgConnecting, [&](CProgressDlg& dlg) {
        EXPECT_TRUE(dlg.GetDlgItem(2)->isHidden());
        Update(dlg, "Attempting to connect to COM1:", 0, 0);
        EXPECT_FALSE(dlg.IsBarShown());
        Update(dlg, nullptr, 5, 10);
        EXPECT_TRUE(dlg.IsBarShown());
        EXPECT_EQ(dlg.BarText(), "");
        EXPECT_EQ(dlg.BarFilled(), dlg.BarWidth() / 2);
        // Esc still cancels at once, without asking.
        dlg.SendCommand(ui::IDCANCEL);
        EXPECT_TRUE(theApp.IsCancelRequested());
        dlg.EndDialog(ui::IDCANCEL);
    });
    EXPECT_EQ(owner.started, g_msgConnecting);
}

TEST_F(ProgressTest, CancelWhileInstallingAsksFirst) {
    struct Case {
        bool yes;
    } cases[] = {{false}, {true}};
    for (const Case& c : cases) {
        test_support::ResetRunState();
        int asked = 0;
        std::string question, caption;
        CDialog::SetModalHook([&](CDialog& open) {
            if (open.TemplateId() != 110)
                return;
            ++asked;
            question = open.GetDlgItemText(1032);
            caption = open.windowTitle().toStdString();
            open.Item<QAbstractButton>(c.yes ? 1 : 1031)->click();
        });
        Run(g_msgInstalling, [&](CProgressDlg& dlg) {
            Update(dlg, "Installing 'Chess'", 10, 100);
            dlg.Item<QAbstractButton>(2)->click();
            EXPECT_EQ(asked, 1);
            EXPECT_EQ(question, "Stop installing this title?");
            EXPECT_EQ(caption, "Stop Install");
            EXPECT_EQ(theApp.IsCancelRequested(), c.yes);
            EXPECT_EQ(dlg.GetDlgItemText(1007), c.yes ? "Cancelling..." : "Installing 'Chess'");
            EXPECT_TRUE(dlg.isVisible()); // the handler ends it, not Cancel
            Update(dlg, nullptr, 20, 100);
            EXPECT_EQ(dlg.IsBarShown(), !c.yes); // after a confirmed cancel the bar goes
            if (!c.yes) {
                EXPECT_EQ(dlg.BarText(), "20%");
            }
            dlg.EndDialog(c.yes ? ui::IDCANCEL : ui::IDOK);
        });
    }
}

// The percentage reads on both parts of the bar: black on the grey, white on the black part,
// as the old control drew it by inverting the text under the bar.
TEST_F(ProgressTest, ThePercentageReadsOnBothPartsOfTheBar) {
    Run(g_msgInstalling, [&](CProgressDlg& dlg) {
        Update(dlg, "Installing 'Chess'", 50, 100); // the edge runs through "50%"
        QWidget* box = dlg.GetDlgItem(1015);
        const QImage image = box->grab().toImage();
        const int edge = dlg.BarFilled();
        const int mid = image.height() / 2;
        const QFontMetrics fm(box->font());
        const int half = fm.horizontalAdvance("50%") / 2 + 2;
        const int top = mid - fm.height() / 2, bottom = mid + fm.height() / 2;
        // On the grey part, right of the edge: dark text pixels; on the black part: white.
        int darkOnGrey = 0, whiteOnBlack = 0;
        for (int y = top; y <= bottom; ++y) {
            for (int x = edge + 1; x < image.width() / 2 + half; ++x)
                if (qGray(image.pixel(x, y)) < 64)
                    ++darkOnGrey;
            for (int x = image.width() / 2 - half; x < edge - 1; ++x)
                if (qGray(image.pixel(x, y)) > 200)
                    ++whiteOnBlack;
        }
        EXPECT_GT(darkOnGrey, 10) << "the text on the grey part does not stand out";
        EXPECT_GT(whiteOnBlack, 10) << "the text on the black part does not stand out";
        image.save(QDir(ScreensDir()).absoluteFilePath("102-bar-50.png"));
        dlg.EndDialog(ui::IDOK);
    });
}

TEST_F(ProgressTest, SavesAPicture) {
    Run(g_msgInstalling, [&](CProgressDlg& dlg) {
        Update(dlg, "Installing 'Trellan Chess 2.1'", 42, 100);
        EXPECT_TRUE(SaveScreen(dlg, "102"));
        dlg.EndDialog(ui::IDOK);
    });
}
