#include "filesys/host_file.h"

#include "feedback/exceptions.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

[[noreturn]] void ThrowFileError(int osError) {
    throw CFileException(CFileException::OsErrorToCause(osError), osError);
}

} // namespace

CHostFile::~CHostFile() {
    if (m_fd >= 0)
        ::close(m_fd);
}

void CHostFile::Open(const std::string& hostPath, bool forWrite) {
    const int flags = forWrite ? (O_RDWR | O_CREAT | O_TRUNC) : O_RDONLY;
    // Non-blocking, so a FIFO or a device cannot hold the open; only a regular file is kept.
    const int fd =
        ::open(hostPath.c_str(), flags | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK | O_NOCTTY, 0666);
    if (fd < 0)
        ThrowFileError(errno == ENXIO ? EACCES : errno);
    struct stat st {};
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        const int err = st.st_mode != 0 ? EACCES : errno;
        ::close(fd);
        ThrowFileError(err);
    }
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    m_fd = fd;
}

void CHostFile::Close() {
    if (m_fd < 0)
        return;
    const int fd = m_fd;
    m_fd = -1;
    if (::close(fd) != 0 && errno != EINTR)
        ThrowFileError(errno);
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
            ThrowFileError(errno);
        }
        if (n == 0)
            ThrowFileError(ENOSPC); // a write that takes nothing will never finish
        done += static_cast<uint32_t>(n);
    }
}
