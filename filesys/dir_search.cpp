#include "filesys/dir_search.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>

uint16_t g_nFindIndex = 0xFFFF;
FindData g_findData;

namespace {

bool ListedBefore(const std::string& a, const std::string& b) {
    const int c = strcasecmp(a.c_str(), b.c_str());
    return c != 0 ? c < 0 : a < b;
}

} // namespace

bool FindFirst(const std::string& folder, bool withDirs) {
    g_findData = FindData{};
    g_findData.folder = folder;
    g_findData.withDirs = withDirs;
    DIR* dir = opendir(folder.c_str());
    if (dir == nullptr)
        return false; // errno from opendir: ENOENT for a missing folder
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
