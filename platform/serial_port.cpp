/*
 * Runs up to 16 serial lines through a fixed table of slots, where the id a caller holds is the
 * slot's index. OpenComm finds a free slot and has TakePort check, open and lock the device;
 * SetCommState then sets the line up and works out how long one character takes, which
 * WaitCommBytes needs. ReadComm fills the slot's read-ahead buffer from the line and hands bytes
 * out of it, so waiting, flushing and counting must take that buffer into account too. CloseComm
 * undoes the locking and frees the slot.
 */
#include "platform/serial_port.h"

#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <termios.h>
#include <thread>
#include <time.h>
#include <unistd.h>

namespace platform {
namespace {

// Bytes read from the line but not yet handed out: GetByte-sized reads then cost no system
// call each.
constexpr int kReadAhead = 4096;
constexpr int kMaxPorts = 16;
// A program that has just ended (killed, or closing the port a moment ago) may not have let
// go of the port yet, and a pty keeps the exclusive flag until the program at its other end
// has seen the close: a port in use is tried again for this long before it counts as held.
constexpr std::chrono::milliseconds kReleaseWait{2000};
constexpr std::chrono::milliseconds kReleaseRetry{50};

// One slot of the table; fd below 0 marks it free. The bytes not yet handed out run from
// ahead[head] up to, not including, ahead[tail], so head == tail means none, and 0 <= head <= tail
// <= kReadAhead must hold.
struct Port {
    int fd = -1;
    int head = 0;
    int tail = 0;
    uint32_t writes = 0;
    uint32_t reads = 0;
    uint32_t waits = 0;
    int64_t byteNs = 0; // one character's time on the line at its speed; 0 before SetCommState
    unsigned char ahead[kReadAhead];
};

Port g_ports[kMaxPorts];
CommTraceHook g_traceHook = nullptr;

// The range test has to stand before the table is indexed. A closed slot is given out again, so an
// id kept after CloseComm may later name another port.
Port* Lookup(int16_t id) {
    if (id < 0 || id >= kMaxPorts || g_ports[id].fd < 0)
        return nullptr;
    return &g_ports[id];
}

struct BaudEntry {
    uint32_t baud;
    speed_t speed;
};
constexpr BaudEntry kBauds[] = {{110, B110},     {300, B300},     {600, B600},      {1200, B1200},
                                {2400, B2400},   {4800, B4800},   {9600, B9600},    {19200, B19200},
                                {38400, B38400}, {57600, B57600}, {115200, B115200}};

bool SpeedFor(uint32_t baud, speed_t* speed) {
    for (const auto& e : kBauds)
        if (e.baud == baud) {
            *speed = e.speed;
            return true;
        }
    return false;
}

// 0 for a speed outside the table; SetCommState takes that as a failure, which also keeps it from
// dividing by 0.
uint32_t BaudFor(speed_t speed) {
    for (const auto& e : kBauds)
        if (e.speed == speed)
            return e.baud;
    return 0;
}

// "LCK.." + the device's name below /dev with '/' as '_' (LCK..ttyS0, LCK..pts_3).
std::string LockFileFor(const std::string& path) {
    std::string name = path;
    if (name.rfind("/dev/", 0) == 0)
        name = name.substr(5);
    for (char& c : name)
        if (c == '/')
            c = '_';
    return "/run/lock/LCK.." + name;
}

// A lock counts only while its owner runs: a file that cannot be opened, is empty or holds no
// positive process number is taken as no lock. O_NOFOLLOW makes a symbolic link fail to open, so
// that counts as none too.
bool LockFileIsLive(const std::string& lockFile) {
    int fd = ::open(lockFile.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0)
        return false;
    char text[64];
    ssize_t n = ::read(fd, text, sizeof text - 1);
    ::close(fd);
    if (n <= 0)
        return false;
    long pid = 0;
    if (n == 4) { // the old binary form: a native int
        int32_t raw;
        std::memcpy(&raw, text, 4);
        pid = raw;
    } else {
        text[n] = '\0';
        char* end = nullptr;
        pid = std::strtol(text, &end, 10);
        if (end == text)
            return false;
    }
    // To kill, 0 and negative numbers mean process groups, and a number above INT_MAX would be cut
    // by the cast to some other process's.
    if (pid <= 0 || pid > INT_MAX)
        return false;
    // Signal 0 sends nothing and only tests whether the process exists; EPERM means it does, but
    // belongs to another user.
    return ::kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM;
}

int16_t ResultForOpenError(int err) {
    switch (err) {
    case EACCES:
    case EPERM:
        return kCommAccessDenied;
    case EBUSY:
        return kCommInUse;
    case ENOMEM:
        return kCommNoMemory;
    default:
        return kCommBadPort;
    }
}

// 0 when the path is a serial line, else a negative result. Only a character device of the
// tty subsystem is one; opening some other devices read-write does something of its own, so
// a device the kernel's device table names is judged from it, and one it does not name (a
// pseudo-terminal) is asked read-only whether it is a terminal.
int CheckLineKind(const char* devicePath) {
    struct stat st {};
    if (::stat(devicePath, &st) != 0)
        return ResultForOpenError(errno);
    if (!S_ISCHR(st.st_mode))
        return kCommNotSerial;
    char entry[64];
    std::snprintf(entry, sizeof entry, "/sys/dev/char/%u:%u/subsystem", ::major(st.st_rdev),
                  ::minor(st.st_rdev));
    char target[PATH_MAX];
    const ssize_t n = ::readlink(entry, target, sizeof target - 1);
    if (n > 0) {
        // readlink writes no terminator, hence the byte kept free in the call above. Only the last
        // part of the link counts: a target ending in /class/tty passes.
        target[n] = '\0';
        const char* name = std::strrchr(target, '/');
        return std::strcmp(name ? name + 1 : target, "tty") == 0 ? 0 : kCommNotSerial;
    }
    const int fd = ::open(devicePath, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return ResultForOpenError(errno);
    const bool terminal = ::isatty(fd) != 0;
    ::close(fd);
    return terminal ? 0 : kCommNotSerial;
}

// Opens and takes the port; on success the descriptor, else a negative result.
int TakePort(const char* devicePath, int* fdOut) {
    if (devicePath == nullptr || devicePath[0] == '\0')
        return kCommBadPort;
    // The kind and the lock files are checked before the read-write open, so a port that fails
    // there is not opened for writing. *fdOut is set only on success, and each failure after the
    // open closes the descriptor.
    if (const int kind = CheckLineKind(devicePath); kind != 0)
        return kind;
    if (IsPortLockedByOther(devicePath))
        return kCommInUse;
    // O_NONBLOCK keeps the open from waiting for a carrier; O_NOCTTY keeps the line from becoming
    // the program's controlling terminal.
    int fd = ::open(devicePath, O_RDWR | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return ResultForOpenError(errno);
    if (!::isatty(fd)) {
        ::close(fd);
        return kCommNotSerial;
    }
    // The lock belongs to this one open of the device, so a second open conflicts with it even
    // inside this program. It binds only programs that ask for it, which is why the exclusive flag
    // is taken as well.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        int err = errno;
        ::close(fd);
        return err == EWOULDBLOCK ? kCommInUse : kCommBadPort;
    }
    int excl = 0;
    if (::ioctl(fd, TIOCGEXCL, &excl) == 0 && excl != 0 && ::geteuid() == 0) {
        // Someone else holds the flag; root alone gets past it, but must not.
        ::close(fd);
        return kCommInUse;
    }
    if (::ioctl(fd, TIOCEXCL) != 0) {
        ::close(fd);
        return kCommBadPort;
    }
    *fdOut = fd;
    return 0;
}

void ReleasePort(int fd) {
    // The flag would outlive the close on a pty whose other end stays open.
    ::ioctl(fd, TIOCNXCL);
    ::flock(fd, LOCK_UN);
    ::close(fd);
}

} // namespace

// Another program may have locked either name, so the path as given and the one it resolves to are
// both tried: with /dev/modem linked to /dev/ttyS0, LCK..modem and then LCK..ttyS0. devicePath
// must not be NULL; TakePort tests that before it calls.
bool IsPortLockedByOther(const char* devicePath) {
    std::string path = devicePath;
    if (LockFileIsLive(LockFileFor(path)))
        return true;
    char real[PATH_MAX];
    if (::realpath(devicePath, real) != nullptr && path != real)
        return LockFileIsLive(LockFileFor(real));
    return false;
}

int16_t OpenComm(const char* devicePath, unsigned receiveQueue, unsigned transmitQueue) {
    (void)receiveQueue; // the kernel sizes its own queues
    (void)transmitQueue;
    // The lowest free slot is found before the device is touched, so a full table fails with no
    // port taken.
    int16_t id = 0;
    while (id < kMaxPorts && g_ports[id].fd >= 0)
        ++id;
    if (id == kMaxPorts)
        return kCommNoMemory;
    int fd = -1;
    int result = TakePort(devicePath, &fd);
    // The time starts after the first attempt, and only kCommInUse leads to another. The calling
    // thread sleeps between attempts, up to about 40 times at 50 ms within the 2 s.
    const auto giveUp = std::chrono::steady_clock::now() + kReleaseWait;
    while (result == kCommInUse && std::chrono::steady_clock::now() < giveUp) {
        std::this_thread::sleep_for(kReleaseRetry);
        result = TakePort(devicePath, &fd);
    }
    if (result < 0)
        return static_cast<int16_t>(result);
    // From here the slot counts as open. What its last user left has to go: old read-ahead bytes
    // would be handed out as this port's, and an old byteNs would make WaitCommBytes sleep for the
    // wrong speed.
    g_ports[id].fd = fd;
    g_ports[id].head = g_ports[id].tail = 0;
    g_ports[id].writes = 0;
    g_ports[id].reads = 0;
    g_ports[id].waits = 0;
    g_ports[id].byteNs = 0;
    return id;
}

// dcb is written only once the whole string has passed, so a failure leaves it as it was. The port
// number is checked but not stored.
int BuildCommDcb(const char* mode, CommDcb* dcb) {
    if (mode == nullptr || dcb == nullptr)
        return -1;
    int port = 0;
    unsigned long baud = 0;
    char parity = 0;
    int data = 0;
    int stop = 0;
    char tail = 0;
    // tail is there to spoil the match: "COM2:9600,n,8,1" fills five fields, while
    // "COM2:9600,n,8,1x" fills six and is refused.
    if (std::sscanf(mode, "COM%d:%lu,%c,%d,%d%c", &port, &baud, &parity, &data, &stop, &tail) != 5)
        return -1;
    // Only the range is checked here: 14400 passes, and SetCommState turns it down because its
    // table has no such speed.
    if (port < 1 || baud == 0 || baud > 115200)
        return -1;
    // Makes an ASCII capital small, 'N' (0x4E) to 'n' (0x6E), since SetCommState compares with
    // small letters only.
    parity = static_cast<char>(parity | 0x20);
    if ((parity != 'n' && parity != 'e' && parity != 'o') || (data != 7 && data != 8) ||
        (stop != 1 && stop != 2))
        return -1;
    dcb->baud = static_cast<uint32_t>(baud);
    dcb->parity = parity;
    dcb->byteSize = static_cast<uint8_t>(data);
    dcb->stopBits = static_cast<uint8_t>(stop);
    return 0;
}

int SetCommState(int16_t id, CommDcb* dcb) {
    Port* p = Lookup(id);
    speed_t speed;
    if (p == nullptr || dcb == nullptr || !SpeedFor(dcb->baud, &speed))
        return -1;
    termios t{};
    if (::tcgetattr(p->fd, &t) != 0)
        return -1;
    // Raw: no line editing, no translation, no flow control, no signals.
    t.c_iflag &=
        ~(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON | IXOFF | IXANY | INPCK);
    t.c_oflag &= ~OPOST;
    t.c_lflag &= ~(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
    // CSIZE is a field of several bits, so it must be cleared before a size is or-ed in; CS7 on
    // top of an old CS8 would stay CS8.
    t.c_cflag &= ~(CSIZE | PARENB | PARODD | CSTOPB | CRTSCTS);
    t.c_cflag |= CREAD | CLOCAL | (dcb->byteSize == 7 ? CS7 : CS8);
    if (dcb->parity != 'n')
        t.c_cflag |= PARENB | (dcb->parity == 'o' ? PARODD : 0);
    if (dcb->stopBits == 2)
        t.c_cflag |= CSTOPB;
    // With both at 0 a read returns at once with whatever there is, so waiting is left to WaitComm
    // and WaitCommBytes.
    t.c_cc[VMIN] = 0;
    t.c_cc[VTIME] = 0;
    if (::cfsetispeed(&t, speed) != 0 || ::cfsetospeed(&t, speed) != 0)
        return -1;
    if (::tcsetattr(p->fd, TCSANOW, &t) != 0)
        return -1;
    // tcsetattr succeeds when any one change took: read the line back and check each.
    termios back{};
    if (::tcgetattr(p->fd, &back) != 0)
        return -1;
    if ((back.c_cflag & (CSIZE | PARENB | PARODD | CSTOPB)) !=
            (t.c_cflag & (CSIZE | PARENB | PARODD | CSTOPB)) ||
        (back.c_lflag & (ECHO | ICANON | ISIG)) != 0 || (back.c_oflag & OPOST) != 0 ||
        (back.c_iflag & (IXON | IXOFF | ICRNL | ISTRIP)) != 0)
        return -1;
    // The caller gets the speed the line reports, even when it differs from the one asked for.
    uint32_t actual = BaudFor(::cfgetospeed(&back));
    if (actual == 0)
        return -1;
    dcb->baud = actual;
    // A start bit, the data bits, the parity bit and the stop bits.
    const int bits = 1 + dcb->byteSize + (dcb->parity != 'n' ? 1 : 0) + dcb->stopBits;
    // For 9600,n,8,1 that is 1 + 8 + 0 + 1 = 10 bits, and 10 * 1000000000 / 9600 = 1041666 ns. The
    // product needs 64 bits.
    p->byteNs = static_cast<int64_t>(bits) * 1000000000 / actual;
    return 0;
}

// May take fewer bytes than count; sending the rest is up to the caller. The counter goes up once
// per call, not per retry after a signal, whereas ReadComm counts each retry.
int WriteComm(int16_t id, const void* buffer, int count) {
    Port* p = Lookup(id);
    if (p == nullptr || count < 0)
        return -1;
    if (count == 0)
        return 0;
    ++p->writes;
    for (;;) {
        ssize_t n = ::write(p->fd, buffer, static_cast<size_t>(count));
        if (n > 0 && g_traceHook)
            g_traceHook(id, true, buffer, static_cast<int>(n));
        if (n >= 0)
            return static_cast<int>(n);
        if (errno == EINTR)
            continue;
        return (errno == EAGAIN || errno == EWOULDBLOCK) ? 0 : -1;
    }
}

int ReadComm(int16_t id, void* buffer, int count) {
    Port* p = Lookup(id);
    if (p == nullptr || count < 0)
        return -1;
    // The line is read only when the buffer is empty, so a call never joins buffered bytes with
    // new ones and may return fewer than asked. With 100 bytes waiting and a count of 30, four
    // calls return 30, 30, 30 and 10 from a single read.
    if (p->head == p->tail) {
        p->head = p->tail = 0;
        for (;;) {
            ++p->reads;
            ssize_t n = ::read(p->fd, p->ahead, sizeof p->ahead);
            if (n > 0) {
                p->tail = static_cast<int>(n);
                if (g_traceHook)
                    g_traceHook(id, false, p->ahead, p->tail);
                break;
            }
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK)
                return -1;
            return 0;
        }
    }
    int n = p->tail - p->head;
    if (n > count)
        n = count;
    std::memcpy(buffer, p->ahead + p->head, static_cast<size_t>(n));
    p->head += n;
    return n;
}

int CommReadAhead(int16_t id) {
    Port* p = Lookup(id);
    return p ? p->tail - p->head : 0;
}

void SetCommTraceHook(CommTraceHook hook) {
    g_traceHook = hook;
}

int FlushComm(int16_t id, int queue) {
    Port* p = Lookup(id);
    if (p == nullptr)
        return -1;
    // The read-ahead must go along with the kernel's queue, or the next ReadComm would hand out
    // bytes from before the flush. Any queue other than 1 is taken as the transmit queue.
    if (queue == 1) {
        p->head = p->tail = 0;
        return ::tcflush(p->fd, TCIFLUSH) == 0 ? 0 : -1;
    }
    return ::tcflush(p->fd, TCOFLUSH) == 0 ? 0 : -1;
}

int GetCommError(int16_t id, CommStat* stat) {
    Port* p = Lookup(id);
    if (p == nullptr || stat == nullptr)
        return -1;
    stat->status = 0;
    // Bytes read ahead hide the kernel's: with 5 here and 200 there the answer is 5, the most the
    // next ReadComm could return.
    int waiting = p->tail - p->head;
    if (waiting == 0) {
        int kernel = 0;
        if (::ioctl(p->fd, FIONREAD, &kernel) == 0 && kernel > 0)
            waiting = kernel;
    }
    int out = 0;
    if (::ioctl(p->fd, TIOCOUTQ, &out) != 0 || out < 0)
        out = 0;
    // Held at 65535 to fit 16 bits; 70000 would otherwise wrap to 4464.
    stat->cbInQue = static_cast<uint16_t>(waiting > 0xFFFF ? 0xFFFF : waiting);
    stat->cbOutQue = static_cast<uint16_t>(out > 0xFFFF ? 0xFFFF : out);
    return 0;
}

int CloseComm(int16_t id) {
    Port* p = Lookup(id);
    if (p == nullptr)
        return -1;
    ReleasePort(p->fd);
    // Only this makes the slot free again, and it has to follow ReleasePort, which needs the
    // descriptor.
    p->fd = -1;
    p->head = p->tail = 0;
    return 0;
}

int WaitComm(int16_t id, bool forWrite, int timeoutMs) {
    Port* p = Lookup(id);
    if (p == nullptr)
        return -1;
    // poll sees only the kernel's queue; without this test it could wait the full time while bytes
    // lie in the buffer.
    if (!forWrite && p->head != p->tail)
        return 1;
    using Clock = std::chrono::steady_clock;
    // A fixed end, so that a poll repeated after a signal waits only for what is left. A negative
    // timeout counts as 0: one look and no waiting.
    const auto end = Clock::now() + std::chrono::milliseconds(timeoutMs < 0 ? 0 : timeoutMs);
    for (;;) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now());
        int wait = left.count() < 0 ? 0 : static_cast<int>(left.count());
        pollfd pfd{p->fd, static_cast<short>(forWrite ? POLLOUT : POLLIN), 0};
        ++p->waits;
        int r = ::poll(&pfd, 1, wait);
        if (r > 0)
            return (pfd.revents & (POLLERR | POLLNVAL)) ? -1 : 1;
        if (r == 0)
            return 0;
        if (errno != EINTR)
            return -1;
    }
}

int WaitCommBytes(int16_t id, int bytes, int timeoutMs) {
    Port* p = Lookup(id);
    if (p == nullptr)
        return -1;
    if (p->tail - p->head >= bytes || bytes <= 0 || p->byteNs == 0)
        return 0;
    // At 1041666 ns a byte, 100 bytes wanted with 20 ahead gives 80 * 1041666 = 83333280 ns, about
    // 83 ms; a timeoutMs of 50 cuts that to 50000000.
    int64_t ns = (bytes - (p->tail - p->head)) * p->byteNs;
    const int64_t most = static_cast<int64_t>(timeoutMs < 0 ? 0 : timeoutMs) * 1000000;
    if (ns > most)
        ns = most;
    if (ns == 0)
        return 0;
    // One sleep to an absolute time on the monotonic clock: a signal only resumes it.
    timespec until{};
    ::clock_gettime(CLOCK_MONOTONIC, &until);
    // Carries whole seconds over, as tv_nsec must stay below 1000000000: 900000000 + 250000000
    // becomes 1 s and 150000000 ns.
    ns += until.tv_nsec;
    until.tv_sec += static_cast<time_t>(ns / 1000000000);
    until.tv_nsec = static_cast<long>(ns % 1000000000);
    ++p->waits;
    int r;
    // clock_nanosleep returns the error number itself instead of setting errno.
    while ((r = ::clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &until, nullptr)) == EINTR) {
    }
    return r == 0 ? 1 : -1;
}

int CommDescriptor(int16_t id) {
    Port* p = Lookup(id);
    return p ? p->fd : -1;
}

uint32_t CommWriteCalls(int16_t id) {
    Port* p = Lookup(id);
    return p ? p->writes : 0;
}

uint32_t CommReadCalls(int16_t id) {
    Port* p = Lookup(id);
    return p ? p->reads : 0;
}

uint32_t CommWaitCalls(int16_t id) {
    Port* p = Lookup(id);
    return p ? p->waits : 0;
}

// Takes the port for a moment and gives it back. It tries once, without OpenComm's retries, so a
// port whose owner is just ending may read as InUse, as does one this program has open itself.
// Results with no state of their own, such as kCommNoMemory, come out as Missing.
PortState ProbePort(const char* devicePath) {
    int fd = -1;
    int result = TakePort(devicePath, &fd);
    if (result == 0) {
        ReleasePort(fd);
        return PortState::Free;
    }
    if (result == kCommInUse)
        return PortState::InUse;
    if (result == kCommAccessDenied)
        return PortState::AccessDenied;
    if (result == kCommNotSerial)
        return PortState::NotSerial;
    return PortState::Missing;
}

std::string ComPortPath(int n, const std::string& configured) {
    if (n < 1 || n > 4)
        return {};
    char name[16];
    std::snprintf(name, sizeof name, "QEVO_COM%d", n);
    const char* env = std::getenv(name);
    // A variable set to an empty string counts as not set.
    if (env != nullptr && env[0] != '\0')
        return env;
    if (!configured.empty())
        return configured;
    std::snprintf(name, sizeof name, "/dev/ttyS%d", n - 1);
    return name;
}

} // namespace platform
