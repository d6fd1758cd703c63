/*
 * Plays the device's end of a serial line on a pseudo-terminal. The test opens the path of the
 * slave side, while a script on a second thread reads and writes the master side. Join must come
 * before the test looks at anything the script has filled in.
 */
#include "tests/link/pty_peer.h"

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <stdexcept>
#include <termios.h>
#include <unistd.h>

PtyPeer::PtyPeer() {
    m_master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (m_master < 0 || ::grantpt(m_master) != 0 || ::unlockpt(m_master) != 0)
        throw std::runtime_error("no pseudo-terminal");
    m_path = ::ptsname(m_master);
    // Holding the slave open keeps the raw mode in force, without echo or line-end translation,
    // whoever else opens and closes the path.
    m_slave = ::open(m_path.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
    termios t{};
    ::tcgetattr(m_slave, &t);
    ::cfmakeraw(&t);
    ::tcsetattr(m_slave, TCSANOW, &t);
}

PtyPeer::~PtyPeer() {
    Join();
    ::close(m_slave);
    ::close(m_master);
}

void PtyPeer::Run(std::function<void(PtyPeer&)> script) {
    // Assigning to a thread that is still joinable would end the program.
    Join();
    m_thread = std::thread([this, script] { script(*this); });
}

void PtyPeer::Join() {
    if (m_thread.joinable())
        m_thread.join();
}

// The timeout covers all n bytes together. On failure, out keeps whatever did arrive.
bool PtyPeer::Read(std::vector<uint8_t>& out, size_t n, int timeoutMs) {
    out.clear();
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (out.size() < n) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                        end - std::chrono::steady_clock::now())
                        .count();
        if (left <= 0)
            return false;
        pollfd p{m_master, POLLIN, 0};
        if (::poll(&p, 1, static_cast<int>(left)) <= 0)
            continue;
        uint8_t c;
        if (::read(m_master, &c, 1) == 1) {
            out.push_back(c);
            m_received.push_back(static_cast<char>(c));
        } else {
            return false;
        }
    }
    return true;
}

// Here the timeout applies to each byte anew, and running out gives an empty string.
std::string PtyPeer::ReadUntil(const std::string& endText, int timeoutMs) {
    std::string got;
    std::vector<uint8_t> one;
    while (got.size() < endText.size() ||
           got.compare(got.size() - endText.size(), endText.size(), endText) != 0) {
        if (!Read(one, 1, timeoutMs))
            return "";
        got.push_back(static_cast<char>(one[0]));
    }
    return got;
}

void PtyPeer::Write(const std::string& bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = ::write(m_master, bytes.data() + done, bytes.size() - done);
        if (n > 0)
            done += static_cast<size_t>(n);
        else if (n < 0 && errno != EINTR && errno != EAGAIN)
            return;
    }
}

void PtyPeer::Write(const std::vector<uint8_t>& bytes) {
    Write(std::string(bytes.begin(), bytes.end()));
}
