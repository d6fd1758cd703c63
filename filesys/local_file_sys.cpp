#include "filesys/local_file_sys.h"

#include "feedback/app_exception.h"
#include "feedback/feedback_errors.h"
#include "filesys/dir_search.h"
#include "filesys/fs_errors.h"
#include "filesys/host_file.h"
#include "filesys/host_path.h"
#include "platform/drive_table.h"

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <string>
#include <strings.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>
#include <utility>

namespace {

constexpr uint32_t kSaturated = 0x7FFFFFFF; // byte counts beyond 31 bits read as this

// A failed host call: the error its errno stands for, or the primitive's own code when the
// errno says nothing.
[[noreturn]] void RaiseOsError(int osError, uint32_t ownCode) {
    // ThrowIfError comes back when osError set no error, and ownCode is raised instead. The last
    // throw keeps the promise never to return, which EntryOf relies on in its switch.
    g_error.SetFromOsError(osError);
    g_error.ThrowIfError();
    g_error.ThrowError(ownCode);
    throw CAppException(g_error);
}

[[noreturn]] void RefusePath() {
    g_error.ThrowError(kErrPathNotFound);
    throw CAppException(g_error);
}

// The host entry of a drive path; a path that would leave its drive is refused, a letter
// without a drive reads as a missing file and a drive whose folder is gone as a removed card.
HostEntry EntryOf(const char* path, uint32_t ownCode) {
    HostEntry entry;
    switch (ResolveHostEntry(path, entry)) {
    case HostPathResult::ok:
        // An ok entry may still lie below a folder that is not there, so callers go on to
        // RequireReached before they use the descriptor.
        return entry;
    case HostPathResult::noDrive:
        RaiseOsError(ENOENT, ownCode);
    case HostPathResult::noMedium:
        RaiseOsError(EINVAL, ownCode);
    case HostPathResult::refused:
        break;
    }
    RefusePath();
}

// An entry below a folder that is not there: the operation fails as the host would.
void RequireReached(const HostEntry& entry, uint32_t ownCode) {
    if (entry.missing != 0)
        RaiseOsError(entry.missing, ownCode);
}

// 3221225472 free bytes (3 GB) read as 2147483647, which still fits a signed 32-bit count.
uint32_t Saturate(uint64_t value) {
    return value > kSaturated ? kSaturated : static_cast<uint32_t>(value);
}

// Drive number 1 to 26 for a letter; 0 for anything else.
int DriveNumber(char drive) {
    // The cast matters because toupper is undefined for negative char values. 'c' gives 3.
    const int c = toupper(static_cast<unsigned char>(drive));
    return (c >= 'A' && c <= 'Z') ? c - 'A' + 1 : 0;
}

// The disk-free figures of a drive; a drive that is not there, or has no medium, is an
// invalid request (errno 22), which reads as a removed card.
struct statvfs DriveFigures(char drive) {
    if (DriveNumber(drive) == 0)
        g_error.ThrowError(kErrNoDrive);
    const std::string folder = platform::DriveFolder(drive);
    struct statvfs figures {};
    if (folder.empty() || statvfs(folder.c_str(), &figures) != 0)
        RaiseOsError(EINVAL, kErrNoDrive);
    return figures;
}

// A letter is a drive when it names a folder that is there (the old change-drive probe).
bool DriveExists(char letter) {
    const std::string folder = platform::DriveFolder(letter);
    struct stat st {};
    return !folder.empty() && stat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// The last handle given out, shared by all objects of this class.
uint32_t g_nextHandle = 0;

} // namespace

CLocalFileSys::CLocalFileSys() : m_pFile(nullptr) {
    memset(m_szDriveCache, 0, sizeof m_szDriveCache);
    InitPath();
}

CLocalFileSys::~CLocalFileSys() {
    delete m_pFile;
}

bool CLocalFileSys::GetCurrentDir(char* buffer, int size) {
    // Successful calls need not reset errno, so it is cleared first; a value left by earlier work
    // is then not taken for this call's error.
    errno = 0;
    char cwd[PATH_MAX + 1];
    if (getcwd(cwd, sizeof cwd) == nullptr)
        RaiseOsError(errno, kErrCurrentDir);
    // Fails too when the current folder lies in no drive, or its drive path does not fit the
    // buffer.
    if (!HostToDrivePath(cwd, buffer, size))
        g_error.ThrowError(kErrCurrentDir);
    return true;
}

uint32_t CLocalFileSys::GetDriveFree(char drive) {
    errno = 0;
    const struct statvfs figures = DriveFigures(drive);
    // f_bavail counts the blocks open to ordinary users, in units of f_frsize. The cast makes the
    // product 64 bits wide before it is cut to 31.
    return Saturate(static_cast<uint64_t>(figures.f_bavail) * figures.f_frsize);
}

uint64_t CLocalFileSys::GetDriveFreeBytes(char drive) {
    errno = 0;
    const struct statvfs figures = DriveFigures(drive);
    return static_cast<uint64_t>(figures.f_bavail) * figures.f_frsize;
}

uint32_t CLocalFileSys::GetDriveUsed(char drive) {
    errno = 0;
    const struct statvfs figures = DriveFigures(drive);
    // Blocks reserved by the host count as used. With 1000 blocks, 300 of them available, of 4096
    // bytes, the result is 700 * 4096 = 2867200. The comparison keeps the unsigned difference from
    // wrapping.
    const uint64_t blocks =
        figures.f_blocks > figures.f_bavail ? figures.f_blocks - figures.f_bavail : 0;
    return Saturate(blocks * figures.f_frsize);
}

// The entry itself, never what a symbolic link names.
static struct stat StatEntry(const HostEntry& entry) {
    RequireReached(entry, kErrFileGeneric);
    struct stat st {};
    // The drive's folder has no name of its own, so it is looked up as "." in its own descriptor.
    if (fstatat(entry.folder.get(), entry.IsRoot() ? "." : entry.name.c_str(), &st,
                AT_SYMLINK_NOFOLLOW) != 0)
        RaiseOsError(errno, kErrFileGeneric);
    return st;
}

bool CLocalFileSys::GetFileInfo(const char* path, int16_t* isDir, int16_t* isReadOnly,
                                int32_t* size) {
    errno = 0;
    const struct stat st = StatEntry(EntryOf(path, kErrFileGeneric));
    if (isDir)
        *isDir = S_ISDIR(st.st_mode) ? 1 : 0;
    // Only the owner's write bit decides: mode 0444 reads as read-only, 0644 does not. Each of the
    // three results may be null when it is not wanted.
    if (isReadOnly)
        *isReadOnly = (st.st_mode & S_IWUSR) ? 0 : 1;
    if (size)
        *size = static_cast<int32_t>(Saturate(static_cast<uint64_t>(st.st_size)));
    return true;
}

// A card keeps no attributes beyond read-only: the others read as off.
bool CLocalFileSys::GetFileStamp(const char* path, FileStamp* stamp) {
    errno = 0;
    const struct stat st = StatEntry(EntryOf(path, kErrFileGeneric));
    *stamp = FileStamp{};
    stamp->isDir = S_ISDIR(st.st_mode) ? 1 : 0;
    stamp->isReadOnly = (st.st_mode & S_IWUSR) ? 0 : 1;
    // A folder's size is given as 0 here, whereas GetFileInfo passes on the host's figure.
    stamp->size =
        stamp->isDir ? 0 : static_cast<int32_t>(Saturate(static_cast<uint64_t>(st.st_size)));
    stamp->time = static_cast<int64_t>(st.st_mtime);
    stamp->attributes[1] = stamp->isDir ? 'd' : '-';
    stamp->attributes[5] = stamp->isReadOnly ? 'r' : '-';
    return true;
}

int CLocalFileSys::GetDriveCount() {
    int count = 0;
    // Index 0 makes GetDriveLetter look for the drives afresh. The loop ends by index 26 at the
    // latest, which gives 0.
    while (GetDriveLetter(static_cast<unsigned>(count)) != 0)
        ++count;
    return count;
}

int CLocalFileSys::CountDirEntries(const char* directory, bool withDirs) {
    // FindDirEntry may cut a trailing backslash from the text it is given, so it gets a copy.
    // Counting uses the global search and leaves it finished, so a listing in progress cannot be
    // carried on afterwards.
    char folder[kMaxPath + 1];
    if (directory == nullptr || strlen(directory) > static_cast<size_t>(kMaxPath))
        RefusePath();
    memcpy(folder, directory, strlen(directory) + 1);
    int count = 0;
    while (FindDirEntry(folder, nullptr, 0, static_cast<unsigned>(count), withDirs))
        ++count;
    return count;
}

bool CLocalFileSys::FindDirEntry(char* directory, char* nameOut, unsigned nameSize, unsigned index,
                                 bool withDirs) {
    errno = 0;
    // 0xFFFF is also the mark for no running search, so it cannot serve as an index.
    if (index >= 0xFFFF) // beyond what the search index counts
        return false;
    HostEntry entry;
    const HostPathResult where = ResolveHostEntry(directory, entry);
    if (where == HostPathResult::refused)
        RefusePath();
    if (where == HostPathResult::noMedium)
        RaiseOsError(EINVAL, kErrFileGeneric);
    // The folder to list, opened once: the running search is known by what it opened.
    HostFd folder;
    std::string key;
    // A letter without a drive, or a folder that does not exist, leaves folder invalid and reads
    // as an empty listing. Other failures to open are raised.
    if (where == HostPathResult::ok) {
        folder = HostFd(OpenEntryFolder(entry));
        if (!folder.valid() && errno != ENOENT)
            RaiseOsError(errno, kErrFileGeneric);
        if (folder.valid())
            key = FolderKey(folder.get());
    }

    bool found = true;
    // The running search goes on only in the folder it was started on.
    if (index != 0 && g_nFindIndex != 0xFFFF && g_nFindIndex <= index && !key.empty() &&
        g_findData.folder == key && g_findData.withDirs == withDirs) {
        // Moves forward one visible entry per index: from 2 to 5 takes three steps. Names starting
        // with a dot are passed over and not counted. Asking for the same index again takes no
        // step and gives the same entry.
        while (found && g_nFindIndex < index) {
            found = FindNext();
            while (found && g_findData.name[0] == '.')
                found = FindNext();
            ++g_nFindIndex;
        }
    } else {
        g_nFindIndex = 0;
        const size_t len = strlen(directory);
        // This shortens the caller's own text: "X:\DIR\" becomes "X:\DIR". The path has been
        // resolved by now, so the lookup is not affected.
        if (len > 0 && directory[len - 1] == '\\')
            directory[len - 1] = '\0';
        if (folder.valid()) {
            // release takes the descriptor away from folder, whose destructor would otherwise
            // close it while the search still uses it.
            found = FindFirst(folder.release(), key, withDirs);
        } else {
            // The old search is dropped, and ENOENT makes the code below report an end rather than
            // an error.
            g_findData = FindData{};
            errno = ENOENT;
            found = false;
        }
        while (found && g_findData.name[0] == '.')
            found = FindNext();
    }

    if (found) {
        g_nFindIndex = static_cast<uint16_t>(index);
        // A null nameOut only asks whether the entry exists, as CountDirEntries does.
        if (nameOut != nullptr) {
            if (g_findData.name.size() > nameSize)
                return false;
            memcpy(nameOut, g_findData.name.c_str(), g_findData.name.size() + 1);
        }
        return true;
    }
    // Marks the search as over, so the next call starts anew. ENOENT stands for the end of the
    // listing; other errors are raised.
    g_nFindIndex = 0xFFFF;
    if (errno == ENOENT) {
        errno = 0;
        return false;
    }
    RaiseOsError(errno, kErrFileGeneric);
}

char CLocalFileSys::GetDriveLetter(unsigned index) {
    if (index >= 26)
        return 0;
    // Only index 0 forgets the known letters and refreshes the drives; higher indexes build on
    // what the cache holds, so an enumeration has to begin at 0.
    if (index == 0) {
        memset(m_szDriveCache, 0, sizeof m_szDriveCache);
        platform::RefreshDrives();
    }
    if (m_szDriveCache[index] != 0)
        return m_szDriveCache[index];
    // Probing resumes after the last letter found. With drives A and C, index 0 stores A, index 1
    // tries B and stores C, and index 2 tries D to Z and returns 0.
    unsigned k = 0;
    while (k < 26 && m_szDriveCache[k] != 0)
        ++k;
    char next = k == 0 ? 'A' : static_cast<char>(m_szDriveCache[k - 1] + 1);
    for (unsigned i = k; i <= index; ++i) {
        while (next <= 'Z' && m_szDriveCache[i] == 0) {
            if (DriveExists(next))
                m_szDriveCache[i] = next;
            ++next;
        }
    }
    return m_szDriveCache[index];
}

bool CLocalFileSys::RemoveFile(const char* path) {
    errno = 0;
    const HostEntry entry = EntryOf(path, kErrFileGeneric);
    RequireReached(entry, kErrFileGeneric);
    if (entry.IsRoot())
        RaiseOsError(EISDIR, kErrFileGeneric);
    // Without AT_REMOVEDIR the host does not remove a folder this way; that is left to RemoveDir.
    if (unlinkat(entry.folder.get(), entry.name.c_str(), 0) != 0)
        RaiseOsError(errno, kErrFileGeneric);
    // Noted only after the host has removed the name, so a failed call changes nothing in the
    // notes.
    NoteNameRemoved(entry.folder.get(), entry.name);
    return true;
}

bool CLocalFileSys::RemoveDir(const char* path) {
    const HostEntry entry = EntryOf(path, kErrFileGeneric);
    // An error number of 0 says nothing, so RaiseOsError falls back to the general code.
    if (entry.IsRoot()) // a drive's folder is the drive itself
        RaiseOsError(0, kErrFileGeneric);
    RequireReached(entry, kErrFileGeneric);
    // A directory cannot be removed while it is the current one: leave it for its parent.
    char current[kMaxPath + 1];
    bool haveCurrent = false;
    // If GetCurrentDir fails, haveCurrent stays false and the change of folder is skipped.
    QuietScope([&] { haveCurrent = GetCurrentDir(current, sizeof current); });
    if (haveCurrent && strcasecmp(current, path) == 0) {
        char* cut = strrchr(current, '\\');
        if (cut != nullptr) {
            *cut = '\0';
            // The entry's folder is the parent itself, already open, so moving there needs no
            // path.
            if (fchdir(entry.folder.get()) != 0)
                RaiseOsError(errno, kErrFileGeneric);
        }
    }
    // The host removes only an empty folder; one with entries in it fails here.
    if (unlinkat(entry.folder.get(), entry.name.c_str(), AT_REMOVEDIR) != 0)
        RaiseOsError(errno, kErrFileGeneric);
    NoteNameRemoved(entry.folder.get(), entry.name);
    return true;
}

bool CLocalFileSys::MakeDir(const char* path) {
    errno = 0;
    const HostEntry entry = EntryOf(path, kErrFileGeneric);
    RequireReached(entry, kErrFileGeneric);
    if (entry.IsRoot())
        RaiseOsError(EEXIST, kErrFileGeneric);
    // The umask takes its bits off 0777. As the walk matches names ignoring case, making "dir"
    // beside an existing "DIR" asks for "DIR" and fails as already there.
    if (mkdirat(entry.folder.get(), entry.name.c_str(), 0777) != 0)
        RaiseOsError(errno, kErrFileGeneric);
    NoteNameAdded(entry.folder.get(), entry.name);
    return true;
}

uint32_t CLocalFileSys::OpenFile(const char* path, bool forWrite, uint32_t size) {
    errno = 0;
    if (m_pFile != nullptr)
        g_error.ThrowError(kErrAlreadyOpen);
    HostEntry entry;
    // EntryOf is not used here because a missing drive or medium must reach the caller as a
    // CFileException. A refused path still raises the same error as elsewhere.
    switch (ResolveHostEntry(path, entry)) {
    case HostPathResult::ok:
        break;
    case HostPathResult::noDrive:
        throw CFileException(CFileException::fileNotFound, ENOENT);
    case HostPathResult::noMedium:
        throw CFileException(CFileException::hardIO, EINVAL);
    case HostPathResult::refused:
        RefusePath();
    }
    m_pFile = new CHostFile;
    // After a failed open m_pFile must be null again, or the next OpenFile would take a file to be
    // open.
    try {
        m_pFile->Open(entry, forWrite, size);
    } catch (...) {
        delete m_pFile;
        m_pFile = nullptr;
        throw;
    }
    // 0 is never given out as a handle: after 0xFFFFFFFF the counter wraps to 0 and is stepped on
    // to 1.
    if (++g_nextHandle == 0)
        ++g_nextHandle;
    return g_nextHandle;
}

// A written file is only on the card once its flush and rename have gone through: a close
// that fails is a failed write, raised after the file is let go of.
void CLocalFileSys::CloseFile(uint32_t /*handle*/) {
    errno = 0;
    const std::unique_ptr<CHostFile> file(std::exchange(m_pFile, nullptr));
    if (file != nullptr)
        file->Close();
}

// The way to the open file for position, seek, read and write, so a call without one fails as a
// bad descriptor instead of using a null pointer.
CHostFile& CLocalFileSys::OpenOrThrow() {
    if (m_pFile == nullptr)
        throw CFileException(CFileException::invalidFile, EBADF);
    return *m_pFile;
}

uint32_t CLocalFileSys::GetFilePos(uint32_t /*handle*/) {
    errno = 0;
    const uint64_t pos = OpenOrThrow().GetPosition();
    // Positions are held at 32 bits, not the 31 of Saturate: 5000000000 reads as 4294967295.
    return pos > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<uint32_t>(pos);
}

uint32_t CLocalFileSys::SeekFile(uint32_t /*handle*/, int32_t offset, int origin) {
    errno = 0;
    CHostFile& file = OpenOrThrow();
    uint64_t pos = 0;
    switch (origin) {
    case soForward:
        pos = file.Seek(offset, SEEK_CUR);
        break;
    case soBackward:
        // offset counts backward here: 30 from position 100 leads to 70. It is widened before the
        // sign changes, as the lowest 32-bit value has no positive counterpart.
        pos = file.Seek(-static_cast<int64_t>(offset), SEEK_CUR);
        break;
    case soEnd:
        // offset is added to the end, so -10 lands ten bytes before it.
        pos = file.Seek(offset, SEEK_END);
        break;
    // Any other origin counts from the start of the file.
    default:
        pos = file.Seek(offset, SEEK_SET);
        break;
    }
    return pos > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<uint32_t>(pos);
}

uint32_t CLocalFileSys::ReadFile(uint32_t /*handle*/, void* buffer, uint32_t count) {
    return OpenOrThrow().Read(buffer, count);
}

uint32_t CLocalFileSys::WriteFile(uint32_t /*handle*/, const void* buffer, uint32_t count) {
    errno = 0;
    OpenOrThrow().Write(buffer, count);
    // Write returns nothing and reports failure by exception, so reaching this line means the full
    // count was accepted.
    return count;
}
