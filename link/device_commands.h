#pragma once
// The device's commands and how their answers are judged, its listings, and the upload or
// download of one file, over the link; what the device lists is kept in the listing cache
// and every change a command makes is made there too. Every argument is built and checked
// by CommandArgument (link/command_argument.h) before a byte goes out.
#include "link/link_constants.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace wexon {

class CLinkPort;
class CListingCache;

class CDeviceCommands {
  public:
    CDeviceCommands(CLinkPort& link, CListingCache& cache);
    CDeviceCommands(const CDeviceCommands&) = delete;
    CDeviceCommands& operator=(const CDeviceCommands&) = delete;

    // One command and its answer (Reply()); a device error raises its message.
    bool DoCommand(const char* command);
    static void CheckErrorReply(const char* line);
    // The last answer line of a command.
    const char* Reply() const { return m_szReply; }
    // The folder's listing into the cache's current one, from the device unless kept.
    void ListDirectory(const char* directory);
    bool GetCurrentDir(char* buffer, int size);
    uint32_t GetDriveFree(char drive);
    static constexpr unsigned kMaxDrives = 26;
    // The drive letter at index; index 0 asks the device again.
    char GetDriveLetter(unsigned index);

    // The commands that remove a file or a folder or make a folder, and the answer each
    // gives when it did.
    enum class PathChange { removeFile, removeDir, makeDir };
    void ChangePath(PathChange change, const char* path);

    // --- one file's transfer at a time
    uint32_t OpenFile(const char* path, bool forWrite, uint32_t size);
    // handle 0 is the filename block.
    uint32_t WriteFile(uint32_t handle, const void* buffer, uint32_t count);
    uint32_t ReadFile(void* buffer, uint32_t count);
    void CloseFile();
    bool TransferOpen() const { return m_lFileRemaining != -1; }

  private:
    CLinkPort& m_link;
    CListingCache& m_cache;
    char m_szReply[kReplySize] = {};
    char m_szDrives[kMaxDrives] = {};
    // The last free-space answer, good while no other command went out.
    char m_freeDrive = 0; // 0 when none
    uint32_t m_freeBytes = 0;
    uint32_t m_freeAt = 0;    // the link's count of commands sent when it came
    uint32_t m_freeDrops = 0; // and the listing cache's drops: nothing unknown since
    // --- the open transfer
    int32_t m_lFileRemaining = -1;
    bool m_bWriting = false;
    const uint8_t* m_pBlockData = nullptr; // the rest of the link's last block
    int32_t m_lBlockAvail = 0;
    std::string m_uploadPath; // the upload open now, as sent; empty when none
    uint32_t m_uploadSize = 0;

    // Good while no command went out and nothing left the device's state unknown; a command
    // that changes nothing on the device keeps it good.
    bool FreeAnswerHolds() const;
    void KeepFreeAnswer();
    // One line of a listing begun at `started` (tick) with the received count at bytesBefore,
    // into m_szReply: each line has its wait, and the whole listing its bound.
    void ReadListingLine(uint32_t started, uint32_t bytesBefore);
    void SendPathCommand(const char* letters, const char* path);
    uint8_t GetOpeningAnswer();
    void EndUpload();
    void EndDownload();
    void CancelTransfer();
    void AfterOpenFailed();
    void AfterTransfer(bool completed);
};

} // namespace wexon
