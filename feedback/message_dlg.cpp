/*
 * Builds and runs three modal message dialogs that share one base class and differ only in a table
 * of control ids. The constructors just store string ids and copies of the texts; OnInitDialog
 * later loads the strings, fills the controls, enlarges the dialog to fit the message and only
 * then centres it. OnCommand turns button presses into IDOK or IDCANCEL, or opens help and leaves
 * the dialog open. The measuring and text-building functions stand apart from the dialog classes,
 * so they also work without an open dialog.
 */
#include "feedback/message_dlg.h"

#include "platform/format.h"
#include "platform/resources.h"
#include "resources/string_ids.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFontMetrics>
#include <QLabel>
#include <QStyle>

namespace {
// Only this many leading characters are measured; text beyond them does not make the dialog grow.
constexpr size_t kMaxMeasured = 1024;

// The values follow the order of Layout: dialog, three buttons, help button, icon, text. The help
// button repeats the id of button 2 in 110 and of button 3 in 111, so one control plays both
// roles.
const CMessageBaseDlg::Layout kMessage{110, 1, 1031, 0, 1031, 1036, 1032};
const CMessageBaseDlg::Layout kQuestion{111, 1, 2, 1033, 1033, 1034, 1035};
const CMessageBaseDlg::Layout kNotice{112, 1, 0, 0, 0, 1037, 1038};
} // namespace

// Lines break only at '\n', with no word wrapping. For example, a widest line of 250 in a control
// 200 wide gives 250 - 200 + 6 = 56, while a line of exactly 200 gives 0.
QSize FitTextDelta(const QFont& font, const QString& text, QSize control) {
    QFontMetrics fm(font);
    int widest = 0, height = 0;
    const QStringList lines = text.left(kMaxMeasured).split(QLatin1Char('\n'));
    for (QString line : lines) {
        // Texts with "\r\n" line ends would otherwise have the '\r' counted in the line's width.
        line.remove(QLatin1Char('\r'));
        if (line.isEmpty())
            line = QStringLiteral(" ");
        widest = std::max(widest, fm.horizontalAdvance(line));
        height += fm.height();
    }
    // The control grows only when the text does not fit it; then it keeps a margin of 6.
    const int dx = widest > control.width() ? widest - control.width() + 6 : 0;
    const int dy = height > control.height() ? height - control.height() + 6 : 0;
    return QSize(dx, dy);
}

// With message 0 a null text1 gives an empty string, and text2 is not used. With a message id,
// text2 counts only together with text1; alone it leaves the pattern unformatted.
std::string MessageText(uint16_t message, const char* text1, const char* text2) {
    if (message == 0)
        return text1 ? text1 : "";
    const std::string pattern = res::String(message);
    if (text1 && text2)
        return platform::FormatPlaceholders(pattern, text1, text2);
    if (text1)
        return platform::FormatPlaceholders(pattern, text1, nullptr);
    return pattern;
}

QPixmap StandardIcon(ui::Icon icon) {
    QStyle::StandardPixmap which;
    switch (icon) {
    case ui::Icon::Information:
        which = QStyle::SP_MessageBoxInformation;
        break;
    case ui::Icon::Exclamation:
        which = QStyle::SP_MessageBoxWarning;
        break;
    case ui::Icon::Question:
        which = QStyle::SP_MessageBoxQuestion;
        break;
    case ui::Icon::Stop:
        which = QStyle::SP_MessageBoxCritical;
        break;
    default:
        return QPixmap();
    }
    return QApplication::style()->standardIcon(which).pixmap(32, 32);
}

// The texts are copied, so the caller's pointers need not outlive this call. The two flags
// remember which were null, because an empty string alone could not tell "no text" from "empty
// text", and MessageText treats them differently.
CMessageBaseDlg::CMessageBaseDlg(const Layout& layout, QWidget* parent, uint16_t caption,
                                 ui::Icon icon, uint16_t button1, uint16_t button2,
                                 uint16_t button3, uint16_t helpContext, uint16_t message,
                                 const char* text1, const char* text2)
    : CDialog(layout.dialog, parent), m_layout(layout), m_nCaption(caption), m_icon(icon),
      m_nButton1(button1), m_nButton2(button2), m_nButton3(button3), m_nHelpContext(helpContext),
      m_nMessage(message), m_bText1(text1 != nullptr), m_bText2(text2 != nullptr),
      m_text1(text1 ? text1 : ""), m_text2(text2 ? text2 : "") {}

bool CMessageBaseDlg::OnInitDialog() {
    m_bHelpButton = true;
    if (m_nCaption)
        setWindowTitle(ToQt(res::String(m_nCaption)));
    if (m_icon != ui::Icon::None)
        if (auto* icon = Item<QLabel>(m_layout.icon))
            icon->setPixmap(StandardIcon(m_icon));
    if (m_nButton1)
        SetDlgItemText(m_layout.button1, res::String(m_nButton1));
    // Dialog 111's second button is a plain "no"; the last button of 110 and 111 is Help
    // unless the caller gives it another text.
    if (m_layout.dialog == 111 && m_nButton2)
        SetDlgItemText(m_layout.button2, res::String(m_nButton2));
    // The caller's last button text belongs to the help button: the second in 110, the third in
    // 111. In 110, kStrNo makes it a closing button, while kStrHelp, or 0, which keeps the
    // template's caption, leaves it opening help.
    const uint16_t helpText = m_layout.dialog == 110 ? m_nButton2 : m_nButton3;
    if (m_layout.helpButton && helpText) {
        m_bHelpButton = helpText == kStrHelp;
        SetDlgItemText(m_layout.helpButton, res::String(helpText));
    }
    SetDlgItemText(m_layout.text, MessageText(m_nMessage, m_bText1 ? m_text1.c_str() : nullptr,
                                              m_bText2 ? m_text2.c_str() : nullptr));
    // The label must already hold its final text, since that is what gets measured, and centring
    // has to follow because the fit changes the dialog's size.
    FitToText();
    CDialog::OnInitDialog();
    CenterWindow();
    activateWindow();
    return true;
}

// Widens the dialog and its label by the same amount, so the space around the label stays as it
// was. Buttons move down by the full height gained but right by only half the width, which keeps
// the group centred: a dx of 56 moves them 28.
void CMessageBaseDlg::FitToText() {
    auto* text = Item<QLabel>(m_layout.text);
    if (!text)
        return;
    m_fit = FitTextDelta(text->font(), text->text(), text->size());
    const int dx = m_fit.width(), dy = m_fit.height();
    if (dx == 0 && dy == 0)
        return;
    setFixedSize(width() + dx, height() + dy);
    text->resize(text->width() + dx, text->height() + dy);
    // The help button is not listed separately because it is already button 2 or 3 and would be
    // moved twice. Id 0 marks a button the layout lacks.
    for (int id : {m_layout.button1, m_layout.button2, m_layout.button3}) {
        if (QWidget* button = id ? GetDlgItem(id) : nullptr)
            button->move(button->x() + dx / 2, button->y() + dy);
    }
}

bool CMessageBaseDlg::OnCommand(int id) {
    if (id == kHelpCommand) {
        ui::ShowHelp(m_layout.dialog == 112 ? 0 : m_nHelpContext);
        return true;
    }
    // The test for a nonzero id keeps dialog 112, which has no help button, from matching a
    // command of 0.
    if (m_layout.helpButton && id == m_layout.helpButton) {
        if (m_bHelpButton)
            ui::ShowHelp(m_nHelpContext);
        else
            EndDialog(ui::IDCANCEL);
        return true;
    }
    if (id == m_layout.button1) {
        EndDialog(ui::IDOK);
        return true;
    }
    if (id == ui::IDCANCEL) {
        EndDialog(ui::IDCANCEL);
        return true;
    }
    return CDialog::OnCommand(id);
}

CMessageDlg::CMessageDlg(QWidget* parent, uint16_t caption, ui::Icon icon, uint16_t button1,
                         uint16_t button2, uint16_t helpContext, uint16_t message,
                         const char* text1, const char* text2)
    : CMessageBaseDlg(kMessage, parent, caption, icon, button1, button2, 0, helpContext, message,
                      text1, text2) {}

CQuestionDlg::CQuestionDlg(QWidget* parent, uint16_t caption, ui::Icon icon, uint16_t button1,
                           uint16_t button2, uint16_t button3, uint16_t helpContext,
                           uint16_t message, const char* text1, const char* text2)
    : CMessageBaseDlg(kQuestion, parent, caption, icon, button1, button2, button3, helpContext,
                      message, text1, text2) {}

CNoticeDlg::CNoticeDlg(QWidget* parent, uint16_t caption, ui::Icon icon, uint16_t button1,
                       uint16_t helpContext, uint16_t message, const char* text1, const char* text2)
    : CMessageBaseDlg(kNotice, parent, caption, icon, button1, 0, 0, helpContext, message, text1,
                      text2) {}
