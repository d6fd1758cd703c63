// trellan-emu: the handheld's transfer application on a pseudo-terminal.
#include <csignal>
#include <cstdio>
#include <cstring>
#include <sys/signalfd.h>
#include <sys/stat.h>
#include <unistd.h>

#include "tools/emu/device.h"
#include "tools/emu/drive_store.h"
#include "tools/emu/faults.h"
#include "tools/emu/options.h"
#include "tools/emu/pty_port.h"
#include "tools/emu/serve.h"
#include "tools/emu/trace.h"

namespace {

// Returns 2 so that main can end with "return Fail(...)", the same status as for a bad command
// line.
int Fail(const std::string& message) {
    std::fprintf(stderr, "trellan-emu: %s\n", message.c_str());
    return 2;
}

} // namespace

// Options, drive folders and the trace file are checked before the pseudo-terminal is opened, so a
// bad setup fails without printing a PTY line.
int main(int argc, char** argv) {
    emu::Options opts;
    std::string error;
    if (!emu::ParseOptions(argc, argv, opts, error)) {
        std::fprintf(stderr, "trellan-emu: %s\n\n%s", error.c_str(), emu::HelpText());
        return 2;
    }
    if (opts.help) {
        std::fputs(emu::HelpText(), stdout);
        return 0;
    }

    emu::DriveStore store;
    for (const auto& [letter, dir] : opts.drives) {
        // Skipped before the stat, so with --no-card the card's folder need not even exist.
        if (letter == 'c' && opts.noCard)
            continue;
        struct stat st {};
        if (stat(dir.c_str(), &st) != 0)
            return Fail(dir + ": " + std::strerror(errno));
        if (!S_ISDIR(st.st_mode))
            return Fail(dir + ": not a folder");
        uint64_t def = letter == 'b' ? emu::kDefaultMainSize : emu::kDefaultCardSize;
        // A --size for a letter without a --drive has no effect, as only opts.drives is walked.
        auto size = opts.sizes.find(letter);
        store.AddDrive(letter, dir, size == opts.sizes.end() ? def : size->second,
                       letter == 'c' && opts.cardWriteProtected);
    }

    emu::Trace trace;
    if (!opts.trace.empty() && !trace.Open(opts.trace, error))
        return Fail(error);

    // Stop signals arrive through a descriptor, so the loop never misses one.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGTERM);
    sigaddset(&stopSignals, SIGINT);
    // signalfd delivers only signals that are blocked; left unblocked, SIGTERM or SIGINT would end
    // the process by default action and skip the steps after Serve.
    sigprocmask(SIG_BLOCK, &stopSignals, nullptr);
    // A write to a pipe whose reader has gone then fails with EPIPE instead of ending the process.
    std::signal(SIGPIPE, SIG_IGN);
    int signalFd = signalfd(-1, &stopSignals, SFD_CLOEXEC);
    if (signalFd < 0)
        return Fail(std::string("signalfd: ") + std::strerror(errno));

    emu::PtyPort port;
    if (!port.Open(error))
        return Fail(error);
    // Made before the PTY line is printed, so whoever waits for that line can use the link at
    // once.
    if (!opts.link.empty() && !port.Link(opts.link, error))
        return Fail(error);
    std::printf("PTY %s\n", port.SlavePath().c_str());
    // Stdout is fully buffered on a pipe, so without the flush a program waiting for this line
    // might not see it while Serve runs.
    std::fflush(stdout);
    trace.Event("serving on " + port.SlavePath());

    emu::Faults faults(opts);
    emu::Device device(opts, store, faults, trace);
    int rc = emu::Serve(port, signalFd, opts.baud, device, faults, trace);
    trace.Event("stopped");
    close(signalFd);
    return rc;
}
