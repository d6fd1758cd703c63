#pragma once
#include <cstdint>

namespace platform {

// Milliseconds of a steady clock, cut to 32 bits as the old tick count was: it wraps after
// about 49.7 days, so deadlines must be compared with unsigned differences.
uint32_t GetTickCount();

// Tests move the tick count to just before a wrap-around.
void SetTickOffsetForTest(uint32_t offset);

// True while `deadline` has not passed, correct across a wrap of the tick count as long as
// waits are shorter than 2^31 ms.
inline bool TickBefore(uint32_t now, uint32_t deadline) {
    return static_cast<int32_t>(deadline - now) >= 0;
}

} // namespace platform
