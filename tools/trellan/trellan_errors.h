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

} // namespace trellan
