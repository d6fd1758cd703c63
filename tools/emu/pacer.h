// Paces one direction of the line at a baud rate, 10 bits a byte (start, 8 data, stop).
// Bytes may move a few milliseconds ahead of their time, so the loop wakes in small bursts
// instead of once a byte; the average rate is exact.
#pragma once

#include <algorithm>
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
        // A late wake-up keeps its credit, up to one burst (or one byte, at rates where a
        // byte takes longer than a burst); an idle line gains no more.
        Clock::duration credit = std::max<Clock::duration>(
            kBurst, std::chrono::duration_cast<Clock::duration>(m_byteTime));
        if (m_free < now - credit)
            m_free = now - credit;
        double ahead = std::chrono::duration<double>(now + kBurst - m_free).count();
        return ahead <= 0 ? 0 : static_cast<size_t>(ahead / m_byteTime.count());
    }

    void Consume(size_t n) {
        if (Paced())
            m_free +=
                std::chrono::duration_cast<Clock::duration>(m_byteTime * static_cast<double>(n));
    }

    // When the next burst may move: a whole burst's worth, or at least one byte at low rates.
    // Waking per burst rather than per byte keeps the emulator's own load small.
    Clock::time_point NextSlot() const {
        auto oneByte = std::chrono::duration_cast<Clock::duration>(m_byteTime);
        return oneByte > kBurst ? m_free + oneByte - kBurst : m_free;
    }

  private:
    static constexpr std::chrono::milliseconds kBurst{4};
    std::chrono::duration<double> m_byteTime;
    Clock::time_point m_free{}; // when the line is free of the bytes already moved
};

} // namespace emu
