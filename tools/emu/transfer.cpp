/*
 * Ends a transfer by sending its closing bytes and acknowledgement line through the device, then
 * marking it finished.
 */
#include "tools/emu/transfer.h"

#include <string>

#include "tools/emu/device.h"

namespace emu {

void Transfer::EndWith(uint8_t byte, const char* ackLine) {
    // The sized string keeps a 0x00 byte, which a C string would lose.
    m_dev.Send(std::string(1, static_cast<char>(byte)));
    EndWithLine(ackLine);
}

void Transfer::EndWithLine(const char* ackLine) {
    m_dev.Send("\r\n");
    m_dev.Line(ackLine);
    m_finished = true;
}

} // namespace emu
