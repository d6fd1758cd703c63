#include "feedback/progress_dlg.h"

#include "feedback/message_hook.h"
#include "platform/qt/messages.h"
#include "platform/resources.h"
#include "platform/run_state.h"
#include "platform/tick.h"
#include "resources/string_ids.h"

#include <QCoreApplication>
#include <QWindow>

#include <QGroupBox>
#include <QLabel>
#include <QPainter>

namespace {
constexpr int kCancel = 2;
constexpr int kStatus = 1007;
constexpr int kBar = 1015;
constexpr uint32_t kExposeWaitMs = 500; // how long the window system may take to show it
} // namespace

// The bar: the whole of control 1015, light grey with a black part for the work done and
// the percentage on top.
class CProgressBar : public QWidget {
  public:
    explicit CProgressBar(QWidget* parent) : QWidget(parent) {}
    int m_filled = 0;
    QString m_text;

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        const QRect r = rect();
        painter.setPen(Qt::black);
        painter.setBrush(QColor(192, 192, 192));
        painter.drawRect(r.adjusted(0, 0, -1, -1));
        if (m_filled > 0) {
            painter.setBrush(Qt::black);
            painter.drawRect(QRect(r.left(), r.top(), m_filled, r.height()).adjusted(0, 0, -1, -1));
        }
        if (!m_text.isEmpty()) {
            // Inverted under the bar, as the old control drew it: white on the black part,
            // black on the grey, so the figure reads wherever the edge is.
            const QRect done(r.left(), r.top(), m_filled, r.height());
            const QRect left(r.left() + m_filled, r.top(), r.width() - m_filled, r.height());
            for (const auto& [clip, colour] :
                 {std::pair{done, QColor(Qt::white)}, std::pair{left, QColor(Qt::black)}}) {
                if (clip.isEmpty())
                    continue;
                painter.setClipRect(clip);
                painter.setPen(colour);
                painter.drawText(r, Qt::AlignCenter | Qt::TextSingleLine, m_text);
            }
            painter.setClipping(false);
        }
    }
};

CProgressDlg::CProgressDlg(QWidget* parent) : CDialog(102, parent) {}

bool CProgressDlg::OnInitDialog() {
    CDialog::OnInitDialog();
    m_bPainted = false;
    m_bExposeWaited = false;
    CenterWindow();
    m_pBar = nullptr;
    if (QWidget* box = GetDlgItem(kBar)) {
        m_pBar = new CProgressBar(box);
        m_pBar->setGeometry(box->rect());
        m_pBar->show();
    }
    qtui::PostRegisteredMessage(parentWidget(), m_nStartMsg);
    if (m_nStartMsg == g_msgConnecting)
        if (QWidget* cancel = GetDlgItem(kCancel))
            cancel->hide();
    return true;
}

bool CProgressDlg::OnRegisteredMessage(unsigned message) {
    if (message != g_msgUpdateStatus)
        return false;
    OnUpdateStatus();
    return true;
}

void CProgressDlg::OnUpdateStatus() {
    if (m_pszStatus) {
        SetDlgItemText(kStatus, m_pszStatus);
        m_pszStatus = nullptr;
    }
    UpdateBar();
    PaintNow();
}

void CProgressDlg::PaintNow() {
    // The work runs inside this dialog's loop, and while it connects no event pass happens
    // at all: without this the window would not even be on screen before the attempt ends.
    // Only window-system events are taken (the window's first exposure), never user input.
    QWindow* window = windowHandle();
    if (!isVisible() || window == nullptr)
        return;
    // Waited for once: a window that stays hidden (its owner minimized) must not slow every
    // step of the work.
    if (!window->isExposed() && !m_bExposeWaited) {
        m_bExposeWaited = true;
        const uint32_t start = platform::GetTickCount();
        while (!window->isExposed() && platform::GetTickCount() - start < kExposeWaitMs)
            QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents, 10);
    }
    if (!m_bPainted) {
        repaint();
        m_bPainted = window->isExposed();
        return;
    }
    if (QWidget* status = GetDlgItem(kStatus))
        status->repaint();
    if (m_pBar && m_pBar->isVisible())
        m_pBar->repaint();
}

void CProgressDlg::UpdateBar() {
    QWidget* box = GetDlgItem(kBar);
    if (!box || !m_pBar)
        return;
    if (m_lTotal == 0 || platform::g_run.IsCancelRequested()) {
        if (box->isVisible())
            box->hide();
        return;
    }
    if (box->isHidden())
        box->show();
    m_pBar->setGeometry(box->rect());
    const int64_t width = m_pBar->width();
    // The old arithmetic was 32-bit; done * width is kept in 64 bits so large counts cannot
    // wrap, and the part is held inside the bar.
    int64_t filled = static_cast<int64_t>(m_lDone) * width / m_lTotal;
    m_pBar->m_filled = static_cast<int>(std::clamp<int64_t>(filled, 0, width));
    m_pBar->m_text.clear();
    if (m_nStartMsg != g_msgConnecting) {
        const int64_t percent = static_cast<int64_t>(m_lDone) * 100 / m_lTotal;
        m_pBar->m_text = QStringLiteral("%1%").arg(percent);
    }
    m_pBar->update();
}

void CProgressDlg::OnCancel() {
    if (m_nStartMsg != g_msgInstalling) {
        platform::g_run.RequestCancel();
        return;
    }
    if (RunMessageDialogOver(ui::MessageBox(kStrStopCaption, ui::Icon::Question, {kStrYes, kStrNo},
                                            0, kStrStopQuestion),
                             this) == ui::IDOK) {
        SetDlgItemText(kStatus, res::String(kStrCancelling));
        platform::g_run.RequestCancel();
    }
}

bool CProgressDlg::IsBarShown() const {
    QWidget* box = GetDlgItem(kBar);
    return box && !box->isHidden();
}
int CProgressDlg::BarFilled() const {
    return m_pBar ? m_pBar->m_filled : 0;
}
int CProgressDlg::BarWidth() const {
    return m_pBar ? m_pBar->width() : 0;
}
QString CProgressDlg::BarText() const {
    return m_pBar ? m_pBar->m_text : QString();
}
