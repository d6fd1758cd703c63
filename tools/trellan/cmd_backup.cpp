// backup FOLDER: every folder and file of the destination's drive into a folder of this
// computer, with a manifest. Files whose size and time are those of the last backup are not
// read again. Nothing on the destination is changed.
//
// What a run fetches goes to an incoming folder inside FOLDER first, with a journal line for
// every whole file; only once the walk is done are the files moved into the tree and the
// new manifest put over the old one. A run cut short (the link lost, Ctrl-C) leaves the
// previous backup as it was, and the next run takes over the journal's files that still
// match the drive instead of reading them again. The walk, the journal and the commit are the
// transfers' (transfer/backup_walk.h); here are the messages and the progress.
#include "app/installer_app.h"
#include "dest/dest_file_sys.h"
#include "feedback/app_exception.h"
#include "formats/device_name.h"
#include "tools/common/counts.h"
#include "tools/common/terminal_text.h"
#include "tools/trellan/commands.h"
#include "tools/trellan/destination.h"
#include "tools/trellan/exit_status.h"
#include "tools/trellan/interrupt.h"
#include "tools/trellan/progress_bar.h"
#include "transfer/backup_walk.h"
#include "transfer/drive_path.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <optional>

namespace trellan {

using namespace transfer;

namespace {

void TellLeftOut(const std::string& path, formats::NameFault fault) {
    if (fault != formats::NameFault::none)
        TellUnaddressable(path, fault);
    else
        std::fprintf(stderr, "trellan: left out '%s': not a name a backup can hold\n",
                     tools::TerminalText(path).c_str());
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
    if (ReadSmallFile(root.get(), kManifestName, kMaxManifestBytes, text, false) &&
        !ParseManifest(text, old, problem)) {
        std::fprintf(stderr, "trellan: %s/%s: %s; every file is read again\n",
                     tools::TerminalText(folder).c_str(), kManifestName,
                     tools::TerminalText(problem).c_str());
        old.clear();
    }
    HostFd incoming = OpenSubfolder(root.get(), {kStagingName}, true);
    // Whole files of a run that did not finish.
    unsigned long long nextStaged = 0;
    const std::map<std::string, JournalEntry> journal = ReadJournal(incoming.get(), nextStaged);
    std::vector<JournalEntry> kept;
    for (const auto& [path, line] : journal)
        kept.push_back(line);
    std::optional<Journal> journalFile;
    if (!ErrorScope([&] { journalFile.emplace(incoming.get(), kept); }))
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
            WalkDrive(dest, drive, TellLeftOut, walked);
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
                    InTree(root.get(), e))
                    continue;
                const auto got = journal.find(e.path);
                if (got != journal.end() && StagedMatches(incoming.get(), got->second, e)) {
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
                const std::string name = std::to_string(nextStaged);
                const Copied copied =
                    DownloadEntry(dest, drive, *e, incoming.get(), name, progress.Counter());
                if (copied.cancelled) {
                    cancelled = true;
                    return;
                }
                ++nextStaged;
                got.size = copied.bytes;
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
        CommitBackup(root.get(), incoming.get(), old, walked.entries, staged);
    }
    int files = 0, folders = 0;
    for (const ManifestEntry& e : walked.entries)
        (e.IsDir() ? folders : files) += 1;
    std::printf("%c: %s, %s; %s read (%s)\n", drive, tools::Counted(files, "file", "files").c_str(),
                tools::Counted(folders, "folder", "folders").c_str(),
                tools::Counted(read, "file", "files").c_str(),
                tools::Counted(static_cast<long long>(readBytes), "byte", "bytes").c_str());
    if (TakeInterrupt())
        return kExitDeclined;
    return walked.skipped > 0 ? kExitFailed : kExitDone;
}

} // namespace trellan
