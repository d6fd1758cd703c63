#include "formats/rel_path.h"

#include "platform/ansi_case.h"

#include <string_view>

namespace formats {

namespace {

// Walks the components as SetPath does: empty ones (doubled or leading backslashes) and "."
// name nothing; ".." steps up, never above the root, and what follows it in the same
// component is a component of its own. The components kept are joined as they go, so a walk
// makes no copy but its form; safe says whether the walk stayed on the destination.
struct Walk {
    std::string form;
    bool safe = true;
};

Walk WalkItemPath(const char* path) {
    Walk walk;
    const char* p = path;
    if (p[0] != '\0' && p[1] == ':')
        p += 2;
    while (*p != '\0') {
        const char* end = p;
        bool drive = false; // the component holds ':'
        for (; *end != '\0' && *end != '\\' && *end != '/'; ++end)
            drive = drive || *end == ':';
        std::string_view part(p, static_cast<size_t>(end - p));
        while (part.size() >= 2 && part[0] == '.' && part[1] == '.') {
            if (walk.form.empty()) {
                walk.safe = false;
            } else {
                const size_t cut = walk.form.rfind('\\');
                walk.form.resize(cut == std::string::npos ? 0 : cut);
            }
            part.remove_prefix(2);
        }
        if (drive)
            walk.safe = false;
        if (!part.empty() && part != ".") {
            if (!walk.form.empty())
                walk.form += '\\';
            walk.form += part;
        }
        p = *end != '\0' ? end + 1 : end;
    }
    // A component holding a drive past the path's start names nothing on the destination
    // (every such component made the walk unsafe).
    if (!walk.safe && walk.form.find(':') != std::string::npos)
        walk.form.clear();
    return walk;
}

NameFault NamesOf(std::string_view form, std::string* badName) {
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

} // namespace

std::string CanonicalRelPath(const char* path) {
    if (!path)
        return {};
    return WalkItemPath(path).form;
}

bool IsSafeItemPath(const char* path) {
    return path && WalkItemPath(path).safe;
}

NameFault CheckItemNames(const char* path, std::string* badName) {
    return NamesOf(CanonicalRelPath(path), badName);
}

ItemPathForm FormOfItemPath(const char* path) {
    ItemPathForm out;
    if (!path)
        return out;
    Walk walk = WalkItemPath(path);
    out.rel = std::move(walk.form);
    out.safe = walk.safe;
    out.names = NamesOf(out.rel, nullptr);
    return out;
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
    // A dot needs an extension, so "A." fails with ext 0 and ".TXT" with base 0; a second dot has
    // already failed isNameChar.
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
