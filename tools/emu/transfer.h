// A file transfer in progress (upload or download): owns the byte stream until it ends.
#pragma once

#include <chrono>
#include <cstdint>

namespace emu {

class Device;

class Transfer {
  public:
    using TimePoint = std::chrono::steady_clock::time_point;
    virtual ~Transfer() = default;

    // Every byte from the program belongs to the transfer until it ends: the device cannot
    // tell a new program's commands, or the PC closing its port, from line noise.
    virtual void Receive(uint8_t b, TimePoint now) = 0;
    virtual void Tick(TimePoint now) = 0;
    virtual TimePoint Deadline() const = 0;
    bool Finished() const { return m_finished; }

  protected:
    explicit Transfer(Device& dev) : m_dev(dev) {}
    // Ends the transfer with a byte for the program's last GetByte and an acknowledgement
    // line; the CR LF before it keeps any bytes still in flight on a line of their own.
    void EndWith(uint8_t byte, const char* ackLine);
    void EndWithLine(const char* ackLine);

    Device& m_dev;
    bool m_finished = false;
};

} // namespace emu
