/*
 * Maps device paths onto host folders and lists, creates, removes and checks what lies there. Path
 * operations start in Resolve, which splits the path, walks the folders with FindEntry and hands
 * back the host folder, the last name and what was found under it; the operations decide by those
 * flags and turn refusals into a StoreResult. Free space is not kept anywhere but summed from the
 * files each time it is needed. An upload passes CheckUpload inside CreateFile, whose descriptor
 * the caller then hands to Append.
 */
#include "tools/emu/drive_store.h"

#include <algorithm>
#include <cerrno>
#include <clocale>
#include <cstdio>
#include <cwchar>
#include <cwctype>
#include <dirent.h>
#include <fcntl.h>
#include <fnmatch.h>
#include <locale.h>
#include <sys/stat.h>
#include <unistd.h>

namespace emu {

namespace fs = std::filesystem;

namespace {

constexpr size_t kMaxName = 100; // keeps a listing line well inside 256 characters

// "\\games\\x.dat" into its components; one leading and one trailing backslash are optional.
std::vector<std::string> SplitComponents(std::string rest, bool& ok) {
    std::vector<std::string> parts;
    ok = true;
    if (!rest.empty() && rest.front() == '\\')
        rest.erase(0, 1);
    if (!rest.empty() && rest.back() == '\\')
        rest.pop_back();
    // Nothing left means the drive's root: "b:" and "b:\" both arrive here and give an empty list
    // with ok still true.
    if (rest.empty())
        return parts;
    size_t pos = 0;
    while (true) {
        size_t next = rest.find('\\', pos);
        std::string part = rest.substr(pos, next == std::string::npos ? next : next - pos);
        // An empty part comes from a doubled backslash inside the path. "." and ".." would step
        // outside the plain downward walk, and '/' would act as a separator on the host, so one
        // such part refuses the whole path.
        if (part.empty() || part == "." || part == ".." || part.find('/') != std::string::npos) {
            ok = false;
            return parts;
        }
        parts.push_back(part);
        if (next == std::string::npos)
            break;
        pos = next + 1;
    }
    return parts;
}

bool HasWildcard(const std::string& s) {
    return s.find_first_of("*?") != std::string::npos;
}

// Looks up name in dir: the exact name first, else one that differs only in letter case.
// Symbolic links are not seen.
bool FindEntry(const fs::path& dir, const std::string& name, std::string& found, bool& isDir) {
    struct stat st {};
    // lstat looks at the entry itself and not at a link's target. A link under the exact name ends
    // the search, even if another entry differs from it only in case.
    if (lstat((dir / name).c_str(), &st) == 0) {
        if (S_ISLNK(st.st_mode))
            return false;
        found = name;
        isDir = S_ISDIR(st.st_mode);
        return S_ISDIR(st.st_mode) || S_ISREG(st.st_mode);
    }
    DIR* d = opendir(dir.c_str());
    if (!d)
        return false;
    std::vector<std::string> matches;
    while (dirent* e = readdir(d)) {
        if (SameNameIgnoringCase(e->d_name, name))
            matches.emplace_back(e->d_name);
    }
    closedir(d);
    // readdir promises no order, so sorting makes the choice among several matches repeatable:
    // with "README" and "Readme" both present, a request for "readme" takes "README".
    std::sort(matches.begin(), matches.end());
    for (const std::string& m : matches) {
        if (lstat((dir / m).c_str(), &st) == 0 && (S_ISDIR(st.st_mode) || S_ISREG(st.st_mode))) {
            found = m;
            isDir = S_ISDIR(st.st_mode);
            return true;
        }
    }
    return false;
}

uint64_t TreeBytes(const fs::path& dir, int depth) {
    // Bounds the recursion; folders nested deeper than this add nothing to the total.
    if (depth > 64)
        return 0;
    uint64_t total = 0;
    DIR* d = opendir(dir.c_str());
    if (!d)
        return 0;
    while (dirent* e = readdir(d)) {
        std::string n = e->d_name;
        if (n == "." || n == "..")
            continue;
        struct stat st {};
        if (lstat((dir / n).c_str(), &st) != 0)
            continue;
        // Adds up file lengths, not the disk blocks they occupy. Links are neither counted nor
        // followed, and entries that can't be read count as nothing.
        if (S_ISREG(st.st_mode))
            total += static_cast<uint64_t>(st.st_size);
        else if (S_ISDIR(st.st_mode))
            total += TreeBytes(dir / n, depth + 1);
    }
    closedir(d);
    return total;
}

} // namespace

bool SameNameIgnoringCase(const std::string& a, const std::string& b) {
    // The C library's own tables, apart from the program's, so that each side checks the
    // other. Without the locale, letters beyond ASCII only match as they stand.
    static const locale_t utf8 = newlocale(LC_CTYPE_MASK, "C.UTF-8", locale_t{});
    // uselocale changes the calling thread only; the locale found here is put back before
    // returning, so the rest of the thread's work is not affected.
    const locale_t before = utf8 ? uselocale(utf8) : locale_t{};
    std::mbstate_t sa{}, sb{};
    size_t i = 0, j = 0;
    bool same = true;
    while (same && i < a.size() && j < b.size()) {
        wchar_t wa = 0, wb = 0;
        // For a broken or cut-off sequence mbrtowc returns (size_t)-1 or -2, both larger than the
        // bytes left, so the length test below catches them as well as the 0 of a NUL.
        size_t na = utf8 ? std::mbrtowc(&wa, a.data() + i, a.size() - i, &sa) : 0;
        size_t nb = utf8 ? std::mbrtowc(&wb, b.data() + j, b.size() - j, &sb) : 0;
        // A byte that is no character is compared as it stands.
        if (na == 0 || na > a.size() - i) {
            na = 1, sa = {};
            // Unicode ends at 0x10FFFF, so a raw byte moved above it can't equal a decoded
            // character: byte 0xE9 becomes 0x1100E9, while a proper é is 0xE9. The conversion
            // state is cleared because it is undefined after an error.
            wa = static_cast<wchar_t>(0x110000 + static_cast<unsigned char>(a[i]));
        }
        if (nb == 0 || nb > b.size() - j) {
            nb = 1, sb = {};
            wb = static_cast<wchar_t>(0x110000 + static_cast<unsigned char>(b[j]));
        }
        same = std::towlower(static_cast<wint_t>(wa)) == std::towlower(static_cast<wint_t>(wb));
        i += na;
        j += nb;
    }
    if (utf8)
        uselocale(before);
    // Both names must be used up: "ab" against "abc" leaves the loop with same still true.
    return same && i == a.size() && j == b.size();
}

bool IsValidDeviceName(const std::string& name) {
    // The length is counted in bytes, so a letter beyond ASCII uses up two or more of the hundred.
    if (name.empty() || name.size() > kMaxName || name == "." || name == "..")
        return false;
    // The unsigned type matters: bytes of UTF-8 letters are 0x80 and up, and as negative chars
    // they would fail the test for blanks and control characters.
    for (unsigned char c : name) {
        if (c <= 0x20 || c == 0x7F)
            return false;
        if (std::string_view("\\/:*?\"<>|;").find(static_cast<char>(c)) != std::string_view::npos)
            return false;
    }
    return true;
}

void DriveStore::AddDrive(char letter, const fs::path& root, uint64_t size, bool writeProtected) {
    // Setting bit 0x20 folds an ASCII capital to lower case ('B' 0x42 becomes 'b' 0x62). The map's
    // keys are in this form, so lookups must fold the same way. Adding a letter again replaces its
    // drive.
    m_drives[static_cast<char>(letter | 0x20)] = Drive{root, size, writeProtected};
}

std::vector<char> DriveStore::Letters() const {
    std::vector<char> out;
    for (const auto& [letter, drive] : m_drives)
        out.push_back(letter);
    return out;
}

bool DriveStore::HasDrive(char letter) const {
    return m_drives.count(static_cast<char>(letter | 0x20)) != 0;
}

bool DriveStore::IsWriteProtected(char letter) const {
    auto it = m_drives.find(static_cast<char>(letter | 0x20));
    return it != m_drives.end() && it->second.writeProtected;
}

uint64_t DriveStore::Used(char letter) const {
    // Expects a folded letter of an existing drive, since at() throws otherwise; Free sees to both
    // before calling.
    return TreeBytes(m_drives.at(letter).root, 0);
}

StoreResult DriveStore::Free(char letter, uint64_t& bytes) const {
    letter = static_cast<char>(letter | 0x20);
    if (!HasDrive(letter))
        return StoreResult::NoDrive;
    uint64_t used = Used(letter);
    uint64_t size = m_drives.at(letter).size;
    // The host folder may hold more than the drive's size. With 1200 bytes used of 1000 the
    // unsigned subtraction would wrap to a huge number, so the answer is 0.
    bytes = used >= size ? 0 : size - used;
    return StoreResult::Ok;
}

// Ok means only that the folders leading to the last component exist. The last one may be missing,
// which callers must read from out.exists: "b:\games\new.dat" gives Ok with exists false if
// "games" is there, and PathNotFound if it is not.
StoreResult DriveStore::Resolve(const std::string& devPath, Resolved& out) const {
    if (devPath.size() < 2 || devPath[1] != ':')
        return StoreResult::PathNotFound;
    char letter = static_cast<char>(devPath[0] | 0x20);
    if (!HasDrive(letter))
        return StoreResult::NoDrive;
    bool ok = true;
    std::vector<std::string> parts = SplitComponents(devPath.substr(2), ok);
    if (!ok)
        return StoreResult::PathNotFound;
    out = Resolved{};
    out.letter = letter;
    fs::path dir = m_drives.at(letter).root;
    if (parts.empty()) {
        out.parent = dir;
        out.isRoot = out.exists = out.isDir = true;
        return StoreResult::Ok;
    }
    for (size_t i = 0; i + 1 < parts.size(); ++i) {
        std::string found;
        bool isDir = false;
        if (!FindEntry(dir, parts[i], found, isDir) || !isDir)
            return StoreResult::PathNotFound;
        // Goes on with the spelling found on the host, so "b:\GAMES\x.dat" reaches a folder named
        // "games".
        dir /= found;
    }
    out.parent = dir;
    out.name = parts.back();
    std::string found;
    bool isDir = false;
    // A name with '*' or '?' is never looked up and so stays marked as absent; List is the one
    // operation that gives it a meaning.
    if (!HasWildcard(out.name) && FindEntry(dir, out.name, found, isDir)) {
        out.name = found;
        out.exists = true;
        out.isDir = isDir;
    }
    return StoreResult::Ok;
}

StoreResult DriveStore::List(const std::string& devPath, std::vector<StoreEntry>& out) const {
    out.clear();
    Resolved r;
    StoreResult res = Resolve(devPath, r);
    if (res != StoreResult::Ok)
        return res == StoreResult::NoDrive ? StoreResult::PathNotFound : res;
    fs::path dir;
    std::string pattern;
    // An empty pattern lets every entry through; it is left empty for the root and for a named
    // folder.
    if (r.isRoot) {
        dir = r.parent;
    } else if (r.exists && r.isDir) {
        dir = r.parent / r.name;
    } else if (HasWildcard(r.name)) {
        dir = r.parent;
        pattern = r.name;
    } else if (r.exists) {
        dir = r.parent;
        pattern = r.name; // a single file lists itself
    } else {
        return StoreResult::PathNotFound;
    }
    DIR* d = opendir(dir.c_str());
    if (!d)
        return StoreResult::AccessDenied;
    while (dirent* e = readdir(d)) {
        std::string n = e->d_name;
        // Also drops "." and "..", and host files whose names the device could not hold, such as
        // one with a blank.
        if (!IsValidDeviceName(n))
            continue;
        if (!pattern.empty() && fnmatch(pattern.c_str(), n.c_str(), FNM_CASEFOLD) != 0)
            continue;
        struct stat st {};
        if (lstat((dir / n).c_str(), &st) != 0 || !(S_ISREG(st.st_mode) || S_ISDIR(st.st_mode)))
            continue;
        StoreEntry entry;
        entry.name = n;
        entry.dir = S_ISDIR(st.st_mode);
        entry.size = entry.dir ? 0 : static_cast<uint64_t>(st.st_size);
        entry.mtime = st.st_mtime;
        // Read-only is taken from the owner's write bit, the same bit RemoveFile and CheckUpload
        // go by.
        entry.readOnly = (st.st_mode & S_IWUSR) == 0;
        out.push_back(entry);
    }
    closedir(d);
    std::sort(out.begin(), out.end(),
              [](const StoreEntry& a, const StoreEntry& b) { return a.name < b.name; });
    return StoreResult::Ok;
}

StoreResult DriveStore::IsDirectory(const std::string& devPath) const {
    Resolved r;
    StoreResult res = Resolve(devPath, r);
    if (res != StoreResult::Ok)
        return res == StoreResult::NoDrive ? StoreResult::PathNotFound : res;
    return r.exists && r.isDir ? StoreResult::Ok : StoreResult::PathNotFound;
}

StoreResult DriveStore::MakeDir(const std::string& devPath) {
    Resolved r;
    StoreResult res = Resolve(devPath, r);
    if (res != StoreResult::Ok)
        return res == StoreResult::NoDrive ? StoreResult::PathNotFound : res;
    // Tested before write protection, so an existing name on a protected drive answers FileExists.
    if (r.isRoot || r.exists)
        return StoreResult::FileExists;
    if (m_drives.at(r.letter).writeProtected)
        return StoreResult::WriteProtected;
    // Resolve lets wildcards through in the last component; this keeps "new*" from becoming a
    // folder.
    if (!IsValidDeviceName(r.name))
        return StoreResult::AccessDenied;
    struct stat st {};
    if (lstat((r.parent / r.name).c_str(), &st) == 0)
        return StoreResult::AccessDenied; // a link or other special file holds the name
    if (mkdir((r.parent / r.name).c_str(), 0777) != 0)
        return StoreResult::AccessDenied;
    return StoreResult::Ok;
}

StoreResult DriveStore::RemoveDir(const std::string& devPath) {
    Resolved r;
    StoreResult res = Resolve(devPath, r);
    if (res != StoreResult::Ok)
        return res == StoreResult::NoDrive ? StoreResult::PathNotFound : res;
    if (r.isRoot)
        return StoreResult::AccessDenied;
    if (!r.exists || !r.isDir)
        return StoreResult::PathNotFound;
    if (m_drives.at(r.letter).writeProtected)
        return StoreResult::WriteProtected;
    // rmdir takes away empty folders only, so contents are never removed along with one.
    if (rmdir((r.parent / r.name).c_str()) != 0)
        return StoreResult::AccessDenied; // not empty
    return StoreResult::Ok;
}

StoreResult DriveStore::RemoveFile(const std::string& devPath) {
    Resolved r;
    StoreResult res = Resolve(devPath, r);
    if (res != StoreResult::Ok)
        return res == StoreResult::NoDrive ? StoreResult::PathNotFound : res;
    // A wildcard is not expanded: "*.dat" counts as absent and ends in FileNotFound below.
    if (r.isRoot || (r.exists && r.isDir))
        return StoreResult::AccessDenied;
    if (!r.exists)
        return StoreResult::FileNotFound;
    if (m_drives.at(r.letter).writeProtected)
        return StoreResult::WriteProtected;
    struct stat st {};
    fs::path host = r.parent / r.name;
    // On the host, unlink depends on the folder's permissions and not on the file's, so the
    // read-only bit has to be tested here.
    if (lstat(host.c_str(), &st) != 0 || (st.st_mode & S_IWUSR) == 0)
        return StoreResult::AccessDenied;
    if (unlink(host.c_str()) != 0)
        return StoreResult::AccessDenied;
    return StoreResult::Ok;
}

StoreResult DriveStore::FindFile(const std::string& devPath, fs::path& host, uint64_t& size) const {
    Resolved r;
    StoreResult res = Resolve(devPath, r);
    if (res != StoreResult::Ok)
        return res == StoreResult::NoDrive ? StoreResult::FileNotFound : res;
    if (!r.exists || r.isDir)
        return StoreResult::FileNotFound;
    host = r.parent / r.name;
    struct stat st {};
    if (lstat(host.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        return StoreResult::FileNotFound;
    size = static_cast<uint64_t>(st.st_size);
    return StoreResult::Ok;
}

StoreResult DriveStore::CheckUploadPath(const std::string& devPath) const {
    Resolved r;
    StoreResult res = Resolve(devPath, r);
    // NoDrive is passed on as it is here, unlike in the listing and removing operations, which
    // report it as PathNotFound.
    if (res != StoreResult::Ok)
        return res;
    if (r.isRoot || (r.exists && r.isDir))
        return StoreResult::AccessDenied;
    if (!IsValidDeviceName(r.name))
        return StoreResult::AccessDenied;
    return StoreResult::Ok;
}

StoreResult DriveStore::CheckUpload(const std::string& devPath, uint64_t size) const {
    StoreResult res = CheckUploadPath(devPath);
    if (res != StoreResult::Ok)
        return res;
    Resolved r;
    // The result can be ignored: CheckUploadPath has just resolved the same path.
    Resolve(devPath, r);
    if (m_drives.at(r.letter).writeProtected)
        return StoreResult::WriteProtected;
    uint64_t replaced = 0;
    fs::path host = r.parent / r.name;
    struct stat st {};
    if (lstat(host.c_str(), &st) == 0) {
        if (!S_ISREG(st.st_mode) || (st.st_mode & S_IWUSR) == 0)
            return StoreResult::WriteProtected; // read-only file or a link in the way
        replaced = static_cast<uint64_t>(st.st_size);
    }
    uint64_t free = 0;
    Free(r.letter, free);
    // A file being replaced gives its bytes back. With 100 bytes free and an old file of 300, up
    // to 400 fit.
    if (size > free + replaced)
        return StoreResult::NoSpace;
    return StoreResult::Ok;
}

StoreResult DriveStore::CreateFile(const std::string& devPath, uint64_t size, int& fd) {
    fd = -1;
    StoreResult res = CheckUpload(devPath, size);
    if (res != StoreResult::Ok)
        return res;
    Resolved r;
    Resolve(devPath, r);
    fs::path target = r.parent / r.name;
    // The file starts empty; size served only for the check. O_NOFOLLOW makes the open fail if a
    // link has taken the name since then. The caller owns fd and must close it; on failure it is
    // -1.
    fd = open(target.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0666);
    return fd < 0 ? StoreResult::AccessDenied : StoreResult::Ok;
}

StoreResult DriveStore::Append(int fd, const std::string& data) {
    size_t done = 0;
    while (done < data.size()) {
        // write may take only part of the data: after 600 of 1000 bytes the next round offers the
        // remaining 400. An interrupted call is repeated, and other failures are all reported as
        // NoSpace.
        ssize_t n = write(fd, data.data() + done, data.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return StoreResult::NoSpace;
        done += static_cast<size_t>(n);
    }
    return StoreResult::Ok;
}

} // namespace emu
