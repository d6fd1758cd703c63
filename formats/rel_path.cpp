#include "formats/rel_path.h"

namespace formats {

std::string CanonicalRelPath(const char* path) {
    if (!path)
        return {};
    const char* p = path;
    if (p[0] != '\0' && p[1] == ':')
        p += 2;
    while (*p == '\\' || *p == '/')
        ++p;
    std::string out(p);
    for (char& c : out)
        if (c == '/')
            c = '\\';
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
