// restore FOLDER: puts back on the destination's drive every file of a backup that the drive
// lacks or holds in another size or time, making folders as needed. Nothing is deleted; a
// file that is newer on the drive than in the backup is overwritten only when the user says
// so.
#include "app/installer_app.h"
#include "feedback/app_exception.h"
#include "feedback/feedback_errors.h"
#include "filesys/dest_file_sys.h"
#include "link/link_errors.h"
#include "platform/ui_hooks.h"
#include "resources/string_ids.h"
#include "tools/trellan/backup_manifest.h"
#include "tools/trellan/commands.h"
#include "tools/trellan/exit_status.h"
#include "tools/trellan/host_tree.h"
#include "tools/trellan/interrupt.h"
#include "tools/trellan/progress_bar.h"
#include "tools/trellan/terminal_ui.h"
#include "tools/trellan/trellan_errors.h"

#include <cerrno>
#include <cstdio>
#include <set>

namespace trellan {

namespace {

constexpr uint32_t kBlock = 1024;

std::string DrivePath(char drive, const std::string& rel) {
    return std::string(1, drive) + ":\\" + rel;
}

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
    if (code == kErrFileNotFound || code == kErrPathNotFound || code == wexon::kErrNotFoundAnswer) {
        g_error.Clear();
        return false;
    }
    g_error.ThrowIfError();
    return false;
}

bool OverwriteNewer(const std::string& path) {
    ui::MessageBoxSpec spec;
    spec.dialog = 110;
    spec.icon = ui::Icon::Question;
    spec.button1 = kStrYes;
    spec.button2 = kStrNo;
    spec.text1 =
        "The file '" + path + "' is newer on the destination than in the backup.\nOverwrite it?";
    spec.hasText1 = true;
    return ui::RunMessage(spec) == ui::IDOK;
}

// The backed-up file, opened; a closed HostFd when the tree does not hold it as the manifest
// says.
HostFd OpenBackedUp(int root, const ManifestEntry& entry) {
    std::vector<std::string> parts = SplitPath(entry.path);
    const std::string name = parts.back();
    parts.pop_back();
    HostFd dir = OpenSubfolder(root, parts, false);
    struct stat st {};
    if (!dir.IsOpen() || !StatAt(dir.Get(), name, st) || !S_ISREG(st.st_mode) ||
        static_cast<uint64_t>(st.st_size) != entry.size)
        return HostFd();
    if (st.st_nlink > 1) // its other name may be anyone's file
        g_error.SetAndThrow(kErrManyLinks, 0, entry.path.c_str());
    return OpenForReading(dir.Get(), name);
}

// Uploads one file; a copy that stops early is removed from the destination.
void Upload(CDestFileSys& dest, const std::string& path, int from, uint32_t size,
            TerminalProgress& progress) {
    dest.SetPath(path.c_str());
    bool opened = false;
    const bool ok = ErrorScope([&] {
        dest.Open(true, size);
        opened = true;
        uint8_t block[kBlock];
        uint32_t sent = 0;
        while (sent < size) {
            const uint32_t want = size - sent < kBlock ? size - sent : kBlock;
            if (ReadUpTo(from, block, want) != want) // the backup changed under us
                ThrowHostError(EIO);
            const uint32_t written = dest.Write(block, want);
            if (written < want && !theApp.IsCancelRequested())
                throw CFileException(CFileException::diskFull);
            sent += written;
            progress.Fields().done += static_cast<int32_t>(written);
            progress.Update();
            theApp.PumpMessages();
            if (theApp.IsCancelRequested())
                break;
        }
        dest.Close();
    });
    dest.Close();
    if ((!ok || theApp.IsCancelRequested()) && opened) {
        const CAppException failure = g_error;
        g_error.Clear();
        dest.Delete(false, false);
        g_error = failure;
    }
    g_error.ThrowIfError();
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
    if (!ReadSmallFile(root.Get(), kManifestName, kMaxManifestBytes, text) &&
        !ReadSmallFile(root.Get(), kOldManifestName, kMaxManifestBytes, text)) {
        std::fprintf(stderr, "trellan: %s holds no backup (no %s)\n", folder.c_str(),
                     kManifestName);
        return kExitFailed;
    }
    if (!ParseManifest(text, entries, problem)) {
        std::fprintf(stderr, "trellan: %s/%s: %s\n", folder.c_str(), kManifestName,
                     problem.c_str());
        return kExitFailed;
    }

    char saved[kMaxPath + 1];
    dest.CopyPath(saved);
    const char drive = saved[0];
    int failed = 0, madeFolders = 0, putBack = 0, same = 0;
    bool declined = false, cancelled = false;
    uint64_t putBytes = 0;
    {
        TerminalProgress progress;
        progress.SetStatus(std::string("Comparing ") + saved);
        InterruptScope interrupts(InterruptMode::ask, &progress);
        ErrorScope([&] {
            std::set<std::string> made; // folders this run made: nothing to ask inside them
            std::vector<const ManifestEntry*> plan;
            int64_t total = 0;
            for (const ManifestEntry& e : entries) {
                const std::string path = DrivePath(drive, e.path);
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
                                     path.c_str());
                        ++failed;
                    }
                    continue;
                }
                HostFd backedUp;
                if (!ErrorScope([&] { backedUp = OpenBackedUp(root.Get(), e); })) {
                    g_error.Report(true); // not this backup's own copy: the others go on
                    ++failed;
                    continue;
                }
                if (!backedUp.IsOpen()) {
                    std::fprintf(stderr, "trellan: %s: the backup does not hold it as listed\n",
                                 e.path.c_str());
                    ++failed;
                    continue;
                }
                if (exists) {
                    if (there.isDir) {
                        std::fprintf(stderr, "trellan: %s: a folder stands where the file was\n",
                                     path.c_str());
                        ++failed;
                        continue;
                    }
                    if (static_cast<uint32_t>(there.size) == e.size && there.time == e.time) {
                        ++same;
                        continue;
                    }
                    if (there.time > e.time && !OverwriteNewer(path)) {
                        declined = true;
                        continue;
                    }
                }
                plan.push_back(&e);
                total += e.size;
            }
            progress.Fields().total =
                static_cast<int32_t>(total > INT32_MAX - 1 ? INT32_MAX - 1 : total) + 1;
            progress.ShowTimeLeft();
            for (const ManifestEntry* e : plan) {
                const std::string path = DrivePath(drive, e->path);
                progress.SetStatus(path);
                HostFd from = OpenBackedUp(root.Get(), *e);
                if (!from.IsOpen())
                    ThrowHostError(ENOENT);
                Upload(dest, path, from.Get(), e->size, progress);
                if (theApp.IsCancelRequested()) {
                    cancelled = true;
                    return;
                }
                ++putBack;
                putBytes += e->size;
            }
        });
    }
    dest.RestorePath(saved);
    g_error.ThrowIfError();
    if (cancelled)
        return kExitDeclined;
    std::printf("%c: %d files put back (%llu bytes), %d folders made, %d files as they were\n",
                drive, putBack, static_cast<unsigned long long>(putBytes), madeFolders, same);
    if (failed > 0)
        return kExitFailed;
    if (declined || TakeInterrupt())
        return kExitDeclined;
    return kExitDone;
}

} // namespace trellan
