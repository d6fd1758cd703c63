/*
 * Turns POSIX descriptor calls into results or raised errors: absence, where it is an ordinary
 * answer, comes back as false or a closed HostFd, and other failures go through ThrowHostError.
 * OpenBackupFolder gives the root descriptor, OpenSubfolder walks down from it, and the remaining
 * openers take a folder descriptor with one name. WriteAllTo differs in returning false with errno
 * set, so its caller must raise before another call changes errno.
 */
#include "transfer/host_tree.h"

#include "feedback/app_exception.h"
#include "feedback/exceptions.h"
#include "transfer/transfer_errors.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

namespace transfer {

void ThrowHostError(int osError) {
    g_error.SetFromOsError(osError);
    g_error.ThrowIfError();
    // Keeps the noreturn promise when ThrowIfError comes back without throwing.
    throw CFileException(CFileException::generic, osError);
}

HostFd OpenBackupFolder(const std::string& folder, bool create) {
    if (create && ::mkdir(folder.c_str(), 0755) != 0 && errno != EEXIST)
        ThrowHostError(errno);
    // An EEXIST above may have been a plain file; O_DIRECTORY turns that into an error here.
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        ThrowHostError(errno);
    return HostFd(fd);
}

HostFd OpenSubfolder(int dir, const std::vector<std::string>& components, bool create) {
    // A duplicate leaves the caller's dir open as current moves down; with no components, the
    // duplicate itself is returned.
    HostFd current(::dup(dir));
    if (!current.valid())
        ThrowHostError(errno);
    for (const std::string& name : components) {
        int fd =
            ::openat(current.get(), name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0 && errno == ENOENT) {
            if (!create)
                return HostFd();
            if (::mkdirat(current.get(), name.c_str(), 0755) != 0 && errno != EEXIST)
                ThrowHostError(errno);
            // EEXIST means the name was made meanwhile; this open still refuses it if it is a link
            // or no folder.
            fd = ::openat(current.get(), name.c_str(),
                          O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        }
        if (fd < 0)
            ThrowHostError(errno);
        current = HostFd(fd);
    }
    return current;
}

bool StatAt(int dir, const std::string& name, struct stat& st) {
    if (::fstatat(dir, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0)
        return true;
    if (errno == ENOENT)
        return false;
    ThrowHostError(errno);
}

HostFd OpenForReading(int dir, const std::string& name, bool oneName) {
    const int fd = ::openat(dir, name.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ENOENT)
            return HostFd();
        ThrowHostError(errno);
    }
    HostFd file(fd);
    struct stat st {};
    if (::fstat(fd, &st) != 0)
        ThrowHostError(errno);
    if (!S_ISREG(st.st_mode))
        ThrowHostError(EISDIR);
    // Another name of the file may be anyone's: what it holds is no backup's.
    if (oneName && st.st_nlink > 1)
        g_error.SetAndThrow(kErrManyLinks, 0, name.c_str());
    return file;
}

HostFd CreateForWriting(int dir, const std::string& name) {
    // Only the name goes: a file linked there (or what a link there points to) is untouched.
    if (::unlinkat(dir, name.c_str(), 0) != 0 && errno != ENOENT)
        ThrowHostError(errno);
    const int fd =
        ::openat(dir, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0)
        ThrowHostError(errno);
    return HostFd(fd);
}

bool WriteAllTo(int fd, const void* data, size_t count) {
    const auto* p = static_cast<const uint8_t*>(data);
    while (count > 0) {
        const ssize_t n = ::write(fd, p, count);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            // A write of zero bytes sets no errno, so callers get a full disk to raise.
            if (n == 0)
                errno = ENOSPC;
            return false;
        }
        p += n;
        count -= static_cast<size_t>(n);
    }
    return true;
}

size_t ReadUpTo(int fd, void* data, size_t count) {
    auto* p = static_cast<uint8_t*>(data);
    size_t got = 0;
    while (got < count) {
        // A read may give less than asked, so only a zero ends the loop early: 1000 then 24 fill a
        // request of 1024.
        const ssize_t n = ::read(fd, p + got, count - got);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            ThrowHostError(errno);
        if (n == 0)
            break;
        got += static_cast<size_t>(n);
    }
    return got;
}

bool ReadSmallFile(int dir, const std::string& name, size_t limit, std::string& text,
                   bool oneName) {
    HostFd fd = OpenForReading(dir, name, oneName);
    if (!fd.valid())
        return false;
    text.clear();
    char block[65536];
    for (;;) {
        const size_t n = ReadUpTo(fd.get(), block, sizeof block);
        if (n == 0)
            break;
        // Checked before appending, so text never exceeds limit: with a limit of 70000, a first
        // block of 65536 leaves room for 4464 more bytes.
        if (text.size() + n > limit)
            ThrowHostError(EFBIG);
        text.append(block, n);
    }
    return true;
}

void SyncAndClose(HostFd& fd) {
    if (::fsync(fd.get()) != 0 && errno != EINVAL) {
        // Saved because closing the descriptor may change errno.
        const int e = errno;
        fd = HostFd();
        ThrowHostError(e);
    }
    // A close that fails is a write that failed.
    if (::close(fd.release()) != 0)
        ThrowHostError(errno);
}

void ReplaceFile(int dir, const std::string& temp, const std::string& name,
                 const std::string& text) {
    HostFd out = CreateForWriting(dir, temp);
    if (!WriteAllTo(out.get(), text.data(), text.size()))
        ThrowHostError(errno);
    // The sync comes before the rename so that name is not switched to unflushed content; a raise
    // up to here leaves the old file intact and temp in the folder.
    SyncAndClose(out);
    if (::renameat(dir, temp.c_str(), dir, name.c_str()) != 0)
        ThrowHostError(errno);
}

} // namespace transfer
