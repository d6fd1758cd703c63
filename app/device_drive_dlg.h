#pragma once
// The device-drive dialog (107): on the handheld, main memory or the card in its slot. The
// destination is the handheld, connected, while it runs.
#include "platform/qt/dialog.h"

class CDeviceDriveDlg : public CDialog {
    Q_OBJECT
  public:
    static constexpr int kMainMemory = 1022;
    static constexpr int kCardSlot = 1023;
    static constexpr int kHelp = 1027;
    explicit CDeviceDriveDlg(QWidget* parent);

    // The device drive the destination was on before ('B' main memory, 'C' or 'D' the card;
    // 0 none): after a reconnection the user is offered the same one again.
    char m_chPrevious = 0;

  protected:
    bool OnInitDialog() override;
    void OnOK() override;
    bool OnCommand(int id) override;
};
