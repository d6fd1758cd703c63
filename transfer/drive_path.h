#pragma once
// A path of the destination's drive from a path relative to its root, in the one form both
// the handheld and a card in a PC drive take for every use (listing, stamp, open, making a
// folder, a title list's folder): "X:\" for the root itself, "X:\DIR\FILE" below it.
#include <string>

namespace transfer {

// rel: components separated by one backslash, no leading one; empty for the root.
std::string DrivePath(char drive, const std::string& rel);

} // namespace transfer
