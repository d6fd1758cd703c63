// One entry line of the device's directory listing:
// name, blanks, size or "<DIR>", blanks, mm-dd-yy hh:mm and a/p, six attribute characters.
#pragma once

#include <string>

#include "tools/emu/drive_store.h"

namespace emu {

std::string FormatListingLine(const StoreEntry& entry);

} // namespace emu
