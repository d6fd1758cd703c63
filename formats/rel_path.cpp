#include "formats/rel_path.h"

#include "platform/ansi_case.h"

#include <string_view>
#include <vector>

namespace formats {

namespace {

// Walks the components as SetPath does: empty ones (doubled or leading backslashes) and "."
// name nothing; ".." steps up, never above the root, and what follows it in the same
// component is a component of its own. safe says whether the walk stayed on the destination.
struct Walk {
    std::vector<std::string_view> parts;
    bool safe = true;
};

Walk WalkItemPath(const char* path) {
    Walk walk;
    const char* p = path;
    if (p[0] != '\0' && p[1] == ':')
        p += 2;
    while (*p != '\0') {
        const char* end = p;
        while (*end != '\0' && *end != '\\' && *end != '/')
            ++end;
        std::string_view part(p, static_cast<size_t>(end - p));
        while (part.size() >= 2 && part[0] == '.' && part[1] == '.') {
            if (walk.parts.empty())
                walk.safe = false;
            else
                walk.parts.pop_back();
            part.remove_prefix(2);
        }
        if (part.find(':') != std::string_view::npos)
            walk.safe = false;
        if (!part.empty() && part != ".")
            walk.parts.push_back(part);
        p = *end != '\0' ? end + 1 : end;
    }
    return walk;
}

bool HoldsDrive(const Walk& walk) {
    for (std::string_view part : walk.parts)
        if (part.find(':') != std::string_view::npos)
            return true;
    return false;
}

} // namespace

std::string CanonicalRelPath(const char* path) {
    if (!path)
        return {};
    const Walk walk = WalkItemPath(path);
    if (HoldsDrive(walk))
        return {};
    std::string out;
    for (std::string_view part : walk.parts) {
        if (!out.empty())
            out += '\\';
        out += part;
    }
    return out;
}

bool IsSafeItemPath(const char* path) {
    return path && WalkItemPath(path).safe;
}

NameFault CheckItemNames(const char* path, std::string* badName) {
    const std::string form = CanonicalRelPath(path);
    std::string_view rest = form;
    while (!rest.empty()) {
        const size_t end = rest.find('\\');
        const std::string_view name = rest.substr(0, end);
        const NameFault fault = CheckDeviceName(name);
        if (fault != NameFault::none) {
            if (badName != nullptr)
                *badName = std::string(name);
            return fault;
        }
        rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 1);
    }
    return NameFault::none;
}

bool IsPlain83Name(const char* name) {
    if (!name)
        return false;
    auto isNameChar = [](char c) {
        return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
               std::string_view("!#$%&'()-@^_`{}~").find(c) != std::string_view::npos;
    };
    size_t base = 0, ext = 0;
    bool dot = false;
    for (const char* p = name; *p; ++p) {
        if (*p == '.' && !dot) {
            dot = true;
            continue;
        }
        if (!isNameChar(*p))
            return false;
        ++(dot ? ext : base);
    }
    return base >= 1 && base <= 8 && ext <= 3 && (!dot || ext >= 1);
}

std::string FoldCase(std::string_view text) {
    return platform::AnsiLower(text);
}

bool EqualsIgnoreCase(const char* a, const char* b) {
    if (!a || !b)
        return a == b;
    return platform::AnsiEqualNoCase(a, b);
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
