// A test process that dies while its emulator runs, as a crashing test does: the emulator dies
// with it and the output ctest reads from comes to its end, so ctest reports the crash instead
// of waiting for ever.
#include "tests/support/emu_process.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

using qevo::test::EmuDrives;
using qevo::test::EmuProcess;
using namespace std::chrono_literals;

// Reads fd to its end; false when it is still open after the bound (a child holds it).
bool ReadsToItsEnd(int fd, std::chrono::milliseconds bound) {
    const auto until = std::chrono::steady_clock::now() + bound;
    for (;;) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            return false;
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, static_cast<int>(left.count())) <= 0)
            continue;
        char buffer[512];
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n == 0)
            return true;
        if (n < 0 && errno != EINTR)
            return true;
    }
}

// Waits for an orphan handed to this process as its subreaper; false when it keeps running.
bool Ends(pid_t pid, int& status, std::chrono::milliseconds bound) {
    const auto until = std::chrono::steady_clock::now() + bound;
    while (::waitpid(pid, &status, WNOHANG) != pid) {
        if (std::chrono::steady_clock::now() > until) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
            return false;
        }
        std::this_thread::sleep_for(5ms);
    }
    return true;
}

struct Death {
    const char* name;
    int signal;
    bool byItself; // the test aborts (a failed assertion in a library) or is killed from outside
};

class TestProcessDeath : public ::testing::TestWithParam<Death> {};

TEST_P(TestProcessDeath, LeavesNoEmulatorAndReleasesTheOutput) {
    const Death death = GetParam();
    // The emulator, orphaned, comes to this process, which can then see whether and how it ends.
    ASSERT_EQ(::prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
    EmuDrives drives;
    int output[2]; // what ctest reads: the test's standard output and error
    int report[2];
    ASSERT_EQ(::pipe2(output, O_CLOEXEC), 0);
    ASSERT_EQ(::pipe2(report, O_CLOEXEC), 0);

    const pid_t test = ::fork();
    ASSERT_GE(test, 0);
    if (test == 0) {
        const rlimit noCore{0, 0};
        ::setrlimit(RLIMIT_CORE, &noCore);
        ::dup2(output[1], STDOUT_FILENO);
        ::dup2(output[1], STDERR_FILENO);
        try {
            EmuProcess emu(drives.Args());
            const pid_t pid = emu.Pid();
            (void)!::write(report[1], &pid, sizeof pid);
            if (death.byItself)
                ::raise(death.signal);
            ::pause();
        } catch (...) {
        }
        ::_exit(3);
    }
    ::close(output[1]);
    ::close(report[1]);
    pid_t emu = 0;
    const bool started = ::read(report[0], &emu, sizeof emu) == sizeof emu;
    ::close(report[0]);
    if (started && !death.byItself)
        ::kill(test, death.signal);
    int testStatus = 0;
    ::waitpid(test, &testStatus, 0);
    ASSERT_TRUE(started) << "the emulator did not start";
    EXPECT_TRUE(WIFSIGNALED(testStatus) && WTERMSIG(testStatus) == death.signal);

    EXPECT_TRUE(ReadsToItsEnd(output[0], 10s)) << "the test's output is still held open";
    ::close(output[0]);
    int emuStatus = 0;
    EXPECT_TRUE(Ends(emu, emuStatus, 10s)) << "trellan-emu outlived the test that started it";
    ::prctl(PR_SET_CHILD_SUBREAPER, 0);
}

INSTANTIATE_TEST_SUITE_P(Deaths, TestProcessDeath,
                         ::testing::Values(Death{"Aborts", SIGABRT, true},
                                           Death{"KilledOutright", SIGKILL, false},
                                           Death{"StoppedByTheTimeLimit", SIGTERM, false}),
                         [](const auto& info) { return std::string(info.param.name); });

// The fixture's own end: the emulator and its group go, and Stop reports how it ended.
TEST(EmuProcessEnd, StopEndsTheEmulatorEvenWhenItIsStopped) {
    EmuDrives drives;
    EmuProcess emu(drives.Args());
    const pid_t pid = emu.Pid();
    ASSERT_EQ(::kill(pid, SIGSTOP), 0); // a device switched off
    EXPECT_EQ(emu.Stop(), 0);
    EXPECT_EQ(::kill(pid, 0), -1);
}

} // namespace
