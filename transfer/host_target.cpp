#include "transfer/host_target.h"

#include "feedback/app_exception.h"
#include "feedback/feedback_errors.h"
#include "formats/device_name.h"
#include "transfer/backup_manifest.h"
#include "transfer/transfer_errors.h"

#include <cerrno>
#include <climits>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace transfer {

namespace {

// A folder the user named, opened as spelt (links on the way are the user's own); a missing
// one is a path that does not exist.
HostFd OpenNamedFolder(const std::string& folder, const std::string& shown) {
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0)
        return HostFd(fd);
    if (errno == ENOENT)
        g_error.SetAndThrow(kErrPathNotFound, 0, shown.c_str());
    ThrowHostError(errno);
}

// The host file's failure in the system's words (its texts take no file name: %1 of the
// internal file error is the error number).
[[noreturn]] void ThrowNamedHostError(int osError, const std::string& hostPath) {
    if (osError == ENOENT) // a file or folder the user named that is not there
        g_error.SetAndThrow(kErrPathNotFound, 0, hostPath.c_str());
    ThrowHostError(osError);
}

[[noreturn]] void RefuseNotPlain(const std::string& shown) {
    g_error.SetAndThrow(kErrNotPlainFile, 0, shown.c_str());
    throw CFileException(CFileException::generic, EINVAL); // not reached
}

std::string Join(const std::string& folder, const std::string& name) {
    return folder.empty() || folder.back() == '/' ? folder + name : folder + "/" + name;
}

} // namespace

DownloadTarget OpenDownloadTarget(const std::string& hostPath, const std::string& deviceName) {
    DownloadTarget target;
    const size_t slash = hostPath.rfind('/');
    const std::string last = slash == std::string::npos ? hostPath : hostPath.substr(slash + 1);
    bool intoFolder = last.empty() || last == "." || last == "..";
    if (!intoFolder) {
        const std::string parent = slash == std::string::npos ? "."
                                   : slash == 0               ? "/"
                                                              : hostPath.substr(0, slash);
        target.folder = OpenNamedFolder(parent, hostPath);
        struct stat st {};
        if (StatAt(target.folder.get(), last, st)) {
            struct stat followed {};
            if (S_ISDIR(st.st_mode))
                intoFolder = true;
            else if (S_ISLNK(st.st_mode) &&
                     ::fstatat(target.folder.get(), last.c_str(), &followed, 0) == 0 &&
                     S_ISDIR(followed.st_mode))
                intoFolder = true; // a link to a folder names that folder
            else if (!S_ISREG(st.st_mode))
                RefuseNotPlain(hostPath);
        }
        if (!intoFolder) {
            target.name = last;
            target.shown = hostPath;
            return target;
        }
    }
    // Into a folder: under the device file's own name.
    target.folder = OpenNamedFolder(hostPath, hostPath);
    target.shown = Join(hostPath, deviceName);
    target.name = deviceName;
    if (deviceName.empty())
        return target; // known once the device has been asked
    struct stat st {};
    if (!IsSafeName(deviceName) ||
        (StatAt(target.folder.get(), deviceName, st) && !S_ISREG(st.st_mode)))
        RefuseNotPlain(target.shown);
    return target;
}

UploadSource OpenUploadSource(const std::string& hostPath) {
    UploadSource source;
    source.fd = HostFd(::open(hostPath.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    if (!source.fd.valid())
        ThrowNamedHostError(errno, hostPath);
    struct stat st {};
    if (::fstat(source.fd.get(), &st) != 0)
        ThrowNamedHostError(errno, hostPath);
    if (!S_ISREG(st.st_mode))
        RefuseNotPlain(hostPath);
    if (st.st_size > INT32_MAX)
        g_error.ThrowError(kErrDiskFull); // more than a device file can hold
    source.size = static_cast<uint32_t>(st.st_size);
    return source;
}

std::string DeviceNameOf(const std::string& hostPath) {
    const size_t slash = hostPath.rfind('/');
    const std::string name = slash == std::string::npos ? hostPath : hostPath.substr(slash + 1);
    const formats::NameFault fault = formats::CheckDeviceName(name);
    const char* why = formats::NameFaultReason(fault);
    if (fault == formats::NameFault::none && (name == "." || name == ".."))
        why = "it names a folder, not a file";
    else if (fault == formats::NameFault::none)
        return name;
    g_error.SetAndThrow(kErrNoDeviceName, 0, name.c_str(), why);
    return {}; // not reached
}

std::string LastDeviceName(const std::string& devicePath) {
    const size_t cut = devicePath.find_last_of("\\/:");
    return cut == std::string::npos ? devicePath : devicePath.substr(cut + 1);
}

bool NamesAFolder(const std::string& devicePath) {
    if (devicePath.empty())
        return true;
    const std::string last = LastDeviceName(devicePath);
    return last.empty() || last == "." || last == "..";
}

} // namespace transfer
