// Opening, verifying and closing the link.
#include "link/link_port.h"
#include "feedback/app_exception.h"
#include "link/link_constants.h"
#include "link/link_errors.h"
#include "link/port_names.h"
#include "platform/format.h"
#include "platform/run_state.h"
#include "platform/tick.h"

#include <cstring>
#include <string_view>

namespace wexon {

namespace {

// Runs work and forgets whatever it raises, leaving the error record as it was; unlike
// QuietScope it leaves the saved code of an enclosing scope alone.
template <class F> void Discarding(F&& work) {
    const uint32_t code = g_error.GetCode();
    try {
        work();
    } catch (...) {
        g_error.RestoreCode(code);
    }
}

} // namespace

CLinkPort::CLinkPort() {
    SetTimeout(kDefaultTimeout);
}

CLinkPort::~CLinkPort() {
    const uint32_t code = g_error.GetCode();
    Disconnect(true);
    g_error.RestoreCode(code);
}

void CLinkPort::WaitAckKeepingError() {
    Discarding([&] { WaitAck(); });
}

void CLinkPort::SetPortAndBaud(int16_t port, int16_t baud) {
    if (port != 0)
        m_nPort = port;
    if (baud != 0)
        m_nBaud = static_cast<uint16_t>(baud);
}

void CLinkPort::CheckOpenResult(int16_t id, const char* devicePath) {
    if (id >= 0)
        return;
    switch (id) {
    case -1:
        g_error.SetAndThrow(kErrNoSuchPort, 0, devicePath);
        break;
    case -2:
        g_error.ThrowError(kErrPortInUse);
        break;
    case -3:
        g_error.ThrowError(kErrPortNotOpen);
        break;
    case -4:
        g_error.ThrowError(kErrOutOfMemory);
        break;
    case -5:
        g_error.ThrowError(kErrPortDefaults);
        break;
    case -10:
        g_error.ThrowError(kErrNoPortHardware);
        break;
    case -11:
        g_error.ThrowError(kErrPortByteSize);
        break;
    case -12:
        g_error.ThrowError(kErrPortBaud);
        break;
    case platform::kCommAccessDenied:
        g_error.ThrowError(kErrPortAccess);
        break;
    case platform::kCommNotSerial:
        g_error.SetAndThrow(kErrNotSerialPort, 0, devicePath);
        break;
    default:
        g_error.ThrowError(kErrProtocol);
        break;
    }
}

void CLinkPort::Open(const char* devicePath, const char* shownName) {
    if (m_nPort == 0)
        m_nPort = kDefaultPort;
    if (m_nBaud == 0)
        m_nBaud = kDefaultBaud;
    const int16_t id = platform::OpenComm(devicePath, kQueueSize, kQueueSize);
    // A port already open stays known, so that the clean-up closes it.
    if (id >= 0)
        m_idComDev = id;
    CheckOpenResult(id, shownName != nullptr ? shownName : devicePath);
    char mode[32];
    platform::FormatInto(mode, "COM%d:%d,n,8,1", m_nPort, m_nBaud);
    if (platform::BuildCommDcb(mode, &m_dcb) != 0 ||
        platform::SetCommState(m_idComDev, &m_dcb) != 0)
        g_error.ThrowError(kErrPortSettings);
}

void CLinkPort::SetProgress(int32_t* plElapsed, int32_t* plTotal) {
    m_plElapsed = plElapsed;
    m_plTotal = plTotal;
}

bool CLinkPort::Connect(int32_t* plElapsed, int32_t* plTotal) {
    if (m_nPort == 0)
        m_nPort = kDefaultPort;
    if (m_nBaud == 0)
        m_nBaud = kDefaultBaud;
    const bool ok = ErrorScope([&] {
        SetProgress(plElapsed, plTotal);
        m_bAttempt = plElapsed != nullptr && plTotal != nullptr;
        if (m_bAttempt) {
            m_dwAttemptStart = platform::GetTickCount();
            *plElapsed = 0;
            *plTotal = static_cast<int32_t>(kConnectAttemptTime / 100);
        }
        char name[16];
        platform::FormatInto(name, "COM%d", m_nPort);
        const std::string device = PortDevicePath(name);
        Open(device.c_str(), device.empty() ? name : nullptr);
        if (!Handshake())
            g_error.ThrowError(kErrCannotConnect);
        m_nBaud = static_cast<uint16_t>(m_dcb.baud);
        m_bConnected = 1;
    });
    if (!ok) {
        Disconnect(true);
        m_idComDev = -1;
        m_bConnected = 0;
        if (platform::g_run.IsCancelRequested())
            g_error.Clear();
    }
    SetProgress(nullptr, nullptr);
    m_bAttempt = false;
    return m_bConnected != 0;
}

void CLinkPort::Disconnect(bool bSendExit) {
    Discarding([&] {
        if (m_bConnected && bSendExit) {
            PutString(kExitLine);
            PutByte(kCommandEnd);
        }
    });
    Discarding([&] {
        if (m_idComDev != -1)
            platform::CloseComm(m_idComDev);
    });
    m_bConnected = 0;
    m_idComDev = -1;
}

bool CLinkPort::CheckLink(int16_t* pPort, int16_t* pBaud) {
    if (pPort != nullptr)
        *pPort = m_nPort;
    if (pBaud != nullptr)
        *pBaud = static_cast<int16_t>(m_nBaud);
    if (m_bConnected && !Handshake())
        Disconnect(false);
    return m_bConnected != 0;
}

// One handshake; 0 when it passed, else the code of its failure. The lines between the two
// commands' answers are read without emptying the queue behind an acknowledgement, so an
// answer that arrives late is not thrown away with it.
uint32_t CLinkPort::HandshakeOnce() {
    uint32_t failure = 0;
    const uint32_t saved = g_error.GetCode();
    try {
        PutString("\x1b"
                  "AKon");
        PutByte(kCommandEnd);
        PutString("\x1b"
                  "EBon");
        PutByte(kCommandEnd);
        // The answer of a device that switched both modes on, each line with its end.
        ExpectBytes(static_cast<int>(std::strlen("Acknowledge = on") + std::strlen(kAckLine) +
                                     std::strlen("Echoback = on") + std::strlen(kAckLine)) +
                    8);
        ReadLine(m_szReply, false);
        const std::string_view opening = m_szReply;
        if (opening.starts_with("Acknowledge = on")) {
            WaitAckLine(false);
            ReadLine(m_szReply, false);
            if (!std::string_view(m_szReply).starts_with("Echoback = on"))
                g_error.ThrowError(kErrHandshakeEchoback);
            WaitAck();
        } else if (opening.starts_with(kAckLine)) {
            ReadLine(m_szReply, false);
            if (!std::string_view(m_szReply).starts_with("Echoback = on"))
                g_error.ThrowError(kErrHandshakeEchoback);
            WaitAck();
        } else if (opening.starts_with("Echoback = on")) {
            WaitAck();
        } else {
            g_error.ThrowError(kErrHandshakeOpening);
        }
    } catch (const CAppException& e) {
        failure = e.GetCode();
    } catch (...) {
        failure = kErrProtocol;
    }
    g_error.RestoreCode(saved);
    return failure;
}

// A program killed or a cable pulled in the middle of a transfer leaves the device inside it,
// taking the handshake for line noise (or for block data). An upload waits for a block, the
// end marker or the cancel; a download for the answer to a block or to its end, or, when the
// program went before answering its opening, for the go. The cancel exchange brings it back
// to commands: 0x02 until it answers 0x02, each answer waited for briefly, the whole bounded
// in bytes and time. A byte that does not come is no failure: inside a block the next 0x02
// bytes are its end and check. A device that answers no 0x02 at all may be waiting for a
// download's go: given it, it starts sending at once, and the cancel ends the download.
void CLinkPort::EndStrayTransfer() {
    const uint32_t saved = g_error.GetCode();
    const uint32_t oldTimeout = SetTimeout(kStrayAnswerWait);
    try {
        if (!CancelStrayTransfer(false)) {
            PutByte(0xFF);
            CancelStrayTransfer(true);
        }
    } catch (...) {
    }
    g_error.RestoreCode(saved);
    SetTimeout(oldTimeout);
}

// Sends 0x02 until the device answers 0x02 (then reads its acknowledgement) or the time is up;
// with untilQuiet also once a wait brings nothing. Whether the device answered.
bool CLinkPort::CancelStrayTransfer(bool untilQuiet) {
    const uint32_t saved = g_error.GetCode();
    const uint32_t deadline = platform::GetTickCount() + kStrayCancelTime;
    for (int i = 0; i < kMaxCancelBytes && platform::TickBefore(platform::GetTickCount(), deadline);
         ++i) {
        PutByte(0x02);
        uint8_t answer = 0;
        try {
            answer = GetByte();
        } catch (const CAppException&) {
            g_error.RestoreCode(saved);
            if (untilQuiet)
                return false;
            continue;
        }
        if (answer == 0x02) {
            WaitAckKeepingError();
            return true;
        }
    }
    return false;
}

bool CLinkPort::Handshake() {
    const uint32_t oldTimeout = SetTimeout(kHandshakeTimeout);
    // The second command empties the receive queue as it goes out; when that cuts the first
    // answer in two, the opening reads as garbage although the device is fine. One more
    // round settles it; a device that stays silent is not asked twice.
    uint32_t failure = HandshakeOnce();
    if (failure != 0 && failure != kErrNotResponding)
        failure = HandshakeOnce();
    // Still no valid answer: the device may be inside a transfer an earlier program left.
    // The connection's bar goes on over these waits: it measures the whole attempt.
    if (failure != 0) {
        EndStrayTransfer();
        SetTimeout(kHandshakeTimeout);
        failure = HandshakeOnce();
    }
    SetTimeout(oldTimeout);
    return failure == 0;
}

} // namespace wexon
