#pragma once
// The serial-port dialog (103): the user picks COM1 to COM4 and connects; when the last port
// that worked is there and free, the dialog connects by itself. It ends with IDOK only when
// the link of the destination's remote file system is up.
#include "platform/qt/dialog.h"
#include "platform/serial_port.h"

#include <cstdint>
#include <string>

class CProgressDlg;
class CRemoteFileSys;
class QLabel;

class CSerialPortDlg : public CDialog {
    Q_OBJECT
  public:
    static constexpr int kFirstPort = 1008; // COM1; COM4 is 1011
    static constexpr int kPorts = 4;
    static constexpr int kHelp = 1029;

    explicit CSerialPortDlg(QWidget* parent);
    ~CSerialPortDlg() override;

    // One connection attempt under the progress dialog; 1 when the link is up (this dialog
    // has then been ended with IDOK), 0 otherwise.
    int RunConnect();
    // Shows why the saved port was not tried at opening: it is missing, held or forbidden.
    void TellWhyNotTried(const std::string& device, platform::PortState state);

    int16_t m_nRadio = -1;               // 0-3 for COM1-COM4
    CProgressDlg* m_pProgress = nullptr; // of the running or last good attempt; owned

    // What each COM name reaches, as shown beside it (for tests).
    std::string PortDeviceText(int index) const;

  protected:
    bool OnInitDialog() override;
    void OnOK() override;
    bool OnCommand(int id) override;
    bool OnRegisteredMessage(unsigned message) override;

  private:
    int OnConnecting();
    void ShowPortDevices();
    void ReadRadio();

    char m_szStatus[256] = {};
    QLabel* m_pDevices[kPorts] = {};
};

// The text of message 41 for a port: its one "%d" becomes the number ("%%" a single '%');
// any other conversion is shown as it stands, so a module's text cannot misuse it.
std::string FormatPortMessage(const std::string& pattern, int port);
// The device a COM name reaches, for showing: its name under /dev/serial/by-id when one
// links there, else its path; empty for a name that reaches nothing.
std::string PortDeviceName(int port);
