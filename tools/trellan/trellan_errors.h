#pragma once
// The error codes the batch front end raises itself: host files it will not write through or
// read, a host file's name the handheld cannot hold, device paths that leave the card.
#include "feedback/app_exception.h"
#include "resources/string_ids.h"

#include <cstdint>

namespace trellan {

// A symbolic link, a device, a FIFO or a folder where a plain file was to be; names the file.
constexpr uint32_t kErrNotPlainFile = ErrCode(kStrNotPlainFile, 194);
// A file with more than one name: writing or reading it would reach another file too.
constexpr uint32_t kErrManyLinks = ErrCode(kStrManyLinks, 195);
// A host file's name that cannot become a device file's name; names it and why.
constexpr uint32_t kErrNoDeviceName = ErrCode(kStrNoDeviceName, 196);
// A device path naming another drive than the card's; names the path as typed.
constexpr uint32_t kErrNotOnCard = ErrCode(kStrNotOnCard, 197);
// A card drive whose folder is the host's root; names the drive or folder as typed.
constexpr uint32_t kErrWholeFileSystem = ErrCode(kStrWholeFileSystem, 198);
// Two entries of one name in a device folder's listing; names both.
constexpr uint32_t kErrListedTwice = ErrCode(kStrListedTwice, 199);

// A folder the handheld's drive could not be mounted on; names the folder and why.
constexpr uint32_t kErrMountFailed = ErrCode(kStrMountFailed, 200);

} // namespace trellan
