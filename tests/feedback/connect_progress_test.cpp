// What the user sees of a connection attempt: the progress dialog on screen, with its status
// line, before the first byte goes to the handheld, and its bar at every step of the wait.
// The pictures are read back from the screen (what was painted), not rendered afresh.
#include "tests/app/dest_test_support.h"

#include "app/serial_port_dlg.h"
#include "platform/serial_port.h"

#include <QGroupBox>
#include <QLabel>
#include <QScreen>
#include <QWindow>

using namespace desttest;

namespace {

std::function<void()> g_onFirstSend;
bool g_strayCancelSent = false; // the attempt has gone on to end a transfer left open
std::function<void()> g_onThirdCancel;
int g_cancelsSent = 0;

void TraceHook(int16_t, bool sent, const void* data, int count) {
    if (sent && count == 1 && *static_cast<const uint8_t*>(data) == 0x02) {
        g_strayCancelSent = true;
        if (++g_cancelsSent == 3 && g_onThirdCancel) {
            auto once = std::move(g_onThirdCancel);
            g_onThirdCancel = nullptr;
            once();
        }
    }
    if (sent && count > 0 && g_onFirstSend) {
        auto once = std::move(g_onFirstSend);
        g_onFirstSend = nullptr;
        once();
    }
}

CProgressDlg* OpenProgress() {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* p = qobject_cast<CProgressDlg*>(w); p && p->isVisible())
            return p;
    return nullptr;
}

// The dialog as it is on the screen now.
QImage OnScreen(CProgressDlg& dlg) {
    QScreen* screen = dlg.screen();
    return screen ? screen->grabWindow(dlg.winId()).toImage() : QImage();
}

// How many pixels of a control's area are dark (text or the bar's black part).
int DarkPixels(const QImage& image, const QRect& area) {
    int dark = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            if (image.valid(x, y) && qGray(image.pixel(x, y)) < 64)
                ++dark;
    return dark;
}

QRect AreaOf(CDialog& dlg, int id) {
    QWidget* w = dlg.GetDlgItem(id);
    return w ? QRect(w->mapTo(&dlg, QPoint(0, 0)), w->size()) : QRect();
}

// Sees each update broadcast before the progress dialog takes it, so what the screen shows
// then is what the previous update painted.
class StepWatch : public QObject {
  public:
    StepWatch() { QCoreApplication::instance()->installEventFilter(this); }
    ~StepWatch() override { QCoreApplication::instance()->removeEventFilter(this); }
    struct Step {
        int filled;   // the bar's black part after the previous update
        int onScreen; // dark pixels across the middle of the bar on the screen
        bool barShown;
        bool afterFirstWait; // the first handshake had gone unanswered
        int width;           // the bar's whole width
    };
    std::vector<Step> steps;

  protected:
    bool eventFilter(QObject* target, QEvent* e) override {
        if (static_cast<unsigned>(e->type()) != g_msgUpdateStatus)
            return false;
        auto* dlg = qobject_cast<CProgressDlg*>(target);
        if (!dlg || !dlg->isVisible())
            return false;
        const QImage image = OnScreen(*dlg);
        QRect bar = AreaOf(*dlg, 1015);
        bar = QRect(bar.left() + 1, bar.center().y(), bar.width() - 2, 1); // inside the frame
        steps.push_back({dlg->BarFilled(), DarkPixels(image, bar), dlg->IsBarShown(),
                         g_strayCancelSent, dlg->BarWidth()});
        return false;
    }
};

class ConnectProgressTest : public DestTest {
  protected:
    void SetUp() override {
        DestTest::SetUp();
        theApp.m_pDest->Create(false);
        WriteSettings("[COM PARAMETER]\nPort=2\n"); // the dialog connects by itself
        platform::SetCommTraceHook(&TraceHook);
        g_strayCancelSent = false;
        g_cancelsSent = 0;
    }
    void TearDown() override {
        platform::SetCommTraceHook(nullptr);
        g_onFirstSend = nullptr;
        g_onThirdCancel = nullptr;
        DestTest::TearDown();
    }
};

} // namespace

TEST_F(ConnectProgressTest, TheDialogAndItsStatusAreOnScreenBeforeTheFirstByte) {
    Handheld handheld(2);
    bool looked = false;
    g_onFirstSend = [&] {
        looked = true;
        CProgressDlg* dlg = OpenProgress();
        ASSERT_NE(dlg, nullptr) << "no progress dialog while connecting";
        ASSERT_TRUE(dlg->windowHandle() && dlg->windowHandle()->isExposed());
        const QImage image = OnScreen(*dlg);
        ASSERT_FALSE(image.isNull());
        // The dialog's grey, painted; the status line in black on it.
        const QRect status = AreaOf(*dlg, 1007);
        EXPECT_EQ(QColor(image.pixel(status.left() - 4, status.top())), QColor(192, 192, 192));
        EXPECT_EQ(dlg->GetDlgItemText(1007), "Attempting to connect to COM2:");
        EXPECT_GT(DarkPixels(image, status), 40) << "the status line is not painted";
        // "Please wait..." below it.
        QLabel* wait = nullptr;
        for (QLabel* l : dlg->findChildren<QLabel*>())
            if (l->text() == "Please wait...")
                wait = l;
        ASSERT_NE(wait, nullptr);
        EXPECT_GT(DarkPixels(image, QRect(wait->mapTo(dlg, QPoint(0, 0)), wait->size())), 40);
        image.save(QDir(qttest::ScreensDir()).absoluteFilePath("102-progress-connect.png"));
    };
    DialogScript script;
    CSerialPortDlg dlg(nullptr);
    EXPECT_EQ(dlg.DoModal(), ui::IDOK);
    EXPECT_TRUE(looked) << "nothing was sent";
    EXPECT_TRUE(LinkUp());
}

TEST_F(ConnectProgressTest, TheBarIsOnScreenAtEveryStepOfTheWait) {
    Handheld handheld(2);
    handheld.Pause(); // a silent device: the whole wait runs, step by step
    StepWatch watch;
    DialogScript script;
    script.On(103, Press(ui::IDCANCEL)); // after the failed attempt
    CSerialPortDlg dlg(nullptr);
    EXPECT_EQ(dlg.DoModal(), ui::IDCANCEL);
    EXPECT_EQ(MessageIds(), std::vector<uint16_t>{53});
    // The first update is the status line's, before the wait; each later one finds the bar
    // of the one before on the screen, its black part as wide as the dialog computed it.
    int moving = 0;
    for (size_t i = 1; i < watch.steps.size(); ++i) {
        const StepWatch::Step& s = watch.steps[i];
        if (!s.barShown)
            continue;
        SCOPED_TRACE(i);
        EXPECT_GE(s.onScreen, s.filled - 1);
        EXPECT_LE(s.onScreen, s.filled + 2);
        if (s.filled > 0)
            ++moving;
    }
    EXPECT_GE(moving, 3) << "the bar did not move on screen";
}

// A silent handheld: the attempt goes on past the first handshake (ending a transfer a killed
// program may have left open, then one more handshake). The bar covers the whole attempt: it
// never runs back, still moves once the first handshake has gone unanswered, and is full
// only at the end.
TEST_F(ConnectProgressTest, TheBarCoversTheWholeAttempt) {
    Handheld handheld(2);
    handheld.Pause();
    StepWatch watch;
    // The window in the middle of the attempt, for the pictures.
    g_onThirdCancel = [] {
        if (CProgressDlg* progress = OpenProgress())
            OnScreen(*progress).save(
                QDir(qttest::ScreensDir()).absoluteFilePath("102-progress-connect-midway.png"));
    };
    DialogScript script;
    script.On(103, Press(ui::IDCANCEL));
    CSerialPortDlg dlg(nullptr);
    EXPECT_EQ(dlg.DoModal(), ui::IDCANCEL);
    ASSERT_TRUE(g_strayCancelSent) << "the attempt ended after its first handshake";
    int last = 0, beforeLater = -1, width = 0;
    std::vector<int> later;
    for (const StepWatch::Step& s : watch.steps) {
        if (!s.barShown)
            continue;
        EXPECT_GE(s.filled, last) << "the bar ran back";
        last = s.filled;
        width = s.width;
        if (s.afterFirstWait)
            later.push_back(s.filled);
        else
            beforeLater = s.filled;
    }
    ASSERT_GT(width, 0);
    EXPECT_LT(beforeLater, width / 2) << "the bar was half full before the attempt was";
    ASSERT_GE(later.size(), 3u) << "the bar stood still for the rest of the attempt";
    EXPECT_GT(later.back(), later.front());
    EXPECT_GE(later.back(), width * 3 / 4);
}
