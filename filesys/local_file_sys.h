#pragma once
// The file system of the PC's drives: the package folder, and a card in a PC drive. Drive
// letters stand for host folders (platform/drive_table.h); no path leaves its drive's folder.
#include "filesys/file_sys_overrides.h"

// Only declared here, so the destructor that deletes it must stay where the full type is known.
class CHostFile;

class CLocalFileSys : public CFileSys {
  public:
    CLocalFileSys();
    ~CLocalFileSys() override;
    // The object owns m_pFile; a copy would delete the same file twice.
    CLocalFileSys(const CLocalFileSys&) = delete;
    CLocalFileSys& operator=(const CLocalFileSys&) = delete;

    QEVO_FILE_SYS_OVERRIDES
    uint64_t GetDriveFreeBytes(char drive) override;

  protected:
    // Letters found, in rising order; 0 marks a slot not filled. All 26 may be in use, so it is
    // not a terminated string.
    char m_szDriveCache[26];
    // Owned; null while no file is open.
    CHostFile* m_pFile;

  private:
    CHostFile& OpenOrThrow();
};
