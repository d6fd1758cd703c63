// A serial line between two programs: makes a pseudo-terminal, prints "PTY /dev/pts/N", and
// copies bytes between it and PEER (another tty, such as trellan-emu's), pacing each direction
// on its own at RATE bytes a second, one byte a write, as a UART sends them. The schedule is
// absolute on the monotonic clock: byte k of a busy direction goes out no earlier than its
// start plus k byte times, so no byte ever leaves before the wire would have carried it.
//   pace-relay [--rate 960] PEER
//   pace-relay [--rate 960] --pair
// With --pair there is no peer: it makes two pseudo-terminals, prints "PTY" for each, and
// paces between them (a line between two programs that each take a tty, such as sz and rz).
// Runs until SIGTERM or SIGINT, or until either side hangs up; then prints "BYTES N M", the
// bytes it carried from the (first) pty and to it, so a run can work out the wire's time.
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <poll.h>
#include <string>
#include <termios.h>
#include <thread>
#include <unistd.h>

namespace {

std::atomic<bool> g_stop{false};
std::atomic<uint64_t> g_carried[2];

void OnSignal(int) {
    g_stop = true;
}

int64_t Now() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<int64_t>(t.tv_sec) * 1000000000 + t.tv_nsec;
}

void SleepUntil(int64_t when) {
    timespec t{static_cast<time_t>(when / 1000000000), static_cast<long>(when % 1000000000)};
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &t, nullptr) == EINTR && !g_stop) {
    }
}

void MakeRaw(int fd) {
    termios t{};
    if (tcgetattr(fd, &t) != 0)
        return;
    cfmakeraw(&t);
    tcsetattr(fd, TCSANOW, &t);
}

// One direction: what arrives from `from` waits in a bounded queue and leaves for `to` a byte
// at a time on the schedule.
void Pace(int from, int to, int64_t byteNs, std::atomic<uint64_t>* carried) {
    unsigned char queue[4096];
    size_t head = 0, tail = 0;
    int64_t next = 0; // when the next byte may leave
    while (!g_stop) {
        if (head == tail) {
            pollfd p{from, POLLIN, 0};
            const int r = poll(&p, 1, 100);
            if (r < 0 && errno != EINTR)
                break;
            if (r <= 0)
                continue;
            if (p.revents & (POLLERR | POLLNVAL))
                break;
        }
        if (tail < sizeof queue) {
            const ssize_t n = read(from, queue + tail, sizeof queue - tail);
            if (n > 0)
                tail += static_cast<size_t>(n);
            else if (n == 0 || (errno != EAGAIN && errno != EINTR && errno != EIO))
                break;
            else if (n < 0 && errno == EIO && head == tail) {
                // The other end is closed for now (a program between two connections).
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
                continue;
            }
        }
        if (head == tail)
            continue;
        const int64_t now = Now();
        if (next < now)
            next = now; // an idle line: this byte starts now
        SleepUntil(next);
        for (;;) {
            const ssize_t w = write(to, queue + head, 1);
            if (w == 1)
                break;
            if (w < 0 && errno != EAGAIN && errno != EINTR) {
                head = tail; // nobody reads that side: what was on the way is lost
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        if (head != tail) {
            ++head;
            ++*carried;
        }
        if (head == tail)
            head = tail = 0;
        next += byteNs;
    }
}

// A new pseudo-terminal's master; its slave is held open in *hold so the line stays up
// between the connections of the program at its end.
int NewPty(int* hold) {
    const int master = posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) {
        std::fprintf(stderr, "pace-relay: no pseudo-terminal: %s\n", std::strerror(errno));
        return -1;
    }
    *hold = open(ptsname(master), O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (*hold >= 0)
        MakeRaw(*hold);
    return master;
}

} // namespace

int main(int argc, char** argv) {
    double rate = 960;
    const char* peerPath = nullptr;
    bool pair = false;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--rate") == 0 && i + 1 < argc)
            rate = std::atof(argv[++i]);
        else if (std::strcmp(argv[i], "--pair") == 0)
            pair = true;
        else if (argv[i][0] != '-')
            peerPath = argv[i];
    }
    if ((peerPath == nullptr) == !pair || rate <= 0) {
        std::fprintf(stderr, "usage: pace-relay [--rate BYTES_PER_SECOND] PEER_TTY|--pair\n");
        return 2;
    }
    int peer = -1;
    int peerHold = -1;
    if (pair) {
        peer = NewPty(&peerHold);
    } else {
        peer = open(peerPath, O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        if (peer < 0) {
            std::fprintf(stderr, "pace-relay: %s: %s\n", peerPath, std::strerror(errno));
            return 1;
        }
        MakeRaw(peer);
    }
    int hold = -1;
    const int master = NewPty(&hold);
    if (master < 0 || peer < 0)
        return 1;
    std::signal(SIGTERM, OnSignal);
    std::signal(SIGINT, OnSignal);
    std::signal(SIGPIPE, SIG_IGN);
    std::printf("PTY %s\n", ptsname(master));
    if (pair)
        std::printf("PTY %s\n", ptsname(peer));
    std::fflush(stdout);
    const int64_t byteNs = static_cast<int64_t>(1e9 / rate);
    std::thread out(Pace, master, peer, byteNs, &g_carried[0]);
    std::thread in(Pace, peer, master, byteNs, &g_carried[1]);
    out.join();
    g_stop = true;
    in.join();
    std::printf("BYTES %llu %llu\n", static_cast<unsigned long long>(g_carried[0].load()),
                static_cast<unsigned long long>(g_carried[1].load()));
    for (int fd : {hold, peerHold, master, peer})
        if (fd >= 0)
            close(fd);
    return 0;
}
