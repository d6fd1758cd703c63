/*
 * Talks to a pty directly: a command goes out as ESC, the text and '!', and the answer is read
 * byte by byte up to an ESC ACK line. The descriptor is non-blocking, so reads retry and wait in
 * poll against a steady-clock deadline, with Byte as the one place that reads. Command and
 * Handshake flush first, so that old input is not taken for the new answer.
 */
#include "tests/emu/raw_client.h"

#include <fcntl.h>
#include <poll.h>
#include <stdexcept>
#include <termios.h>
#include <unistd.h>

namespace emutest {

// The literal is split because \x takes every hex digit that follows: in one piece, the A and C of
// ACK would join the escape.
const std::string kAck = "\x1b"
                         "ACK\r\n";

std::string Esc(const std::string& text) {
    return "\x1b" + text;
}

RawClient::RawClient(const std::string& ptyPath) {
    m_fd = open(ptyPath.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (m_fd < 0)
        return;
    termios t{};
    tcgetattr(m_fd, &t);
    // Raw mode turns off echo and the CR/LF translation; with CR turned into LF on input, kAck
    // would never match.
    cfmakeraw(&t);
    tcsetattr(m_fd, TCSANOW, &t);
}

RawClient::~RawClient() {
    if (m_fd >= 0)
        close(m_fd);
}

void RawClient::Send(const std::string& bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = write(m_fd, bytes.data() + done, bytes.size() - done);
        if (n > 0) {
            done += static_cast<size_t>(n);
        } else {
            pollfd p{m_fd, POLLOUT, 0};
            if (poll(&p, 1, 5000) <= 0)
                throw std::runtime_error("pty write stalled");
        }
    }
}

void RawClient::Flush() {
    tcflush(m_fd, TCIFLUSH);
}

std::optional<uint8_t> RawClient::Byte(std::chrono::milliseconds timeout) {
    auto deadline = std::chrono::steady_clock::now() + timeout;
    while (true) {
        uint8_t b = 0;
        // Reading comes before the time check, so a queued byte is returned even with a zero
        // timeout.
        if (read(m_fd, &b, 1) == 1)
            return b;
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                        deadline - std::chrono::steady_clock::now())
                        .count();
        if (left <= 0)
            return std::nullopt;
        pollfd p{m_fd, POLLIN, 0};
        poll(&p, 1, static_cast<int>(left));
    }
}

std::string RawClient::Until(const std::string& end, std::chrono::milliseconds timeout) {
    std::string got;
    auto deadline = std::chrono::steady_clock::now() + timeout;
    // The size test comes first because the subtraction is unsigned and would wrap while got is
    // shorter than end.
    while (got.size() < end.size() || got.compare(got.size() - end.size(), end.size(), end) != 0) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            break;
        auto b = Byte(left);
        if (!b)
            break;
        got.push_back(static_cast<char>(*b));
    }
    return got;
}

std::string RawClient::Drain(std::chrono::milliseconds window) {
    std::string got;
    auto deadline = std::chrono::steady_clock::now() + window;
    while (true) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            return got;
        if (auto b = Byte(left))
            got.push_back(static_cast<char>(*b));
    }
}

std::string RawClient::Command(const std::string& text) {
    Flush();
    Send(Esc(text) + "!");
    return Until(kAck);
}

void RawClient::Handshake() {
    Flush();
    Send(Esc("AKon") + "!");
    Flush();
    Send(Esc("EBon") + "!");
    // Waiting for the echo line together with its ACK keeps a late ACK of the first command from
    // ending the wait.
    Until("Echoback = on\r\n" + kAck);
}

} // namespace emutest
