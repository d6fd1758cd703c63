#pragma once
// The card-drive dialog (105): which drive of this PC holds the card. The destination is a
// PC drive while it runs.
#include "platform/qt/dialog.h"

#include <string>
#include <vector>

class CCardDriveDlg : public CDialog {
    Q_OBJECT
  public:
    static constexpr int kDrives = 1021;
    static constexpr int kHelp = 1030;
    explicit CCardDriveDlg(QWidget* parent);

    CComboBox* m_pDrives = nullptr; // control 1021, attached at initialisation

  protected:
    bool OnInitDialog() override;
    void OnOK() override;
    bool OnCommand(int id) override;
};

// The text of a drive box entry: the drive name, and after it the folder of this PC that
// stands for the drive.
std::string DriveEntryText(const char* driveName);
// The drive name ("E:") at the start of an entry; empty when the entry has none.
std::string DriveOfEntry(const std::string& entry);
// The drives the card-drive dialog offers, of the letters given: never the host's whole file
// system; removable media and the drives the user mapped first, each part in letter order.
std::vector<char> CardDriveOrder(const std::vector<char>& letters);
