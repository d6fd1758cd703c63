// Pacing on a simulated clock: no byte is handed over before the wire could have carried it,
// the rate is exact, and bursts stay small.
#include <gtest/gtest.h>

#include "tools/emu/pacer.h"

namespace {

using Clock = emu::Pacer::Clock;
using std::chrono::microseconds;

// Ten bits at the baud rate, rounded up to the clock's tick (as the line never runs fast).
Clock::duration ByteTime(unsigned baud) {
    const auto exact = std::chrono::duration<double>(10.0 / baud);
    return std::chrono::ceil<Clock::duration>(exact);
}

struct Moved {
    size_t moved = 0;
    size_t biggest = 0;
    Clock::duration earliest = Clock::duration::max(); // least margin behind the wire
};

// An answer that is always waiting, from `start` on for one simulated second, moved as far as
// allowed at each wake-up, waking when the pacer says (plus lateness).
Moved OneSecondBusy(unsigned baud, microseconds lateness, Clock::time_point start) {
    emu::Pacer pacer(baud);
    Clock::time_point now = start;
    pacer.Start(now);
    Moved r;
    while (now < start + std::chrono::seconds(1)) {
        const size_t n = pacer.Due(now);
        pacer.Consume(n);
        r.moved += n;
        r.biggest = std::max(r.biggest, n);
        if (n > 0) {
            // The last byte handed over must have had all its bits on the wire by now.
            const Clock::duration margin = now - (start + ByteTime(baud) * r.moved);
            r.earliest = std::min(r.earliest, margin);
        }
        now = std::max(now + microseconds(1), pacer.NextSlot(1000)) + lateness;
    }
    return r;
}

TEST(EmuPacer, BusyLineMovesTenBitsABytePerBaudAndNeverAhead) {
    struct Case {
        unsigned baud;
        microseconds late;
        size_t perSecond;
    };
    const Case cases[] = {
        {9600, microseconds(0), 960},
        {9600, microseconds(900), 960}, // each wake-up almost a millisecond late
        {115200, microseconds(300), 11520},
        {300, microseconds(0), 30},
    };
    for (const Case& c : cases) {
        const Moved r = OneSecondBusy(c.baud, c.late, Clock::time_point{} + std::chrono::hours(1));
        EXPECT_NEAR(static_cast<double>(r.moved), static_cast<double>(c.perSecond),
                    static_cast<double>(r.biggest))
            << c.baud;
        EXPECT_GE(r.earliest.count(), -1) << c.baud << ": a byte went out ahead of the wire";
        EXPECT_LE(r.biggest, c.baud / 10 / 100 + 1) << c.baud; // at most ~10 ms worth at once
    }
}

// Each change of direction starts the line afresh: an answer produced after a pause is not
// let through early on credit from the idle time.
TEST(EmuPacer, AnAnswerAfterAPauseStartsWhenItIsMade) {
    emu::Pacer pacer(9600);
    const Clock::time_point t0 = Clock::time_point{} + std::chrono::hours(1);
    pacer.Start(t0);
    EXPECT_EQ(pacer.Due(t0 + ByteTime(9600) * 3), 3u);
    pacer.Consume(3);
    const Clock::time_point later = t0 + std::chrono::seconds(2);
    pacer.Start(later);
    EXPECT_EQ(pacer.Due(later), 0u);
    EXPECT_EQ(pacer.Due(later + ByteTime(9600) - microseconds(1)), 0u);
    EXPECT_EQ(pacer.Due(later + ByteTime(9600)), 1u);
    EXPECT_GE(pacer.NextSlot(1), later + ByteTime(9600));
}

// Bytes the program writes at once arrive one byte time apart, from when they were written.
TEST(EmuPacer, IncomingBytesArriveOnTheSchedule) {
    emu::Pacer pacer(9600);
    const Clock::time_point t0 = Clock::time_point{} + std::chrono::hours(1);
    for (int k = 1; k <= 100; ++k)
        EXPECT_GE(pacer.Send(t0), t0 + ByteTime(9600) * k);
    EXPECT_LE(pacer.Send(t0), t0 + ByteTime(9600) * 101 + microseconds(1));
    // After a pause the next byte starts when it is written.
    const Clock::time_point later = t0 + std::chrono::seconds(5);
    const Clock::time_point at = pacer.Send(later);
    EXPECT_GE(at, later + ByteTime(9600));
    EXPECT_LE(at, later + ByteTime(9600) + microseconds(1));
}

TEST(EmuPacer, UnpacedLineHasNoLimit) {
    emu::Pacer pacer(0);
    EXPECT_FALSE(pacer.Paced());
    EXPECT_GT(pacer.Due(Clock::now()), size_t{1} << 30);
}

} // namespace
