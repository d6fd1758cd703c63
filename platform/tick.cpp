/*
 * Cuts a steady millisecond clock to 32 bits and adds a test offset; the unsigned sum wraps, so
 * 0xFFFFFFFF plus 2 gives 1.
 */
#include "platform/tick.h"

#include <atomic>
#include <chrono>

namespace platform {
namespace {
std::atomic<uint32_t> g_offset{0};
}

uint32_t GetTickCount() {
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                  std::chrono::steady_clock::now().time_since_epoch())
                  .count();
    return static_cast<uint32_t>(ms) + g_offset.load();
}

void SetTickOffsetForTest(uint32_t offset) { g_offset = offset; }

} // namespace platform
