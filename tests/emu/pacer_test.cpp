// Pacing on a simulated clock: the paced rate is exact and bursts stay small.
#include <gtest/gtest.h>

#include "tools/emu/pacer.h"

namespace {

using Clock = emu::Pacer::Clock;

// Moves as many bytes as allowed at each wake-up over one simulated second, waking when the
// pacer says; returns the bytes moved and the largest single burst.
std::pair<size_t, size_t> RunOneSecond(unsigned baud, std::chrono::microseconds lateness) {
    emu::Pacer pacer(baud);
    Clock::time_point start{}; // any fixed origin
    Clock::time_point now = start;
    size_t moved = 0, biggest = 0;
    while (now < start + std::chrono::seconds(1)) {
        size_t n = pacer.Allowance(now);
        pacer.Consume(n);
        moved += n;
        biggest = std::max(biggest, n);
        now = std::max(now + std::chrono::microseconds(1), pacer.NextSlot()) + lateness;
    }
    return {moved, biggest};
}

TEST(EmuPacer, MovesTenBitsABytePerBaudEvenWhenWakingLate) {
    struct Case {
        unsigned baud;
        std::chrono::microseconds late;
        size_t perSecond;
    };
    const Case cases[] = {
        {9600, std::chrono::microseconds(0), 960},
        {9600, std::chrono::microseconds(900), 960}, // each wake-up almost a millisecond late
        {115200, std::chrono::microseconds(300), 11520},
        {300, std::chrono::microseconds(0), 30},
    };
    for (const Case& c : cases) {
        auto [moved, biggest] = RunOneSecond(c.baud, c.late);
        // The first burst may come early; over a second the count is exact to a burst.
        EXPECT_NEAR(static_cast<double>(moved), static_cast<double>(c.perSecond),
                    static_cast<double>(biggest))
            << c.baud;
        EXPECT_LE(biggest, c.baud / 10 / 100 + 1) << c.baud; // at most ~10 ms worth at once
    }
}

TEST(EmuPacer, UnpacedLineHasNoLimit) {
    emu::Pacer pacer(0);
    EXPECT_FALSE(pacer.Paced());
    EXPECT_GT(pacer.Allowance(Clock::now()), size_t{1} << 30);
}

} // namespace
