#pragma once
// The open file of a local file system: a host file descriptor with the framework file's
// manners (every failure a CFileException with the cause of the host error).
//
// A file opened for writing never writes into the file already there (which may be another
// title's, or a hard link to a file anywhere): it is made under a temporary 8.3 name in the
// same folder and put in place of the old one by Close, only once every byte announced at the
// open has been written. Otherwise the temporary goes and the old file stays as it was. A file
// that replaces another is flushed first, with everything written under new names before it.
#include "filesys/host_path.h"

#include <cstdint>
#include <string>

class CHostFile {
  public:
    CHostFile() = default;
    CHostFile(const CHostFile&) = delete;
    CHostFile& operator=(const CHostFile&) = delete;
    ~CHostFile();

    // Opens name in the folder open as entry.folder: read-only, or for writing a new file of
    // `size` bytes (0xFFFFFFFF: as many as are written). Only a regular file is read or
    // replaced; a folder or anything else is refused as access denied, without waiting.
    void Open(HostEntry& entry, bool forWrite, uint32_t size);
    // Closes the file; a written one takes the place of the old file only when it is whole.
    void Close();
    uint64_t GetPosition();
    // whence as lseek's; the new position.
    uint64_t Seek(int64_t offset, int whence);
    uint32_t Read(void* buffer, uint32_t count);
    void Write(const void* buffer, uint32_t count);

  private:
    void Discard();

    int m_fd = -1;
    // A file being written: its folder, the temporary and the name it will take.
    HostFd m_folder;
    std::string m_temp;
    std::string m_name;
    uint32_t m_size = 0;
    bool m_failed = false; // a write failed: the file is not whole
};
