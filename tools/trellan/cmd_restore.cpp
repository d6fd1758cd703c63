// restore FOLDER: puts back on the destination's drive every file of a backup that the drive
// lacks or holds in another size or time, making folders as needed. Nothing is deleted; a
// file that is newer on the drive than in the backup is overwritten only when the user says
// so. The title list goes last, through the list's own save, and only once every file it
// names is on the drive: a restore cut short never leaves a list claiming files not yet back.
#include "app/installer_app.h"
#include "dest/dest_file_sys.h"
#include "dest/dest_lock.h"
#include "feedback/app_exception.h"
#include "feedback/feedback_errors.h"
#include "formats/itl_file.h"
#include "formats/itl_item.h"
#include "formats/itl_pack.h"
#include "formats/rel_path.h"
#include "link/link_errors.h"
#include "platform/format.h"
#include "platform/resources.h"
#include "platform/ui_hooks.h"
#include "resources/string_ids.h"
#include "tools/common/counts.h"
#include "tools/common/terminal_text.h"
#include "tools/trellan/commands.h"
#include "tools/trellan/destination.h"
#include "tools/trellan/exit_status.h"
#include "tools/trellan/interrupt.h"
#include "tools/trellan/progress_bar.h"
#include "tools/trellan/terminal_ui.h"
#include "tools/trellan/trellan_errors.h"
#include "transfer/backup_manifest.h"
#include "transfer/copy.h"
#include "transfer/drive_path.h"
#include "transfer/host_tree.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <set>
#include <strings.h>

namespace trellan {

using namespace transfer;

namespace {

// A top-level path gives an empty string, which never matches a folder in the set of made ones, as
// manifest paths are not empty.
std::string Parent(const std::string& path) {
    const size_t slash = path.rfind('\\');
    return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

// The entry at path on the destination; false when there is none. Any other failure (the
// link lost) is raised.
bool StampIfThere(CDestFileSys& dest, const std::string& path, FileStamp& stamp) {
    if (ErrorScope([&] { dest.GetFileStamp(path.c_str(), &stamp); }))
        return true;
    const uint32_t code = g_error.GetCode();
    if (wexon::IsNotThere(code)) {
        g_error.Clear();
        return false;
    }
    g_error.ThrowIfError();
    return false;
}

bool OverwriteNewer(const std::string& path) {
    const std::string question =
        platform::FormatPlaceholders(res::String(kStrRestoreNewer), path.c_str(), nullptr);
    return ui::RunMessage(ui::MessageBox(0, ui::Icon::Question, {kStrYes, kStrNo}, 0, 0,
                                         question)) == ui::IDOK;
}

// The backed-up file, opened; a closed HostFd when the tree does not hold it as the manifest
// says.
HostFd OpenBackedUp(int root, const ManifestEntry& entry) {
    std::vector<std::string> parts = SplitPath(entry.path);
    const std::string name = parts.back();
    parts.pop_back();
    HostFd dir = OpenSubfolder(root, parts, false);
    struct stat st {};
    if (!dir.valid() || !StatAt(dir.get(), name, st) || !S_ISREG(st.st_mode) ||
        static_cast<uint64_t>(st.st_size) != entry.size)
        return HostFd();
    if (st.st_nlink > 1) // its other name may be anyone's file
        g_error.SetAndThrow(kErrManyLinks, 0, entry.path.c_str());
    return OpenForReading(dir.get(), name);
}

// Uploads one file; a copy that stops early leaves no part on the handheld, and says so when
// one may be left (the link lost).
void Upload(CDestFileSys& dest, const std::string& path, int from, uint32_t size,
            TerminalProgress& progress) {
    dest.SetPath(path.c_str());
    bool partLeft = false;
    const bool ok =
        ErrorScope([&] { transfer::Upload(dest, from, size, progress.Counter(), partLeft); });
    if (partLeft)
        std::fprintf(stderr,
                     "trellan: %s: the part that arrived may still be on the drive; the "
                     "next restore puts the whole file back\n",
                     path.c_str());
    if (!ok)
        g_error.ThrowIfError();
}

// A title list's text held in memory, to be read by the list's own reader.
class ListText : public CFileSys {
  public:
    explicit ListText(std::string text) : m_text(std::move(text)) { SetPath("B:\\LIST"); }
    bool GetCurrentDir(char* buffer, int size) override {
        std::snprintf(buffer, static_cast<size_t>(size), "B:\\");
        return true;
    }
    uint32_t GetDriveFree(char) override { return 0; }
    uint32_t GetDriveUsed(char) override { return 0; }
    bool GetFileInfo(const char*, int16_t*, int16_t*, int32_t*) override { return false; }
    int GetDriveCount() override { return 1; }
    int CountDirEntries(const char*, bool) override { return 0; }
    bool FindDirEntry(char*, char*, unsigned, unsigned, bool) override { return false; }
    char GetDriveLetter(unsigned index) override { return index == 0 ? 'B' : 0; }
    bool RemoveFile(const char*) override { return false; }
    bool RemoveDir(const char*) override { return false; }
    bool MakeDir(const char*) override { return false; }
    uint32_t OpenFile(const char*, bool forWrite, uint32_t) override {
        if (forWrite)
            ThrowHostError(EROFS);
        m_pos = 0;
        return 1;
    }
    void CloseFile(uint32_t) override {}
    uint32_t GetFilePos(uint32_t) override { return static_cast<uint32_t>(m_pos); }
    uint32_t SeekFile(uint32_t, int32_t offset, int origin) override {
        const long long base = origin == soStart ? 0
                               : origin == soEnd ? static_cast<long long>(m_text.size())
                                                 : static_cast<long long>(m_pos);
        const long long to = base + (origin == soBackward ? -offset : offset);
        m_pos = static_cast<size_t>(
            std::clamp<long long>(to, 0, static_cast<long long>(m_text.size())));
        return static_cast<uint32_t>(m_pos);
    }
    uint32_t ReadFile(uint32_t, void* buffer, uint32_t count) override {
        const size_t n = std::min<size_t>(count, m_text.size() - m_pos);
        std::memcpy(buffer, m_text.data() + m_pos, n);
        m_pos += n;
        return static_cast<uint32_t>(n);
    }
    uint32_t WriteFile(uint32_t, const void*, uint32_t) override { ThrowHostError(EROFS); }

  private:
    std::string m_text;
    size_t m_pos = 0;
};

// The title list's name in the drive's root, as the walks name it.
std::string TitleListName() {
    const std::string name = res::String(kStrTitleListName);
    return formats::IsPlain83Name(name.c_str()) ? name : std::string(kDefaultListName);
}

// A file of the backup's size cut short by a fault reads as newer (the drive stamps what
// arrives): only a copy at least as long as the backup's can be the user's newer file.
bool CutShort(const FileStamp& there, const ManifestEntry& e) {
    return there.size >= 0 && static_cast<uint32_t>(there.size) < e.size;
}

// Titles of the drive's list that record a file about to be put back are set partial first:
// a copy that breaks off replaces the drive's file with a part of it (or with nothing), and
// the list must not go on calling such a title complete. The backup's list, put back last,
// settles them.
void MarkOverwrittenPartial(CDestFileSys& dest, char drive, const std::string& listPath,
                            const std::vector<const ManifestEntry*>& plan) {
    FileStamp there;
    if (plan.empty() || !StampIfThere(dest, listPath, there))
        return;
    dest.SetPath(DrivePath(drive, "").c_str());
    CItlFile current;
    current.Load(&dest);
    bool changed = false;
    for (int p = 0; p < current.GetPackCount(); ++p) {
        CItlPack* pack = current.GetPack(p);
        for (const ManifestEntry* e : plan)
            if (pack->IsComplete() && pack->FindItem(e->path.c_str())) {
                pack->SetComplete(false);
                changed = true;
            }
    }
    if (changed) {
        dest.SetPath(DrivePath(drive, "").c_str());
        current.Save(&dest);
    }
}

enum class ListOutcome { same, putBack, declined, failed };

// Puts the backup's title list back on the drive, through the list's own save (a side copy
// first, so a cut leaves the old list or the new one), once every file it names is there.
// newer: the drive's list was newer than the backup's when the restore began.
ListOutcome PutBackList(CDestFileSys& dest, char drive, int root, const ManifestEntry& entry,
                        bool newer) {
    const std::string path = DrivePath(drive, entry.path);
    HostFd from;
    if (!ErrorScope([&] { from = OpenBackedUp(root, entry); })) {
        g_error.Report(true);
        return ListOutcome::failed;
    }
    if (!from.valid()) {
        std::fprintf(stderr, "trellan: %s: the backup does not hold it as listed\n",
                     entry.path.c_str());
        return ListOutcome::failed;
    }
    std::string text(entry.size, '\0');
    if (ReadUpTo(from.get(), text.data(), text.size()) != text.size())
        ThrowHostError(EIO); // the backup changed under us
    CItlFile wanted;
    ListText source(std::move(text));
    if (!ErrorScope([&] {
            source.Open(false, kReadSize);
            wanted.Read(&source);
        })) {
        g_error.Clear();
        std::fprintf(stderr,
                     "trellan: %s: the backup's copy does not read whole; the list on "
                     "the drive was left as it was\n",
                     entry.path.c_str());
        return ListOutcome::failed;
    }
    // A list naming a file the drive lacks would call a title complete that is not. (A folder
    // item is only recorded: folders come with their files.)
    std::vector<std::string> missing;
    for (int p = 0; p < wanted.GetPackCount(); ++p) {
        const CItlPack* pack = wanted.GetPack(p);
        for (int i = 0; i < pack->GetItemCount(); ++i) {
            const CItlItem* item = pack->GetItem(i);
            FileStamp there;
            if (item->IsSafe() && !item->IsDir() &&
                !StampIfThere(dest, DrivePath(drive, item->GetRelPath()), there))
                missing.push_back(item->GetRelPath());
        }
    }
    if (!missing.empty()) {
        std::fprintf(stderr, "trellan: %s: not put back, as it names %s, which the drive lacks\n",
                     path.c_str(), missing.front().c_str());
        return ListOutcome::failed;
    }
    dest.SetPath(DrivePath(drive, "").c_str());
    CItlFile current;
    current.Load(&dest);
    if (current.IsEqual(&wanted))
        return ListOutcome::same;
    if (newer && !OverwriteNewer(path))
        return ListOutcome::declined;
    dest.SetPath(DrivePath(drive, "").c_str());
    wanted.Save(&dest);
    return ListOutcome::putBack;
}

} // namespace

int CmdRestore(const Options& opts) {
    CDestFileSys& dest = *theApp.m_pDest;
    const std::string& folder = opts.args[0];
    HostFd root;
    // A folder the user named that is not there is a path, not an internal file.
    if (!ErrorScope([&] { root = OpenBackupFolder(folder, false); })) {
        NotFoundAsPath(folder);
        g_error.ThrowIfError();
    }
    std::string text, problem;
    std::vector<ManifestEntry> entries;
    if (!ReadSmallFile(root.get(), kManifestName, kMaxManifestBytes, text) &&
        !ReadSmallFile(root.get(), kOldManifestName, kMaxManifestBytes, text)) {
        std::fprintf(stderr, "trellan: %s holds no backup (no %s)\n",
                     tools::TerminalText(folder).c_str(), kManifestName);
        return kExitFailed;
    }
    if (!ParseManifest(text, entries, problem)) {
        std::fprintf(stderr, "trellan: %s/%s: %s\n", tools::TerminalText(folder).c_str(),
                     kManifestName, tools::TerminalText(problem).c_str());
        return kExitFailed;
    }

    // restore rewrites files and the title list: another run on the same card is waited for.
    const CDestLock lock(dest, kBatchLockWait, TellWaitingForCard);
    char saved[kMaxPath + 1];
    dest.CopyPath(saved);
    const char drive = saved[0];
    const std::string listName = TitleListName();
    int failed = 0, madeFolders = 0, putBack = 0, same = 0;
    bool cancelled = false;
    std::vector<std::string> kept; // newer on the drive, not overwritten
    uint64_t putBytes = 0;
    {
        TerminalProgress progress;
        progress.SetStatus(std::string("Comparing ") + saved);
        InterruptScope interrupts(InterruptMode::ask, &progress);
        ErrorScope([&] {
            std::set<std::string> made; // folders this run made: nothing to ask inside them
            std::vector<const ManifestEntry*> plan;
            const ManifestEntry* list = nullptr; // the title list, put back last
            int64_t total = 0;
            for (const ManifestEntry& e : entries) {
                const std::string path = DrivePath(drive, e.path);
                if (!e.IsDir() && strcasecmp(e.path.c_str(), listName.c_str()) == 0) {
                    list = &e;
                    continue;
                }
                FileStamp there;
                const bool exists =
                    made.count(Parent(e.path)) == 0 && StampIfThere(dest, path, there);
                if (e.IsDir()) {
                    if (!exists) {
                        dest.SetPath(path.c_str());
                        dest.CreateDir();
                        made.insert(e.path);
                        ++madeFolders;
                    } else if (!there.isDir) {
                        std::fprintf(stderr, "trellan: %s: a file stands where the folder was\n",
                                     tools::TerminalText(path).c_str());
                        ++failed;
                    }
                    continue;
                }
                HostFd backedUp;
                if (!ErrorScope([&] { backedUp = OpenBackedUp(root.get(), e); })) {
                    g_error.Report(true); // not this backup's own copy: the others go on
                    ++failed;
                    continue;
                }
                if (!backedUp.valid()) {
                    std::fprintf(stderr, "trellan: %s: the backup does not hold it as listed\n",
                                 tools::TerminalText(e.path).c_str());
                    ++failed;
                    continue;
                }
                if (exists) {
                    if (there.isDir) {
                        std::fprintf(stderr, "trellan: %s: a folder stands where the file was\n",
                                     tools::TerminalText(path).c_str());
                        ++failed;
                        continue;
                    }
                    if (static_cast<uint32_t>(there.size) == e.size && there.time == e.time) {
                        ++same;
                        continue;
                    }
                    if (there.time > e.time && !CutShort(there, e) && !OverwriteNewer(path)) {
                        kept.push_back(path);
                        continue;
                    }
                }
                plan.push_back(&e);
                total += e.size;
            }
            const std::string listPath = DrivePath(drive, list ? list->path : listName);
            FileStamp listThere;
            const bool listNewer = list && StampIfThere(dest, listPath, listThere) &&
                                   listThere.time > list->time && !CutShort(listThere, *list);
            MarkOverwrittenPartial(dest, drive, listPath, plan);
            progress.Fields().total =
                static_cast<int32_t>(total > INT32_MAX - 1 ? INT32_MAX - 1 : total) + 1;
            progress.ShowTimeLeft();
            for (const ManifestEntry* e : plan) {
                const std::string path = DrivePath(drive, e->path);
                progress.SetStatus(path);
                HostFd from = OpenBackedUp(root.get(), *e);
                if (!from.valid())
                    ThrowHostError(ENOENT);
                Upload(dest, path, from.get(), e->size, progress);
                if (theApp.IsCancelRequested()) {
                    cancelled = true;
                    return;
                }
                ++putBack;
                putBytes += e->size;
            }
            if (!list)
                return;
            const std::string path = DrivePath(drive, list->path);
            if (failed > 0) {
                std::fprintf(stderr,
                             "trellan: %s: not put back, as not every file of the backup is\n",
                             path.c_str());
                ++failed;
                return;
            }
            progress.SetStatus(path);
            switch (PutBackList(dest, drive, root.get(), *list, listNewer)) {
            case ListOutcome::same:
                ++same;
                break;
            case ListOutcome::putBack:
                ++putBack;
                putBytes += list->size;
                break;
            case ListOutcome::declined:
                kept.push_back(path);
                break;
            case ListOutcome::failed:
                ++failed;
                break;
            }
        });
    }
    dest.RestorePath(saved);
    g_error.ThrowIfError();
    if (cancelled)
        return kExitDeclined;
    for (const std::string& path : kept)
        std::printf("%s: kept, newer on the drive than in the backup\n",
                    tools::TerminalText(path).c_str());
    std::printf(
        "%c: %s put back (%s), %s made, %s, %s\n", drive,
        tools::Counted(putBack, "file", "files").c_str(),
        tools::Counted(static_cast<long long>(putBytes), "byte", "bytes").c_str(),
        tools::Counted(madeFolders, "folder", "folders").c_str(),
        tools::Counted(same, "file as it was", "files as they were").c_str(),
        tools::Counted(static_cast<long long>(kept.size()), "newer file kept", "newer files kept")
            .c_str());
    if (failed > 0)
        return kExitFailed;
    if (!kept.empty() || TakeInterrupt())
        return kExitDeclined;
    return kExitDone;
}

} // namespace trellan
