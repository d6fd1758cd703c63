/*
 * Judges names by scanning their bytes and puts the verdict into words. A path loses its drive and
 * root, then is cut at its separators, and its parts go through the single-name check until one
 * fails. No state is kept between calls.
 */
#include "formats/device_name.h"

namespace formats {

NameFault CheckDeviceName(std::string_view name) {
    if (name.empty())
        return NameFault::empty;
    // Holds the first storage fault while the scan goes on, since a cable fault further along
    // outranks it: "A B!" gives commandEnd, not splitsListing.
    NameFault found = NameFault::none;
    for (const char ch : name) {
        // Where char is signed, a byte above 0x7F would be negative and pass for a control
        // character.
        const unsigned char c = static_cast<unsigned char>(ch);
        // The cable's faults first: they would change what is sent, not only what is stored.
        if (c < 0x20 || c == 0x7F)
            return NameFault::control;
        if (c == '!')
            return NameFault::commandEnd;
        if (found != NameFault::none)
            continue;
        if (c == ' ' || c == ';')
            found = NameFault::splitsListing;
        else if (c == '\\' || c == '/' || c == ':' || c == '*' || c == '?' || c == '"' ||
                 c == '<' || c == '>' || c == '|')
            found = NameFault::reserved;
    }
    return found;
}

NameFault CheckDevicePath(std::string_view path, std::string* badName) {
    std::string_view rest = path;
    // Only a letter counts as a drive: in "1:\X" the colon stays and the part "1:" is reserved.
    if (rest.size() >= 2 && rest[1] == ':' &&
        ((rest[0] >= 'a' && rest[0] <= 'z') || (rest[0] >= 'A' && rest[0] <= 'Z'))) {
        rest.remove_prefix(2);
        if (rest.empty())
            return NameFault::none; // a drive alone
    }
    if (!rest.empty() && (rest[0] == '\\' || rest[0] == '/')) {
        rest.remove_prefix(1);
        if (rest.empty())
            return NameFault::none; // a root
    }
    for (;;) {
        const size_t end = rest.find_first_of("\\/");
        // Without a further separator, end is npos and substr takes all that is left.
        const std::string_view part = rest.substr(0, end);
        const NameFault fault = CheckDeviceName(part);
        if (fault != NameFault::none) {
            if (badName != nullptr)
                *badName = std::string(part);
            return fault;
        }
        if (end == std::string_view::npos)
            return NameFault::none;
        // After "DIR\" this leaves rest empty, so the next pass reports the empty name.
        rest.remove_prefix(end + 1);
    }
}

const char* NameFaultReason(NameFault fault) {
    switch (fault) {
    case NameFault::none:
        return "";
    case NameFault::empty:
        return "it has an empty name";
    case NameFault::control:
        return "it holds a control character, which the cable would take as part of a command";
    case NameFault::commandEnd:
        return "it holds '!', which ends a command on the cable";
    case NameFault::splitsListing:
        return "it holds a blank or ';', which the handheld's names cannot hold";
    case NameFault::reserved:
        return "it holds one of \\ / : * ? \" < > |, which the handheld keeps for paths and "
               "wildcards";
    }
    return "";
}

std::string ShownName(std::string_view name) {
    std::string out(name);
    for (char& ch : out) {
        // Bytes above 0x7F pass through unchanged.
        const unsigned char c = static_cast<unsigned char>(ch);
        if (c < 0x20 || c == 0x7F)
            ch = '?';
    }
    return out;
}

} // namespace formats
