#pragma once
// The stand-in for AnsiLower: the system's lower-casing for the character set in use. Here
// that set is UTF-8, so a letter beyond ASCII is lowered by its Unicode lower-case mapping:
// "CAFÉ" becomes "café", "ΣΟΦΙΑ" "σοφια". Only mappings that keep a letter's length in bytes
// are taken (İ, the Kelvin sign and the like stay as they are), so a lowered name is exactly
// as long as the name, and every bound on a path holds for both. Bytes that are not UTF-8
// are left as they are. The rule is the program's own table, the same on every machine and
// in every locale, so what a name is lowered to never depends on where the program runs.
//
// Every look-up that ignores letter case compares names as this rule lowers them, so that a
// name the device holds lowered is found by the name it was sent under.
#include <string>
#include <string_view>

namespace platform {

std::string AnsiLower(std::string_view text);

// True when both lower to the same bytes (no copy is made).
bool AnsiEqualNoCase(std::string_view a, std::string_view b);

} // namespace platform
