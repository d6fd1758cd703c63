#pragma once
// Where the install run shows its progress: the progress dialog's status-text slot and its
// done and total counters, or a terminal's. The run changes them and then broadcasts the
// update message; whoever shows them takes the status text at that broadcast (it lives in the
// shared buffer, which the next copy block overwrites) and resets the slot to null.
#include <cstdint>
#include <functional>

namespace core {

struct ProgressSink {
    const char** status = nullptr; // the status-text slot; may be null
    int32_t* done = nullptr;       // bytes copied so far; the copy advances it
    int32_t* total = nullptr;      // the figure done runs up to
    // Draw the progress now, not at the next pump (may be empty).
    std::function<void()> repaint;
    // Keep the full bar up for this many milliseconds without dispatching anything; empty:
    // a plain wait on the tick count.
    std::function<void(uint32_t ms)> hold;
};

// A sink that owns its fields, for a front end without a progress dialog and for tests.
struct ProgressFields {
    const char* status = nullptr;
    int32_t done = 0;
    int32_t total = 0;
    ProgressSink Sink() { return ProgressSink{&status, &done, &total, {}, {}}; }
};

} // namespace core
