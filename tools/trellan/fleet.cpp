/*
 * Runs one command on several handhelds at once by starting this same program again for each port.
 * RunFleet spawns the children, then a single poll loop reads their output, error and progress
 * pipes until all have closed, and a table of results ends the run. The Device records carry the
 * state between the steps: Spawn fills in the pid and descriptors, Drain collects partial lines,
 * and Screen draws from the same records. FleetProgressFd is the child's side, finding the
 * progress pipe through the environment.
 */
#include "tools/trellan/fleet.h"

#include "link/port_names.h"
#include "platform/serial_port.h"
#include "tools/common/terminal_text.h"
#include "tools/trellan/exit_status.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace trellan {

namespace {

constexpr const char* kProgressFdVar = "QEVO_FLEET_PROGRESS_FD";
constexpr int kChildProgressFd = 3;
constexpr size_t kMaxLine = 4096; // a longer line is passed on in pieces

// One child and what is known of it. A descriptor of -1 is closed or was never opened, and a pid
// of -1 means no child is running: not started, failed to start, or already waited for.
struct Device {
    std::string label;             // the port as the user names it
    std::vector<std::string> dest; // its destination options
    pid_t pid = -1;
    int out = -1, err = -1, progress = -1;
    std::string outLine, errLine, progressLine;
    std::string shown; // its progress line
    int status = -1;   // exit status; -1 when it ended by a signal
    double seconds = 0, cpu = 0;
    std::chrono::steady_clock::time_point start;
};

// Commands that never ask a question, and those a fleet cannot share (one host file or folder
// for all the devices).
bool NeverAsks(const std::string& c) {
    return c == "drives" || c == "ls" || c == "titles" || c == "size" || c == "verify";
}
bool SharesHostTarget(const std::string& c) {
    return c == "mount" || c == "get" || c == "backup";
}

Device MakeDevice(const std::string& label, const char* option, const std::string& value) {
    Device d;
    d.label = label;
    d.dest = {option, value};
    return d;
}

std::vector<Device> Devices(const Options& opts) {
    std::vector<Device> devices;
    if (opts.allPorts) {
        // Every port whose line is there and free.
        for (int n = 1; n <= 4; ++n) {
            const std::string name = "COM" + std::to_string(n);
            if (platform::ProbePort(PortDevicePath(name.c_str()).c_str()) ==
                platform::PortState::Free)
                devices.push_back(MakeDevice(name, "--serial", name));
        }
    } else {
        for (const std::string& port : opts.ports)
            devices.push_back(MakeDevice(port, "--port", port));
    }
    return devices;
}

// The command line of one device: this one without its ports, with the device's.
std::vector<std::string> ChildArgs(int argc, const char* const* argv, const Device& device) {
    // The device's own options come first, so they stand ahead of the command and of any "--" in
    // the copied arguments.
    std::vector<std::string> args = device.dest;
    bool optionsDone = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // After "--" the arguments are copied as they are, so an operand spelled "--port" is not
        // taken for the option.
        if (!optionsDone && arg == "--") {
            optionsDone = true;
        } else if (!optionsDone && arg == "--all-ports") {
            continue;
        } else if (!optionsDone && arg == "--port" && i + 1 < argc) {
            // Skips the option's value as well. With "--port A --port B titles", the child for A
            // gets "--port A titles".
            ++i;
            continue;
        }
        args.push_back(arg);
    }
    return args;
}

// Starts one child with three pipes. Close-on-exec keeps the pipe ends of other devices out of
// this child; an inherited write end would hold another device's pipe open after that device had
// ended. The copies dup2 makes do not carry the flag and so outlive the exec.
bool Spawn(Device& d, const std::vector<std::string>& args) {
    int pipes[3][2];
    for (int k = 0; k < 3; ++k)
        if (::pipe2(pipes[k], O_CLOEXEC) != 0) {
            for (int j = 0; j < k; ++j) {
                ::close(pipes[j][0]);
                ::close(pipes[j][1]);
            }
            return false;
        }
    int* out = pipes[0];
    int* err = pipes[1];
    int* progress = pipes[2];
    // execv wants writable char pointers. They point into copy and self, so neither may change
    // once argv is filled.
    std::vector<std::string> copy = args;
    std::string self = "trellan";
    std::vector<char*> argv{self.data()};
    for (std::string& a : copy)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    d.start = std::chrono::steady_clock::now();
    d.pid = ::fork();
    if (d.pid < 0)
        return false;
    // The parent ignores SIGINT, and an ignored signal stays ignored across exec, so the child
    // must restore the default or Ctrl-C would not end it.
    if (d.pid == 0) {
        // No questions from a device: its input is empty.
        const int none = ::open("/dev/null", O_RDONLY);
        ::dup2(none, STDIN_FILENO);
        ::dup2(out[1], STDOUT_FILENO);
        ::dup2(err[1], STDERR_FILENO);
        ::dup2(progress[1], kChildProgressFd);
        ::setenv(kProgressFdVar, std::to_string(kChildProgressFd).c_str(), 1);
        ::signal(SIGINT, SIG_DFL);
        ::execv("/proc/self/exe", argv.data());
        // Reached only when execv failed. Standard error is already the pipe, so the parent shows
        // this message under the device's label. _exit leaves alone the stdio buffers copied from
        // the parent.
        std::fprintf(stderr, "trellan: %s\n", std::strerror(errno));
        ::_exit(kExitFailed);
    }
    ::close(out[1]);
    ::close(err[1]);
    ::close(progress[1]);
    // The parent keeps just the read ends. Had it kept the write ends, the pipes would never
    // report their end and RunFleet's loop would not finish.
    d.out = out[0];
    d.err = err[0];
    d.progress = progress[0];
    return true;
}

// A block of one line per device at the bottom of the terminal, redrawn in place. When standard
// error is not a terminal, Clear and Draw do nothing.
class Screen {
  public:
    explicit Screen(std::vector<Device>& devices)
        : m_devices(devices), m_drawn(false), m_tty(::isatty(STDERR_FILENO) != 0) {}
    // Before a message: the progress block goes, to be drawn again below it.
    void Clear() {
        if (!m_tty || !m_drawn)
            return;
        // Moves up one row per device, to the start of the line, and erases from there down. With
        // three devices it moves up three rows, matching the three lines Draw wrote.
        std::fprintf(stderr, "\033[%zuA\r\033[J", m_devices.size());
        m_drawn = false;
    }
    void Draw() {
        if (!m_tty)
            return;
        Clear();
        // A device without a running child shows its outcome, where any status but 0 reads
        // "failed"; the closing table tells the statuses apart.
        for (const Device& d : m_devices)
            std::fprintf(stderr, "\033[K%s: %s\n", tools::TerminalText(d.label).c_str(),
                         d.pid > 0 ? tools::TerminalText(d.shown).c_str()
                                   : (d.status == 0 ? "done" : "failed"));
        std::fflush(stderr);
        m_drawn = true;
    }

  private:
    std::vector<Device>& m_devices;
    bool m_drawn;
    bool m_tty;
};

// Takes what a descriptor has; each whole line goes to `line`. False at its end.
template <class F> bool Drain(int fd, std::string& pending, F&& line) {
    char buffer[1024];
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    // An interrupted or empty read is not the end; the next poll comes back to it.
    if (n < 0 && (errno == EINTR || errno == EAGAIN))
        return true;
    if (n <= 0) {
        // A last line without a newline is still passed on before the end is reported.
        if (!pending.empty())
            line(pending);
        pending.clear();
        return false;
    }
    pending.append(buffer, static_cast<size_t>(n));
    size_t at;
    // From "ab\ncd" this passes "ab", drops the newline and keeps "cd" for the next read. With
    // 5000 characters and no newline it passes 4096 and keeps 904, so pending cannot grow without
    // limit.
    while ((at = pending.find('\n')) != std::string::npos || pending.size() > kMaxLine) {
        const size_t cut = at == std::string::npos ? kMaxLine : at;
        line(pending.substr(0, cut));
        pending.erase(0, at == std::string::npos ? cut : cut + 1);
    }
    return true;
}

const char* ResultName(int status) {
    switch (status) {
    case kExitDone:
        return "done";
    case kExitFailed:
        return "failed";
    case kExitUsage:
        return "wrong command line";
    case kExitDeclined:
        return "declined";
    }
    // A status of -1, set when the child did not exit by itself, matches no case above.
    return "ended by a signal";
}

} // namespace

int FleetProgressFd() {
    const char* value = std::getenv(kProgressFdVar);
    if (!value || !*value)
        return -1;
    const int fd = std::atoi(value);
    // The number must lie above the standard streams and be open in this process, which fcntl
    // tests. Text that is no number reads as 0 and gives -1.
    return fd > STDERR_FILENO && ::fcntl(fd, F_GETFD) != -1 ? fd : -1;
}

// Returns the first reason these options cannot run as a fleet, or an empty string when they can.
std::string FleetProblem(const Options& opts) {
    if (opts.allPorts && opts.dest != DestKind::none && opts.ports.empty())
        return "--all-ports takes the place of --serial, --port, --card and --card-dir";
    if (opts.allPorts && !opts.ports.empty())
        return "--all-ports takes the place of --port";
    // Compares each pair once, as typed. Two children on one port would compete for the same line.
    for (size_t i = 0; i < opts.ports.size(); ++i)
        for (size_t j = 0; j < i; ++j)
            if (opts.ports[i] == opts.ports[j])
                return "--port " + opts.ports[i] + " is given twice";
    if (SharesHostTarget(opts.command))
        return opts.command + " works on one handheld at a time";
    if (!opts.trace.empty())
        return "--trace works on one handheld at a time";
    // The children read from /dev/null and cannot be answered, so a command that may ask needs its
    // answer beforehand.
    if (opts.answers == AnswerMode::ask && !NeverAsks(opts.command))
        return opts.command +
               " on several handhelds asks its questions once for all: give --yes or --no";
    return {};
}

int RunFleet(int argc, const char* const* argv, const Options& opts) {
    std::vector<Device> devices = Devices(opts);
    if (devices.empty()) {
        std::fprintf(stderr, "trellan: no port has a free line (see 'trellan ports')\n");
        return kExitFailed;
    }
    // Ctrl-C reaches the devices from the terminal; this one waits for their ends.
    ::signal(SIGINT, SIG_IGN);
    // A device that fails to start keeps its descriptors at -1, so the loop below passes over it
    // while the others run on; it still appears in the table as failed.
    for (Device& d : devices)
        if (!Spawn(d, ChildArgs(argc, argv, d))) {
            std::fprintf(stderr, "trellan: %s: %s\n", d.label.c_str(), std::strerror(errno));
            d.pid = -1;
            d.status = kExitFailed;
        }
    Screen screen(devices);
    screen.Draw();
    for (;;) {
        // Rebuilt each round, since descriptors close along the way. owners runs parallel to polls
        // and points into devices, which must not grow or shrink from here on.
        std::vector<pollfd> polls;
        std::vector<std::pair<Device*, int>> owners; // 0 out, 1 err, 2 progress
        for (Device& d : devices) {
            const int fds[3] = {d.out, d.err, d.progress};
            for (int k = 0; k < 3; ++k)
                if (fds[k] >= 0) {
                    polls.push_back({fds[k], POLLIN, 0});
                    owners.push_back({&d, k});
                }
        }
        if (polls.empty())
            break;
        // Waits without a time limit. After an interrupted poll revents are 0, so the round reads
        // nothing and polls again.
        if (::poll(polls.data(), polls.size(), -1) < 0 && errno != EINTR)
            break;
        for (size_t i = 0; i < polls.size(); ++i) {
            // A pipe whose writer has gone may report POLLHUP without POLLIN; it must still be
            // read for Drain to find the end.
            if (!(polls[i].revents & (POLLIN | POLLHUP | POLLERR)))
                continue;
            Device& d = *owners[i].first;
            const int kind = owners[i].second;
            // A reference, so that setting it to -1 below marks the descriptor closed in the
            // Device itself.
            int& fd = kind == 0 ? d.out : kind == 1 ? d.err : d.progress;
            std::string& pending = kind == 0 ? d.outLine : kind == 1 ? d.errLine : d.progressLine;
            const bool more = Drain(fd, pending, [&](const std::string& line) {
                if (kind == 2) {
                    // Only the latest progress line is kept; the Draw at the end of the round
                    // shows it.
                    d.shown = line;
                    return;
                }
                screen.Clear();
                std::FILE* to = kind == 0 ? stdout : stderr;
                std::fprintf(to, "%s: %s\n", d.label.c_str(), line.c_str());
                std::fflush(to);
            });
            if (!more) {
                ::close(fd);
                fd = -1;
            }
        }
        // A device whose output has ended has ended, or is about to.
        for (Device& d : devices)
            if (d.pid > 0 && d.out < 0 && d.err < 0 && d.progress < 0) {
                // wait4 also gives the processor time of this one child, and collecting it here
                // leaves no zombie.
                int status = 0;
                rusage usage{};
                while (::wait4(d.pid, &status, 0, &usage) < 0 && errno == EINTR) {
                }
                d.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
                d.seconds =
                    std::chrono::duration<double>(std::chrono::steady_clock::now() - d.start)
                        .count();
                // User plus system time: 1 s and 500000 µs with 0 s and 250000 µs makes 1.75.
                d.cpu = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                        static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
                // Keeps the next round from waiting for it again and lets Draw show its outcome.
                d.pid = -1;
            }
        screen.Draw();
    }
    screen.Clear();
    ::signal(SIGINT, SIG_DFL);

    // The first column fits the longest label and its own heading: "COM1" alone gives 6,
    // "/dev/ttyUSB0" gives 12.
    size_t width = std::strlen("device");
    for (const Device& d : devices)
        width = std::max(width, d.label.size());
    std::printf("%-*s  %-18s %9s %9s\n", static_cast<int>(width), "device", "result", "time",
                "cpu");
    bool anyFailed = false;
    for (const Device& d : devices) {
        // One device that failed, declined or ended by a signal makes the whole run return
        // kExitFailed.
        anyFailed = anyFailed || d.status != kExitDone;
        std::printf("%-*s  %-18s %8.1fs %8.2fs\n", static_cast<int>(width),
                    tools::TerminalText(d.label).c_str(), ResultName(d.status), d.seconds, d.cpu);
    }
    std::fflush(stdout);
    return anyFailed ? kExitFailed : kExitDone;
}

} // namespace trellan
