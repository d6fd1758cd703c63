#pragma once
// The three message dialogs: 110 (OK and a second button that is Help or a second "no"),
// 111 (three buttons) and 112 (OK only). Captions, button texts and the message are string
// ids of the current resources; the dialog grows to fit its message.
#include "platform/qt/dialog.h"
#include "platform/ui_hooks.h"

#include <QSize>

class QFont;

// How much a message control of `control` pixels must grow for `text`: the widest line and
// the sum of the line heights (an empty line measured as one space), plus 6 pixels, and
// nothing when the text fits.
QSize FitTextDelta(const QFont& font, const QString& text, QSize control);

// The text a message dialog shows: the string with %1 and %2 replaced by the texts given,
// or text1 itself without a message id.
std::string MessageText(uint16_t message, const char* text1, const char* text2);

class CMessageBaseDlg : public CDialog {
    Q_OBJECT
  public:
    struct Layout {
        uint16_t dialog;
        int button1, button2, button3; // 0: none
        int helpButton;                // the button that may be Help; 0: none
        int icon, text;
    };

    // Growth applied by the last fit (for tests).
    QSize FitDelta() const { return m_fit; }
    bool HasHelpButton() const { return m_bHelpButton; }

  protected:
    CMessageBaseDlg(const Layout& layout, QWidget* parent, uint16_t caption, ui::Icon icon,
                    uint16_t button1, uint16_t button2, uint16_t button3, uint16_t helpContext,
                    uint16_t message, const char* text1, const char* text2);
    bool OnInitDialog() override;
    bool OnCommand(int id) override;

  private:
    void FitToText();

    Layout m_layout;
    uint16_t m_nCaption;
    ui::Icon m_icon;
    uint16_t m_nButton1, m_nButton2, m_nButton3;
    uint16_t m_nHelpContext;
    uint16_t m_nMessage;
    bool m_bText1, m_bText2;
    std::string m_text1, m_text2;
    bool m_bHelpButton = true;
    QSize m_fit;
};

// Dialog 110: button 1 and button 1031 (Help when its text is string 22).
class CMessageDlg : public CMessageBaseDlg {
    Q_OBJECT
  public:
    CMessageDlg(QWidget* parent, uint16_t caption, ui::Icon icon, uint16_t button1,
                uint16_t button2, uint16_t helpContext, uint16_t message,
                const char* text1 = nullptr, const char* text2 = nullptr);
};

// Dialog 111: button 1, button 2 and button 1033 (Help when its text is string 22).
class CQuestionDlg : public CMessageBaseDlg {
    Q_OBJECT
  public:
    CQuestionDlg(QWidget* parent, uint16_t caption, ui::Icon icon, uint16_t button1,
                 uint16_t button2, uint16_t button3, uint16_t helpContext, uint16_t message,
                 const char* text1 = nullptr, const char* text2 = nullptr);
};

// Dialog 112: OK only; F1 opens help at context 0.
class CNoticeDlg : public CMessageBaseDlg {
    Q_OBJECT
  public:
    CNoticeDlg(QWidget* parent, uint16_t caption, ui::Icon icon, uint16_t button1,
               uint16_t helpContext, uint16_t message, const char* text1 = nullptr,
               const char* text2 = nullptr);
};

// The platform's standard icon for a message.
QPixmap StandardIcon(ui::Icon icon);
