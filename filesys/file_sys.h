#pragma once
// The one interface through which the installer touches a file system: the package folder on
// the PC, a card in a PC drive, and the handheld over the cable. Callers set the current path
// and then act on it; at most one file is open per object.
#include "platform/object.h"

#include <cstdint>

enum SeekOrigin { soForward = 0, soBackward = 1, soStart = 2, soEnd = 3 };
enum PathSegment { psFull = 0, psDrive = 1, psBaseName = 4, psName = 5, psExtension = 6 };

constexpr int kMaxPath = 260;       // characters of a path
constexpr uint32_t kReadSize = 0xFFFFFFFF; // the size given to OpenFile for reading

// What a listing tells of an entry beyond GetFileInfo: its time and its attribute flags.
struct FileStamp {
    int16_t isDir = 0;
    int16_t isReadOnly = 0;
    int32_t size = 0;              // 0 for a folder
    int64_t time = 0;              // seconds since 1970; on the handheld its local time
    char attributes[7] = "------"; // the handheld's six flags in its order, '-' when off
};

class CFileSys : public CObject {
  public:
    CFileSys();
    ~CFileSys() override = default;
    QEVO_DECLARE_RUNTIME_CLASS(CFileSys)

    // --- primitives, one set per implementation; each succeeds or raises
    virtual bool GetCurrentDir(char* buffer, int size) = 0;
    virtual uint32_t GetDriveFree(char drive) = 0;
    virtual uint32_t GetDriveUsed(char drive) = 0;
    // The free bytes in full where the file system can tell more than 31 bits (a PC drive);
    // otherwise the figure of GetDriveFree (the handheld answers in 32 bits).
    virtual uint64_t GetDriveFreeBytes(char drive) { return GetDriveFree(drive); }
    virtual bool GetFileInfo(const char* path, int16_t* isDir, int16_t* isReadOnly,
                             int32_t* size) = 0;
    virtual int GetDriveCount() = 0;
    virtual int CountDirEntries(const char* directory, bool withDirs) = 0;
    virtual bool FindDirEntry(char* directory, char* nameOut, unsigned nameSize, unsigned index,
                              bool withDirs) = 0;
    virtual char GetDriveLetter(unsigned index) = 0;
    virtual bool RemoveFile(const char* path) = 0;
    virtual bool RemoveDir(const char* path) = 0;
    virtual bool MakeDir(const char* path) = 0;
    virtual uint32_t OpenFile(const char* path, bool forWrite, uint32_t size) = 0;
    virtual void CloseFile(uint32_t handle) = 0;
    virtual uint32_t GetFilePos(uint32_t handle) = 0;
    virtual uint32_t SeekFile(uint32_t handle, int32_t offset, int origin) = 0;
    virtual uint32_t ReadFile(uint32_t handle, void* buffer, uint32_t count) = 0;
    virtual uint32_t WriteFile(uint32_t handle, const void* buffer, uint32_t count) = 0;
    // The entry at path with its time and attributes; raises as GetFileInfo does. A file
    // system that cannot tell raises "not supported".
    virtual bool GetFileStamp(const char* path, FileStamp* stamp);

    // --- operations every caller uses
    const char* SetPath(const char* path);
    const char* RestorePath(const char* saved) { return SetPath(saved); }
    char* CopyPath(char* out) const; // out holds kMaxPath + 1 bytes
    const char* GetPathSegment(PathSegment kind);
    uint32_t GetFreeSpace();
    uint64_t GetFreeBytes(); // the free space to show: GetDriveFreeBytes of the path's drive
    uint32_t GetSize(bool rethrow);
    bool Exists(bool rethrow);
    bool IsFile();
    int CountEntries();
    const char* GetEntryName(int index);
    const char* GetFileName(int index);
    bool Delete(bool protect, bool rethrow);
    bool CreateDir();
    bool Open(bool forWrite, uint32_t size);
    void Close();
    // Closes as Close does but raises what the close reports: a file written is only known
    // to be whole once its close has gone through.
    void CloseChecked();
    uint32_t GetPos();
    uint32_t Seek(int32_t offset, SeekOrigin origin);
    uint32_t Read(void* buffer, uint32_t count);
    bool ReadString(char* buffer, int32_t max);
    bool ReadToken(char* buffer, int32_t max);
    int32_t ReadNumber();
    uint32_t Write(const void* buffer, uint32_t count);
    bool WriteByte(char c);
    bool WriteNumber(int32_t value, int32_t* pCounter);

    bool IsOpen() const { return m_hFile != 0; }

  protected:
    void InitPath();

    char m_szPath[kMaxPath + 1];
    char m_szHome[kMaxPath + 1];
    char m_szScratch[kMaxPath + 2];
    uint32_t m_hFile;
    int16_t m_bOpenForWrite;
};
