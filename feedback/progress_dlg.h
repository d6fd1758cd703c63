#pragma once
// The "Please wait..." dialog (102) shown while the program connects or installs. It does no
// work itself: once open it posts its start message to its parent, whose handler does the
// work inside this dialog's modal loop, writes the status and counters and broadcasts the
// update message; the handler ends the dialog.
#include "platform/qt/dialog.h"

#include <cstdint>

class CProgressBar;

class CProgressDlg : public CDialog {
    Q_OBJECT
  public:
    explicit CProgressDlg(QWidget* parent);

    unsigned m_nStartMsg = 0;          // g_msgInstalling or g_msgConnecting
    const char* m_pszStatus = nullptr; // new status text, taken at the next update
    int32_t m_lDone = 0;
    int32_t m_lTotal = 0; // 0 hides the bar

    // What the bar shows (for tests): is it shown, the width of its black part, and its
    // percentage text (empty when there is none).
    bool IsBarShown() const;
    int BarFilled() const;
    int BarWidth() const;
    QString BarText() const;

  protected:
    bool OnInitDialog() override;
    void OnCancel() override;
    bool OnRegisteredMessage(unsigned message) override;

  private:
    void OnUpdateStatus();
    void UpdateBar();
    // Puts the dialog on screen now: the whole of it the first time, then the status line
    // and the bar.
    void PaintNow();
    CProgressBar* m_pBar = nullptr;
    bool m_bPainted = false;
    bool m_bExposeWaited = false;
};
