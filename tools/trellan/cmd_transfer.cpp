// get and put: one file between the destination and this computer through the transfers'
// copy, with the progress on the terminal and Ctrl-C as Cancel.
#include "app/installer_app.h"
#include "dest/dest_file_sys.h"
#include "feedback/app_exception.h"
#include "feedback/feedback_errors.h"
#include "link/link_errors.h"
#include "tools/trellan/commands.h"
#include "tools/trellan/destination.h"
#include "tools/trellan/exit_status.h"
#include "tools/trellan/interrupt.h"
#include "tools/trellan/progress_bar.h"
#include "tools/trellan/trellan_errors.h"
#include "transfer/backup_manifest.h"
#include "transfer/copy.h"
#include "transfer/host_target.h"
#include "transfer/new_host_file.h"

namespace trellan {

namespace {

// The folder that a put into the destination's current path writes into must be there: the
// device would only answer the upload with a protocol error, and a card's folder is not made
// on the way. A path ending in a separator names that folder itself, never a file of its
// name. Named as typed; a link that stops answering is raised as itself.
void CheckTargetFolder(CDestFileSys& dest, const std::string& typed) {
    const bool itself = transfer::NamesAFolder(typed);
    std::string shown = typed;
    if (itself) {
        while (shown.size() > 1 && (shown.back() == '\\' || shown.back() == '/'))
            shown.pop_back();
    } else {
        const size_t cut = typed.find_last_of("\\/");
        if (cut == std::string::npos)
            return; // in the current folder, which is the drive's root
        shown.resize(cut);
    }
    char target[kMaxPath + 1];
    dest.CopyPath(target);
    if (!itself)
        dest.SetPath("..");
    const std::string folder = dest.GetPathSegment(psFull);
    dest.RestorePath(target);
    if (folder.size() <= 3)
        return; // a drive's root
    int16_t isDir = 0;
    if (ErrorScope([&] { dest.GetFileInfo(folder.c_str(), &isDir, nullptr, nullptr); })) {
        if (!isDir)
            g_error.SetAndThrow(kErrFileNotFolder, 0, shown.c_str());
        return;
    }
    const uint32_t code = g_error.GetCode();
    if (!wexon::IsNotThere(code))
        g_error.ThrowIfError();
    g_error.Clear();
    g_error.SetAndThrow(dest.IsLocal() ? kErrNoCardFolder : kErrNoDeviceFolder, 0, shown.c_str());
}

} // namespace

void CheckHostFiles(const Options& opts) {
    if (opts.command == "get") {
        const std::string name = transfer::LastDeviceName(opts.args[0]);
        transfer::OpenDownloadTarget(opts.args[1],
                                     transfer::IsSafeName(name) ? name : std::string());
    } else if (opts.command == "put") {
        if (transfer::NamesAFolder(opts.args[1]))
            transfer::DeviceNameOf(opts.args[0]);
    }
}

int CmdGet(const Options& opts) {
    CDestFileSys& dest = *theApp.m_pDest;
    const std::string& devicePath = opts.args[0];
    const std::string& hostPath = opts.args[1];
    char saved[kMaxPath + 1];
    dest.CopyPath(saved);
    bool cancelled = false;
    TerminalProgress progress;
    const bool ok = ErrorScope([&] {
        SetDestPath(dest, devicePath);
        if (!dest.IsFile()) {
            dest.Exists(true); // the device's own reason when it is missing
            g_error.SetAndThrow(kErrPathNotFound, 0, devicePath.c_str());
        }
        progress.Fields().total = static_cast<int32_t>(dest.GetSize(true)) + 1;
        const char* name = dest.GetPathSegment(psName);
        progress.SetStatus(name ? name : "");
        // The download grows beside FILE and takes its place only once it is whole: FILE
        // stays as it was until then, whatever breaks.
        const transfer::DownloadTarget target =
            transfer::OpenDownloadTarget(hostPath, name ? name : "");
        transfer::NewHostFile out = transfer::NewHostFile::Beside(target.folder.get(), target.name);
        InterruptScope interrupts(InterruptMode::ask, &progress);
        cancelled = transfer::Download(dest, out.Fd(), progress.Counter()).cancelled;
        if (!cancelled)
            out.Commit(target.name);
    });
    dest.Close();
    dest.RestorePath(saved);
    if (!ok)
        NotFoundAsPath(devicePath);
    g_error.ThrowIfError();
    return cancelled ? kExitDeclined : kExitDone;
}

int CmdPut(const Options& opts) {
    CDestFileSys& dest = *theApp.m_pDest;
    const std::string& hostPath = opts.args[0];
    const std::string& devicePath = opts.args[1];
    char saved[kMaxPath + 1];
    dest.CopyPath(saved);
    transfer::UploadSource in;
    bool cancelled = false;
    TerminalProgress progress;
    ErrorScope([&] {
        in = transfer::OpenUploadSource(hostPath);
        const uint32_t size = in.size;
        SetDestPath(dest, devicePath);
        // Into a folder: under the file's own name, when it is one the handheld can hold.
        if (dest.Exists(false) && !dest.IsFile())
            dest.SetPath(transfer::DeviceNameOf(hostPath).c_str());
        else
            CheckTargetFolder(dest, devicePath);
        progress.Fields().total = static_cast<int32_t>(size) + 1;
        progress.SetStatus(dest.GetPathSegment(psName) ? dest.GetPathSegment(psName) : "");
        InterruptScope interrupts(InterruptMode::ask, &progress);
        bool partLeft = false;
        cancelled =
            transfer::Upload(dest, in.fd.get(), size, progress.Counter(), partLeft).cancelled;
    });
    dest.Close();
    dest.RestorePath(saved);
    NotFoundAsPath(devicePath);
    g_error.ThrowIfError();
    return cancelled ? kExitDeclined : kExitDone;
}

} // namespace trellan
