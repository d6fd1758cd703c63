#pragma once
// For every child a test starts (the emulator, the built programs, helpers that hold a port):
// the child dies with the test, however the test ends, and its whole process group is ended
// with the fixture. A child left behind keeps ctest's output open, and ctest waits for it
// instead of reporting the crash.
#include <cerrno>
#include <chrono>
#include <csignal>
#include <sys/prctl.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace qevo::test {

// In the child, between fork and exec. parent is the test's pid, read before the fork. The
// signal comes when the thread that forked ends, so fork from the thread that owns the fixture.
inline void TieToParent(pid_t parent) {
    ::setpgid(0, 0); // fails harmlessly after setsid (forkpty): a session leader leads its group
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (::getppid() != parent) // the test died before the signal was asked for
        ::_exit(127);
}

// In the parent, right after the fork: the same group, so that KillGroup reaches the child
// even before the child has run TieToParent.
inline void OwnGroup(pid_t child) {
    ::setpgid(child, child);
}

// Sends sig to the child's group and waits for the child, at most grace before the group gets
// SIGKILL; then ends what the child left in its group, while the child, not yet reaped, still
// holds the group's id. The wait status; -1 when the child was already reaped.
inline int EndGroup(pid_t child, int sig, std::chrono::milliseconds grace) {
    ::kill(-child, sig);
    ::kill(-child, SIGCONT); // a stopped child (a device switched off) must see the signal
    const auto until = std::chrono::steady_clock::now() + grace;
    siginfo_t info{};
    for (;;) {
        info.si_pid = 0;
        if (::waitid(P_PID, static_cast<id_t>(child), &info, WEXITED | WNOHANG | WNOWAIT) < 0) {
            if (errno == EINTR)
                continue;
            return -1;
        }
        if (info.si_pid == child)
            break;
        if (std::chrono::steady_clock::now() > until) {
            ::kill(-child, SIGKILL);
            while (::waitid(P_PID, static_cast<id_t>(child), &info, WEXITED | WNOWAIT) < 0 &&
                   errno == EINTR) {
            }
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    ::kill(-child, SIGKILL);
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    return status;
}

} // namespace qevo::test
