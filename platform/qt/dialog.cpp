/*
 * Runs a dialog from its template: Create finds and copies the template, has the controls built
 * and calls OnInitDialog, and DoModal puts a modal loop around that. Button clicks, Enter, Esc, F1
 * and QDialog's own accept and reject all arrive at OnCommand, whose base version ends the dialog
 * through OnOK or OnCancel. EndDialog leaves its result in m_nResult and m_bEnded, where DoModal
 * picks it up, so a dialog may end before its loop starts. The item functions look controls up by
 * id and find nothing until Create has run.
 */
#include "platform/qt/dialog.h"

#include "platform/qt/messages.h"
#include "platform/qt/wait_cursor.h"
#include "platform/resources.h"
#include "platform/run_state.h"
#include "platform/ui_hooks.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScreen>

namespace {
std::function<void(CDialog&)>& ModalHook() {
    static std::function<void(CDialog&)> hook;
    return hook;
}
} // namespace

QFont TemplateFont(const res::DialogTemplate& t) {
    // The old system font was a bold sans serif; the others are plain sans serif. Sizes are
    // points at 96 pixels an inch, as the old screens had them.
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setStyleHint(QFont::SansSerif);
    const int points = t.fontSize ? t.fontSize : 8;
    // Adding 36, half of 72, rounds to the nearest pixel: 8 points give (768 + 36) / 72 = 11.
    font.setPixelSize(std::max(1, (points * 96 + 36) / 72));
    font.setBold(t.fontName == "System");
    return font;
}

void DialogBaseUnits(const QFont& font, int& w, int& h) {
    QFontMetrics fm(font);
    const int extent = fm.horizontalAdvance(
        QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
    // extent / 26 is the width of one capital plus one small letter; halving it with 1 added
    // rounds up. An extent of 390 gives 15, then 16 / 2 = 8.
    w = std::max(1, (extent / 26 + 1) / 2);
    h = std::max(1, fm.height());
}

CDialog::CDialog(uint16_t templateId, QWidget* parent)
    : QDialog(parent), m_nIDTemplate(templateId) {}

CDialog::~CDialog() = default;

void CDialog::SetModalHook(std::function<void(CDialog&)> hook) {
    ModalHook() = std::move(hook);
}

bool CDialog::Create() {
    const res::DialogTemplate* t = nullptr;
    if (const res::ResourceSet* current = res::Current())
        t = current->GetDialog(m_nIDTemplate);
    if (!t)
        if (const res::ResourceSet* program = res::Program())
            t = program->GetDialog(m_nIDTemplate);
    if (!t)
        return false;
    // A copy, so later reads of the template do not depend on which resources are current by then.
    m_template = *t;
    // Reset before OnInitDialog, which may itself call EndDialog.
    m_bEnded = false;
    m_nResult = 0;
    BuildControls();
    if (OnInitDialog()) {
        for (QWidget* w : m_ordered) {
            // The dialog is not shown yet, so isVisible() would be false for every control;
            // isVisibleTo asks whether the control would show along with the dialog.
            if (w->isVisibleTo(this) && w->isEnabled() && (w->focusPolicy() & Qt::TabFocus)) {
                w->setFocus(Qt::OtherFocusReason);
                break;
            }
        }
    }
    return true;
}

int CDialog::DoModal() {
    if (!Create())
        return -1;
    // Kept on the stack, so nested dialogs each put back the main window they found.
    QWidget* previousMain = platform::g_run.m_pMainWnd;
    platform::g_run.m_pMainWnd = this;
    // The hourglass does not belong over a dialog that waits for the user; it comes back
    // afterwards when a wait is still running.
    qtui::SuspendWaitCursor();
    int result = m_nResult;
    // A dialog that ended itself during OnInitDialog never enters the loop.
    if (!m_bEnded) {
        if (ModalHook()) {
            QPointer<CDialog> self(this);
            // Queued, so the hook runs inside the loop that exec() starts below; by then the
            // dialog may be gone or ended, or the hook removed, hence the checks.
            QMetaObject::invokeMethod(
                this,
                [self] {
                    if (self && self->isVisible() && !self->m_bEnded && ModalHook())
                        ModalHook()(*self);
                },
                Qt::QueuedConnection);
        }
        result = exec();
        if (m_bEnded)
            result = m_nResult;
    }
    platform::g_run.m_pMainWnd = previousMain;
    ui::WaitCursor(0);
    return result;
}

void CDialog::EndDialog(int result) {
    m_bEnded = true;
    m_nResult = result;
    // Calls done() directly: accept() and reject() are overridden to send commands and would lead
    // back here.
    QDialog::done(result);
}

bool CDialog::OnInitDialog() {
    return true;
}
void CDialog::OnOK() {
    EndDialog(ui::IDOK);
}
void CDialog::OnCancel() {
    EndDialog(ui::IDCANCEL);
}

bool CDialog::OnCommand(int id) {
    if (id == ui::IDOK) {
        OnOK();
        return true;
    }
    if (id == ui::IDCANCEL) {
        OnCancel();
        return true;
    }
    return false;
}

void CDialog::OnNotify(int, int) {}
bool CDialog::OnRegisteredMessage(unsigned) {
    return false;
}

bool CDialog::event(QEvent* e) {
    if (qtui::IsRegisteredMessage(e->type())) {
        OnRegisteredMessage(static_cast<unsigned>(e->type()));
        return true;
    }
    return QDialog::event(e);
}

void CDialog::accept() {
    OnCommand(ui::IDOK);
}
// Closing the window comes through here as well, so a subclass whose OnCancel does not end the
// dialog keeps it open.
void CDialog::reject() {
    OnCommand(ui::IDCANCEL);
}

int CDialog::DefaultButtonId() const {
    for (const res::ControlTemplate& c : m_template.controls)
        if (c.kind == res::ControlKind::DefPushButton)
            return c.id;
    return 0;
}

void CDialog::PressEnter() {
    // A focused push button takes Enter for itself; otherwise the default button does, and a
    // dialog without one gets IDOK.
    QWidget* focus = focusWidget();
    if (auto* button = qobject_cast<QPushButton*>(focus);
        button && button->isEnabled() && button->isVisible()) {
        // The click reaches OnCommand through the connection made when the button was built.
        button->click();
        return;
    }
    const int id = DefaultButtonId();
    if (id == 0) {
        OnCommand(ui::IDOK);
        return;
    }
    QWidget* w = GetDlgItem(id);
    // With its default button disabled, the dialog ignores Enter.
    if (w && w->isEnabled())
        OnCommand(id);
}

void CDialog::keyPressEvent(QKeyEvent* e) {
    // Shift and the keypad flag are not in this mask, so Enter on the keypad still counts.
    if (e->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) {
        QDialog::keyPressEvent(e);
        return;
    }
    switch (e->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        PressEnter();
        break;
    case Qt::Key_Escape:
        OnCommand(ui::IDCANCEL);
        break;
    case Qt::Key_F1:
        OnCommand(kHelpCommand);
        break;
    default:
        QDialog::keyPressEvent(e);
        return;
    }
    e->accept();
}

QWidget* CDialog::GetDlgItem(int id) const {
    // Controls with id -1 are not in the map, and where several share an id only the first is.
    auto it = m_controls.find(id);
    return it == m_controls.end() ? nullptr : it->second;
}

std::vector<int> CDialog::ControlIds() const {
    std::vector<int> ids;
    for (const res::ControlTemplate& c : m_template.controls)
        ids.push_back(c.id);
    return ids;
}

void CDialog::SetDlgItemText(int id, const std::string& text) {
    QWidget* w = GetDlgItem(id);
    const QString q = ToQt(text);
    if (auto* label = qobject_cast<QLabel*>(w)) {
        label->setText(q);
    } else if (auto* button = qobject_cast<QAbstractButton*>(w)) {
        button->setText(q);
    } else if (auto* edit = qobject_cast<QLineEdit*>(w)) {
        edit->setText(q);
    } else if (auto* memo = qobject_cast<QPlainTextEdit*>(w)) {
        QString plain = q;
        // CR LF becomes a plain LF, so GetDlgItemText gives the text back without the CRs.
        plain.remove(QLatin1Char('\r'));
        memo->setPlainText(plain);
    } else if (w) {
        w->setWindowTitle(q);
    }
}

std::string CDialog::GetDlgItemText(int id) const {
    QWidget* w = GetDlgItem(id);
    if (auto* label = qobject_cast<QLabel*>(w))
        return FromQt(label->text());
    if (auto* button = qobject_cast<QAbstractButton*>(w))
        return FromQt(button->text());
    if (auto* edit = qobject_cast<QLineEdit*>(w))
        return FromQt(edit->text());
    if (auto* memo = qobject_cast<QPlainTextEdit*>(w))
        return FromQt(memo->toPlainText());
    return w ? FromQt(w->windowTitle()) : std::string();
}

void CDialog::CheckDlgButton(int id, bool checked) {
    // setChecked does not emit clicked, so no command is sent.
    if (auto* button = Item<QAbstractButton>(id))
        button->setChecked(checked);
}

bool CDialog::IsDlgButtonChecked(int id) const {
    auto* button = Item<QAbstractButton>(id);
    return button && button->isChecked();
}

QRect CDialog::DluRect(int x, int y, int cx, int cy) const {
    // Each value is rounded down by itself: with a base width of 7, x = 5 and cx = 5 both give 8,
    // so the right edge is 16, though 10 units convert to 17.
    return QRect(DluToPixelsX(x), DluToPixelsY(y), DluToPixelsX(cx), DluToPixelsY(cy));
}

void CDialog::CenterWindow(QWidget* over) {
    if (!over)
        over = parentWidget();
    QRect area;
    if (over && over->isVisible())
        area = over->frameGeometry();
    else if (QScreen* screen = QApplication::primaryScreen())
        area = screen->availableGeometry();
    if (area.isNull())
        return;
    QRect r = frameGeometry();
    r.moveCenter(area.center());
    // A dialog larger than the area would start off its top or left; a left edge of -100 becomes
    // 0, keeping the title in reach.
    move(std::max(0, r.left()), std::max(0, r.top()));
}
