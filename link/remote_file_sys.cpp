// The remote file system's life and the operations it answers from listings.
#include "link/remote_file_sys.h"

#include "feedback/app_exception.h"
#include "link/link_constants.h"
#include "link/link_errors.h"
#include "platform/ansi_case.h"
#include "platform/format.h"

#include <cstring>
#include <string>

using namespace wexon;

CRemoteFileSys::CRemoteFileSys()
    : m_idComDev(-1), m_nPort(0), m_nBaud(0), m_bConnected(0), m_dcb{}, m_szReply{}, m_szAckLine{},
      m_dwTimeout(0), m_dwDeadline(0), m_comStat{}, m_szDrives{}, m_szCachedDir{},
      m_lFileRemaining(-1), m_bWriting(0), m_blockBuf{}, m_pBlockData(nullptr), m_lBlockAvail(0),
      m_plElapsed(nullptr), m_plTotal(nullptr) {
    m_entries.reserve(20);
    SetTimeout(kDefaultTimeout);
}

CRemoteFileSys::~CRemoteFileSys() {
    const uint32_t code = g_error.GetCode();
    try {
        Disconnect(true);
    } catch (...) {
    }
    g_error.RestoreCode(code);
    ClearDirCache();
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
    const std::string name = copy.substr(slash + 1);
    ListDirectory(copy.substr(0, slash).c_str());
    for (size_t i = m_entries.size(); i > 0; --i)
        if (platform::AnsiEqualNoCase(m_entries[i - 1]->m_szName, name))
            return m_entries[i - 1];
    g_error.ThrowError(kErrFileNotFound);
    return nullptr;
}

bool CRemoteFileSys::GetFileInfo(const char* path, int16_t* isDir, int16_t* isReadOnly,
                                 int32_t* size) {
    if (path == nullptr || path[0] == '\0')
        return true;
    const CDirInfo* entry = FindListedEntry(path);
    if (entry == nullptr) {
        // A drive alone: a folder as big as its free space.
        const uint32_t freeBytes = GetDriveFree(path[0]);
        if (isDir != nullptr)
            *isDir = 1;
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
    while (count < static_cast<int>(sizeof m_szDrives) &&
           GetDriveLetter(static_cast<unsigned>(count)) != 0)
        ++count;
    return count;
}

int CRemoteFileSys::CountDirEntries(const char* directory, bool withDirs) {
    ListDirectory(directory);
    if (withDirs)
        return static_cast<int>(m_entries.size());
    int count = 0;
    for (const CDirInfo* entry : m_entries)
        if (!entry->m_bDir)
            ++count;
    return count;
}

bool CRemoteFileSys::FindDirEntry(char* directory, char* nameOut, unsigned nameSize, unsigned index,
                                  bool withDirs) {
    ListDirectory(directory);
    const CDirInfo* found = nullptr;
    unsigned seen = 0;
    for (const CDirInfo* entry : m_entries) {
        if (!withDirs && entry->m_bDir)
            continue;
        if (seen++ == index) {
            found = entry;
            break;
        }
    }
    if (found == nullptr)
        return false;
    if (nameOut != nullptr && nameSize > 0)
        platform::CopyBounded(nameOut, nameSize, found->m_szName);
    return true;
}
