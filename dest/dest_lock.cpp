#include "dest/dest_lock.h"

#include "dest/dest_file_sys.h"

#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

constexpr std::chrono::milliseconds kRetry{100};

bool SameFile(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

} // namespace

CDestLock::CDestLock(CDestFileSys& dest, uint32_t waitMs, const std::function<void()>& waiting) {
    if (!dest.IsLocal())
        return;
    const char* folder = dest.GetPathSegment(psFull);
    const size_t len = strlen(folder);
    char path[kMaxPath + 1];
    const bool slash = len > 0 && folder[len - 1] == '\\';
    if (len + (slash ? 0 : 1) + strlen(kLockFileName) > static_cast<size_t>(kMaxPath))
        return; // no title list fits there either: the walk says so
    memcpy(path, folder, len);
    size_t at = len;
    if (!slash)
        path[at++] = '\\';
    memcpy(path + at, kLockFileName, strlen(kLockFileName) + 1);
    HostEntry entry;
    if (ResolveHostEntry(path, entry) != HostPathResult::ok || entry.missing != 0 || entry.IsRoot())
        return;

    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
    bool told = false;
    for (;;) {
        const int fd = openat(entry.folder.get(), entry.name.c_str(),
                              O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY, 0666);
        if (fd < 0)
            return; // nothing can be made here: nobody else writes here either
        if (flock(fd, LOCK_EX | LOCK_NB) == 0) {
            // The holder before removes the file while it still holds it: a lock on a file
            // that is no longer the one under the name locks nothing.
            struct stat mine {
            }, named{};
            if (fstat(fd, &mine) == 0 &&
                fstatat(entry.folder.get(), entry.name.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 &&
                SameFile(mine, named)) {
                m_fd = fd;
                m_folder = std::move(entry.folder);
                m_name = entry.name;
                return;
            }
            ::close(fd);
            continue;
        }
        const int err = errno;
        ::close(fd);
        if (err != EWOULDBLOCK)
            return; // a file system without locks: as without a lock file
        if (std::chrono::steady_clock::now() >= giveUp)
            g_error.ThrowError(kErrDestBusy);
        if (!told && waiting)
            waiting();
        told = true;
        std::this_thread::sleep_for(kRetry);
    }
}

CDestLock::~CDestLock() {
    if (m_fd < 0)
        return;
    // Removed while still held, so that whoever waits on it tries the name again.
    unlinkat(m_folder.get(), m_name.c_str(), 0);
    ::close(m_fd);
}
