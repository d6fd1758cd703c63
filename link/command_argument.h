#pragma once
// The one place where a device command's argument is made. A command is ESC, two letters,
// its argument and '!', and a transfer's opening carries the file's name up to a NUL: a name
// holding ESC starts another command, one holding '!' ends this one early ("RF b:\games\a!x"
// removes b:\games\a), and a name the listing cannot show back could never be found again.
// Such a path is refused here, before a byte goes out, with a message that names it and says
// why. What goes out is the path lowered as the device holds its names (platform::AnsiLower).
#include <string>

namespace wexon {

// The path as a command carries it. Raises (kErrName..., kErrPathTooLong) with the path as
// the caller named it, control characters shown as '?'.
std::string CommandArgument(const char* path);

// ESC, the command's letters and the argument for path: what goes out before the '!'.
std::string PathCommand(const char* letters, const char* path);

} // namespace wexon
