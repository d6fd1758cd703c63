#pragma once
// The dialog base class: a QDialog built from a dialog template of the current resources, in
// dialog units, with the old dialog behaviour (commands by control id, Enter for the default
// button, Esc for IDCANCEL, F1 for help) and the modal wrapper that makes the dialog the
// application's main window while it runs.
#include "platform/dialog_template.h"
#include "platform/qt/controls.h"

#include <QDialog>

#include <functional>
#include <map>
#include <string>

class QLabel;

// The framework's help command; F1 sends it to the dialog.
constexpr int kHelpCommand = 57669;
// Pixels of blue between the two black lines of a modal frame drawn by the dialog itself.
constexpr int kModalFrameBand = 3;

class CDialog : public QDialog {
    Q_OBJECT
  public:
    explicit CDialog(uint16_t templateId, QWidget* parent = nullptr);
    ~CDialog() override;

    // Builds the window from the template (the current resources', else the program's) and
    // runs it modally; the result of EndDialog, or -1 when there is no such template.
    int DoModal();
    // Builds the controls and runs OnInitDialog without entering a modal loop; false when the
    // template is missing. DoModal calls it; tests may call it to look at a dialog.
    bool Create();
    void EndDialog(int result);
    bool IsEnded() const { return m_bEnded; }

    uint16_t TemplateId() const { return m_nIDTemplate; }
    const res::DialogTemplate& Template() const { return m_template; }
    QWidget* GetDlgItem(int id) const;
    template <class T> T* Item(int id) const { return qobject_cast<T*>(GetDlgItem(id)); }
    // Control text; for a button, the text with its & mnemonic.
    void SetDlgItemText(int id, const std::string& text);
    std::string GetDlgItemText(int id) const;
    void CheckDlgButton(int id, bool checked);
    bool IsDlgButtonChecked(int id) const;
    // Every control id in template order (for tests and pictures).
    std::vector<int> ControlIds() const;

    // Dialog units to pixels: x * w / 4 and y * h / 8, from the template font's average
    // character width w and height h.
    int DluToPixelsX(int x) const { return x * m_baseX / 4; }
    int DluToPixelsY(int y) const { return y * m_baseY / 8; }
    QRect DluRect(int x, int y, int cx, int cy) const;
    int BaseUnitX() const { return m_baseX; }
    int BaseUnitY() const { return m_baseY; }
    // Centres the dialog on `over` (the parent when NULL), or on the screen.
    void CenterWindow(QWidget* over = nullptr);

    // Called with every modal dialog once it is shown (queued after its initialisation), so
    // a test can read it and press its buttons. An empty function removes the hook.
    static void SetModalHook(std::function<void(CDialog&)> hook);

    // Presses a control as a click would: the command of a button, the default button for
    // Enter. For tests and keyboard handling.
    void SendCommand(int id) { OnCommand(id); }

  protected:
    // Base initialisation; TRUE lets the first tab stop take the focus.
    virtual bool OnInitDialog();
    virtual void OnOK();
    virtual void OnCancel();
    // A button click, the help command or a menu-like command; true when handled. The base
    // handles IDOK and IDCANCEL.
    virtual bool OnCommand(int id);
    // A list or combo box notification (nfSelChange, nfDblClk, nfSetFocus, nfKillFocus).
    virtual void OnNotify(int id, int code);
    // A registered message sent or posted to this dialog; true when handled.
    virtual bool OnRegisteredMessage(unsigned message);

    bool event(QEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void paintEvent(QPaintEvent* e) override;
    void accept() override;
    void reject() override;

    uint16_t m_nIDTemplate;

  private:
    void BuildControls();
    QWidget* MakeControl(const res::ControlTemplate& c, size_t index);
    void ClearControls();
    int DefaultButtonId() const;
    void PressEnter();

    res::DialogTemplate m_template;
    std::map<int, QWidget*> m_controls;
    std::vector<QWidget*> m_ordered;
    int m_baseX = 4, m_baseY = 8;
    bool m_bEnded = false;
    int m_nResult = 0;
};

// The style of every control a dialog holds: the platform's, with disabled text etched.
// Controls a dialog adds beyond its template take it too.
QStyle* DialogStyle();
// The font a template names, as this platform shows it.
QFont TemplateFont(const res::DialogTemplate& t);
// The average character width and the height of a font, the base of dialog units.
void DialogBaseUnits(const QFont& font, int& w, int& h);
