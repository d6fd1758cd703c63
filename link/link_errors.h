#pragma once
// The error codes the link raises: message and error number, as the catalog has them.
#include "feedback/app_exception.h"

#include <cstdint>

namespace wexon {

// --- the line
constexpr uint32_t kErrNotResponding = ErrCode(70, 55); // a wait ran out
// The device or the line did not keep to the protocol: a failed write or read, an answer
// out of place, a bound passed, a block that never came through.
constexpr uint32_t kErrProtocol = ErrCode(74, 126);
// ESC "EX" while an acknowledgement is awaited, or a block the device refuses.
constexpr uint32_t kErrDeviceRefused = ErrCode(61, 48);

// --- opening the port (the port open's results, then the settings)
constexpr uint32_t kErrNoSuchPort = ErrCode(55, 54);     // -1, names the device path
constexpr uint32_t kErrPortInUse = ErrCode(54, 53);      // -2
constexpr uint32_t kErrPortNotOpen = ErrCode(74, 109);   // -3
constexpr uint32_t kErrOutOfMemory = ErrCode(56, 57);    // -4, the queues
constexpr uint32_t kErrPortDefaults = ErrCode(74, 108);  // -5
constexpr uint32_t kErrNoPortHardware = ErrCode(54, 52); // -10
constexpr uint32_t kErrPortByteSize = ErrCode(74, 107);  // -11
constexpr uint32_t kErrPortBaud = ErrCode(74, 106);      // -12
constexpr uint32_t kErrPortAccess = ErrCode(86, 56);     // the port may not be opened
constexpr uint32_t kErrPortSettings = ErrCode(74, 105);  // the mode string not taken

// --- the handshake and the connection
constexpr uint32_t kErrHandshakeOpening = ErrCode(74, 124);  // none of the accepted openings
constexpr uint32_t kErrHandshakeEchoback = ErrCode(74, 125); // no "Echoback = on" after it
constexpr uint32_t kErrCannotConnect = ErrCode(53, 51);

// --- the device's error texts, compared with the whole line
constexpr uint32_t kErrPathNotFound = ErrCode(62, 69);   // "Path not found."
constexpr uint32_t kErrNotFoundAnswer = ErrCode(73, 87); // "File not found."
constexpr uint32_t kErrAccessDenied = ErrCode(73, 94);   // "Access denied."
constexpr uint32_t kErrFileExists = ErrCode(61, 46);     // "File already exists."

// --- answers the commands do not expect
constexpr uint32_t kErrCurrentDir = ErrCode(73, 92); // no ';' at the end
constexpr uint32_t kErrNoCard = ErrCode(49, 45);     // no ':' in the free space; names the drive
constexpr uint32_t kErrRemoveFile = ErrCode(73, 104);
constexpr uint32_t kErrRemoveDir = ErrCode(73, 89);
constexpr uint32_t kErrMakeDir = ErrCode(73, 84);
// An entry line that is not one, or a listing that does not end.
constexpr uint32_t kErrMalformedListing = ErrCode(74, 123);

// --- files
// A name its folder does not list, or a download the device opens without the file.
constexpr uint32_t kErrFileNotFound = ErrCode(73, 83);
constexpr uint32_t kErrDownloadNotStarted = ErrCode(73, 101); // no 0x01 in its opening

} // namespace wexon
