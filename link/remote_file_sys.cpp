// The remote file system: the link's life, the operations it answers from listings, and
// the rest handed to the device's commands.
#include "link/remote_file_sys.h"

#include "feedback/app_exception.h"
#include "link/link_errors.h"
#include "platform/format.h"

#include <string>

using namespace wexon;

bool CRemoteFileSys::Connect(int32_t* plElapsed, int32_t* plTotal) {
    m_cache.Clear();
    return m_link.Connect(plElapsed, plTotal);
}

void CRemoteFileSys::Disconnect(bool bSendExit) {
    m_link.Disconnect(bSendExit);
    m_cache.Clear();
}

bool CRemoteFileSys::CheckLink(int16_t* pPort, int16_t* pBaud) {
    const bool wasUp = m_link.IsConnected();
    const bool up = m_link.CheckLink(pPort, pBaud);
    if (wasUp && !up)
        m_cache.Clear(); // disconnected
    return up;
}

// The entry a path names, from its folder's listing (the last of that name counts), or NULL
// for a drive alone; a name the folder does not list raises (73, #83).
const CDirInfo* CRemoteFileSys::FindListedEntry(const char* path) {
    std::string copy = path;
    if (!copy.empty() && copy.back() == '\\')
        copy.pop_back();
    const size_t slash = copy.rfind('\\');
    if (slash == std::string::npos)
        return nullptr;
    m_commands.ListDirectory(copy.substr(0, slash).c_str());
    const CDirInfo* entry = m_cache.CurrentEntry(copy.substr(slash + 1));
    if (entry == nullptr)
        g_error.ThrowError(kErrFileNotFound);
    return entry;
}

bool CRemoteFileSys::GetFileInfo(const char* path, int16_t* isDir, int16_t* isReadOnly,
                                 int32_t* size) {
    // The outputs stay untouched here, although the result is true.
    if (path == nullptr || path[0] == '\0')
        return true;
    const CDirInfo* entry = FindListedEntry(path);
    if (entry == nullptr) {
        // A drive alone: a folder as big as its free space.
        const uint32_t freeBytes = GetDriveFree(path[0]);
        if (isDir != nullptr)
            *isDir = 1;
        // Capped because a larger figure would turn negative in the signed size.
        if (size != nullptr)
            *size = static_cast<int32_t>(freeBytes > INT32_MAX ? INT32_MAX : freeBytes);
        if (isReadOnly != nullptr)
            *isReadOnly = 0;
        return true;
    }
    if (isDir != nullptr)
        *isDir = entry->m_bDir;
    if (isReadOnly != nullptr)
        *isReadOnly = entry->m_bReadOnly;
    if (size != nullptr)
        *size = entry->m_lSize;
    return true;
}

// The device tells no used space, and its transfers run front to back without a position.
uint32_t CRemoteFileSys::GetDriveUsed(char) {
    return 0;
}

uint32_t CRemoteFileSys::GetFilePos(uint32_t) {
    return 0;
}

uint32_t CRemoteFileSys::SeekFile(uint32_t, int32_t, int) {
    return 0;
}

int CRemoteFileSys::GetDriveCount() {
    int count = 0;
    while (count < static_cast<int>(CDeviceCommands::kMaxDrives) &&
           GetDriveLetter(static_cast<unsigned>(count)) != 0)
        ++count;
    return count;
}

int CRemoteFileSys::CountDirEntries(const char* directory, bool withDirs) {
    m_commands.ListDirectory(directory);
    const CListingCache::Entries& entries = m_cache.Current();
    if (withDirs)
        return static_cast<int>(entries.size());
    int count = 0;
    for (const auto& entry : entries)
        if (!entry->m_bDir)
            ++count;
    return count;
}

bool CRemoteFileSys::FindDirEntry(char* directory, char* nameOut, unsigned nameSize, unsigned index,
                                  bool withDirs) {
    m_commands.ListDirectory(directory);
    const CDirInfo* found = nullptr;
    unsigned seen = 0;
    for (const auto& entry : m_cache.Current()) {
        if (!withDirs && entry->m_bDir)
            continue;
        if (seen++ == index) {
            found = entry.get();
            break;
        }
    }
    if (found == nullptr)
        return false;
    if (nameOut != nullptr && nameSize > 0)
        platform::CopyBounded(nameOut, nameSize, found->m_szName);
    return true;
}

// The device's own answers and its commands' work.
bool CRemoteFileSys::GetCurrentDir(char* buffer, int size) {
    return m_commands.GetCurrentDir(buffer, size);
}

uint32_t CRemoteFileSys::GetDriveFree(char drive) {
    return m_commands.GetDriveFree(drive);
}

char CRemoteFileSys::GetDriveLetter(unsigned index) {
    return m_commands.GetDriveLetter(index);
}

bool CRemoteFileSys::RemoveFile(const char* path) {
    m_commands.ChangePath(CDeviceCommands::PathChange::removeFile, path);
    return true;
}

bool CRemoteFileSys::RemoveDir(const char* path) {
    m_commands.ChangePath(CDeviceCommands::PathChange::removeDir, path);
    return true;
}

bool CRemoteFileSys::MakeDir(const char* path) {
    m_commands.ChangePath(CDeviceCommands::PathChange::makeDir, path);
    return true;
}

// One transfer at a time: the handle is always 1 (0 is the filename block, inside).
uint32_t CRemoteFileSys::OpenFile(const char* path, bool forWrite, uint32_t size) {
    return m_commands.OpenFile(path, forWrite, size);
}

uint32_t CRemoteFileSys::WriteFile(uint32_t handle, const void* buffer, uint32_t count) {
    return m_commands.WriteFile(handle, buffer, count);
}

uint32_t CRemoteFileSys::ReadFile(uint32_t, void* buffer, uint32_t count) {
    return m_commands.ReadFile(buffer, count);
}

void CRemoteFileSys::CloseFile(uint32_t) {
    m_commands.CloseFile();
}
