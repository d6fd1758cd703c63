#include "dest/dest_file_sys.h"

#include "feedback/app_exception.h"
#include "feedback/feedback_errors.h"
#include "filesys/local_file_sys.h"
#include "formats/qpk_item.h"
#include "formats/qpk_layout.h"
#include "formats/qpk_source.h"
#include "platform/format.h"
#include "platform/run_state.h"
#include "platform/ui_hooks.h"

#include <cstring>

namespace {
constexpr uint32_t kCopyBlock = 1024;
static_assert(kCopyBlock <= static_cast<uint32_t>(kBufferSize));
} // namespace

CDestFileSys::CDestFileSys() : m_pLocal(nullptr), m_pRemote(nullptr), m_pActive(nullptr) {}

CDestFileSys::~CDestFileSys() {
    Drop();
}

void CDestFileSys::Create(bool local) {
    Drop(); // at most one implementation, never a lost one (and no check of it)
    if (local) {
        m_pLocal = new CLocalFileSys();
        m_pActive = m_pLocal;
    } else {
        CreateRemote();
    }
}

void CDestFileSys::Drop() {
    ForgetWalkCheck();
    if (m_pLocal) {
        delete m_pLocal;
        m_pLocal = nullptr;
    } else if (m_pRemote) {
        DeleteRemote();
    }
    m_pActive = nullptr;
}

bool CDestFileSys::Probe(bool verify, bool rethrow) {
    bool present = m_pActive != nullptr;
    if (verify && m_pRemote && !WalkCheckHolds()) {
        const bool up = CheckRemoteLink();
        if (m_nWalks > 0) {
            ++m_nWalkChecks;
            m_bWalkChecked = up;
            m_dwWalkStamp = RemoteStamp();
        }
    }
    if (verify && present)
        present = Exists(rethrow);
    return present;
}

bool CDestFileSys::WalkCheckHolds() const {
    return m_nWalks > 0 && m_bWalkChecked && m_pRemote && RemoteStillAsAt(m_dwWalkStamp);
}

void CDestFileSys::ForgetWalkCheck() {
    m_bWalkChecked = false;
}

CDestFileSys::CWalk::CWalk(CDestFileSys& dest) : m_dest(dest) {
    if (m_dest.m_nWalks++ == 0) {
        m_dest.m_nWalkChecks = 0;
        m_dest.m_bWalkChecked = false;
    }
}

CDestFileSys::CWalk::~CWalk() {
    if (--m_dest.m_nWalks == 0)
        m_dest.m_bWalkChecked = false;
}

// Without a destination there is no path to reach; callers probe first, and a caller that
// did not gets an error instead of a crash.
CFileSys& CDestFileSys::Active() {
    if (!m_pActive)
        g_error.ThrowError(kErrPathNotFound);
    if (!m_pActive)
        throw CAppException(g_error); // an earlier error was recorded and thrown instead
    return *m_pActive;
}

// From the saved path, each directory of relPath outermost first: made when it is missing.
// The pieces live in the walk's own storage: every step calls the active file system, which
// may use the shared buffer for its own work.
void CDestFileSys::MakeDirectories(const char* relPath, const char* saved) {
    char dirs[kMaxPath + 1];
    platform::CopyBounded(dirs, sizeof dirs, relPath);
    char* last = strrchr(dirs, '\\');
    if (!last)
        return;
    *last = '\0';
    RestorePath(saved);
    char* component = dirs;
    while (component) {
        char* next = strchr(component, '\\');
        if (next)
            *next++ = '\0';
        if (component[0] != '\0') {
            SetPath(component);
            if (!Exists(false))
                CreateDir();
        }
        component = next;
    }
}

bool CDestFileSys::CopyItem(CFileSys* source, CQpkItem* item, int32_t* pDone, unsigned message) {
    char saved[kMaxPath + 1];
    CopyPath(saved);
    MakeDirectories(item->GetRelPath(), saved);
    RestorePath(saved);
    SetPath(item->GetRelPath());
    const int32_t size = item->GetSize();
    Open(true, static_cast<uint32_t>(size));

    bool failed = false;
    g_error.SaveCode();
    try {
        uint32_t offset = 0;
        for (;;) {
            const uint32_t n = item->ReadData(source, g_szBuffer, offset, kCopyBlock);
            if (n == 0)
                break;
            const uint32_t written = Write(g_szBuffer, n);
            offset += written;
            if (pDone)
                *pDone += static_cast<int32_t>(written);
            if (written < n) {
                // The device stops a block early when a cancel comes in the middle of it;
                // otherwise taking less than it was given means the destination is full.
                if (!platform::g_run.IsCancelRequested())
                    throw CFileException(CFileException::diskFull);
                failed = true;
                break;
            }
            if (message != 0)
                ui::Broadcast(message);
            platform::g_run.PumpMessages();
            if (platform::g_run.IsCancelRequested()) {
                failed = true;
                break;
            }
        }
        // A package file cut short ends the content early: the copy is not the file the
        // package promised, and the title must not be taken as installed.
        if (!failed && offset < static_cast<uint32_t>(size))
            qpk::ThrowDamaged(source, qpk::kErrStructure);
    } catch (...) {
        g_error.ReportException(std::current_exception());
    }
    if (g_error.GetCode() != 0)
        failed = true;
    // No partial file lands on a card in a PC drive: the local file system puts a written file
    // in place only when it is whole, and otherwise keeps the old one as it was. On the device
    // a partial file stays in place and a reinstall or an uninstall of the partial title deals
    // with it. A copy is whole only once its close has gone through.
    if (failed)
        Close();
    else
        ErrorScope([&] { CloseChecked(); });
    RestorePath(saved);
    g_error.ThrowIfError();
    return true;
}

// ---- forwarding

bool CDestFileSys::GetCurrentDir(char* buffer, int size) {
    return Active().GetCurrentDir(buffer, size);
}
uint32_t CDestFileSys::GetDriveFree(char drive) {
    return Active().GetDriveFree(drive);
}
uint64_t CDestFileSys::GetDriveFreeBytes(char drive) {
    return Active().GetDriveFreeBytes(drive);
}
uint32_t CDestFileSys::GetDriveUsed(char drive) {
    return Active().GetDriveUsed(drive);
}
bool CDestFileSys::GetFileInfo(const char* path, int16_t* isDir, int16_t* isReadOnly,
                               int32_t* size) {
    return Active().GetFileInfo(path, isDir, isReadOnly, size);
}
bool CDestFileSys::GetFileStamp(const char* path, FileStamp* stamp) {
    return Active().GetFileStamp(path, stamp);
}
int CDestFileSys::GetDriveCount() {
    return Active().GetDriveCount();
}
int CDestFileSys::CountDirEntries(const char* directory, bool withDirs) {
    return Active().CountDirEntries(directory, withDirs);
}
bool CDestFileSys::FindDirEntry(char* directory, char* nameOut, unsigned nameSize, unsigned index,
                                bool withDirs) {
    return Active().FindDirEntry(directory, nameOut, nameSize, index, withDirs);
}
char CDestFileSys::GetDriveLetter(unsigned index) {
    return Active().GetDriveLetter(index);
}
bool CDestFileSys::RemoveFile(const char* path) {
    return Active().RemoveFile(path);
}
bool CDestFileSys::RemoveDir(const char* path) {
    return Active().RemoveDir(path);
}
bool CDestFileSys::MakeDir(const char* path) {
    return Active().MakeDir(path);
}
uint32_t CDestFileSys::OpenFile(const char* path, bool forWrite, uint32_t size) {
    return Active().OpenFile(path, forWrite, size);
}
void CDestFileSys::CloseFile(uint32_t handle) {
    Active().CloseFile(handle);
}
uint32_t CDestFileSys::GetFilePos(uint32_t handle) {
    return Active().GetFilePos(handle);
}
uint32_t CDestFileSys::SeekFile(uint32_t handle, int32_t offset, int origin) {
    return Active().SeekFile(handle, offset, origin);
}
uint32_t CDestFileSys::ReadFile(uint32_t handle, void* buffer, uint32_t count) {
    return Active().ReadFile(handle, buffer, count);
}
uint32_t CDestFileSys::WriteFile(uint32_t handle, const void* buffer, uint32_t count) {
    return Active().WriteFile(handle, buffer, count);
}
