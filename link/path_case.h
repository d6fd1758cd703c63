#pragma once
// Paths go to the device in lower case.
#include <string>

namespace wexon {

// Lowered with the character set's own rule (platform::AnsiLower): the device holds every name
// so, and the listing cache keys its folders so.
std::string LowerPath(const char* path);

} // namespace wexon
