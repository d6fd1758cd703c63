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

    // False when the byte is not the transfer's (an ESC: the program has moved on to a
    // command); the transfer is then abandoned and the byte goes to command mode.
    virtual bool Receive(uint8_t b, TimePoint now) = 0;
    virtual void Tick(TimePoint now) = 0;
    virtual TimePoint Deadline() const = 0;
    bool Finished() const { return m_finished; }
    // Whether the transfer outlives the program closing its port.
    virtual bool KeepsAcrossClose() const { return false; }

  protected:
    explicit Transfer(Device& dev) : m_dev(dev) {}
    // Ends the transfer with a byte for the program's last GetByte and an acknowledgement
    // line; the CR LF before it keeps any bytes still in flight on a line of their own.
    void EndWith(uint8_t byte, const char* ackLine);
    void EndWithLine(const char* ackLine);

    Device& m_dev;
    bool m_finished = false;
};

// No byte from the program for this long: it has gone, the transfer is dropped.
constexpr std::chrono::seconds kTransferIdle{10};

} // namespace emu
