#include "formats/rel_path.h"

#include <string_view>
#include <vector>

namespace formats {

std::string CanonicalRelPath(const char* path) {
    if (!path)
        return {};
    const char* p = path;
    if (p[0] != '\0' && p[1] == ':')
        p += 2;
    // Components as SetPath walks them: empty ones (doubled or leading backslashes) and "."
    // name nothing; ".." steps up, never above the root, and what follows it in the same
    // component is a component of its own.
    std::vector<std::string> parts;
    while (*p != '\0') {
        const char* end = p;
        while (*end != '\0' && *end != '\\' && *end != '/')
            ++end;
        std::string_view part(p, static_cast<size_t>(end - p));
        while (part.size() >= 2 && part[0] == '.' && part[1] == '.') {
            if (!parts.empty())
                parts.pop_back();
            part.remove_prefix(2);
        }
        if (!part.empty() && part != ".")
            parts.emplace_back(part);
        p = *end != '\0' ? end + 1 : end;
    }
    std::string out;
    for (const std::string& part : parts) {
        if (!out.empty())
            out += '\\';
        out += part;
    }
    return out;
}

static char FoldChar(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c;
}

std::string FoldCase(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        c = FoldChar(c);
    return out;
}

bool EqualsIgnoreCase(const char* a, const char* b) {
    if (!a || !b)
        return a == b;
    for (; *a && *b; ++a, ++b)
        if (FoldChar(*a) != FoldChar(*b))
            return false;
    return *a == *b;
}

bool HasFieldSeparator(const char* text) {
    for (const char* p = text; p && *p; ++p)
        if (*p == '\t' || *p == '\r' || *p == '\n')
            return true;
    return false;
}

bool IsRecordableField(const char* text) {
    return text && text[0] != '\0' && !HasFieldSeparator(text);
}

void ToBackslashes(char* path) {
    for (char* p = path; p && *p; ++p)
        if (*p == '/')
            *p = '\\';
}

} // namespace formats
