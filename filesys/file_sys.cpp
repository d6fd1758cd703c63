/*
 * Keeps one current path and at most one open file, and turns the operations callers use into
 * calls of the virtual primitives an implementation supplies. SetPath normalises the path into
 * m_szPath; sizing, listing, deleting and opening then act on it, while reading, seeking and
 * writing act on the handle Open left in m_hFile, where 0 means no file. Failures go through
 * g_error and are raised, or, where rethrow is false, cleared and answered with 0 or false. Drive
 * letters, entry names and base names share the buffer m_szScratch, so a caller must copy one
 * before asking for the next.
 */
#include "filesys/file_sys.h"

#include "feedback/app_exception.h"
#include "feedback/exceptions.h"
#include "feedback/feedback_errors.h"
#include "filesys/fs_errors.h"

#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

bool IsSeparator(char c) {
    return c == '\\' || c == '/';
}

// Token separators of the text files the installer reads: TAB, CR, LF.
bool IsTokenSeparator(char c) {
    return c == '\t' || c == '\r' || c == '\n';
}

// A path that does not fit the path buffer names nothing we can reach.
[[noreturn]] void ThrowPathTooLong() {
    g_error.ThrowError(kErrPathNotFound);
    throw CAppException(g_error); // only reached when ThrowError found no code to throw
}

} // namespace

bool CFileSys::GetFileStamp(const char*, FileStamp*) {
    throw CNotSupportedException();
}

// The primitives are still pure virtual here, so the start folder cannot be asked for yet;
// InitPath does that once a derived object exists.
CFileSys::CFileSys() : m_hFile(0), m_bOpenForWrite(0) {
    m_szPath[0] = '\0';
    m_szHome[0] = '\0';
    m_szScratch[0] = '\0';
}

// The new path is built aside and only stored when it fits, so a refused path leaves the
// current one as it was.
const char* CFileSys::SetPath(const char* path) {
    char out[kMaxPath + 1];
    size_t i = 0;

    // The empty path stands for the level above the drives, where CountEntries and GetEntryName
    // deal in drive letters.
    if (path == nullptr || path[0] == '\0') {
        m_szPath[0] = '\0';
        return m_szPath;
    }
    if (path[1] == ':') {
        const size_t len = strlen(path);
        if (len > static_cast<size_t>(kMaxPath))
            ThrowPathTooLong();
        for (i = 0; i < len; ++i)
            out[i] = path[i] == '/' ? '\\' : path[i];
        if (i > 0 && out[i - 1] == '\\')
            --i;
        out[i] = '\0';
    } else {
        i = strlen(m_szPath);
        memcpy(out, m_szPath, i + 1);
        const char* p = path;
        while (*p != '\0') {
            if (p[0] == '.' && p[1] == '.') {
                // The limit of 3 protects the root: however many ".." follow, "C:\" is never cut
                // into.
                if (i > 3 && out[i - 1] == '\\')
                    --i;
                while (i > 3 && out[i - 1] != '\\')
                    --i;
                p += 2;
            } else {
                // The separator is added only when missing, so a root's own backslash or a doubled
                // separator in the input does not produce two in a row.
                if (i == 0 || out[i - 1] != '\\') {
                    if (i >= static_cast<size_t>(kMaxPath))
                        ThrowPathTooLong();
                    out[i++] = '\\';
                }
                while (*p != '\0' && !IsSeparator(*p)) {
                    if (i >= static_cast<size_t>(kMaxPath))
                        ThrowPathTooLong();
                    out[i++] = *p++;
                }
            }
            if (IsSeparator(*p))
                ++p;
        }
        // Stored paths carry no trailing backslash; this also shortens "C:\" to "C:", which the
        // step below turns back into the root.
        if (i > 0 && out[i - 1] == '\\')
            --i;
        out[i] = '\0';
    }
    if (i == 2) { // a bare drive letter and colon stands for the root
        out[2] = '\\';
        out[3] = '\0';
    }
    memcpy(m_szPath, out, strlen(out) + 1);
    return m_szPath;
}

char* CFileSys::CopyPath(char* out) const {
    memcpy(out, m_szPath, strlen(m_szPath) + 1);
    return out;
}

// The full path, name and extension point into m_szPath and change with the next SetPath; drive
// and base name are built in m_szScratch. The extension keeps its dot, and only the last dot
// counts: for C:\a.b.c the base name is "a.b" and the extension ".c".
const char* CFileSys::GetPathSegment(PathSegment kind) {
    if (m_szPath[0] == '\0')
        return nullptr;
    const char* name = strrchr(m_szPath, '\\');
    switch (kind) {
    case psFull:
        return m_szPath;
    case psDrive:
        m_szScratch[0] = m_szPath[0];
        m_szScratch[1] = ':';
        m_szScratch[2] = '\0';
        return m_szScratch;
    case psName:
        return name ? name + 1 : nullptr;
    case psBaseName: {
        if (!name)
            return nullptr;
        memcpy(m_szScratch, name + 1, strlen(name + 1) + 1);
        char* dot = strrchr(m_szScratch, '.');
        if (dot)
            *dot = '\0';
        return m_szScratch;
    }
    case psExtension:
        return name ? strrchr(name + 1, '.') : nullptr;
    }
    return nullptr;
}

// Nothing escapes from here: if the start folder cannot be had, home and path both stay empty and
// the error is cleared so that it is not reported by a later call.
void CFileSys::InitPath() {
    char home[kMaxPath + 1];
    home[0] = '\0';
    bool ok = false;
    try {
        ok = GetCurrentDir(home, sizeof home);
    } catch (...) {
        ok = false;
    }
    if (ok) {
        home[kMaxPath] = '\0';
        memcpy(m_szHome, home, strlen(home) + 1);
    } else {
        m_szHome[0] = '\0';
        g_error.Clear();
    }
    try {
        SetPath(m_szHome);
    } catch (...) {
        m_szHome[0] = '\0';
        m_szPath[0] = '\0';
        g_error.Clear();
    }
}

uint32_t CFileSys::GetFreeSpace() {
    if (m_szPath[0] == '\0' || m_szPath[1] != ':')
        g_error.ThrowError(kErrNoDrive);
    return GetDriveFree(m_szPath[0]);
}

uint64_t CFileSys::GetFreeBytes() {
    if (m_szPath[0] == '\0' || m_szPath[1] != ':')
        g_error.ThrowError(kErrNoDrive);
    return GetDriveFreeBytes(m_szPath[0]);
}

// For a folder this is the used figure of its whole drive, not of the folder. With rethrow false,
// 0 may mean an empty file or a failure.
uint32_t CFileSys::GetSize(bool rethrow) {
    int32_t size = 0;
    int16_t isDir = 0;
    uint32_t result = 0;
    const bool ok = ErrorScope([&] { GetFileInfo(m_szPath, &isDir, nullptr, &size); });
    result = static_cast<uint32_t>(size);
    if (ok && isDir != 0) {
        result = 0;
        if (m_szPath[0] != '\0' && m_szPath[1] == ':') {
            const bool used = ErrorScope([&] { result = GetDriveUsed(m_szPath[0]); });
            if (!used)
                result = 0;
        }
    }
    if (!ok)
        result = 0;
    // Also raises a failure of GetDriveUsed, which left ok true and only set the result to 0.
    if (rethrow)
        g_error.ThrowIfError();
    g_error.Clear();
    return result;
}

bool CFileSys::Exists(bool rethrow) {
    if (ErrorScope([&] { GetFileInfo(m_szPath, nullptr, nullptr, nullptr); }))
        return true;
    if (rethrow)
        g_error.ThrowIfError();
    g_error.Clear();
    return false;
}

bool CFileSys::IsFile() {
    // Starts as a folder, so a path whose lookup fails is not taken for a file; CountEntries and
    // Delete then go on to the folder primitives with it.
    int16_t isDir = 1;
    QuietScope([&] { GetFileInfo(m_szPath, &isDir, nullptr, nullptr); });
    return isDir == 0;
}

int CFileSys::CountEntries() {
    if (IsFile())
        g_error.SetAndThrow(kErrPathNotFound, 0, m_szPath);
    if (m_szPath[0] == '\0')
        return GetDriveCount();
    return CountDirEntries(m_szPath, true);
}

const char* CFileSys::GetEntryName(int index) {
    if (IsFile())
        g_error.SetAndThrow(kErrPathNotFound, 0, m_szPath);
    if (m_szPath[0] == '\0') {
        const char letter = GetDriveLetter(static_cast<unsigned>(index));
        if (letter == 0)
            return nullptr;
        m_szScratch[0] = letter;
        m_szScratch[1] = ':';
        m_szScratch[2] = '\0';
        return m_szScratch;
    }
    if (FindDirEntry(m_szPath, m_szScratch, kMaxPath + 1, static_cast<unsigned>(index), true))
        return m_szScratch;
    return nullptr;
}

// Unlike GetEntryName, the index counts files only, and the drive level is refused.
const char* CFileSys::GetFileName(int index) {
    if (m_szPath[0] == '\0' || IsFile())
        g_error.SetAndThrow(kErrPathNotFound, 0, m_szPath);
    if (FindDirEntry(m_szPath, m_szScratch, kMaxPath + 1, static_cast<unsigned>(index), false))
        return m_szScratch;
    return nullptr;
}

bool CFileSys::Delete(bool protect, bool rethrow) {
    bool result = false;
    const bool ok = ErrorScope([&] {
        if (IsFile()) {
            result = RemoveFile(m_szPath);
            return;
        }
        // Directories are only removed on the drive this object started on; the destination
        // has no home and removes anywhere.
        if (protect && m_szHome[0] != '\0' &&
            tolower(static_cast<unsigned char>(m_szHome[0])) !=
                tolower(static_cast<unsigned char>(m_szPath[0]))) {
            // A refusal is no error: with home on C: and a folder on D:, the caller gets false
            // even when rethrow is set. Files were handled above and are not subject to protect.
            result = false;
            return;
        }
        result = RemoveDir(m_szPath);
    });
    if (ok)
        return result;
    if (rethrow)
        g_error.ThrowIfError();
    g_error.Clear();
    return false;
}

bool CFileSys::CreateDir() {
    // Needs at least one character after the root, so "C:\" itself is refused. The tests run left
    // to right and stop at the terminator of a short path.
    if (m_szPath[0] == '\0' || m_szPath[1] == '\0' || m_szPath[2] != '\\' || m_szPath[3] == '\0')
        g_error.ThrowError(kErrPathNotFound);
    return MakeDir(m_szPath);
}

bool CFileSys::Open(bool forWrite, uint32_t size) {
    if (m_hFile != 0)
        g_error.ThrowError(kErrAlreadyOpen);
    m_bOpenForWrite = forWrite ? 1 : 0;
    m_hFile = OpenFile(m_szPath, forWrite, size);
    // Writing starts at the end of the file, reading at its start. If the seek raises, the handle
    // is already stored and the caller still has to close it.
    if (m_hFile != 0)
        Seek(0, forWrite ? soEnd : soStart);
    return m_hFile != 0;
}

void CFileSys::Close() {
    QuietScope([&] {
        if (m_hFile != 0)
            CloseFile(m_hFile);
    });
    m_hFile = 0;
}

void CFileSys::CloseChecked() {
    const uint32_t handle = m_hFile;
    // Cleared before the close, so when CloseFile raises, the object already counts as closed and
    // a later Close does not close the handle twice.
    m_hFile = 0;
    if (handle != 0)
        CloseFile(handle);
}

uint32_t CFileSys::GetPos() {
    if (m_hFile == 0)
        g_error.ThrowError(kErrNotOpen);
    return GetFilePos(m_hFile);
}

uint32_t CFileSys::Seek(int32_t offset, SeekOrigin origin) {
    if (m_hFile == 0)
        g_error.ThrowError(kErrNotOpen);
    return SeekFile(m_hFile, offset, origin);
}

uint32_t CFileSys::Read(void* buffer, uint32_t count) {
    if (m_hFile == 0)
        g_error.ThrowError(kErrNotOpen);
    return ReadFile(m_hFile, buffer, count);
}

// Reads byte by byte up to a zero byte or the end of the file, and returns true in both cases. max
// includes the terminator, so at most max - 1 characters are kept.
bool CFileSys::ReadString(char* buffer, int32_t max) {
    if (max <= 0)
        return true;
    int32_t n = 0;
    while (n < max) {
        if (Read(buffer + n, 1) < 1 || buffer[n] == '\0')
            break;
        ++n;
    }
    if (n >= max)
        n = max - 1;
    buffer[n] = '\0';
    return true;
}

bool CFileSys::ReadToken(char* buffer, int32_t max) {
    if (max <= 0)
        return true;
    int32_t n = 0;
    while (n < max) {
        if (Read(buffer + n, 1) < 1)
            break;
        if (IsTokenSeparator(buffer[n])) {
            // n stays 0, so the next byte overwrites the separator. Runs of separators therefore
            // count as one and an empty field is skipped: CR LF "12" TAB yields "12". Spaces
            // belong to the token.
            if (n == 0)
                continue; // leading separators, such as the previous line's end
            break;
        }
        ++n;
    }
    if (n >= max)
        n = max - 1;
    buffer[n] = '\0';
    return true;
}

int32_t CFileSys::ReadNumber() {
    char token[256];
    ReadToken(token, sizeof token);
    // Text without leading digits gives 0. Where long has 64 bits the limits below matter:
    // "3000000000" becomes 2147483647.
    const long value = strtol(token, nullptr, 10);
    if (value > INT32_MAX)
        return INT32_MAX;
    if (value < INT32_MIN)
        return INT32_MIN;
    return static_cast<int32_t>(value);
}

uint32_t CFileSys::Write(const void* buffer, uint32_t count) {
    if (m_hFile == 0)
        g_error.ThrowError(kErrNotOpen);
    // Tested after the handle, because closing does not reset m_bOpenForWrite.
    if (!m_bOpenForWrite)
        g_error.ThrowError(kErrNotOpenForWrite);
    return WriteFile(m_hFile, buffer, count);
}

bool CFileSys::WriteByte(char c) {
    Write(&c, 1);
    return true;
}

// The full 32-bit value is written: title-list counts are not bounded by 16 bits.
bool CFileSys::WriteNumber(int32_t value, int32_t* pCounter) {
    char text[16];
    const int len = snprintf(text, sizeof text, "%ld", static_cast<long>(value));
    // With a counter nothing is written and no file need be open; only the length is added, 4 for
    // -120, so a caller can total a text's size beforehand.
    if (pCounter != nullptr) {
        *pCounter += len;
        return true;
    }
    Write(text, static_cast<uint32_t>(len));
    return true;
}
