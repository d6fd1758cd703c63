/*
 * Dumps the link's traffic to a file through a hook in the serial layer. StartLinkTrace ends any
 * earlier trace, opens the file, takes the start time and installs OnBytes last; OnBytes stamps
 * each chunk with the seconds since then and has WriteTraceChunk format it. StopLinkTrace takes
 * the hook away before it closes the file, and may be called when no trace runs.
 */
#include "tools/trellan/link_trace.h"

#include "platform/serial_port.h"

#include <chrono>
#include <ctime>

namespace trellan {

namespace {

constexpr int kBytesPerLine = 16;

std::FILE* g_trace = nullptr;
// A steady clock, so setting the computer's time during a run does not bend the offsets.
std::chrono::steady_clock::time_point g_start;

void OnBytes(int16_t, bool sent, const void* data, int count) {
    if (!g_trace || count <= 0)
        return;
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - g_start).count();
    WriteTraceChunk(g_trace, seconds, sent, static_cast<const uint8_t*>(data), count);
    std::fflush(g_trace); // a trace must survive the program ending at a Ctrl-C
}

} // namespace

void WriteTraceChunk(std::FILE* out, double seconds, bool sent, const uint8_t* data, int count) {
    for (int line = 0; line < count; line += kBytesPerLine) {
        // A chunk of 20 bytes gives a line of 16 and a line of 4, both with the same time and
        // direction.
        const int n = count - line < kBytesPerLine ? count - line : kBytesPerLine;
        std::fprintf(out, "%12.6f %c", seconds, sent ? '>' : '<');
        for (int i = 0; i < kBytesPerLine; ++i) {
            if (i < n)
                std::fprintf(out, " %02x", data[line + i]);
            else
                std::fputs("   ", out);
        }
        // Missing bytes were padded with three blanks each, so the text column lines up on a short
        // last line.
        std::fputs(" |", out);
        for (int i = 0; i < n; ++i) {
            const uint8_t c = data[line + i];
            std::fputc(c >= 0x20 && c < 0x7f ? c : '.', out);
        }
        std::fputs("|\n", out);
    }
}

bool StartLinkTrace(const std::string& path) {
    StopLinkTrace();
    g_trace = std::fopen(path.c_str(), "w");
    if (!g_trace)
        return false;
    g_start = std::chrono::steady_clock::now();
    const std::time_t now = std::time(nullptr);
    char when[32] = "";
    std::tm utc{};
    if (gmtime_r(&now, &utc))
        std::strftime(when, sizeof when, "%Y-%m-%dT%H:%M:%SZ", &utc);
    std::fprintf(g_trace, "# trellan link trace, started %s; > to the handheld, < from it\n", when);
    platform::SetCommTraceHook(OnBytes);
    return true;
}

void StopLinkTrace() {
    platform::SetCommTraceHook(nullptr);
    if (g_trace) {
        std::fclose(g_trace);
        g_trace = nullptr;
    }
}

} // namespace trellan
