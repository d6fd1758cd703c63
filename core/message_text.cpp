/*
 * Builds a text in one left-to-right scan of the pattern, passing over flags, widths and one l.
 * The argument's own kind, not the conversion letter, then chooses how it is shown. The bounded
 * form makes the whole string first and cuts it only while copying.
 */
#include "core/message_text.h"

#include "platform/format.h"

#include <cstring>

namespace core {

namespace {
void Append(std::string& out, const TextArg& arg) {
    switch (arg.kind) {
    case TextArg::text:
        out += arg.str;
        break;
    case TextArg::number:
        out += std::to_string(arg.value);
        break;
    case TextArg::letter:
        // A zero letter adds nothing; a NUL inside the string would end the text early for whoever
        // reads it through c_str().
        if (arg.ch != '\0')
            out += arg.ch;
        break;
    }
}

bool IsFlagOrWidth(char c) {
    return c == '-' || c == '+' || c == ' ' || c == '#' || (c >= '0' && c <= '9') || c == '.';
}
} // namespace

std::string FormatText(const std::string& pattern, std::initializer_list<TextArg> args) {
    std::string out;
    const TextArg* next = args.begin();
    size_t i = 0;
    while (i < pattern.size()) {
        const char c = pattern[i];
        if (c != '%') {
            out += c;
            ++i;
            continue;
        }
        if (i + 1 < pattern.size() && pattern[i + 1] == '%') {
            out += '%';
            i += 2;
            continue;
        }
        size_t j = i + 1;
        while (j < pattern.size() && IsFlagOrWidth(pattern[j]))
            ++j;
        if (j < pattern.size() && pattern[j] == 'l')
            ++j;
        const char conv = j < pattern.size() ? pattern[j] : '\0';
        if (conv == 's' || conv == 'c' || conv == 'd' || conv == 'i' || conv == 'u') {
            // The conversion is skipped even with no argument left: "%s-%s" given only "A" becomes
            // "A-".
            if (next != args.end())
                Append(out, *next++);
            i = j + 1;
        } else {
            // Only the % is copied and the scan moves one character, so "%5x" comes out unchanged.
            out += c; // not a conversion: the % stands as written
            ++i;
        }
    }
    return out;
}

char* FormatTextInto(char* buffer, size_t size, const std::string& pattern,
                     std::initializer_list<TextArg> args) {
    platform::CopyBounded(buffer, size, FormatText(pattern, args).c_str());
    return buffer;
}

} // namespace core
