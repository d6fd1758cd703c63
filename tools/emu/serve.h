// The emulator's loop: moves bytes between the pty and the device at the paced rate,
// through the faults, until a stop signal arrives.
#pragma once

#include "tools/emu/device.h"
#include "tools/emu/faults.h"
#include "tools/emu/pty_port.h"
#include "tools/emu/trace.h"

namespace emu {

// Serves until signalFd (a signalfd for SIGTERM/SIGINT) becomes readable. Returns 0, or 1
// after a failure of the pty (reported on stderr).
int Serve(PtyPort& port, int signalFd, unsigned baud, Device& device, Faults& faults, Trace& trace);

} // namespace emu
