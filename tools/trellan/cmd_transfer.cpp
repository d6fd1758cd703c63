// get and put: one file between the destination and this computer, in blocks of the copy's
// size, with the progress on the terminal and Ctrl-C as Cancel.
#include "app/installer_app.h"
#include "feedback/app_exception.h"
#include "feedback/feedback_errors.h"
#include "dest/dest_file_sys.h"
#include "tools/trellan/commands.h"
#include "tools/trellan/destination.h"
#include "tools/trellan/exit_status.h"
#include "tools/trellan/host_target.h"
#include "tools/trellan/interrupt.h"
#include "tools/trellan/new_host_file.h"
#include "tools/trellan/progress_bar.h"
#include "tools/trellan/trellan_errors.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace trellan {

namespace {

constexpr uint32_t kBlock = 1024;

// The host file's failure in the system's words (its texts take no file name: %1 of the
// internal file error is the error number).
[[noreturn]] void ThrowHostError(int osError, const std::string& hostPath) {
    if (osError == ENOENT) // a file or folder the user named that is not there
        g_error.SetAndThrow(kErrPathNotFound, 0, hostPath.c_str());
    g_error.SetFromOsError(osError);
    g_error.ThrowIfError();
    throw CFileException(CFileException::generic, osError);
}

// Closes a host descriptor on every way out.
struct HostFile {
    int fd = -1;
    ~HostFile() {
        if (fd >= 0)
            ::close(fd);
    }
};

void ShowBlock(TerminalProgress& progress, uint32_t block) {
    progress.Fields().done += static_cast<int32_t>(block);
    progress.Update();
    theApp.PumpMessages();
}

} // namespace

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
        const DownloadTarget target = OpenDownloadTarget(hostPath, name ? name : "");
        NewHostFile out = NewHostFile::Beside(target.folder.Get(), target.name);
        InterruptScope interrupts(InterruptMode::ask, &progress);
        dest.Open(false, kReadSize);
        uint8_t block[kBlock];
        for (;;) {
            const uint32_t n = dest.Read(block, sizeof block);
            if (n == 0)
                break;
            out.Write(block, n);
            ShowBlock(progress, n);
            if (theApp.IsCancelRequested()) {
                cancelled = true;
                break;
            }
        }
        dest.Close();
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
    HostFile in;
    bool cancelled = false, opened = false;
    TerminalProgress progress;
    const bool ok = ErrorScope([&] {
        // Not blocking on a FIFO: what is not a plain file is refused.
        in.fd = ::open(hostPath.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        if (in.fd < 0)
            ThrowHostError(errno, hostPath);
        struct stat st {};
        if (::fstat(in.fd, &st) != 0)
            ThrowHostError(errno, hostPath);
        if (!S_ISREG(st.st_mode))
            g_error.SetAndThrow(kErrNotPlainFile, 0, hostPath.c_str());
        if (st.st_size > INT32_MAX)
            g_error.ThrowError(kErrDiskFull); // more than a device file can hold
        const uint32_t size = static_cast<uint32_t>(st.st_size);
        SetDestPath(dest, devicePath);
        // Into a folder: under the file's own name, when it is one the handheld can hold.
        if (dest.Exists(false) && !dest.IsFile())
            dest.SetPath(DeviceNameOf(hostPath).c_str());
        progress.Fields().total = static_cast<int32_t>(size) + 1;
        progress.SetStatus(dest.GetPathSegment(psName) ? dest.GetPathSegment(psName) : "");
        InterruptScope interrupts(InterruptMode::ask, &progress);
        dest.Open(true, size);
        opened = true;
        uint8_t block[kBlock];
        uint32_t sent = 0;
        while (sent < size) {
            const ssize_t n = ::read(in.fd, block, sizeof block);
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0)
                ThrowHostError(errno, hostPath);
            if (n == 0) // the file shrank under us: the device would wait for the rest
                ThrowHostError(EIO, hostPath);
            const uint32_t count = std::min<uint32_t>(static_cast<uint32_t>(n), size - sent);
            const uint32_t written = dest.Write(block, count);
            if (written < count && !theApp.IsCancelRequested())
                throw CFileException(CFileException::diskFull);
            sent += written;
            ShowBlock(progress, written);
            if (theApp.IsCancelRequested()) {
                cancelled = true;
                break;
            }
        }
        dest.Close();
    });
    dest.Close();
    // A copy that stopped early leaves no partial file behind. On a card folder none ever
    // lands (an unfinished file never takes the old one's place), so there nothing is removed.
    if ((!ok || cancelled) && opened && !dest.IsLocal()) {
        const CAppException failure = g_error;
        g_error.Clear();
        dest.Delete(false, false);
        g_error = failure;
    }
    dest.RestorePath(saved);
    NotFoundAsPath(devicePath);
    g_error.ThrowIfError();
    return cancelled ? kExitDeclined : kExitDone;
}

} // namespace trellan
