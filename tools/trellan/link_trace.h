#pragma once
// --trace FILE: every byte of the link in both directions, with the time it crossed, for bug
// reports. One line per 16 bytes:
//   SECONDS.MICROS DIR HEX... |TEXT|
// DIR is '>' for bytes sent to the handheld and '<' for bytes received from it; TEXT shows
// printable bytes as they are and the others as '.'.
#include <cstdint>
#include <cstdio>
#include <string>

namespace trellan {

// Opens (truncates) the trace file and starts tracing; false with errno set when it cannot
// be written.
bool StartLinkTrace(const std::string& path);
void StopLinkTrace();

// Writes one chunk in the trace format (for the tests).
void WriteTraceChunk(std::FILE* out, double seconds, bool sent, const uint8_t* data, int count);

} // namespace trellan
