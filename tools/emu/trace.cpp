/*
 * Writes a time-stamped text log and flushes it after each record, so the log is current even if
 * the process dies; without an open file, Event and Bytes do nothing.
 */
#include "tools/emu/trace.h"

#include <cerrno>
#include <cstring>

namespace emu {

Trace::~Trace() {
    if (m_file)
        std::fclose(m_file);
}

bool Trace::Open(const std::string& path, std::string& error) {
    m_file = std::fopen(path.c_str(), "w");
    if (!m_file) {
        error = path + ": " + std::strerror(errno);
        return false;
    }
    return true;
}

double Trace::Seconds() const {
    // Counts from the construction of the object, not from Open.
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - m_start).count();
}

void Trace::Event(const std::string& text) {
    if (!m_file)
        return;
    std::fprintf(m_file, "%10.3f   %s\n", Seconds(), text.c_str());
    std::fflush(m_file);
}

void Trace::Bytes(const char* direction, const uint8_t* data, size_t n) {
    if (!m_file || n == 0)
        return;
    std::fprintf(m_file, "%10.3f %s", Seconds(), direction);
    for (size_t i = 0; i < n; ++i) {
        // Rows hold 32 bytes, so 40 bytes give rows of 32 and 8, the second with blanks for the
        // time.
        if (i > 0 && i % 32 == 0)
            std::fprintf(m_file, "\n%10s %s", "", direction);
        std::fprintf(m_file, " %02x", data[i]);
    }
    std::fprintf(m_file, "\n");
    std::fflush(m_file);
}

} // namespace emu
