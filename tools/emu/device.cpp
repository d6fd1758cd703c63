/*
 * Plays the handheld's side of the cable. Each byte from the PC goes to the open transfer if there
 * is one, and otherwise to the command parser, whose finished commands Execute answers. Answers
 * pass through the faults and gather in m_out. Time comes from the caller, who passes it to
 * Receive and Tick and learns from NextDeadline when the next Tick is due.
 */
#include "tools/emu/device.h"

#include "tools/emu/download.h"
#include "tools/emu/transfer.h"
#include "tools/emu/upload.h"

namespace emu {

namespace {

// A program that sends "AKon" alone still gets its answer after this long.
constexpr std::chrono::milliseconds kAkonHold{300};

} // namespace

Device::Device(const Options& opts, DriveStore& store, Faults& faults, Trace& trace)
    : m_opts(opts), m_store(store), m_faults(faults), m_trace(trace) {}

Device::~Device() = default;

// The faults may change a byte or swallow it: one for which Outgoing gives nothing does not reach
// m_out.
void Device::Send(std::string_view bytes) {
    for (char c : bytes) {
        if (auto b = m_faults.Outgoing(static_cast<uint8_t>(c), InTransfer()))
            m_out.push_back(static_cast<char>(*b));
    }
}

void Device::Line(std::string_view text) {
    Send(text);
    Send("\r\n");
}

void Device::Ack() {
    if (!m_acknowledge)
        return;
    Send(kAckLine);
    if (!m_opts.bareAck)
        Send("\r\n");
}

void Device::Nak() {
    if (m_acknowledge)
        Line(kNakLine);
}

// Keeps its line end even with bareAck set, which shortens only what Ack sends.
void Device::HandshakeAck() {
    if (m_acknowledge)
        Line(kAckLine);
}

void Device::ReleaseAcknowledgeAnswer(bool timedOut) {
    m_akonPending = false;
    // After a timeout the full answer goes out, whatever the opening option says.
    Opening opening = timedOut ? Opening::Full : m_opts.opening;
    if (opening == Opening::Full) {
        Line("Acknowledge = on");
        HandshakeAck();
    } else if (opening == Opening::Ack) {
        HandshakeAck(); // the program's flush took the text line
    }
    // Opening::Echo: the flush took the whole answer.
}

void Device::Receive(uint8_t b, Clock::time_point now) {
    // The held answer goes out before this byte is handled, so it stays ahead of the answer to the
    // next command.
    if (m_akonPending)
        ReleaseAcknowledgeAnswer(false);
    if (m_transfer) {
        m_transfer->Receive(b, now);
        if (m_transfer->Finished())
            m_transfer.reset();
        return;
    }
    if (auto cmd = m_parser.Feed(b))
        Execute(*cmd, now);
}

void Device::LineClosed() {
    // The device cannot see the PC close its port: a transfer stays open until it ends, is
    // cancelled or (a download) gives up on a block that gets no answer; an upload keeps
    // what came.
    m_parser.Reset();
    // Output not yet taken is dropped, while the acknowledge and echo settings and the current
    // directory stay as they were.
    m_out.clear();
    m_akonPending = false;
}

void Device::Tick(Clock::time_point now) {
    if (m_akonPending && now >= m_akonDeadline)
        ReleaseAcknowledgeAnswer(true);
    if (m_transfer) {
        m_transfer->Tick(now);
        if (m_transfer->Finished())
            m_transfer.reset();
    }
}

// The earlier of the held answer's deadline and the transfer's; time_point::max() means that
// nothing is waiting.
Clock::time_point Device::NextDeadline() const {
    Clock::time_point next = Clock::time_point::max();
    if (m_akonPending)
        next = m_akonDeadline;
    if (m_transfer && m_transfer->Deadline() < next)
        next = m_transfer->Deadline();
    return next;
}

// With "b:\DOCS" as the current directory, an empty argument gives "b:\DOCS", "\GAMES" gives
// "b:\GAMES" and "X" gives "b:\DOCS\X". A path with a drive stays as it is.
std::string Device::Absolute(const std::string& arg) const {
    if (arg.size() >= 2 && arg[1] == ':')
        return arg;
    if (arg.empty())
        return m_currentDir;
    if (arg[0] == '\\')
        return m_currentDir.substr(0, 2) + arg;
    return m_currentDir + "\\" + arg;
}

// Ok sends nothing, which leaves the answer to a success to the caller. Apart from write
// protection, a failure still ends in Ack: the text line before it is what tells the error.
void Device::AnswerStoreError(StoreResult res) {
    switch (res) {
    case StoreResult::Ok:
        return;
    case StoreResult::WriteProtected:
        Line("Card is write protected.");
        Line(kExitLine); // the program reads this as write protection
        return;
    case StoreResult::FileNotFound:
        Line("File not found.");
        break;
    case StoreResult::AccessDenied:
    case StoreResult::NoSpace:
        Line("Access denied.");
        break;
    case StoreResult::FileExists:
        Line("File already exists.");
        break;
    case StoreResult::PathNotFound:
    case StoreResult::NoDrive:
        Line("Path not found.");
        break;
    }
    Ack();
}

void Device::Execute(const Command& cmd, Clock::time_point now) {
    m_trace.Event("command " + cmd.name + (cmd.arg.empty() ? "" : " " + cmd.arg));
    if (cmd.overlong) {
        // A transfer's refusal is sent directly, so it goes out even with acknowledge off, when
        // Nak would stay silent.
        if (cmd.kind != Command::Kind::Text)
            Send(std::string(1, '\0') + "\r\n" + kNakLine + "\r\n");
        else
            AnswerStoreError(StoreResult::PathNotFound);
        return;
    }
    if (cmd.kind == Command::Kind::Upload || cmd.kind == Command::Kind::Download) {
        if (cmd.kind == Command::Kind::Upload)
            m_transfer = std::make_unique<Upload>(*this, Absolute(cmd.arg), now);
        else
            m_transfer = std::make_unique<Download>(*this, Absolute(cmd.arg), now);
        // A transfer can be over as soon as it is made; left in place, it would take the first
        // byte of the next command.
        if (m_transfer->Finished())
            m_transfer.reset();
        return;
    }
    const std::string& n = cmd.name;
    if (n == "AKon") {
        // No answer is sent yet: the next byte to arrive, or the end of kAkonHold, releases it.
        m_acknowledge = true;
        m_akonPending = true;
        m_akonDeadline = now + kAkonHold;
    } else if (n == "AKoff") {
        m_acknowledge = false;
        Line("Acknowledge = off");
    } else if (n == "AK") {
        Line(m_acknowledge ? "Acknowledge = on" : "Acknowledge = off");
        Ack();
    } else if (n == "EBon") {
        // With the echobackOff option the command is still answered, but echo stays off and the
        // answer says so.
        m_echoback = !m_opts.echobackOff;
        Line(m_echoback ? "Echoback = on" : "Echoback = off");
        HandshakeAck();
    } else if (n == "EBoff") {
        m_echoback = false;
        Line("Echoback = off");
        Ack();
    } else if (n == "EB") {
        Line(m_echoback ? "Echoback = on" : "Echoback = off");
        Ack();
    } else if (n == "EX") {
        // The program leaves: back to the state after start.
        m_acknowledge = false;
        m_echoback = false;
        m_currentDir = "b:";
        m_trace.Event("program left PC-connect mode");
    } else if (n == "CD") {
        CurrentDir(cmd.arg);
    } else if (n == "FS") {
        FreeSpace(cmd.arg);
    } else if (n == "AD") {
        Drives();
    } else if (n == "LM") {
        ListDirectory(cmd.arg);
    } else if (n == "MD") {
        MakeDir(cmd.arg);
    } else if (n == "RD") {
        RemoveDir(cmd.arg);
    } else if (n == "RF") {
        RemoveFile(cmd.arg);
    } else {
        Line("Unknown command.");
        Nak();
    }
}

} // namespace emu
