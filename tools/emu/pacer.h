// Paces one direction of the line at a baud rate, 10 bits a byte (start, 8 data, stop), on an
// absolute schedule on the monotonic clock: a byte put on an idle line starts at once, one
// put on a busy line starts when the byte before it has gone, and no byte reaches the other
// end before its last bit would have. Waking late only delays bytes, never lets one through
// early.
#pragma once

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <limits>

namespace emu {

class Pacer {
  public:
    using Clock = std::chrono::steady_clock;

    // The byte time rounded up, so that the rate is never above the baud rate.
    explicit Pacer(unsigned baud)
        : m_byteTime(baud ? Clock::duration((10LL * 1000000000LL + baud - 1) / baud)
                          : Clock::duration::zero()) {}

    bool Paced() const { return m_byteTime.count() > 0; }

    // One byte handed to the line at `when`: the moment it has wholly arrived.
    Clock::time_point Send(Clock::time_point when) {
        Start(when);
        m_free += m_byteTime;
        return m_free;
    }

    // Bytes waiting to go out from `now` on: an idle line starts with them now.
    void Start(Clock::time_point now) {
        if (m_free < now)
            m_free = now;
    }

    // How many of the waiting bytes have wholly arrived by now (the line busy with them since
    // Start).
    size_t Due(Clock::time_point now) const {
        if (!Paced())
            return std::numeric_limits<size_t>::max();
        if (now < m_free + m_byteTime)
            return 0;
        return static_cast<size_t>((now - m_free) / m_byteTime);
    }

    // n waiting bytes handed over.
    void Consume(size_t n) {
        if (Paced())
            m_free += m_byteTime * static_cast<long long>(n);
    }

    // When to look again with `waiting` bytes queued: once a burst of them (or all, if
    // fewer) has arrived. Waking per burst rather than per byte keeps the emulator's own load
    // small.
    Clock::time_point NextSlot(size_t waiting) const {
        const auto burst = std::max<long long>(1, kBurst / m_byteTime);
        const long long n = std::min<long long>(std::max<size_t>(waiting, 1), burst);
        return m_free + m_byteTime * n;
    }

  private:
    static constexpr std::chrono::milliseconds kBurst{4};
    Clock::duration m_byteTime;
    Clock::time_point m_free{}; // when the line is free of the bytes already handed to it
};

} // namespace emu
