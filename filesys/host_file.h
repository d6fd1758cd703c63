#pragma once
// The open file of a local file system: a host file descriptor with the framework file's
// manners (every failure a CFileException with the cause of the host error).
#include <cstdint>
#include <string>

class CHostFile {
  public:
    CHostFile() = default;
    CHostFile(const CHostFile&) = delete;
    CHostFile& operator=(const CHostFile&) = delete;
    ~CHostFile();

    // Read-only, or created / emptied for reading and writing. Never follows a final
    // symbolic link; a directory is refused as access denied.
    void Open(const std::string& hostPath, bool forWrite);
    void Close();
    uint64_t GetPosition();
    // whence as lseek's; the new position.
    uint64_t Seek(int64_t offset, int whence);
    uint32_t Read(void* buffer, uint32_t count);
    void Write(const void* buffer, uint32_t count);

  private:
    int m_fd = -1;
};
