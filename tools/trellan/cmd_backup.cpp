// backup FOLDER: every folder and file of the destination's drive into a folder of this
// computer, with a manifest. Files whose size and time are those of the last backup are not
// read again. Nothing on the destination is changed.
//
// What a run fetches goes to an incoming folder inside FOLDER first, with a journal line for
// every whole file; only once the walk is done are the files moved into the tree and the
// new manifest put over the old one. A run cut short (the link lost, Ctrl-C) leaves the
// previous backup as it was, and the next run takes over the journal's files that still
// match the drive instead of reading them again.
#include "app/installer_app.h"
#include "feedback/app_exception.h"
#include "feedback/feedback_errors.h"
#include "dest/dest_file_sys.h"
#include "formats/device_name.h"
#include "link/link_errors.h"
#include "tools/common/terminal_text.h"
#include "tools/trellan/backup_manifest.h"
#include "tools/trellan/commands.h"
#include "tools/trellan/exit_status.h"
#include "tools/trellan/host_tree.h"
#include "tools/trellan/interrupt.h"
#include "tools/trellan/progress_bar.h"
#include "tools/trellan/trellan_errors.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <map>
#include <optional>
#include <set>
#include <unistd.h>

namespace trellan {

namespace {

constexpr char kJournalName[] = "journal";
constexpr char kJournalTemp[] = "journal.new";
constexpr char kDownloadName[] = "download";
constexpr uint32_t kBlock = 1024;

struct Walked {
    std::vector<ManifestEntry> entries;
    int skipped = 0; // names that cannot be host names, or paths too long for the device
};

std::string DrivePath(char drive, const std::string& rel) {
    std::string path = std::string(1, drive) + ":";
    if (!rel.empty())
        path += "\\" + rel;
    return path;
}

// One folder of the drive and then its subfolders: all of a folder's entries are asked for
// while its listing is the one the handheld's file system holds, so each folder is listed
// once.
void WalkFolder(CDestFileSys& dest, char drive, const std::string& rel, int depth, Walked& out) {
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
    // The handheld's names ignore letter case: two entries of one name could never both come
    // back, so the listing is refused before anything is written.
    std::map<std::string, const std::string*> seen;
    for (const std::string& name : names) {
        std::string key = name;
        for (char& c : key)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        const auto [at, fresh] = seen.emplace(key, &name);
        if (!fresh)
            g_error.SetAndThrow(kErrListedTwice, 0, (folder + "\\" + *at->second).c_str(),
                                (folder + "\\" + name).c_str());
    }
    std::vector<std::string> subfolders;
    for (const std::string& name : names) {
        const std::string path = rel.empty() ? name : rel + "\\" + name;
        // A name the device lists but the cable cannot address ("a!b" would be asked for as
        // "a"): left out, and the rest goes on.
        const formats::NameFault fault = formats::CheckDeviceName(name);
        if (fault != formats::NameFault::none) {
            std::fprintf(stderr, "trellan: left out '%s\\%s': the cable cannot address it: %s\n",
                         formats::ShownName(folder).c_str(), formats::ShownName(name).c_str(),
                         formats::NameFaultReason(fault));
            ++out.skipped;
            continue;
        }
        if (!IsSafeName(name) || path.size() > kMaxBackupPath) {
            std::fprintf(stderr, "trellan: left out '%s\\%s': not a name a backup can hold\n",
                         tools::TerminalText(folder).c_str(), tools::TerminalText(name).c_str());
            ++out.skipped;
            continue;
        }
        FileStamp stamp;
        dest.GetFileStamp((folder + "\\" + name).c_str(), &stamp);
        ManifestEntry entry;
        entry.path = path;
        entry.size = stamp.isDir ? 0 : static_cast<uint32_t>(std::max<int32_t>(stamp.size, 0));
        entry.time = stamp.time < 0 ? 0 : stamp.time;
        entry.attributes = stamp.attributes;
        if (stamp.isDir)
            entry.attributes[1] = 'd';
        out.entries.push_back(entry);
        if (out.entries.size() > kMaxManifestEntries)
            g_error.ThrowError(wexon::kErrMalformedListing);
        if (stamp.isDir)
            subfolders.push_back(path);
    }
    theApp.PumpMessages();
    if (theApp.IsCancelRequested())
        return;
    if (depth >= 64 && !subfolders.empty())
        g_error.ThrowError(kErrPathNotFound);
    for (const std::string& sub : subfolders) {
        WalkFolder(dest, drive, sub, depth + 1, out);
        if (theApp.IsCancelRequested())
            return;
    }
}

bool SameFile(const ManifestEntry& a, const ManifestEntry& b) {
    return a.size == b.size && a.time == b.time;
}

// The folder holding a manifest path, and the path's last name.
std::pair<std::vector<std::string>, std::string> Split(const std::string& path) {
    std::vector<std::string> parts = SplitPath(path);
    std::string name = parts.back();
    parts.pop_back();
    return {parts, name};
}

// Whether the tree already holds this file as the manifest recorded it.
bool InTree(int root, const ManifestEntry& entry) {
    const auto [parts, name] = Split(entry.path);
    HostFd dir = OpenSubfolder(root, parts, false);
    struct stat st {};
    return dir.IsOpen() && StatAt(dir.Get(), name, st) && S_ISREG(st.st_mode) &&
           static_cast<uint64_t>(st.st_size) == entry.size;
}

// Downloads one file into the incoming folder's download file; the bytes that came.
uint32_t Download(CDestFileSys& dest, char drive, const ManifestEntry& entry, int incoming,
                  TerminalProgress& progress, bool& cancelled) {
    HostFd out = CreateForWriting(incoming, kDownloadName);
    dest.SetPath(DrivePath(drive, entry.path).c_str());
    uint32_t received = 0;
    const bool ok = ErrorScope([&] {
        dest.Open(false, kReadSize);
        uint8_t block[kBlock];
        for (;;) {
            const uint32_t n = dest.Read(block, sizeof block);
            if (n == 0)
                break;
            if (!WriteAllTo(out.Get(), block, n))
                ThrowHostError(errno);
            received += n;
            progress.Fields().done += static_cast<int32_t>(n);
            progress.Update();
            theApp.PumpMessages();
            if (theApp.IsCancelRequested()) {
                cancelled = true;
                break;
            }
        }
        dest.Close();
    });
    dest.Close();
    if (!ok)
        g_error.ThrowIfError();
    if (!cancelled)
        SyncAndClose(out);
    return received;
}

// The incoming folder's journal, made new for each run with the lines of the last one that
// still count, and kept open: no file that stood under its name is ever written to.
class Journal {
  public:
    Journal(int incoming, const std::vector<JournalEntry>& kept) {
        m_fd = CreateForWriting(incoming, kJournalTemp);
        std::string text;
        for (const JournalEntry& line : kept)
            text += FormatJournalLine(line);
        Write(text);
        if (::renameat(incoming, kJournalTemp, incoming, kJournalName) != 0)
            ThrowHostError(errno);
    }
    void Append(const JournalEntry& line) { Write(FormatJournalLine(line)); }

  private:
    void Write(const std::string& text) {
        if (!WriteAllTo(m_fd.Get(), text.data(), text.size()))
            ThrowHostError(errno);
        if (::fsync(m_fd.Get()) != 0 && errno != EINVAL)
            ThrowHostError(errno);
    }
    HostFd m_fd;
};

// What the drive no longer holds leaves the tree, the fetched files move into it and the new
// manifest is written over the old one; then the incoming folder goes.
void Commit(int root, int incoming, const std::vector<ManifestEntry>& old,
            const std::vector<ManifestEntry>& now,
            const std::map<std::string, std::string>& staged) {
    std::map<std::string, const ManifestEntry*> current;
    for (const ManifestEntry& e : now)
        current[e.path] = &e;
    auto remove = [&](const ManifestEntry& e) {
        const auto [parts, name] = Split(e.path);
        HostFd dir = OpenSubfolder(root, parts, false);
        if (dir.IsOpen()) // a folder goes only when empty
            ::unlinkat(dir.Get(), name.c_str(), e.IsDir() ? AT_REMOVEDIR : 0);
    };
    // Gone from the drive: deepest first, so a folder is empty when its turn comes; then a
    // name that changed between file and folder makes room.
    for (auto it = old.rbegin(); it != old.rend(); ++it)
        if (current.count(it->path) == 0)
            remove(*it);
    for (auto it = old.rbegin(); it != old.rend(); ++it) {
        const auto found = current.find(it->path);
        if (found != current.end() && found->second->IsDir() != it->IsDir())
            remove(*it);
    }
    for (const ManifestEntry& e : now)
        if (e.IsDir())
            OpenSubfolder(root, SplitPath(e.path), true);
    for (const auto& [path, stagedName] : staged) {
        const auto [parts, name] = Split(path);
        HostFd dir = OpenSubfolder(root, parts, true);
        if (::renameat(incoming, stagedName.c_str(), dir.Get(), name.c_str()) != 0)
            ThrowHostError(errno);
    }
    ReplaceFile(root, kManifestTemp, kManifestName, FormatManifest(now));
    // The incoming folder holds only what this program put there.
    HostFd list(::dup(incoming));
    if (DIR* d = list.IsOpen() ? ::fdopendir(list.Release()) : nullptr) {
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

} // namespace

int CmdBackup(const Options& opts) {
    CDestFileSys& dest = *theApp.m_pDest;
    char saved[kMaxPath + 1];
    dest.CopyPath(saved);
    const char drive = saved[0];
    const std::string& folder = opts.args[0];

    HostFd root;
    // A folder the user named that is not there is a path, not an internal file.
    if (!ErrorScope([&] { root = OpenBackupFolder(folder, true); })) {
        NotFoundAsPath(folder);
        g_error.ThrowIfError();
    }
    std::vector<ManifestEntry> old;
    std::string text, problem;
    // Only read: a manifest shared with another copy of the folder (cp -al) still tells what
    // this one holds.
    if (ReadSmallFile(root.Get(), kManifestName, kMaxManifestBytes, text, false) &&
        !ParseManifest(text, old, problem)) {
        std::fprintf(stderr, "trellan: %s/%s: %s; every file is read again\n",
                     tools::TerminalText(folder).c_str(), kManifestName,
                     tools::TerminalText(problem).c_str());
        old.clear();
    }
    HostFd incoming = OpenSubfolder(root.Get(), {kStagingName}, true);
    // Whole files of a run that did not finish.
    std::map<std::string, JournalEntry> journal;
    unsigned long long nextStaged = 0;
    // A journal that is not this program's own (another name of some file) is no record.
    if (QuietScope([&] {
            if (!ReadSmallFile(incoming.Get(), kJournalName, kMaxManifestBytes, text))
                text.clear();
        }))
        for (JournalEntry& line : ParseJournal(text)) {
            nextStaged = std::max<unsigned long long>(nextStaged, std::stoull(line.staged) + 1);
            journal[line.entry.path] = std::move(line);
        }
    std::vector<JournalEntry> kept;
    for (const auto& [path, line] : journal)
        kept.push_back(line);
    std::optional<Journal> journalFile;
    if (!ErrorScope([&] { journalFile.emplace(incoming.Get(), kept); }))
        g_error.ThrowIfError();

    bool cancelled = false;
    Walked walked;
    std::map<std::string, std::string> staged; // path -> name in the incoming folder
    int read = 0;
    uint64_t readBytes = 0;
    {
        TerminalProgress progress;
        progress.SetStatus(std::string("Reading ") + saved);
        InterruptScope interrupts(InterruptMode::ask, &progress);
        ErrorScope([&] {
            WalkFolder(dest, drive, "", 0, walked);
            if (theApp.IsCancelRequested()) {
                cancelled = true;
                return;
            }
            std::map<std::string, const ManifestEntry*> before;
            for (const ManifestEntry& e : old)
                before[e.path] = &e;
            std::vector<ManifestEntry*> fetch;
            int64_t total = 0;
            for (ManifestEntry& e : walked.entries) {
                if (e.IsDir())
                    continue;
                const auto was = before.find(e.path);
                if (was != before.end() && !was->second->IsDir() && SameFile(*was->second, e) &&
                    InTree(root.Get(), e))
                    continue;
                const auto got = journal.find(e.path);
                struct stat st {};
                if (got != journal.end() && SameFile(got->second.entry, e) &&
                    StatAt(incoming.Get(), got->second.staged, st) && S_ISREG(st.st_mode) &&
                    st.st_nlink == 1 &&
                    static_cast<uint64_t>(st.st_size) == got->second.entry.size) {
                    staged[e.path] = got->second.staged;
                    continue;
                }
                fetch.push_back(&e);
                total += e.size;
            }
            progress.Fields().total =
                static_cast<int32_t>(std::min<int64_t>(total, INT32_MAX - 1)) + 1;
            progress.ShowTimeLeft();
            for (ManifestEntry* e : fetch) {
                progress.SetStatus(DrivePath(drive, e->path));
                ManifestEntry got = *e;
                got.size = Download(dest, drive, *e, incoming.Get(), progress, cancelled);
                if (cancelled)
                    return;
                const std::string name = std::to_string(nextStaged++);
                if (::renameat(incoming.Get(), kDownloadName, incoming.Get(), name.c_str()) != 0)
                    ThrowHostError(errno);
                journalFile->Append({name, got});
                staged[e->path] = name;
                e->size = got.size; // the manifest records what was read
                ++read;
                readBytes += got.size;
            }
        });
    }
    dest.RestorePath(saved);
    g_error.ThrowIfError();
    if (cancelled)
        return kExitDeclined;
    {
        // Moving into place is a step of its own on this computer: not cut short.
        InterruptScope interrupts(InterruptMode::defer);
        Commit(root.Get(), incoming.Get(), old, walked.entries, staged);
    }
    int files = 0, folders = 0;
    for (const ManifestEntry& e : walked.entries)
        (e.IsDir() ? folders : files) += 1;
    std::printf("%c: %d files, %d folders; %d files read (%llu bytes)\n", drive, files, folders,
                read, static_cast<unsigned long long>(readBytes));
    if (TakeInterrupt())
        return kExitDeclined;
    return walked.skipped > 0 ? kExitFailed : kExitDone;
}

} // namespace trellan
