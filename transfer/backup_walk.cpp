/*
 * Provides the steps of a drive backup: walk the drive into a list, fetch files into an incoming
 * folder, note them in a journal, and commit. Fetched files wait under staged names, and of the
 * functions here CommitBackup alone changes the tree. The journal lets a later run reuse what an
 * earlier one fetched, once StagedMatches has confirmed it. Host files are reached by a folder
 * descriptor and a name.
 */
#include "transfer/backup_walk.h"

#include "feedback/app_exception.h"
#include "feedback/feedback_errors.h"
#include "filesys/file_sys.h"
#include "link/link_errors.h"
#include "platform/run_state.h"
#include "transfer/drive_path.h"
#include "transfer/transfer_errors.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

namespace transfer {

namespace {

// Deeper than this the walk stops: no listing of the handheld's nests so far.
constexpr int kMaxDepth = 64;

// One folder of the drive and then its subfolders: all of a folder's entries are asked for
// while its listing is the one the handheld's file system holds, so each folder is listed
// once.
void WalkFolder(CFileSys& dest, char drive, const std::string& rel, int depth,
                const LeftOutNote& leftOut, Walked& out) {
    const std::string folder = DrivePath(drive, rel);
    std::vector<std::string> names;
    for (unsigned i = 0;; ++i) {
        char dir[kMaxPath + 2];
        std::snprintf(dir, sizeof dir, "%s", folder.c_str());
        char name[514];
        if (!dest.FindDirEntry(dir, name, sizeof name - 1, i, true))
            break;
        names.emplace_back(name);
        if (names.size() > kMaxManifestEntries)
            g_error.ThrowError(wexon::kErrMalformedListing);
    }
    auto pathOf = [&](const std::string& name) { return rel.empty() ? name : rel + "\\" + name; };
    // Two entries of one name could never both come back.
    std::map<std::string, const std::string*> seen;
    // The key is the name in lower case, so README and readme collide. The stored pointers point
    // into names, which must not change while they are in use.
    for (const std::string& name : names) {
        std::string key = name;
        for (char& c : key)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        const auto [at, fresh] = seen.emplace(key, &name);
        if (!fresh)
            g_error.SetAndThrow(kErrListedTwice, 0, DrivePath(drive, pathOf(*at->second)).c_str(),
                                DrivePath(drive, pathOf(name)).c_str());
    }
    std::vector<std::string> subfolders;
    for (const std::string& name : names) {
        const std::string path = pathOf(name);
        // A name the device lists but the cable cannot address ("a!b" would be asked for as
        // "a"): left out, and the rest goes on.
        const formats::NameFault fault = formats::CheckDeviceName(name);
        if (fault != formats::NameFault::none || !IsSafeName(name) ||
            path.size() > kMaxBackupPath) {
            // A folder left out here is never entered, so skipped counts it once, whatever it
            // holds.
            leftOut(DrivePath(drive, path), fault);
            ++out.skipped;
            continue;
        }
        FileStamp stamp;
        dest.GetFileStamp(DrivePath(drive, path).c_str(), &stamp);
        ManifestEntry entry;
        entry.path = path;
        // A negative size or time becomes 0, since the manifest reader takes digits only and no
        // size above 0x7FFFFFFF.
        entry.size = stamp.isDir ? 0 : static_cast<uint32_t>(std::max<int32_t>(stamp.size, 0));
        entry.time = stamp.time < 0 ? 0 : stamp.time;
        entry.attributes = stamp.attributes;
        if (stamp.isDir)
            entry.attributes[1] = 'd';
        out.entries.push_back(entry);
        // The same limit ParseManifest has, so that a finished manifest is not refused for its
        // number of entries.
        if (out.entries.size() > kMaxManifestEntries)
            g_error.ThrowError(wexon::kErrMalformedListing);
        if (stamp.isDir)
            subfolders.push_back(path);
    }
    platform::g_run.PumpMessages();
    if (platform::g_run.IsCancelRequested())
        return;
    // The root is depth 0, so a folder at depth 64 may hold files but no subfolders; the walk
    // fails instead of leaving them out unnoticed.
    if (depth >= kMaxDepth && !subfolders.empty())
        g_error.ThrowError(kErrPathNotFound);
    for (const std::string& sub : subfolders) {
        WalkFolder(dest, drive, sub, depth + 1, leftOut, out);
        if (platform::g_run.IsCancelRequested())
            return;
    }
}

// The folder holding a manifest path, and the path's last name.
std::pair<std::vector<std::string>, std::string> Split(const std::string& path) {
    std::vector<std::string> parts = SplitPath(path);
    std::string name = parts.back();
    parts.pop_back();
    return {parts, name};
}

} // namespace

void WalkDrive(CFileSys& dest, char drive, const LeftOutNote& leftOut, Walked& out) {
    WalkFolder(dest, drive, "", 0, leftOut, out);
}

bool SameFile(const ManifestEntry& a, const ManifestEntry& b) {
    // Attributes are not compared: a change of flags alone does not make the file differ.
    return a.size == b.size && a.time == b.time;
}

bool InTree(int root, const ManifestEntry& entry) {
    const auto [parts, name] = Split(entry.path);
    HostFd dir = OpenSubfolder(root, parts, false);
    struct stat st {};
    // Type and size are checked, not time or content.
    return dir.valid() && StatAt(dir.get(), name, st) && S_ISREG(st.st_mode) &&
           static_cast<uint64_t>(st.st_size) == entry.size;
}

Copied DownloadEntry(CFileSys& dest, char drive, const ManifestEntry& entry, int incoming,
                     const std::string& staged, const Progress& progress) {
    // The data grows under a fixed name and gets its staged name only after the flush, so a
    // cancelled or broken-off download is never found under a staged name.
    HostFd out = CreateForWriting(incoming, kDownloadName);
    dest.SetPath(DrivePath(drive, entry.path).c_str());
    const Copied copied = Download(dest, out.get(), progress);
    if (copied.cancelled)
        return copied;
    SyncAndClose(out);
    if (::renameat(incoming, kDownloadName, incoming, staged.c_str()) != 0)
        ThrowHostError(errno);
    return copied;
}

std::map<std::string, JournalEntry> ReadJournal(int incoming, unsigned long long& next) {
    std::map<std::string, JournalEntry> journal;
    next = 0;
    std::string text;
    if (!QuietScope([&] {
            if (!ReadSmallFile(incoming, kJournalName, kMaxManifestBytes, text))
                text.clear();
        }))
        return journal;
    for (JournalEntry& line : ParseJournal(text)) {
        // One past the highest number seen: lines staged as 3 and 7 give 8. A later line for the
        // same path replaces the earlier one, whose number still counts.
        next = std::max<unsigned long long>(next, std::stoull(line.staged) + 1);
        journal[line.entry.path] = std::move(line);
    }
    return journal;
}

bool StagedMatches(int incoming, const JournalEntry& line, const ManifestEntry& now) {
    struct stat st {};
    // A link count above 1 means the file can also be reached under another name, so it is not
    // accepted as a staged file.
    return SameFile(line.entry, now) && StatAt(incoming, line.staged, st) && S_ISREG(st.st_mode) &&
           st.st_nlink == 1 && static_cast<uint64_t>(st.st_size) == line.entry.size;
}

Journal::Journal(int incoming, const std::vector<JournalEntry>& kept) {
    m_fd = CreateForWriting(incoming, kJournalTemp);
    std::string text;
    for (const JournalEntry& line : kept)
        text += FormatJournalLine(line);
    // Written and flushed before the rename, so the journal's name never stands for a half-written
    // list. The descriptor follows the file through the rename, and Append goes on writing to it.
    Write(text);
    if (::renameat(incoming, kJournalTemp, incoming, kJournalName) != 0)
        ThrowHostError(errno);
}

void Journal::Append(const JournalEntry& line) {
    Write(FormatJournalLine(line));
}

void Journal::Write(const std::string& text) {
    if (!WriteAllTo(m_fd.get(), text.data(), text.size()))
        ThrowHostError(errno);
    // fsync gives EINVAL on a file that does not support syncing; that is accepted, other errors
    // are thrown.
    if (::fsync(m_fd.get()) != 0 && errno != EINVAL)
        ThrowHostError(errno);
}

void CommitBackup(int root, int incoming, const std::vector<ManifestEntry>& old,
                  const std::vector<ManifestEntry>& now,
                  const std::map<std::string, std::string>& staged) {
    std::map<std::string, const ManifestEntry*> current;
    for (const ManifestEntry& e : now)
        current[e.path] = &e;
    auto remove = [&](const ManifestEntry& e) {
        const auto [parts, name] = Split(e.path);
        HostFd dir = OpenSubfolder(root, parts, false);
        if (dir.valid()) // a folder goes only when empty
            ::unlinkat(dir.get(), name.c_str(), e.IsDir() ? AT_REMOVEDIR : 0);
    };
    // Gone from the drive: deepest first, so a folder is empty when its turn comes; then a
    // name that changed between file and folder makes room.
    for (auto it = old.rbegin(); it != old.rend(); ++it)
        if (current.count(it->path) == 0)
            remove(*it);
    // If folder A has become a file, its old entry A\x went in the pass above, so A can be removed
    // here and the staged file can take its name.
    for (auto it = old.rbegin(); it != old.rend(); ++it) {
        const auto found = current.find(it->path);
        if (found != current.end() && found->second->IsDir() != it->IsDir())
            remove(*it);
    }
    // Made for every folder listed, so that empty ones, which no staged file would bring about,
    // are in the tree too.
    for (const ManifestEntry& e : now)
        if (e.IsDir())
            OpenSubfolder(root, SplitPath(e.path), true);
    // A rename cannot cross file systems, so the incoming folder has to share one with the tree.
    for (const auto& [path, stagedName] : staged) {
        const auto [parts, name] = Split(path);
        HostFd dir = OpenSubfolder(root, parts, true);
        if (::renameat(incoming, stagedName.c_str(), dir.get(), name.c_str()) != 0)
            ThrowHostError(errno);
    }
    // Comes after all the moves: if one of them throws, the old manifest is still in place.
    ReplaceFile(root, kManifestTemp, kManifestName, FormatManifest(now));
    // The incoming folder holds only what this program put there.
    HostFd list(::dup(incoming));
    // closedir closes the descriptor under the listing, so a duplicate is used and incoming stays
    // open for the unlinkat calls. The names are gathered first because deleting while reading may
    // upset the listing.
    if (DIR* d = list.valid() ? ::fdopendir(list.release()) : nullptr) {
        std::vector<std::string> names;
        while (const dirent* e = ::readdir(d))
            if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0)
                names.emplace_back(e->d_name);
        ::closedir(d);
        for (const std::string& name : names)
            ::unlinkat(incoming, name.c_str(), 0);
    }
    ::unlinkat(root, kStagingName, AT_REMOVEDIR);
}

} // namespace transfer
