#pragma once
// The error codes the transfers raise themselves: host files they will not write through or
// read, a host file's name the handheld cannot hold, a device listing naming one entry twice.
#include "feedback/app_exception.h"
#include "resources/string_ids.h"

#include <cstdint>

namespace transfer {

// A symbolic link, a device, a FIFO or a folder where a plain file was to be; names the file.
constexpr uint32_t kErrNotPlainFile = ErrCode(kStrNotPlainFile, 194);
// A file with more than one name: writing or reading it would reach another file too.
constexpr uint32_t kErrManyLinks = ErrCode(kStrManyLinks, 195);
// A host file's name that cannot become a device file's name; names it and why.
constexpr uint32_t kErrNoDeviceName = ErrCode(kStrNoDeviceName, 196);
// Two entries of one name in a device folder's listing; names both.
constexpr uint32_t kErrListedTwice = ErrCode(kStrListedTwice, 199);

} // namespace transfer
