#pragma once
// The error codes the batch front end raises itself: device paths that leave the card. The
// host-file codes are the transfers' own (transfer/transfer_errors.h).
#include "feedback/app_exception.h"
#include "resources/string_ids.h"
#include "transfer/transfer_errors.h"

#include <cstdint>

namespace trellan {

using transfer::kErrListedTwice;
using transfer::kErrManyLinks;
using transfer::kErrNoDeviceName;
using transfer::kErrNotPlainFile;

// A device path naming another drive than the card's; names the path as typed.
constexpr uint32_t kErrNotOnCard = ErrCode(kStrNotOnCard, 197);
// A card drive whose folder is the host's root; names the drive or folder as typed.
constexpr uint32_t kErrWholeFileSystem = ErrCode(kStrWholeFileSystem, 198);
// A title list that cannot be read, left as it is by a command that writes nothing.
constexpr uint32_t kErrListLeftDamaged = ErrCode(kStrListLeftDamaged, 226);
// A folder named where a package file is wanted; names it as typed.
constexpr uint32_t kErrFolderNotPackage = ErrCode(kStrFolderNotPackage, 227);
// A file named where a folder is wanted; names it as typed.
constexpr uint32_t kErrFileNotFolder = ErrCode(kStrFileNotFolder, 228);
// A file sent into a folder the destination lacks; names the folder as typed.
constexpr uint32_t kErrNoDeviceFolder = ErrCode(kStrNoDeviceFolder, 229);
constexpr uint32_t kErrNoCardFolder = ErrCode(kStrNoCardFolder, 230);

// A folder the handheld's drive could not be mounted on; names the folder and why.
constexpr uint32_t kErrMountFailed = ErrCode(kStrMountFailed, 200);

} // namespace trellan
