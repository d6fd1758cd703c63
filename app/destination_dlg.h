#pragma once
// The destination dialog (106): the handheld over the serial cable, or a card in a drive of
// this PC. The only dialog that creates or deletes the destination's implementation.
#include "platform/qt/dialog.h"

class CDestinationDlg : public CDialog {
    Q_OBJECT
  public:
    static constexpr int kSerial = 1019;
    static constexpr int kPcDrive = 1020;
    static constexpr int kHelp = 1028;
    explicit CDestinationDlg(QWidget* parent);

  protected:
    bool OnInitDialog() override;
    void OnOK() override;
    bool OnCommand(int id) override;
};

// Whether a window stands behind `w`: a dialog between its initialisation and its end, or
// another widget that is shown. At start-up the main dialog has none yet.
bool HasWindow(const QWidget* w);
