// A bare serial client for the emulator's tests: raw bytes over the pty, no link library.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

namespace emutest {

class RawClient {
  public:
    explicit RawClient(const std::string& ptyPath);
    ~RawClient();
    RawClient(const RawClient&) = delete;
    RawClient& operator=(const RawClient&) = delete;

    bool IsOpen() const { return m_fd >= 0; }
    int Fd() const { return m_fd; }
    void Send(const std::string& bytes);
    // Empties the receive queue, as the program does before every command text.
    void Flush();
    // One byte, or nothing after the timeout.
    std::optional<uint8_t> Byte(std::chrono::milliseconds timeout = std::chrono::seconds(5));
    // Bytes until the text ends with `end` (included), or what came before the timeout.
    std::string Until(const std::string& end,
                      std::chrono::milliseconds timeout = std::chrono::seconds(5));
    // Everything that arrives within the window.
    std::string Drain(std::chrono::milliseconds window);

    // A command text with its '!' after a flush; the answer up to the acknowledgement line.
    std::string Command(const std::string& text);
    void Handshake(); // AKon and EBon, answers discarded

  private:
    int m_fd = -1;
};

std::string Esc(const std::string& text);
extern const std::string kAck; // ESC "ACK" CR LF

} // namespace emutest
