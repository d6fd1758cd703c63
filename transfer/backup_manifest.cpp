/*
 * Writes and reads the two line formats of a backup: the manifest, and the journal, whose lines
 * are manifest lines with a staged name in front. Both readers cut a line at its tabs and share
 * ReadEntry for the fields, but they differ on bad input: ParseManifest stops at the first bad
 * line and reports it, while ParseJournal passes over it.
 */
#include "transfer/backup_manifest.h"

#include "formats/rel_path.h"

#include <cerrno>
#include <cstdlib>
#include <set>

namespace transfer {

namespace {

constexpr std::string_view kHeader = "TRELLAN_BACKUP\t1";

// Nineteen digits at most, so the value stays below 10^19 and fits 64 unsigned bits; neither
// strtoull here nor the stoull in ReadJournal can overflow.
bool IsDigits(std::string_view s) {
    if (s.empty() || s.size() > 19)
        return false;
    for (char c : s)
        if (c < '0' || c > '9')
            return false;
    return true;
}

bool IsAttributes(std::string_view s) {
    if (s.size() != 6)
        return false;
    // The letter each position may hold besides '-': "-d---r" passes, "d-----" does not, since d
    // belongs in the second place.
    const char on[6] = {'*', 'd', '*', '*', '*', 'r'};
    for (size_t i = 0; i < 6; ++i)
        if (s[i] != '-' && s[i] != on[i])
            return false;
    return true;
}

std::vector<std::string_view> SplitTabs(std::string_view line) {
    std::vector<std::string_view> fields;
    size_t start = 0;
    for (;;) {
        const size_t tab = line.find('\t', start);
        fields.push_back(line.substr(start, tab == std::string_view::npos ? tab : tab - start));
        if (tab == std::string_view::npos)
            return fields;
        start = tab + 1;
    }
}

// PATH SIZE TIME ATTRIBUTES from four fields; false when any is malformed.
bool ReadEntry(const std::vector<std::string_view>& f, size_t first, ManifestEntry& entry) {
    // The count is tested first, since the indexing after it relies on it; first is 0 for a
    // manifest line and 1 for a journal line, which begins with the staged name.
    if (f.size() != first + 4 || !IsSafeBackupPath(f[first]) || !IsDigits(f[first + 1]) ||
        !IsDigits(f[first + 2]) || !IsAttributes(f[first + 3]))
        return false;
    const unsigned long long size = std::strtoull(std::string(f[first + 1]).c_str(), nullptr, 10);
    const unsigned long long time = std::strtoull(std::string(f[first + 2]).c_str(), nullptr, 10);
    if (size > 0x7FFFFFFF || time > static_cast<unsigned long long>(INT64_MAX))
        return false;
    entry.path = std::string(f[first]);
    entry.size = static_cast<uint32_t>(size);
    entry.time = static_cast<int64_t>(time);
    entry.attributes = std::string(f[first + 3]);
    // IsDir reads the attributes just stored, so this check comes last; on false the entry is
    // already filled and must be dropped.
    return !(entry.IsDir() && entry.size != 0);
}

} // namespace

bool IsSafeName(std::string_view name) {
    if (name.empty() || name == "." || name == "..")
        return false;
    // The range below 0x20 takes in tab and line feed, which would otherwise break a manifest line
    // apart, as nothing escapes them.
    for (char c : name) {
        const unsigned char u = static_cast<unsigned char>(c);
        if (c == '/' || c == '\\' || c == ':' || u < 0x20 || u == 0x7F)
            return false;
    }
    return true;
}

// Gives at least one part, even for an empty path, so a caller may use back(). Doubled, leading or
// trailing backslashes give empty parts, which IsSafeName rejects.
std::vector<std::string> SplitPath(std::string_view path) {
    std::vector<std::string> parts;
    size_t start = 0;
    for (;;) {
        const size_t slash = path.find('\\', start);
        parts.emplace_back(
            path.substr(start, slash == std::string_view::npos ? slash : slash - start));
        if (slash == std::string_view::npos)
            return parts;
        start = slash + 1;
    }
}

bool IsSafeBackupPath(std::string_view path) {
    if (path.empty() || path.size() > kMaxBackupPath ||
        !formats::IsSafeItemPath(std::string(path).c_str()))
        return false;
    for (const std::string& part : SplitPath(path))
        if (!IsSafeName(part))
            return false;
    return true;
}

std::string FormatManifestLine(const ManifestEntry& e) {
    return e.path + '\t' + std::to_string(e.size) + '\t' + std::to_string(e.time) + '\t' +
           e.attributes + '\n';
}

std::string FormatManifest(const std::vector<ManifestEntry>& entries) {
    std::string text = std::string(kHeader) + '\n';
    for (const ManifestEntry& e : entries)
        text += FormatManifestLine(e);
    return text;
}

bool ParseManifest(std::string_view text, std::vector<ManifestEntry>& entries,
                   std::string& problem) {
    entries.clear();
    if (text.size() > kMaxManifestBytes) {
        problem = "too large";
        return false;
    }
    std::set<std::string> folders, seen;
    size_t start = 0, number = 0;
    while (start < text.size()) {
        const size_t end = text.find('\n', start);
        // Each line must end in a line feed, so a file cut off in mid-line is refused even if the
        // piece would parse.
        if (end == std::string_view::npos) {
            problem = "line " + std::to_string(number + 1) + " is cut short";
            return false;
        }
        const std::string_view line = text.substr(start, end - start);
        start = end + 1;
        ++number;
        if (number == 1) {
            if (line != kHeader) {
                problem = "not a backup manifest";
                return false;
            }
            continue;
        }
        ManifestEntry entry;
        if (entries.size() >= kMaxManifestEntries || !ReadEntry(SplitTabs(line), 0, entry)) {
            problem = "line " + std::to_string(number) + " is damaged";
            return false;
        }
        const size_t slash = entry.path.rfind('\\');
        // Spelling is compared exactly. For a path A\B\C the folder A\B must have been read
        // already; a file of that name does not count, and a path without a backslash lies in the
        // root and needs no parent.
        if (!seen.insert(entry.path).second ||
            (slash != std::string::npos && folders.count(entry.path.substr(0, slash)) == 0)) {
            problem = "line " + std::to_string(number) + " is out of place";
            return false;
        }
        if (entry.IsDir())
            folders.insert(entry.path);
        entries.push_back(std::move(entry));
    }
    if (number == 0) {
        problem = "not a backup manifest";
        return false;
    }
    return true;
}

std::string FormatJournalLine(const JournalEntry& line) {
    return line.staged + '\t' + FormatManifestLine(line.entry);
}

std::vector<JournalEntry> ParseJournal(std::string_view text) {
    std::vector<JournalEntry> lines;
    size_t start = 0;
    while (start < text.size() && lines.size() < kMaxManifestEntries) {
        const size_t end = text.find('\n', start);
        if (end == std::string_view::npos)
            break; // the last line was being written when the run ended
        const auto fields = SplitTabs(text.substr(start, end - start));
        start = end + 1;
        JournalEntry line;
        // A staged name is digits only, so it holds no slash and cannot be the journal's or the
        // download's own name. Folders are not staged, so a folder line is dropped.
        if (fields.size() == 5 && IsDigits(fields[0]) && ReadEntry(fields, 1, line.entry) &&
            !line.entry.IsDir()) {
            line.staged = std::string(fields[0]);
            lines.push_back(std::move(line));
        }
    }
    return lines;
}

} // namespace transfer
