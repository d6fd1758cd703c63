#pragma once
// The communications port on a POSIX tty: what the old COM-port functions offered, on one
// small opaque id per open port. The port is taken exclusively (flock and TIOCEXCL), a UUCP
// lock file with a live owner counts as held, and the line runs raw 8N1.
#include <cstdint>
#include <string>

namespace platform {

// Results of OpenComm below zero, as the old driver gave them, plus one of our own.
constexpr int16_t kCommBadPort = -1;       // no such port, or not a serial line
constexpr int16_t kCommInUse = -2;         // another program holds it
constexpr int16_t kCommNoMemory = -4;      // queue allocation failed
constexpr int16_t kCommBadBaud = -12;      // speed the line does not offer
constexpr int16_t kCommAccessDenied = -20; // it exists, but the user may not open it
constexpr int16_t kCommNotSerial = -21;    // it exists, but is no serial line (a file, a FIFO)

// The port settings: built from a mode string, applied and read back.
struct CommDcb {
    uint32_t baud = 0;
    uint8_t byteSize = 8;
    char parity = 'n';
    uint8_t stopBits = 1;
};

// Snapshot of the port's queues.
struct CommStat {
    uint8_t status = 0;
    uint16_t cbInQue = 0;  // bytes waiting to be read (0 only when none at all)
    uint16_t cbOutQue = 0; // bytes written but not yet on the line
};

// Opens a device path; the id (0 or more) or one of the negative results above. A path that
// is no serial line is told apart before anything opens it read-write; a port in use is
// tried again for a moment first: the program that held it may be ending.
int16_t OpenComm(const char* devicePath, unsigned receiveQueue, unsigned transmitQueue);
// Parses "COMn:baud,parity,data,stop" (for instance "COM2:9600,n,8,1"); 0 on success.
int BuildCommDcb(const char* mode, CommDcb* dcb);
// Applies raw mode with the settings and reads them back into dcb; 0 on success.
int SetCommState(int16_t id, CommDcb* dcb);
// Bytes taken (0 when the line's buffer is full for now), or -1 on failure.
int WriteComm(int16_t id, const void* buffer, int count);
// Bytes read (0 when none is waiting), or -1 on failure.
int ReadComm(int16_t id, void* buffer, int count);
// Bytes already read from the line and not yet handed out (no system call).
int CommReadAhead(int16_t id);
// Queue 1 is the receive queue, 0 the transmit queue; 0 on success.
int FlushComm(int16_t id, int queue);
// Fills stat; 0 on success, -1 for an id that is not open.
int GetCommError(int16_t id, CommStat* stat);
// Releases the exclusive flag and the lock, then closes; 0 on success.
int CloseComm(int16_t id);
// Blocks until the port can be read (or written, forWrite) or timeoutMs passes: 1 ready,
// 0 timed out, -1 on failure. A signal does not end the wait early.
int WaitComm(int16_t id, bool forWrite, int timeoutMs);
// Lets bytes more characters than are read ahead come in at the line's speed: one sleep of
// their time on the line (never longer than timeoutMs, resumed after a signal), so that one
// read then takes them all. 1 slept, 0 nothing to wait for (they are here, or no speed is
// set), -1 on failure. It does not look at the line: a device slower than its speed leaves
// fewer, a silent one none.
int WaitCommBytes(int16_t id, int bytes, int timeoutMs);
// The descriptor behind an id, -1 when not open (for the tests and the benchmark).
int CommDescriptor(int16_t id);
// How many write calls the port has seen since it was opened (for the tests).
uint32_t CommWriteCalls(int16_t id);
// How many reads of the line, and how many waits (polls and sleeps) for it, the port has
// made since it was opened (for the tests).
uint32_t CommReadCalls(int16_t id);
uint32_t CommWaitCalls(int16_t id);

// Sees every byte that crosses an open port: sent as the line took it, received as it came
// off the line (before anything reads it). For a trace of the link; NULL switches it off.
using CommTraceHook = void (*)(int16_t id, bool sent, const void* data, int count);
void SetCommTraceHook(CommTraceHook hook);

enum class PortState { Free, InUse, Missing, AccessDenied, NotSerial };
// Tells an existing, free port from a held, absent or forbidden one; never leaves it open.
PortState ProbePort(const char* devicePath);

// The device path of COMn (1-4): $QEVO_COMn when set, else the configured path when not
// empty, else /dev/ttyS(n-1). Empty for a number outside 1-4.
std::string ComPortPath(int n, const std::string& configured);

// Whether a UUCP lock file in /run/lock names a live process for the device.
bool IsPortLockedByOther(const char* devicePath);

} // namespace platform
