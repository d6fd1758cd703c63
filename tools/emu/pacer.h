// Paces one direction of the line at a baud rate, 10 bits a byte (start, 8 data, stop).
// Bytes may move up to a few milliseconds ahead of their time, so the loop wakes in small
// bursts instead of once a byte; the average rate is exact.
#pragma once

#include <chrono>
#include <cstddef>
#include <limits>

namespace emu {

class Pacer {
  public:
    using Clock = std::chrono::steady_clock;

    explicit Pacer(unsigned baud)
        : m_byteTime(baud ? std::chrono::duration<double>(10.0 / baud)
                          : std::chrono::duration<double>(0)) {}

    bool Paced() const { return m_byteTime.count() > 0; }

    // How many bytes may move now.
    size_t Allowance(Clock::time_point now) {
        if (!Paced())
            return std::numeric_limits<size_t>::max();
        if (m_free < now)
            m_free = now;
        double ahead = std::chrono::duration<double>(now + kBurst - m_free).count();
        return ahead <= 0 ? 0 : static_cast<size_t>(ahead / m_byteTime.count());
    }

    void Consume(size_t n) {
        if (Paced())
            m_free +=
                std::chrono::duration_cast<Clock::duration>(m_byteTime * static_cast<double>(n));
    }

    // When the next byte may move.
    Clock::time_point NextSlot() const {
        return m_free + std::chrono::duration_cast<Clock::duration>(m_byteTime) - kBurst;
    }

  private:
    static constexpr std::chrono::milliseconds kBurst{4};
    std::chrono::duration<double> m_byteTime;
    Clock::time_point m_free{}; // when the line is free of the bytes already moved
};

} // namespace emu
