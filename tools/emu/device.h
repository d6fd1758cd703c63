// The transfer application in PC-connect mode: reads commands from the program, answers
// them and runs the file transfers. Fed one byte at a time; its answers collect in Output().
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "tools/emu/command_parser.h"
#include "tools/emu/drive_store.h"
#include "tools/emu/faults.h"
#include "tools/emu/options.h"
#include "tools/emu/trace.h"

namespace emu {

using Clock = std::chrono::steady_clock;

class Transfer;

class Device {
  public:
    Device(const Options& opts, DriveStore& store, Faults& faults, Trace& trace);
    ~Device();

    void Receive(uint8_t b, Clock::time_point now);
    void Tick(Clock::time_point now);
    // The next moment Tick has work to do (Clock::time_point::max() when none).
    Clock::time_point NextDeadline() const;
    // Bytes waiting for the pty; the caller erases what it wrote.
    std::string& Output() { return m_out; }
    bool InTransfer() const { return m_transfer != nullptr; }
    // The program has closed the port: a transfer and unsent answers are dropped. The modes
    // stay, as on the handheld, which does not see the PC close its port.
    void LineClosed();

    // Used by the transfers.
    void Send(std::string_view bytes);
    void Line(std::string_view text); // text and CR LF
    DriveStore& Store() { return m_store; }
    Faults& GetFaults() { return m_faults; }
    Trace& Log() { return m_trace; }
    const Options& Opts() const { return m_opts; }

    static constexpr const char* kAckLine = "\x1b"
                                            "ACK";
    static constexpr const char* kNakLine = "\x1b"
                                            "NAK";
    static constexpr const char* kExitLine = "\x1b"
                                             "EX";

  private:
    void Execute(const Command& cmd, Clock::time_point now);
    void Ack();
    void Nak();
    void HandshakeAck(); // always with CR LF, so the next line stays separate
    void ReleaseAcknowledgeAnswer(bool timedOut);
    void AnswerStoreError(StoreResult res);
    std::string Absolute(const std::string& arg) const;

    // The text commands (commands.cpp).
    void CurrentDir(const std::string& arg);
    void FreeSpace(const std::string& arg);
    void Drives();
    void ListDirectory(const std::string& arg);
    void MakeDir(const std::string& arg);
    void RemoveDir(const std::string& arg);
    void RemoveFile(const std::string& arg);

    const Options& m_opts;
    DriveStore& m_store;
    Faults& m_faults;
    Trace& m_trace;
    CommandParser m_parser;
    std::unique_ptr<Transfer> m_transfer;
    std::string m_out;
    std::string m_currentDir = "b:";
    bool m_acknowledge = false;
    bool m_echoback = false;
    // The answer to "AKon" waits for the next command to start, so that which of the three
    // openings the program sees does not depend on timing.
    bool m_akonPending = false;
    Clock::time_point m_akonDeadline{};
};

} // namespace emu
