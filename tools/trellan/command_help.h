#pragma once
// Each command's own short help: `trellan CMD --help`.
#include <string>

namespace trellan {

// The command's usage and what it does; empty for a name without its own help.
std::string CommandHelp(const std::string& command);

} // namespace trellan
