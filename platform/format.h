#pragma once
#include <cstddef>
#include <string>

namespace platform {

// printf-style formatting ("%s %lu %c %d %ld") into a bounded buffer; the text is cut to fit
// and always NUL-terminated. Returns the length written.
size_t FormatBuffer(char* buffer, size_t size, const char* format, ...)
    __attribute__((format(printf, 3, 4)));

template <size_t N> size_t FormatInto(char (&buffer)[N], const char* format, auto... args) {
    return FormatBuffer(buffer, N, format, args...);
}

// The same into a string (no bound beyond memory).
std::string Format(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Replaces every "%1" with text1 and every "%2" with text2 (the message-dialog placeholders).
// A NULL text leaves its placeholder as it stands; an empty text in quotes ("'%1'") leaves
// out the quotes and the space beside them, so "Path '%1' is gone." reads "Path is gone.".
std::string FormatPlaceholders(const std::string& pattern, const char* text1, const char* text2);

// Copies at most size-1 bytes and terminates; returns false when the source was cut.
bool CopyBounded(char* dest, size_t size, const char* src);
template <size_t N> bool CopyBounded(char (&dest)[N], const char* src) {
    return CopyBounded(dest, N, src);
}

} // namespace platform
