/*
 * Starts a program in its own process group and reads its standard output through a pipe until a
 * first line names the pty, then closes the pipe. The constructor returns only once that line is
 * there; Stop ends the group, and the destructor calls it again without harm. The scratch folders
 * serve as the emulator's drives and go with their content.
 */
#include "tests/support/emu_process.h"

#include "tests/support/child_guard.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <stdexcept>
#include <sys/wait.h>
#include <unistd.h>

namespace qevo::test {

namespace {

constexpr int kStartTimeoutMs = 10000;

[[noreturn]] void Throw(const std::string& what) {
    throw std::runtime_error("trellan-emu fixture: " + what);
}

} // namespace

TempDir::TempDir() {
    std::string templ = (std::filesystem::temp_directory_path() / "qevo-emu-XXXXXX").string();
    if (!mkdtemp(templ.data()))
        Throw(std::string("mkdtemp: ") + std::strerror(errno));
    m_path = templ;
}

TempDir::~TempDir() {
    std::error_code ec;
    // Files made read-only by a test must not stop the clean-up.
    for (auto it = std::filesystem::recursive_directory_iterator(m_path, ec);
         !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
        // Done before the iterator moves on, so that a folder closed to its owner can be entered
        // next; the increment sets ec anew, so one failure here does not end the walk.
        std::filesystem::permissions(
            it->path(), std::filesystem::perms::owner_all,
            std::filesystem::perm_options::add | std::filesystem::perm_options::nofollow, ec);
    }
    std::filesystem::remove_all(m_path, ec);
}

EmuDrives::EmuDrives() : b(root.Path() / "b"), c(root.Path() / "c") {
    std::filesystem::create_directory(b);
    std::filesystem::create_directory(c);
}

std::vector<std::string> EmuDrives::Args(bool withCard) const {
    std::vector<std::string> args = {"--drive", "b=" + b.string()};
    if (withCard) {
        args.push_back("--drive");
        args.push_back("c=" + c.string());
    }
    return args;
}

std::string EmuProcess::BinaryPath() {
    return QEVO_EMU_BINARY;
}

EmuProcess::EmuProcess(const std::vector<std::string>& args, const std::string& program) {
    int out[2];
    if (pipe2(out, O_CLOEXEC) != 0)
        Throw(std::string("pipe: ") + std::strerror(errno));
    std::string binary = program;
    std::vector<char*> argv;
    argv.push_back(binary.data());
    std::vector<std::string> copy = args;
    for (std::string& a : copy)
        argv.push_back(a.data());
    argv.push_back(nullptr);

    const pid_t self = getpid();
    m_pid = fork();
    if (m_pid < 0)
        Throw(std::string("fork: ") + std::strerror(errno));
    if (m_pid == 0) {
        TieToParent(self);
        // The copy dup2 makes is not close-on-exec, so it outlives execv while both pipe ends
        // close.
        dup2(out[1], STDOUT_FILENO);
        execv(binary.c_str(), argv.data());
        _exit(127);
    }
    OwnGroup(m_pid);
    // Were the write end still open here, a child that died early would give no end of file and
    // the loop would wait out its limit.
    close(out[1]);

    std::string line;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kStartTimeoutMs);
    while (line.find('\n') == std::string::npos) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                        deadline - std::chrono::steady_clock::now())
                        .count();
        pollfd pfd{out[0], POLLIN, 0};
        if (left <= 0 || poll(&pfd, 1, static_cast<int>(left)) <= 0)
            break;
        char buf[256];
        ssize_t n = read(out[0], buf, sizeof buf);
        if (n <= 0)
            break;
        line.append(buf, static_cast<size_t>(n));
    }
    close(out[0]);
    if (line.rfind("PTY ", 0) != 0 || line.find('\n') == std::string::npos) {
        // No destructor runs for a constructor that throws, so the child is ended here.
        Stop();
        Throw("no \"PTY\" line from " + binary + " (got \"" + line + "\")");
    }
    // In "PTY /dev/pts/5" the newline is at 14, so 14 - 4 = 10 characters are kept.
    m_ptyPath = line.substr(4, line.find('\n') - 4);
}

int EmuProcess::Stop() {
    if (m_pid <= 0)
        return -1;
    const int status = EndGroup(m_pid, SIGTERM, std::chrono::seconds(10));
    // A later call then returns -1 without signalling a pid that may be reused.
    m_pid = -1;
    return status >= 0 && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

EmuProcess::~EmuProcess() {
    Stop();
}

} // namespace qevo::test
