#pragma once
// The welcome dialog (104), shown on the first run only.
#include "platform/qt/dialog.h"

class CWelcomeDlg : public CDialog {
    Q_OBJECT
  public:
    static constexpr int kPicture = 1024;
    explicit CWelcomeDlg(QWidget* parent);

  protected:
    bool OnInitDialog() override;
    bool OnCommand(int id) override;
    void closeEvent(QCloseEvent* e) override;
};
