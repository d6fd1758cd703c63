#pragma once
// Paths go to the device in lower case.
#include <string>

namespace wexon {

// ASCII letters only: bytes above 0x7F are left as they are, so multi-byte names survive.
std::string LowerPath(const char* path);

} // namespace wexon
