#pragma once
// The handheld's drives through the file-system interface, over the serial cable: the link
// (port, waits, bytes, reply lines, framed blocks), the device's commands and transfers, and
// a cache of what the device listed.
#include "filesys/file_sys_overrides.h"
#include "link/dir_info.h"
#include "platform/serial_port.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

class CRemoteFileSys : public CFileSys {
  public:
    // No run-time class of its own: asked for its class, it answers CFileSys.
    CRemoteFileSys();
    ~CRemoteFileSys() override;

    // --- the file-system primitives
    QEVO_FILE_SYS_OVERRIDES

    // --- the link
    bool Connect(int32_t* plElapsed, int32_t* plTotal);
    void Disconnect(bool bSendExit);
    bool CheckLink(int16_t* pPort, int16_t* pBaud);
    void SetPortAndBaud(int16_t port, int16_t baud);
    uint32_t SetTimeout(uint32_t milliseconds);
    void StartTimer();
    bool TimeLeft();
    bool RefreshStatus();
    void FlushInput();
    bool PutByte(uint8_t c);
    bool PutString(const char* text);
    uint8_t GetByte();
    bool GetLine(char* buffer);   // 1024 bytes
    bool ReadReply(char* buffer); // 256 bytes
    void WaitAck();
    bool Handshake();
    // devicePath is what the port name reaches; message 55 names it.
    void CheckOpenResult(int16_t id, const char* devicePath);
    uint16_t Crc16(const uint8_t* data, int16_t count);
    uint32_t SendBlocks(const uint8_t* data, int32_t count, bool bFilenameBlock);
    void ReceiveBlock();

    // --- the device's commands
    bool DoCommand(const char* command);
    void CheckErrorReply(const char* line);
    void ListDirectory(const char* directory);
    void ClearDirCache();

  private:
    // The tests' view of the state below (tests/link/remote_probe.h).
    friend class CRemoteFileSysProbe;

    // --- link state
    int16_t m_idComDev;
    int16_t m_nPort;
    uint16_t m_nBaud;
    int16_t m_bConnected;
    platform::CommDcb m_dcb;
    char m_szReply[256];
    char m_szAckLine[256];
    uint32_t m_dwTimeout;
    uint32_t m_dwDeadline;
    uint32_t m_dwBytesIn = 0; // bytes received since the start, wrapping
    platform::CommStat m_comStat;
    // --- the drive list and the listing cache: the current listing, and beside it the other
    // folders the walk touched (same drive), kept as the device's own changes are made
    char m_szDrives[26];
    char m_szCachedDir[261];
    std::vector<CDirInfo*> m_entries; // owned, in listing order
    struct CachedListing {
        std::string dir;                // as the caller named it
        std::vector<CDirInfo*> entries; // owned, in listing order
    };
    std::vector<CachedListing> m_otherListings;
    char m_cacheDrive = 0; // the drive the cached listings are of; 0 when none
    // The last free-space answer, good until the next command goes out.
    char m_freeDrive = 0; // 0 when none
    uint32_t m_freeBytes = 0;
    // --- the open transfer
    int32_t m_lFileRemaining;
    int16_t m_bWriting;
    uint8_t m_blockBuf[1024];
    uint8_t* m_pBlockData;
    int32_t m_lBlockAvail;
    // --- progress of a connection attempt: tenths of a second since it began, of the whole
    int32_t* m_plElapsed;
    int32_t* m_plTotal;
    uint32_t m_dwAttemptStart = 0;
    bool m_bAttempt = false; // a connection attempt shows its progress as one whole

    // The entry a path names, from its folder's listing; NULL for a drive alone.
    const CDirInfo* FindListedEntry(const char* path);
    // The size of the file a path names as a listing kept in the cache gives it, asking the
    // device nothing; false when no kept listing names such a file.
    bool ListedFileSize(const std::string& path, uint32_t* size);
    // Sends bytes under the transmit-queue rule in as few writes as it allows. Bytes from
    // cancelFrom to dataEnd are a block's escaped data: once a cancel is requested the rest
    // of them is skipped (a started escape pair is finished) and the send goes on at dataEnd.
    void SendRun(const uint8_t* bytes, size_t count, size_t cancelFrom = 0, size_t dataEnd = 0);
    // Blocks until the port is ready or the current wait ends; never spins.
    void WaitForPort(bool forWrite);
    // One byte if one has come (1), none yet (0), or a failed line (-1, after a short pause).
    int ReadAvailable(uint8_t* c);
    void ReadLine(char* buffer, bool flushBehindAck);
    // One line of a listing begun at `started` (tick) with the received count at bytesBefore,
    // into m_szReply: each line has its wait, and the whole listing its bound.
    void ReadListingLine(uint32_t started, uint32_t bytesBefore);
    void WaitAckLine(bool flushBehindAck);
    // WaitAck whose own failure leaves the error record as it was: after a device error, or
    // where no failure counts.
    void WaitAckKeepingError();
    uint32_t HandshakeOnce();
    void EndStrayTransfer();
    bool CancelStrayTransfer(bool untilQuiet);
    void InvalidateDirCache() { ClearDirCache(); }
    // The cache after the device's own changes, and after a failure that is not one of its
    // answers (which may leave the device in any state).
    bool OnCachedDrive(const std::string& key);
    bool SelectListing(const std::string& key);
    void StashCurrentListing();
    template <class F> void ForEachListingOf(const std::string& key, F&& work);
    void CacheUpload(const char* path, uint32_t size);
    void CacheRemoval(const char* path, bool isDir);
    void CacheNewFolder(const char* path);
    void CacheRefused(const char* path);
    void ForgetFolder(const std::string& key, bool withInside = true);
    void DropCacheUnlessAnswered();
    void NoteUpload(const std::string& name, uint32_t size);
    void AfterOpenFailed();
    void AfterTransfer(bool completed);
    // Reads in a row that found fewer than kTrickleBytes bytes come (see WaitForPort); once
    // kTrickleRun of them came, only a read of kBurstBytes or more ends the run.
    static constexpr int kTrickleBytes = 8;
    static constexpr int kTrickleRun = 32;
    static constexpr int kBurstBytes = 64;
    static constexpr int kTrickleWait = 8; // milliseconds
    int m_nTrickle = 0;
    std::string m_uploadPath; // the upload open now, as sent; empty when none
    uint32_t m_uploadSize = 0;
    void SendPathCommand(const char* letters, const char* path);
    void EndUpload();
    void EndDownload();
    void CancelTransfer();
    uint8_t GetOpeningAnswer();
};
