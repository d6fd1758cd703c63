#pragma once
// The installer's printf-style texts from the resource module ("Installing '%s'", "'%s' is
// using %lu%c."), filled in without trusting the module: each conversion takes the next
// argument and shows it in its own form, so a text with more, fewer or other conversions than
// the program expects never reads past its arguments.
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>

namespace core {

struct TextArg {
    enum Kind { text, number, letter } kind;
    const char* str = nullptr;
    int64_t value = 0;
    char ch = 0;

    static TextArg Text(const char* s) { return {text, s ? s : "", 0, 0}; }
    static TextArg Number(int64_t v) { return {number, nullptr, v, 0}; }
    static TextArg Letter(char c) { return {letter, nullptr, 0, c}; }
};

// Conversions: %s, %c, %d, %i, %u, %ld, %li, %lu (flags and widths are dropped) and %%.
// Anything else after a % stands as written. Missing arguments show nothing.
std::string FormatText(const std::string& pattern, std::initializer_list<TextArg> args);

// The same into a bounded buffer (cut to fit, always terminated); returns the buffer.
char* FormatTextInto(char* buffer, size_t size, const std::string& pattern,
                     std::initializer_list<TextArg> args);

} // namespace core
