/*
 * Copies text for a terminal and puts '?' in place of what a terminal would obey or could not
 * decode. TerminalText and TerminalLines share one loop, which checks bytes from 0x80 up as UTF-8;
 * the two differ only in whether a line feed stays.
 */
#include "tools/common/terminal_text.h"

#include <cstdint>

namespace tools {

namespace {

// The length of the UTF-8 character at text[i]: 0 when the bytes there are no well-formed
// character. *control tells a C1 control.
size_t CharLength(std::string_view text, size_t i, bool* control) {
    const auto at = [&](size_t k) { return static_cast<uint8_t>(text[k]); };
    const uint8_t lead = at(i);
    size_t length = 0;
    uint32_t code = 0;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        code = lead & 0x1Fu;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        code = lead & 0x0Fu;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        code = lead & 0x07u;
    } else {
        return 0;
    }
    // Refuses a character cut off by the end of the text before its missing bytes are read. i lies
    // inside the text, so the subtraction cannot wrap.
    if (text.size() - i < length)
        return 0;
    for (size_t k = 1; k < length; ++k) {
        if ((at(i + k) & 0xC0u) != 0x80u)
            return 0;
        code = (code << 6) | (at(i + k) & 0x3Fu);
    }
    // The smallest code each length may carry, indexed by length: E0 80 80 decodes to 0, below
    // 0x800, and is refused as overlong.
    const uint32_t least[] = {0, 0, 0x80, 0x800, 0x10000};
    if (code < least[length] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
        return 0;
    *control = code <= 0x9F;
    return length;
}

std::string Shown(std::string_view text, bool keepLineEnds) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size();) {
        const uint8_t c = static_cast<uint8_t>(text[i]);
        if (c >= 0x20 && c < 0x7F) {
            out += static_cast<char>(c);
            ++i;
        } else if (c == '\n' && keepLineEnds) {
            out += '\n';
            ++i;
        } else if (c >= 0x80) {
            bool control = false;
            const size_t length = CharLength(text, i, &control);
            if (length == 0 || control) {
                out += '?'; // one for a C1 control, one for each stray byte
                // A stray byte moves on by one, so the byte after it is tried afresh as the start
                // of a character.
                i += length == 0 ? 1 : length;
            } else {
                out.append(text.substr(i, length));
                i += length;
            }
        } else {
            out += '?';
            ++i;
        }
    }
    return out;
}

} // namespace

std::string TerminalText(std::string_view text) {
    return Shown(text, false);
}

std::string TerminalLines(std::string_view text) {
    return Shown(text, true);
}

} // namespace tools
