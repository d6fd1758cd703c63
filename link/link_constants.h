#pragma once
// The fixed figures and texts of the cable protocol.
#include <cstdint>

namespace wexon {

constexpr int kQueueSize = 8192;  // each queue, as requested at open
constexpr int kMinQueueRoom = 10; // free transmit bytes needed before a byte goes out
constexpr uint32_t kDefaultTimeout = 6000;
constexpr uint32_t kHandshakeTimeout = 800;
constexpr int kDefaultPort = 2;
constexpr uint16_t kDefaultBaud = 9600;
constexpr int kReplySize = 256;       // a reply line and its NUL
constexpr int kLineBufferSize = 1024; // GetLine's buffer
constexpr uint8_t kCommandEnd = '!';

constexpr const char* kAckLine = "\x1b"
                                 "ACK";
constexpr const char* kNakLine = "\x1b"
                                 "NAK";
constexpr const char* kExitLine = "\x1b"
                                  "EX";
constexpr const char* kFilenameBlockText = "!Wexon File Transfer Filename Block! ";

// Bounds against a device that never stops talking.
constexpr int kMaxSkippedLines = 1024; // lines before an acknowledgement
constexpr int kMaxListLines = 8192;    // lines of one listing or drive list
constexpr int kMaxCancelBytes = 8192;  // bytes read while a transfer is being cancelled
// A whole listing may take one wait and, beside it, this many milliseconds for each byte it
// brings (a byte takes about one on the wire at 9600 baud): a device answering a line now
// and then cannot hold it for hours.
constexpr uint32_t kListingMsPerByte = 4;
// A device still inside a transfer of an earlier program: the cancel exchange before the
// last handshake waits this long for each answer and takes this long at most.
constexpr uint32_t kStrayAnswerWait = 300;
constexpr uint32_t kStrayCancelTime = 2000;
// The longest connection attempt to an answering line or a silent one: a handshake, the end
// of a transfer left open (its cancel time and one more answer's wait) and a last handshake.
// The bar of the connection window covers it.
constexpr uint32_t kConnectAttemptTime =
    kHandshakeTimeout + kStrayCancelTime + kStrayAnswerWait + kHandshakeTimeout;
constexpr int kMaxBlockNoise = 4 * 2052; // bytes read for one block attempt

} // namespace wexon
