#pragma once
// Writing and reading inside a backup folder on this computer. Every path below the folder is
// walked one component at a time from the folder's own descriptor and no symbolic link is
// ever followed, so names from the device cannot lead a write anywhere else. Failures raise
// the system's error for the host's errno.
#include "filesys/host_path.h"

#include <cstdint>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace transfer {

[[noreturn]] void ThrowHostError(int osError);

// The backup folder the user named (made when missing and create is set).
HostFd OpenBackupFolder(const std::string& folder, bool create);
// A folder below dir by its components; made when missing and create is set. Without
// create, a missing one gives a closed HostFd.
HostFd OpenSubfolder(int dir, const std::vector<std::string>& components, bool create);
// lstat of one name in dir; false when there is nothing of that name.
bool StatAt(int dir, const std::string& name, struct stat& st);
// A regular file's content; false when there is none of that name. Refuses anything larger
// than limit bytes, and (as OpenForReading) a file of several names unless oneName is false.
bool ReadSmallFile(int dir, const std::string& name, size_t limit, std::string& text,
                   bool oneName = true);
// Writes text to temp in dir, flushed to the disk, then renames it over name.
void ReplaceFile(int dir, const std::string& temp, const std::string& name,
                 const std::string& text);
// Opens a regular file of one name for reading (no link followed); a closed HostFd when it is
// missing. A file with other names (hard links) is refused, naming it, unless oneName is false.
HostFd OpenForReading(int dir, const std::string& name, bool oneName = true);
// Makes a new file of that name for writing: whatever stood under the name loses only the
// name, so nothing linked there is ever written.
HostFd CreateForWriting(int dir, const std::string& name);
bool WriteAllTo(int fd, const void* data, size_t count);
// Reads up to count bytes; fewer only at the end.
size_t ReadUpTo(int fd, void* data, size_t count);
void SyncAndClose(HostFd& fd);

} // namespace transfer
