/*
 * Expands, inside a class body, to the override declarations that make a concrete file system out
 * of CFileSys, whose shared operations such as Open and Read can then reach that class's own code
 * through virtual calls.
 */
#pragma once
// The primitives every file system implements, declared once for the classes that implement
// them: `class X : public CFileSys { public: QEVO_FILE_SYS_OVERRIDES ... };`. The interface
// itself is CFileSys (filesys/file_sys.h); a primitive added there is added here, and every
// implementation then has to define it.
#include "filesys/file_sys.h"

// Covers the pure virtuals of CFileSys and also GetFileStamp, which has a base version: a class
// using the macro must still define it, if only to call that one. GetDriveFreeBytes is left out,
// so a class keeps the 32-bit fallback to GetDriveFree unless it declares its own override. The
// macro sets no access, so the members take whatever is in force where it stands. Each signature
// must match the base exactly, or override stops the build. Each line but the last needs its
// closing backslash, and a // comment inside would swallow the declarations after it, since lines
// are joined before comments are removed.
#define QEVO_FILE_SYS_OVERRIDES                                                                    \
    bool GetCurrentDir(char* buffer, int size) override;                                           \
    uint32_t GetDriveFree(char drive) override;                                                    \
    uint32_t GetDriveUsed(char drive) override;                                                    \
    bool GetFileInfo(const char* path, int16_t* isDir, int16_t* isReadOnly, int32_t* size)         \
        override;                                                                                  \
    int GetDriveCount() override;                                                                  \
    int CountDirEntries(const char* directory, bool withDirs) override;                            \
    bool FindDirEntry(char* directory, char* nameOut, unsigned nameSize, unsigned index,           \
                      bool withDirs) override;                                                     \
    char GetDriveLetter(unsigned index) override;                                                  \
    bool RemoveFile(const char* path) override;                                                    \
    bool RemoveDir(const char* path) override;                                                     \
    bool MakeDir(const char* path) override;                                                       \
    uint32_t OpenFile(const char* path, bool forWrite, uint32_t size) override;                    \
    void CloseFile(uint32_t handle) override;                                                      \
    uint32_t GetFilePos(uint32_t handle) override;                                                 \
    uint32_t SeekFile(uint32_t handle, int32_t offset, int origin) override;                       \
    uint32_t ReadFile(uint32_t handle, void* buffer, uint32_t count) override;                     \
    uint32_t WriteFile(uint32_t handle, const void* buffer, uint32_t count) override;              \
    bool GetFileStamp(const char* path, FileStamp* stamp) override;
