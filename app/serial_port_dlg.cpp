/*
 * Lets the user pick one of four COM ports and brings the remote file system's link up on it. On
 * opening, a link already up ends the dialog at once; otherwise a port and speed are set, the
 * device names are drawn, and a known port that is free is tried unasked. That attempt and the OK
 * button both go through RunConnect, which opens a modal progress dialog; its start message
 * returns through OnRegisteredMessage to OnConnecting, which runs Connect and ends the progress
 * dialog. CheckLink then decides success. Errors raised inside an ErrorScope stay in g_error until
 * reported.
 */
#include "app/serial_port_dlg.h"

#include "app/installer_app.h"
#include "app/settings.h"
#include "dest/dest_file_sys.h"
#include "feedback/app_exception.h"
#include "feedback/progress_dlg.h"
#include "link/link_errors.h"
#include "link/port_names.h"
#include "link/remote_file_sys.h"
#include "platform/format.h"
#include "platform/resources.h"
#include "platform/serial_port.h"
#include "platform/ui_hooks.h"
#include "resources/string_ids.h"

#include <QFontMetrics>
#include <QGroupBox>
#include <QLabel>

#include <filesystem>

namespace {

constexpr unsigned kHelpContext = 6;
constexpr uint16_t kErrorHelpContext = 9;
constexpr int16_t kLinkBaud = 9600;
constexpr int kDeviceRowDlu = 10; // the row of device names under the port buttons

// Looks the remote side up afresh on each call. The dereference relies on ThrowError not
// returning, so calls belong inside an ErrorScope.
CRemoteFileSys& Link() {
    CRemoteFileSys* remote = theApp.m_pDest ? theApp.m_pDest->GetRemote() : nullptr;
    if (remote == nullptr)
        g_error.ThrowError(wexon::kErrNoSuchPort);
    return *remote;
}

// Errors of this dialog open help at the topic about connection trouble.
void SetErrorHelp() {
    if (g_error.GetCode() == 0)
        return;
    // Set gets its own record's texts back, so they are copied out first; pointers into g_error
    // would be read while the record is being filled.
    char text1[sizeof g_error.m_szText1];
    char text2[sizeof g_error.m_szText2];
    platform::CopyBounded(text1, g_error.m_szText1);
    platform::CopyBounded(text2, g_error.m_szText2);
    g_error.Set(kKeepCode, g_error.m_severity, text1, text2, kErrorHelpContext);
}

std::string ComName(int port) {
    return "COM" + std::to_string(port);
}

} // namespace

std::string FormatPortMessage(const std::string& pattern, int port) {
    std::string out;
    bool used = false;
    for (size_t i = 0; i < pattern.size(); ++i) {
        if (pattern[i] == '%' && i + 1 < pattern.size()) {
            if (pattern[i + 1] == '%') {
                out += '%';
                // Skipping the second '%' keeps it from starting a conversion: "%%d" gives "%d",
                // not "%3" for port 3.
                ++i;
                continue;
            }
            // With port 3, "COM%d of %d" becomes "COM3 of %d": the second "%d" is copied as plain
            // text.
            if (pattern[i + 1] == 'd' && !used) {
                out += std::to_string(port);
                used = true;
                ++i;
                continue;
            }
        }
        out += pattern[i];
    }
    return out;
}

std::string PortDeviceName(int port) {
    const std::string path = PortDevicePath(ComName(port).c_str());
    if (path.empty())
        return {};
    namespace fs = std::filesystem;
    std::error_code ec;
    // canonical follows links and fails for a device that is not there; the unresolved path is
    // then still good enough to show.
    const fs::path real = fs::canonical(path, ec);
    if (ec)
        return path;
    // A USB adapter is easier to recognise by the name its maker gave it.
    for (fs::directory_iterator it("/dev/serial/by-id", ec), end; !ec && it != end;
         it.increment(ec)) {
        // An error code of its own, so that one dangling link is passed over; an error in ec would
        // end the loop.
        std::error_code ignored;
        if (fs::canonical(it->path(), ignored) == real && !ignored)
            return it->path().filename().string();
    }
    return path;
}

CSerialPortDlg::CSerialPortDlg(QWidget* parent) : CDialog(103, parent) {}

CSerialPortDlg::~CSerialPortDlg() {
    delete m_pProgress;
}

std::string CSerialPortDlg::PortDeviceText(int index) const {
    if (index < 0 || index >= kPorts || m_pDevices[index] == nullptr)
        return {};
    // The tooltip has the whole name; the label's own text may be shortened.
    return FromQt(m_pDevices[index]->toolTip());
}

void CSerialPortDlg::ShowPortDevices() {
    // A row under the port buttons names what each reaches; the group and the buttons below
    // it move down to make room.
    const int dy = DluToPixelsY(kDeviceRowDlu);
    // Sizes and positions grow from their present values, so a second call would add another dy;
    // OnInitDialog calls this once.
    for (QGroupBox* box : findChildren<QGroupBox*>(Qt::FindDirectChildrenOnly))
        box->resize(box->width(), box->height() + dy);
    for (int id : {int(ui::IDOK), int(ui::IDCANCEL), kHelp})
        if (QWidget* w = GetDlgItem(id))
            w->move(w->x(), w->y() + dy);
    setFixedSize(width(), height() + dy);

    for (int i = 0; i < kPorts; ++i) {
        QWidget* radio = GetDlgItem(kFirstPort + i);
        if (!radio)
            continue;
        if (!m_pDevices[i]) {
            m_pDevices[i] = new QLabel(this);
            m_pDevices[i]->setStyle(DialogStyle()); // greyed like the template's controls
            m_pDevices[i]->setObjectName(QStringLiteral("portDevice%1").arg(i + 1));
        }
        QLabel* label = m_pDevices[i];
        QFont small = font();
        // pixelSize is -1 for a font sized in points, and setPixelSize takes only values above
        // zero.
        small.setPixelSize(std::max(1, font().pixelSize() - 2));
        label->setFont(small);
        const int width = DluToPixelsX(48);
        label->setGeometry(radio->x(), radio->y() + radio->height() + 1, width,
                           QFontMetrics(small).height());
        const std::string name = PortDeviceName(i + 1);
        std::error_code ec;
        // A name alone does not prove a device, since PortDeviceName returns the bare path of a
        // missing one; such a label is greyed.
        const bool present =
            !name.empty() && std::filesystem::exists(PortDevicePath(ComName(i + 1).c_str()), ec);
        label->setToolTip(ToQt(name));
        label->setText(QFontMetrics(small).elidedText(ToQt(name), Qt::ElideMiddle, width));
        label->setEnabled(present);
        label->show();
    }
}

void CSerialPortDlg::ReadRadio() {
    m_nRadio = -1;
    for (int i = 0; i < kPorts; ++i)
        if (IsDlgButtonChecked(kFirstPort + i))
            m_nRadio = static_cast<int16_t>(i);
}

bool CSerialPortDlg::OnInitDialog() {
    const bool ok = ErrorScope([&] {
        CRemoteFileSys& link = Link();
        int16_t port = 0;
        int16_t baud = 0;
        if (link.CheckLink(&port, &baud)) {
            EndDialog(ui::IDOK);
            return;
        }
        link.Disconnect(false);

        bool automatic = true;
        // A port the link already knows is tried unasked, a saved one only if valid. With port 0
        // from the link and no saved value, port 2 is preselected but waits for the user.
        if (port < 1 || port > kPorts) {
            bool configured = false;
            port = ReadSettingsPort(&configured);
            automatic = configured;
        }
        if (baud != kLinkBaud)
            baud = ReadSettingsBaud();
        link.SetPortAndBaud(port, baud);
        m_nRadio = static_cast<int16_t>(port - 1);
        CDialog::OnInitDialog();
        CheckDlgButton(kFirstPort + m_nRadio, true);
        ShowPortDevices();
        CenterWindow();

        // Only a port that is there and free is tried unasked; the probe leaves it closed.
        if (automatic) {
            const std::string device = PortDevicePath(ComName(port).c_str());
            const platform::PortState state = platform::ProbePort(device.c_str());
            if (state == platform::PortState::Free)
                RunConnect();
            else
                TellWhyNotTried(device, state);
        }
    });
    if (!ok) {
        SetErrorHelp();
        g_error.Report(true);
        EndDialog(ui::IDCANCEL);
    }
    return true;
}

void CSerialPortDlg::TellWhyNotTried(const std::string& device, platform::PortState state) {
    // The port that worked last cannot be used now: say so, or the user sees the dialog
    // open without knowing why it did not connect by itself.
    uint32_t code = wexon::kErrPortInUse; // "Port is in use by another application."
    switch (state) {
    case platform::PortState::Free:
        return;
    case platform::PortState::Missing:
        code = wexon::kErrNoSuchPort; // "The selected port '%1' does not exist."
        break;
    case platform::PortState::AccessDenied:
        code = wexon::kErrPortAccess;
        break;
    case platform::PortState::NotSerial:
        code = wexon::kErrNotSerialPort; // "The selected port '%1' is not a serial port."
        break;
    case platform::PortState::InUse:
        break;
    }
    g_error.Set(code, sevWarning, device.c_str(), nullptr, kErrorHelpContext);
    g_error.Report(true);
}

// Does not call the base class: RunConnect ends the dialog when the link is up, and after a
// failure it stays open for another choice.
void CSerialPortDlg::OnOK() {
    ErrorScope([&] {
        ReadRadio();
        Link().SetPortAndBaud(static_cast<int16_t>(m_nRadio + 1), 0);
        RunConnect();
    });
    // RunConnect reports its own failures, so this serves errors raised before it, such as Link()
    // finding no remote side.
    SetErrorHelp();
    g_error.Report(true);
}

int CSerialPortDlg::RunConnect() {
    bool up = false;
    ErrorScope([&] {
        delete m_pProgress;
        // Cleared before the new, so that a failing construction does not leave a freed pointer
        // for the code below or the destructor to delete again.
        m_pProgress = nullptr;
        m_pProgress = new CProgressDlg(this);
        int16_t port = 0;
        if (Link().CheckLink(&port, nullptr)) {
            up = true;
            return;
        }
        // CheckLink has filled in the port although the link is down. The text lives in a member
        // because the progress dialog is given only a pointer to it.
        platform::CopyBounded(m_szStatus,
                              FormatPortMessage(res::String(kStrConnecting), port).c_str());
        m_pProgress->m_pszStatus = m_szStatus;
        m_pProgress->m_nStartMsg = g_msgConnecting;
        m_pProgress->m_lDone = 0;
        m_pProgress->m_lTotal = 0;
        m_pProgress->DoModal();
        // The modal result is not used: OnConnecting ends with IDOK after a failure too, so the
        // link itself is asked.
        up = Link().CheckLink(nullptr, nullptr);
    });
    if (up) {
        EndDialog(ui::IDOK);
        g_error.Report(true);
        return 1;
    }
    // Shows why the attempt failed; the link is closed and the user may try again.
    g_error.Report(true);
    if (m_pProgress) {
        if (m_pProgress->isVisible() && !m_pProgress->IsEnded())
            m_pProgress->EndDialog(ui::IDCANCEL);
        delete m_pProgress;
        m_pProgress = nullptr;
    }
    return 0;
}

int CSerialPortDlg::OnConnecting() {
    CProgressDlg* progress = m_pProgress;
    if (progress == nullptr || progress->IsEnded())
        return 0; // no attempt waits for this message
    ErrorScope([&] {
        ui::Broadcast(g_msgUpdateStatus);
        Link().Connect(&progress->m_lDone, &progress->m_lTotal);
    });
    // Outside the scope, so that it also runs after a failed Connect; otherwise DoModal in
    // RunConnect would go on waiting.
    progress->EndDialog(ui::IDOK);
    return 0;
}

bool CSerialPortDlg::OnRegisteredMessage(unsigned message) {
    if (message != g_msgConnecting)
        return false;
    OnConnecting();
    return true;
}

bool CSerialPortDlg::OnCommand(int id) {
    if (id == kHelp || id == kHelpCommand) {
        ui::ShowHelp(kHelpContext);
        return true;
    }
    return CDialog::OnCommand(id);
}
