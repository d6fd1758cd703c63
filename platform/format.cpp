/*
 * Builds text with printf formats, fills the numbered placeholders of message patterns and copies
 * strings into fixed buffers. The buffer functions cut what does not fit and terminate it, and
 * leave a buffer of size 0 untouched.
 */
#include "platform/format.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace platform {

size_t FormatBuffer(char* buffer, size_t size, const char* format, ...) {
    if (size == 0)
        return 0;
    va_list args;
    va_start(args, format);
    int n = std::vsnprintf(buffer, size, format, args);
    va_end(args);
    if (n < 0) {
        buffer[0] = '\0';
        return 0;
    }
    // vsnprintf returns the length the whole text needs: 12 characters into a buffer of 8 give 12,
    // and 7 is returned.
    return static_cast<size_t>(n) < size ? static_cast<size_t>(n) : size - 1;
}

std::string Format(const char* format, ...) {
    va_list args;
    va_start(args, format);
    // Measuring uses up an argument list, so it works on a copy and the original is left for the
    // writing pass.
    va_list copy;
    va_copy(copy, args);
    int n = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    std::string out;
    if (n > 0) {
        out.resize(static_cast<size_t>(n) + 1);
        std::vsnprintf(out.data(), out.size(), format, args);
        out.resize(static_cast<size_t>(n));
    }
    va_end(args);
    return out;
}

std::string FormatPlaceholders(const std::string& pattern, const char* text1, const char* text2) {
    std::string out;
    out.reserve(pattern.size());
    for (size_t i = 0; i < pattern.size(); ++i) {
        // Inserted text is not scanned again, so a "%2" inside text1 stays. Other uses of '%' are
        // copied: "%%1" gives "%" and then text1.
        if (pattern[i] == '%' && i + 1 < pattern.size()) {
            char c = pattern[i + 1];
            const char* repl = c == '1' ? text1 : c == '2' ? text2 : nullptr;
            if (repl && repl[0] == '\0' && !out.empty() && out.back() == '\'' &&
                i + 2 < pattern.size() && pattern[i + 2] == '\'') {
                // A quoted name with no name: the quotes go, with the space beside them.
                out.pop_back();
                // Only one space goes: the one before the quote, or, when there is none, the one
                // after it, so "'%1' is gone." becomes "is gone.".
                if (!out.empty() && out.back() == ' ')
                    out.pop_back();
                else if (i + 3 < pattern.size() && pattern[i + 3] == ' ')
                    ++i;
                i += 2;
                continue;
            }
            if (repl) {
                out += repl;
                ++i;
                continue;
            }
        }
        out += pattern[i];
    }
    return out;
}

bool CopyBounded(char* dest, size_t size, const char* src) {
    if (size == 0)
        return false;
    if (!src)
        src = "";
    // Lengths count bytes, so a cut may fall inside a multi-byte character.
    size_t len = std::strlen(src);
    bool fits = len < size;
    size_t n = fits ? len : size - 1;
    std::memcpy(dest, src, n);
    dest[n] = '\0';
    return fits;
}

} // namespace platform
