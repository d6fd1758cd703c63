#include "filesys/host_file.h"

#include "feedback/exceptions.h"
#include "filesys/dir_search.h"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <fcntl.h>
#include <set>
#include <sys/stat.h>
#include <unistd.h>

namespace {

[[noreturn]] void ThrowFileError(int osError) {
    throw CFileException(CFileException::OsErrorToCause(osError), osError);
}

constexpr uint32_t kUnknownSize = 0xFFFFFFFF;
constexpr int kTempTries = 64;

// A temporary name a card can hold: "~QV" and five hex digits, extension TMP.
std::string TempName(unsigned seed) {
    char name[16];
    std::snprintf(name, sizeof name, "~QV%05X.TMP", seed & 0xFFFFF);
    return name;
}

unsigned g_tempCounter = 0;

// File systems holding files this program put under new names without flushing them.
std::set<dev_t> g_unflushed;

// Flushes a folder's entries to the disk; 0 or the host error. A file system that cannot
// sync a folder (EINVAL) keeps its entries its own way: nothing failed.
int SyncFolder(int folder) {
    const int fd = openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return errno;
    int err = ::fsync(fd) != 0 ? errno : 0;
    if (err == EINVAL || err == ENOTSUP)
        err = 0;
    ::close(fd);
    return err;
}

} // namespace

CHostFile::~CHostFile() {
    if (m_fd >= 0)
        ::close(m_fd);
    if (!m_temp.empty())
        unlinkat(m_folder.get(), m_temp.c_str(), 0);
}

void CHostFile::Open(HostEntry& entry, bool forWrite, uint32_t size) {
    if (entry.missing != 0)
        ThrowFileError(entry.missing);
    if (entry.IsRoot())
        ThrowFileError(EACCES); // the drive's folder is no file
    const int folder = entry.folder.get();
    const char* name = entry.name.c_str();
    if (!forWrite) {
        // Non-blocking, so a FIFO or a device cannot hold the open; only a regular file is kept.
        const int fd =
            openat(folder, name, O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
        if (fd < 0)
            ThrowFileError(errno == ELOOP || errno == ENXIO ? EACCES : errno);
        struct stat st {};
        if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
            const int err = st.st_mode != 0 ? EACCES : errno;
            ::close(fd);
            ThrowFileError(err);
        }
        fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
        m_fd = fd;
        return;
    }
    // What is there now must be a regular file the user may write (or nothing at all).
    struct stat st {};
    if (fstatat(folder, name, &st, AT_SYMLINK_NOFOLLOW) == 0) {
        if (!S_ISREG(st.st_mode) || faccessat(folder, name, W_OK, AT_EACCESS) != 0)
            ThrowFileError(EACCES);
    } else if (errno != ENOENT) {
        ThrowFileError(errno);
    }
    const unsigned seed = static_cast<unsigned>(
        std::chrono::steady_clock::now().time_since_epoch().count() ^ (::getpid() << 8));
    for (int i = 0; i < kTempTries; ++i) {
        const std::string temp = TempName(seed + (g_tempCounter++) * 2654435761u);
        const int fd = openat(folder, temp.c_str(),
                              O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY, 0666);
        if (fd < 0) {
            if (errno == EEXIST)
                continue;
            ThrowFileError(errno);
        }
        m_fd = fd;
        m_temp = temp;
        m_name = entry.name;
        m_size = size;
        m_failed = false;
        m_folder = std::move(entry.folder);
        return;
    }
    ThrowFileError(EEXIST);
}

void CHostFile::Discard() {
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
    if (!m_temp.empty())
        unlinkat(m_folder.get(), m_temp.c_str(), 0);
    m_temp.clear();
    m_folder = HostFd();
}

void CHostFile::Close() {
    if (m_fd < 0)
        return;
    if (m_temp.empty()) {
        const int fd = m_fd;
        m_fd = -1;
        if (::close(fd) != 0 && errno != EINTR)
            ThrowFileError(errno);
        return;
    }
    struct stat st {};
    const bool whole = !m_failed && fstat(m_fd, &st) == 0 &&
                       (m_size == kUnknownSize || static_cast<uint64_t>(st.st_size) == m_size);
    if (!whole) {
        Discard();
        return;
    }
    // A file that replaces another is flushed before it takes the old one's place, and so is
    // everything put under a new name before it: a title list that replaces the old one never
    // reaches the disk ahead of the files it names. A file under a new name replaces nothing,
    // so it waits for that flush (one for a whole install instead of one a file).
    int err = 0;
    const bool replaces =
        faccessat(m_folder.get(), m_name.c_str(), F_OK, AT_EACCESS | AT_SYMLINK_NOFOLLOW) == 0;
    if (!replaces) {
        g_unflushed.insert(st.st_dev);
    } else {
        if (g_unflushed.erase(st.st_dev) != 0 && ::syncfs(m_fd) != 0) {
            err = errno;
            g_unflushed.insert(st.st_dev);
        }
        if (err == 0 && ::fsync(m_fd) != 0)
            err = errno;
    }
    if (::close(m_fd) != 0 && err == 0 && errno != EINTR)
        err = errno;
    m_fd = -1;
    if (err == 0 && renameat(m_folder.get(), m_temp.c_str(), m_folder.get(), m_name.c_str()) != 0)
        err = errno;
    if (err != 0) {
        Discard();
        ThrowFileError(err);
    }
    m_temp.clear();
    NoteNameAdded(m_folder.get(), m_name);
    // The old file's blocks are free once the rename is on the disk without the folder: the
    // folder is synced too, or a cut could show another file's bytes under the old name.
    if (replaces)
        err = SyncFolder(m_folder.get());
    m_folder = HostFd();
    if (err != 0)
        ThrowFileError(err);
}

uint64_t CHostFile::GetPosition() {
    const off_t pos = lseek(m_fd, 0, SEEK_CUR);
    if (pos < 0)
        ThrowFileError(errno);
    return static_cast<uint64_t>(pos);
}

uint64_t CHostFile::Seek(int64_t offset, int whence) {
    const off_t pos = lseek(m_fd, static_cast<off_t>(offset), whence);
    if (pos < 0) {
        if (errno == EINVAL)
            throw CFileException(CFileException::badSeek, errno);
        ThrowFileError(errno);
    }
    return static_cast<uint64_t>(pos);
}

uint32_t CHostFile::Read(void* buffer, uint32_t count) {
    uint32_t done = 0;
    while (done < count) {
        const ssize_t n = ::read(m_fd, static_cast<char*>(buffer) + done, count - done);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            ThrowFileError(errno);
        }
        if (n == 0)
            break;
        done += static_cast<uint32_t>(n);
    }
    return done;
}

void CHostFile::Write(const void* buffer, uint32_t count) {
    uint32_t done = 0;
    while (done < count) {
        const ssize_t n = ::write(m_fd, static_cast<const char*>(buffer) + done, count - done);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            m_failed = true;
            ThrowFileError(errno);
        }
        if (n == 0) {
            m_failed = true;
            ThrowFileError(ENOSPC); // a write that takes nothing will never finish
        }
        done += static_cast<uint32_t>(n);
    }
}
