#pragma once
// A count with its noun in the right number: "1 file", "2 files".
#include <string>

namespace tools {

inline std::string Counted(long long n, const char* one, const char* many) {
    return std::to_string(n) + " " + (n == 1 ? one : many);
}

} // namespace tools
