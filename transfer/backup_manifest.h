#pragma once
// The manifest of a backup folder: what the drive held when the backup was made, one line a
// folder or file. The format (also in trellan(1)):
//   TRELLAN_BACKUP <TAB> 1 <LF>
//   PATH <TAB> SIZE <TAB> TIME <TAB> ATTRIBUTES <LF>      one a folder or file
// PATH is relative to the drive's root, its components separated by one backslash and spelt
// as the device lists them; SIZE is bytes in decimal (0 for a folder); TIME is the listing's
// time in seconds since 1970; ATTRIBUTES are six characters, the device's flags in its order,
// '-' when off: the second is 'd' for a folder, the sixth 'r' for a read-only entry and the
// others '*' when set. A folder comes before everything inside it.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace transfer {

// The backup's own files, beside the drive's tree: names with a blank, which the handheld
// cannot hold (its listing ends a name at the first blank), so no device file meets them.
inline constexpr char kManifestName[] = ".trellan manifest";
inline constexpr char kManifestTemp[] = ".trellan manifest.new";
inline constexpr char kStagingName[] = ".trellan incoming";
// The manifest's name in backups made before; restore still reads it there.
inline constexpr char kOldManifestName[] = ".trellan-manifest";

struct ManifestEntry {
    std::string path;
    uint32_t size = 0;
    int64_t time = 0;
    std::string attributes = "------";

    bool IsDir() const { return attributes.size() == 6 && attributes[1] == 'd'; }
};

// At most this many lines, and this many bytes of manifest, are read.
inline constexpr size_t kMaxManifestEntries = 200000;
inline constexpr size_t kMaxManifestBytes = 64u << 20;

// A name from the device that may become one component of a host path: not empty, not "."
// or "..", no '/', '\\' or ':', no control character.
bool IsSafeName(std::string_view name);
// A manifest path fits a device path behind "X:\\".
inline constexpr size_t kMaxBackupPath = 257;
// A manifest path: every component a safe name, and as safe as a package's item path.
bool IsSafeBackupPath(std::string_view path);
// The components of a manifest path.
std::vector<std::string> SplitPath(std::string_view path);

std::string FormatManifestLine(const ManifestEntry& entry);
std::string FormatManifest(const std::vector<ManifestEntry>& entries);

// Reads a manifest; false with what is wrong (naming the line) in problem. Every path is
// checked with IsSafeBackupPath, and a folder must come before what it holds.
bool ParseManifest(std::string_view text, std::vector<ManifestEntry>& entries,
                   std::string& problem);

// One line of the incoming journal: the staged file's name, then a manifest line. A broken
// line (a run cut off while writing it) is skipped.
struct JournalEntry {
    std::string staged;
    ManifestEntry entry;
};
std::string FormatJournalLine(const JournalEntry& line);
std::vector<JournalEntry> ParseJournal(std::string_view text);

} // namespace transfer
