#pragma once
// Names the handheld can hold and the cable can carry. A device command is ESC, two letters,
// its argument and '!': ESC or any control character in a name starts or garbles a command,
// and '!' ends one early. The device's listing puts one entry on a line and ends its name at
// the first blank, so a name with a blank or ';' could never be listed back; \ / : * ? " < > |
// are its separators and wildcards. Bytes above 0x7F are letters of the character set in use
// and are allowed.
//
// Every source of names (packages, title lists, the module, the command line) and the link's
// command builder judge names here, so the user hears of a bad name before anything is sent.
#include <string>
#include <string_view>

namespace formats {

enum class NameFault {
    none,
    empty,         // no name at all
    control,       // ESC, DEL or another control character
    commandEnd,    // '!'
    splitsListing, // a blank or ';'
    reserved,      // \ / : * ? " < > |
};

// One component of a path: a file or folder name.
NameFault CheckDeviceName(std::string_view name);

// Every component of a path as it goes to the device: an optional drive ("b:") and its root
// backslash, then names separated by backslashes (or slashes, taken as backslashes). A doubled
// or trailing separator is an empty name. The first bad component is stored in *badName.
// "." and ".." are judged as names; what they climb to is the path rules' concern.
NameFault CheckDevicePath(std::string_view path, std::string* badName = nullptr);

// Why a name of that fault cannot be used, in English, for the terminal tools: "it holds '!',
// which ends a command on the cable".
const char* NameFaultReason(NameFault fault);

// A name or path as messages show it: each control character (ESC, DEL, ...) as '?', as
// `ls -q` shows it, so that a name never acts on the terminal it is shown on.
std::string ShownName(std::string_view name);

} // namespace formats
