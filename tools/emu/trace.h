// Optional log of the exchanges: every chunk of bytes in hex and one line per event.
#pragma once

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <string>

namespace emu {

class Trace {
  public:
    Trace() = default;
    Trace(const Trace&) = delete;
    Trace& operator=(const Trace&) = delete;
    ~Trace();

    // False with the system's message when the file cannot be created.
    bool Open(const std::string& path, std::string& error);
    void Event(const std::string& text);
    void Bytes(const char* direction, const uint8_t* data, size_t n);

  private:
    double Seconds() const;
    std::FILE* m_file = nullptr;
    std::chrono::steady_clock::time_point m_start = std::chrono::steady_clock::now();
};

} // namespace emu
