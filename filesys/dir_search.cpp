#include "filesys/dir_search.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <map>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>
#include <unordered_map>

uint16_t g_nFindIndex = 0xFFFF;
FindData g_findData;

namespace {

bool ListedBefore(const std::string& a, const std::string& b) {
    const int c = strcasecmp(a.c_str(), b.c_str());
    return c != 0 ? c < 0 : a < b;
}

std::string Fold(const std::string& name) {
    std::string out = name;
    for (char& c : out)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c + ('a' - 'A'));
    return out;
}

// A folder's names under their folded form, each list in byte order, as long as the folder's
// times are the ones seen when they were read.
struct FolderNames {
    timespec ctime{};
    timespec mtime{};
    // Read while the folder's change time was the clock's own tick: a change made later in
    // that tick leaves the time as it is, so the names are read again at the next use.
    bool racy = false;
    std::unordered_map<std::string, std::vector<std::string>> byFold;
    size_t count = 0;
};

// Bounds on what is kept: beyond them everything is forgotten and read again as needed.
constexpr size_t kMaxFolders = 256;
constexpr size_t kMaxNames = 1u << 20;

struct DevIno {
    dev_t dev;
    ino_t ino;
    bool operator<(const DevIno& o) const { return dev != o.dev ? dev < o.dev : ino < o.ino; }
};

std::map<DevIno, FolderNames> g_folders;
size_t g_namesKept = 0;

bool SameTime(const timespec& a, const timespec& b) {
    return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

// Folder times come from a coarse clock; anything this close to now may still change
// without the time changing.
bool Recent(const timespec& t) {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    const int64_t ns =
        (static_cast<int64_t>(now.tv_sec) - t.tv_sec) * 1000000000 + (now.tv_nsec - t.tv_nsec);
    return ns < 20000000; // 20 ms
}

void AddName(FolderNames& folder, const std::string& name) {
    auto& list = folder.byFold[Fold(name)];
    auto at = std::lower_bound(list.begin(), list.end(), name);
    if (at != list.end() && *at == name)
        return;
    list.insert(at, name);
    ++folder.count;
    ++g_namesKept;
}

// Reads the names of the folder open as fd; false when it cannot be read.
bool ReadNames(int fd, FolderNames& out) {
    const int readable = openat(fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (readable < 0)
        return false;
    DIR* dir = fdopendir(readable);
    if (dir == nullptr) {
        close(readable);
        return false;
    }
    while (dirent* entry = readdir(dir))
        if (strcmp(entry->d_name, ".") != 0 && strcmp(entry->d_name, "..") != 0)
            AddName(out, entry->d_name);
    closedir(dir);
    return true;
}

// The kept names of the folder open as fd, read again when its times changed.
FolderNames* NamesOf(int fd, bool readWhenMissing) {
    struct stat st {};
    if (fstat(fd, &st) != 0 || !S_ISDIR(st.st_mode))
        return nullptr;
    const DevIno key{st.st_dev, st.st_ino};
    auto found = g_folders.find(key);
    if (found != g_folders.end()) {
        if (!found->second.racy && SameTime(found->second.ctime, st.st_ctim) &&
            SameTime(found->second.mtime, st.st_mtim))
            return &found->second;
        g_namesKept -= found->second.count;
        g_folders.erase(found);
    }
    if (!readWhenMissing)
        return nullptr;
    if (g_folders.size() >= kMaxFolders || g_namesKept >= kMaxNames)
        ForgetFolderNames();
    FolderNames names;
    names.ctime = st.st_ctim;
    names.mtime = st.st_mtim;
    names.racy = Recent(st.st_ctim) || Recent(st.st_mtim);
    if (!ReadNames(fd, names)) {
        g_namesKept -= names.count;
        return nullptr;
    }
    return &(g_folders[key] = std::move(names));
}

// After a change of this program's own: the names follow it and the folder's new times are
// the ones they stand for.
template <class Change> void Note(int fd, Change change) {
    struct stat before {};
    if (fstat(fd, &before) != 0)
        return;
    auto found = g_folders.find(DevIno{before.st_dev, before.st_ino});
    if (found == g_folders.end())
        return;
    // What changed is known: the names stand for the folder as it is now.
    change(found->second);
    found->second.ctime = before.st_ctim;
    found->second.mtime = before.st_mtim;
    found->second.racy = false;
}

} // namespace

std::string FolderKey(int fd) {
    struct stat st {};
    if (fstat(fd, &st) != 0)
        return {};
    return std::to_string(st.st_dev) + ":" + std::to_string(st.st_ino);
}

bool FindNameIgnoringCase(int fd, const std::string& name, std::string& found) {
    FolderNames* names = NamesOf(fd, true);
    if (names == nullptr)
        return false;
    auto it = names->byFold.find(Fold(name));
    if (it == names->byFold.end() || it->second.empty())
        return false;
    found = it->second.front();
    return true;
}

void NoteNameAdded(int fd, const std::string& name) {
    Note(fd, [&](FolderNames& names) { AddName(names, name); });
}

void NoteNameRemoved(int fd, const std::string& name) {
    Note(fd, [&](FolderNames& names) {
        auto it = names.byFold.find(Fold(name));
        if (it == names.byFold.end())
            return;
        auto at = std::find(it->second.begin(), it->second.end(), name);
        if (at == it->second.end())
            return;
        it->second.erase(at);
        --names.count;
        --g_namesKept;
    });
}

void ForgetFolderNames() {
    g_folders.clear();
    g_namesKept = 0;
}

bool FindFirst(int folderFd, const std::string& key, bool withDirs) {
    g_findData = FindData{};
    g_findData.folder = key;
    g_findData.withDirs = withDirs;
    DIR* dir = fdopendir(folderFd);
    if (dir == nullptr) {
        const int err = errno;
        close(folderFd);
        errno = err;
        return false;
    }
    const int fd = dirfd(dir);
    while (dirent* entry = readdir(dir)) {
        if (strchr(entry->d_name, '\\') != nullptr)
            continue; // a drive path cannot name it
        struct stat st {};
        if (fstatat(fd, entry->d_name, &st, 0) != 0)
            continue; // a dangling link names nothing
        if (S_ISREG(st.st_mode) || (withDirs && S_ISDIR(st.st_mode)))
            g_findData.names.emplace_back(entry->d_name);
    }
    closedir(dir);
    std::sort(g_findData.names.begin(), g_findData.names.end(), ListedBefore);
    return FindNext();
}

bool FindNext() {
    if (g_findData.next >= g_findData.names.size()) {
        errno = ENOENT;
        return false;
    }
    g_findData.name = g_findData.names[g_findData.next++];
    return true;
}
