/*
 * Runs a single poll loop between the pty master, the device and the stop descriptor. Each round
 * delivers the input bytes that are due, ticks the device, sleeps until a descriptor is ready or
 * the nearest deadline comes, and then reads and writes. Input waits in a queue with time stamps
 * from one pacer, while output stays in the device's own buffer until the other pacer allows it
 * out.
 */
#include "tools/emu/serve.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <deque>
#include <poll.h>
#include <unistd.h>
#include <utility>

#include "tools/emu/pacer.h"

namespace emu {

namespace {

constexpr size_t kChunk = 4096;

// Gives poll's timeout: -1 waits without limit and 0 returns at once. Rounding up matters: 0.4 ms
// left becomes 1, where 0 would make the loop spin until the deadline. The cap of 60000 only
// causes an extra round.
int MillisUntil(Clock::time_point when, Clock::time_point now) {
    if (when == Clock::time_point::max())
        return -1;
    if (when <= now)
        return 0;
    auto ms = std::chrono::ceil<std::chrono::milliseconds>(when - now).count();
    return static_cast<int>(std::min<long long>(ms, 60000));
}

} // namespace

int Serve(PtyPort& port, int signalFd, unsigned baud, Device& device, Faults& faults,
          Trace& trace) {
    const int master = port.Master();
    Pacer inPace(baud), outPace(baud);
    // What the program wrote, each byte with the moment it has crossed the wire. Read from
    // the pty as soon as it is there (as a UART's queue takes it); bounded like one.
    std::deque<std::pair<Clock::time_point, uint8_t>> arriving;
    constexpr size_t kInQueue = 8192;
    bool outIdle = true;
    uint8_t buf[kChunk];
    while (true) {
        Clock::time_point now = Clock::now();
        // Bytes that have arrived reach the device in their order, each at its own time.
        size_t delivered = 0;
        while (!arriving.empty() && arriving.front().first <= now) {
            buf[delivered++] = arriving.front().second;
            const Clock::time_point at = arriving.front().first;
            arriving.pop_front();
            // A byte for which Incoming returns nothing is kept from the device, but it is still
            // in buf for the trace.
            if (auto b = faults.Incoming(buf[delivered - 1], device.InTransfer()))
                device.Receive(*b, at);
            // Flushing at kChunk keeps buf from overflowing: 5000 due bytes are traced as 4096 and
            // then 904.
            if (delivered == kChunk || arriving.empty() || arriving.front().first > now) {
                trace.Bytes(">", buf, delivered);
                delivered = 0;
            }
        }
        device.Tick(now);
        // A reference, so the erase after a write removes the bytes from the device's own buffer.
        std::string& out = device.Output();
        if (out.empty()) {
            outIdle = true;
        } else if (outIdle) {
            outPace.Start(now); // the answer starts on an idle line now
            outIdle = false;
        }
        const size_t outAllow = out.empty() ? 0 : outPace.Due(now);

        pollfd fds[3] = {{signalFd, POLLIN, 0}, {master, 0, 0}, {port.WatchFd(), POLLIN, 0}};
        // With a full queue POLLIN is not requested, and further input stays in the pty until
        // bytes have been delivered.
        if (arriving.size() < kInQueue)
            fds[1].events |= POLLIN;
        // Requested only when the pacer allows a byte; otherwise a writable pty would wake poll at
        // once, over and over.
        if (outAllow > 0)
            fds[1].events |= POLLOUT;
        Clock::time_point wake = device.NextDeadline();
        if (!arriving.empty())
            wake = std::min(wake, arriving.front().first);
        if (!out.empty() && outAllow == 0)
            wake = std::min(wake, outPace.NextSlot(out.size()));
        int rc = poll(fds, port.WatchFd() >= 0 ? 3 : 2, MillisUntil(wake, now));
        if (rc < 0) {
            if (errno == EINTR)
                continue;
            std::fprintf(stderr, "trellan-emu: poll: %s\n", std::strerror(errno));
            return 1;
        }
        if (fds[0].revents & POLLIN)
            return 0;
        if ((fds[2].revents & POLLIN) && port.ClientsLeft()) {
            trace.Event("the program closed the port");
            device.LineClosed();
            // Starts a new round, because outAllow was worked out before LineClosed ran.
            continue;
        }
        now = Clock::now();
        if (fds[1].revents & POLLIN) {
            // Never zero here, since POLLIN was requested only with room in the queue: 8000
            // waiting bytes leave 192.
            const size_t want = std::min(kInQueue - arriving.size(), kChunk);
            ssize_t n = read(master, buf, want);
            if (n > 0) {
                for (ssize_t i = 0; i < n; ++i)
                    arriving.emplace_back(inPace.Paced() ? inPace.Send(now) : now, buf[i]);
            } else if (n < 0 && errno != EAGAIN && errno != EINTR && errno != EIO) {
                std::fprintf(stderr, "trellan-emu: read: %s\n", std::strerror(errno));
                return 1;
            }
        }
        if ((fds[1].revents & POLLOUT) && !out.empty()) {
            size_t want = std::min({outAllow, out.size(), kChunk});
            ssize_t n = write(master, out.data(), want);
            if (n > 0) {
                // A write may take fewer bytes than offered; only those taken are charged to the
                // pacer and erased.
                outPace.Consume(static_cast<size_t>(n));
                trace.Bytes("<", reinterpret_cast<const uint8_t*>(out.data()),
                            static_cast<size_t>(n));
                out.erase(0, static_cast<size_t>(n));
            } else if (n < 0 && errno != EAGAIN && errno != EINTR && errno != EIO) {
                std::fprintf(stderr, "trellan-emu: write: %s\n", std::strerror(errno));
                return 1;
            }
        }
    }
}

} // namespace emu
