#pragma once
// The error codes the link raises: message and error number, as the catalog has them. Codes
// the file systems raise as well keep the names they have there.
#include "feedback/app_exception.h"
#include "feedback/feedback_errors.h"
#include "filesys/fs_errors.h"
#include "resources/string_ids.h"

#include <cstdint>

namespace wexon {

// --- the line
constexpr uint32_t kErrNotResponding = ErrCode(kStrNotResponding, 55); // a wait ran out
// The device or the line did not keep to the protocol: a failed write or read, an answer
// out of place, a bound passed, a block that never came through.
constexpr uint32_t kErrProtocol = ErrCode(kStrCommError, 126);
// ESC "EX" while an acknowledgement is awaited, or a block the device refuses.
constexpr uint32_t kErrDeviceRefused = ErrCode(kStrWriteProtected, 48);

// --- opening the port (the port open's results, then the settings)
constexpr uint32_t kErrNoSuchPort = ErrCode(kStrNoSuchPort, 54);    // -1, names the device path
constexpr uint32_t kErrPortInUse = ErrCode(kStrPortInUse, 53);      // -2
constexpr uint32_t kErrPortNotOpen = ErrCode(kStrCommError, 109);   // -3; -4 is kErrOutOfMemory
constexpr uint32_t kErrPortDefaults = ErrCode(kStrCommError, 108);  // -5
constexpr uint32_t kErrNoPortHardware = ErrCode(kStrPortInUse, 52); // -10
constexpr uint32_t kErrPortByteSize = ErrCode(kStrCommError, 107);  // -11
constexpr uint32_t kErrPortBaud = ErrCode(kStrCommError, 106);      // -12
constexpr uint32_t kErrPortAccess = ErrCode(kStrPortDenied, 56);    // the port may not be opened
constexpr uint32_t kErrPortSettings = ErrCode(kStrCommError, 105);  // the mode string not taken
// A regular file, a folder, a FIFO or a device that is no line; names the device path.
constexpr uint32_t kErrNotSerialPort = ErrCode(kStrNotSerialPort, 112);

// --- the handshake and the connection
constexpr uint32_t kErrHandshakeOpening =
    ErrCode(kStrCommError, 124); // none of the accepted openings
constexpr uint32_t kErrHandshakeEchoback =
    ErrCode(kStrCommError, 125); // no "Echoback = on" after it
constexpr uint32_t kErrCannotConnect = ErrCode(kStrCannotConnect, 51);

// --- the device's error texts, compared with the whole line; "Path not found." is
// kErrPathNotFound and "File already exists." kErrWriteProtected
constexpr uint32_t kErrNotFoundAnswer = ErrCode(kStrFileError, 87); // "File not found."
constexpr uint32_t kErrAccessDenied = ErrCode(kStrFileError, 94);   // "Access denied."

// --- answers the commands do not expect (no ';' at the end of the current folder is
// kErrCurrentDir)
constexpr uint32_t kErrNoCard =
    ErrCode(kStrCannotAccess, 45); // no ':' in the free space; names the drive
constexpr uint32_t kErrRemoveFile = ErrCode(kStrFileError, 104);
constexpr uint32_t kErrRemoveDir = ErrCode(kStrFileError, 89);
constexpr uint32_t kErrMakeDir = ErrCode(kStrFileError, 84);
// An entry line that is not one, or a listing that does not end.
constexpr uint32_t kErrMalformedListing = ErrCode(kStrCommError, 123);

// --- paths refused before they are sent: a name the cable cannot carry or the handheld
// cannot hold (formats::CheckDevicePath), or a path too long for the device; each names the
// path as the caller gave it
constexpr uint32_t kErrNameEmpty = ErrCode(kStrNameEmpty, 140);
constexpr uint32_t kErrNameControl = ErrCode(kStrNameControl, 141);
constexpr uint32_t kErrNameCommandEnd = ErrCode(kStrNameCommandEnd, 142);
constexpr uint32_t kErrNameSplitsListing = ErrCode(kStrNameSplitsListing, 143);
constexpr uint32_t kErrNameReserved = ErrCode(kStrNameReserved, 144);
constexpr uint32_t kErrPathTooLong = ErrCode(kStrPathTooLong, 145);

// --- files
// kErrFileNotFound: a name its folder does not list, or a download the device opens without
// the file.
constexpr uint32_t kErrDownloadNotStarted = ErrCode(kStrFileError, 101); // no 0x01 in its opening

// Whether an error says only that the file or folder is not there (on a card, or as the
// handheld answers), not that it could not be looked for.
constexpr bool IsNotThere(uint32_t code) {
    return code == kErrFileNotFound || code == kErrPathNotFound || code == kErrNotFoundAnswer;
}

} // namespace wexon
