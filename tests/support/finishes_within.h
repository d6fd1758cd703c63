#pragma once
// For inputs that used to hang the program (a FIFO where a file is read): the call runs in a
// child process, so a test that would hang fails instead.
#include "tests/support/child_guard.h"

#include <chrono>
#include <csignal>
#include <functional>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace test_support {

// True when call returned within the time in a child process.
inline bool FinishesWithin(const std::function<void()>& call, std::chrono::milliseconds limit) {
    const pid_t self = ::getpid();
    const pid_t child = ::fork();
    if (child == 0) {
        qevo::test::TieToParent(self);
        call();
        ::_exit(0);
    }
    if (child < 0)
        return false;
    const auto until = std::chrono::steady_clock::now() + limit;
    int status = 0;
    while (::waitpid(child, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > until) {
            ::kill(child, SIGKILL);
            ::waitpid(child, &status, 0);
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

} // namespace test_support
