/*
 * Grows a file under a temporary name and ends in Commit or Keep. Fixed and Beside create it
 * exclusively; bytes then go in through Write or the descriptor from Fd. m_done tells the
 * destructor whether to remove the temporary. m_dir is only borrowed, so the folder descriptor
 * must outlive the object.
 */
#include "transfer/new_host_file.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace transfer {

namespace {

constexpr int kCreateFlags = O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC;
constexpr mode_t kCreateMode = 0666; // less the umask

} // namespace

NewHostFile NewHostFile::Fixed(int dir, const std::string& temp) {
    if (::unlinkat(dir, temp.c_str(), 0) != 0 && errno != ENOENT)
        ThrowHostError(errno);
    const int fd = ::openat(dir, temp.c_str(), kCreateFlags, kCreateMode);
    if (fd < 0)
        ThrowHostError(errno);
    return NewHostFile(dir, temp, fd);
}

NewHostFile NewHostFile::Beside(int dir, const std::string& target) {
    // A leading dot keeps it out of the user's listings while it grows.
    const std::string stem = "." + target.substr(0, 200) + ".trellan-" + std::to_string(::getpid());
    // The cut to 200 bytes leaves room for the suffix within the usual 255-byte name limit; for
    // process 42 the names end in -42-0, then -42-1 if that is taken.
    for (unsigned attempt = 0; attempt < 100; ++attempt) {
        const std::string temp = stem + "-" + std::to_string(attempt);
        const int fd = ::openat(dir, temp.c_str(), kCreateFlags, kCreateMode);
        if (fd >= 0)
            return NewHostFile(dir, temp, fd);
        if (errno != EEXIST)
            ThrowHostError(errno);
    }
    ThrowHostError(EEXIST);
}

NewHostFile::NewHostFile(int dir, std::string temp, int fd)
    : m_dir(dir), m_temp(std::move(temp)), m_fd(fd) {}

NewHostFile::NewHostFile(NewHostFile&& other) noexcept
    : m_dir(other.m_dir), m_temp(std::move(other.m_temp)), m_fd(std::move(other.m_fd)),
      m_done(other.m_done) {
    // The emptied source must not unlink the file its successor now owns.
    other.m_done = true;
}

NewHostFile::~NewHostFile() {
    if (m_done)
        return;
    m_fd = HostFd();
    ::unlinkat(m_dir, m_temp.c_str(), 0);
}

void NewHostFile::Write(const void* data, size_t count) {
    if (!WriteAllTo(m_fd.get(), data, count))
        ThrowHostError(errno);
}

void NewHostFile::Close() {
    SyncAndClose(m_fd);
}

void NewHostFile::Commit(const std::string& name) {
    Close();
    if (::renameat(m_dir, m_temp.c_str(), m_dir, name.c_str()) != 0)
        ThrowHostError(errno);
    // Set only after the rename, so an earlier raise lets the destructor remove the temporary; if
    // the folder sync then raises, the target is already replaced.
    m_done = true;
    SyncFolder(m_dir);
}

void NewHostFile::Keep() {
    Close();
    m_done = true;
}

void SyncFolder(int dir) {
    // A file system that cannot sync a folder (EINVAL) keeps its renames as it can.
    if (::fsync(dir) != 0 && errno != EINVAL)
        ThrowHostError(errno);
}

} // namespace transfer
