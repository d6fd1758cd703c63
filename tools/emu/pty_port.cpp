/*
 * Opens a pseudo-terminal pair in raw mode and counts the clients of its slave side through
 * inotify. Open has to succeed first, because Link uses the slave path and ClientsLeft the
 * descriptors that it stores. When Open fails halfway, what it has acquired stays in the members
 * until the destructor releases it.
 */
#include "tools/emu/pty_port.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/inotify.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

namespace emu {

namespace {

bool MakeRaw(int fd) {
    // Starts from the current settings, so whatever cfmakeraw leaves alone, such as the line
    // speed, is kept.
    termios t{};
    if (tcgetattr(fd, &t) != 0)
        return false;
    cfmakeraw(&t);
    t.c_cc[VMIN] = 1;
    t.c_cc[VTIME] = 0;
    return tcsetattr(fd, TCSANOW, &t) == 0;
}

// Reads errno, so it has to be called straight after the call that failed.
std::string SystemError(const char* what) {
    return std::string(what) + ": " + std::strerror(errno);
}

} // namespace

PtyPort::~PtyPort() {
    if (m_watch >= 0)
        close(m_watch);
    if (!m_link.empty())
        unlink(m_link.c_str());
    if (m_slave >= 0)
        close(m_slave);
    if (m_master >= 0)
        close(m_master);
}

bool PtyPort::Open(std::string& error) {
    // O_NONBLOCK lets Serve's reads and writes return EAGAIN instead of stalling its loop.
    m_master = posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (m_master < 0) {
        error = SystemError("posix_openpt");
        return false;
    }
    if (grantpt(m_master) != 0 || unlockpt(m_master) != 0) {
        error = SystemError("unlockpt");
        return false;
    }
    char name[128];
    if (ptsname_r(m_master, name, sizeof name) != 0) {
        error = SystemError("ptsname");
        return false;
    }
    m_slavePath = name;
    m_slave = open(name, O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (m_slave < 0) {
        error = SystemError(name);
        return false;
    }
    if (!MakeRaw(m_slave) || !MakeRaw(m_master)) {
        error = SystemError("tcsetattr");
        return false;
    }
    // Watched after the emulator's own open, so only the clients count.
    m_watch = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    // A failed watch is no error: m_watch stays -1, and Serve then polls without it and never
    // learns of clients leaving.
    if (m_watch >= 0 &&
        inotify_add_watch(m_watch, name, IN_OPEN | IN_CLOSE_WRITE | IN_CLOSE_NOWRITE) < 0) {
        close(m_watch);
        m_watch = -1;
    }
    return true;
}

bool PtyPort::ClientsLeft() {
    alignas(inotify_event) char buf[4096];
    bool left = false;
    while (true) {
        ssize_t n = read(m_watch, buf, sizeof buf);
        if (n <= 0)
            break;
        // Events vary in length: each is a header followed by ev->len bytes of name.
        for (ssize_t pos = 0; pos + static_cast<ssize_t>(sizeof(inotify_event)) <= n;) {
            auto* ev = reinterpret_cast<inotify_event*>(buf + pos);
            if (ev->mask & IN_OPEN)
                ++m_clients;
            if ((ev->mask & (IN_CLOSE_WRITE | IN_CLOSE_NOWRITE)) && m_clients > 0 &&
                --m_clients == 0)
                left = true;
            pos += static_cast<ssize_t>(sizeof(inotify_event) + ev->len);
        }
    }
    // The count is tested again because one batch can hold close and reopen: open, close, open
    // gives 1, 0, 1, so left is true although a client is there.
    if (left && m_clients == 0) {
        ioctl(m_slave, TIOCNXCL);
        // Only what was meant for the client that left: its own last bytes (the exit
        // command) are still on their way to the device and must be read.
        tcflush(m_slave, TCIFLUSH);
        return true;
    }
    return false;
}

bool PtyPort::Link(const std::string& linkPath, std::string& error) {
    struct stat st {};
    // lstat looks at the link itself, not its target. Anything other than a link stays, and
    // symlink then fails with EEXIST.
    if (lstat(linkPath.c_str(), &st) == 0 && S_ISLNK(st.st_mode))
        unlink(linkPath.c_str()); // a link left by an earlier run; never a real file
    if (symlink(m_slavePath.c_str(), linkPath.c_str()) != 0) {
        error = SystemError(linkPath.c_str());
        return false;
    }
    // Set only after success, so the destructor never unlinks a path this object did not create.
    m_link = linkPath;
    return true;
}

} // namespace emu
