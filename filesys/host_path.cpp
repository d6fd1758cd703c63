#include "filesys/host_path.h"

#include "filesys/file_sys.h"
#include "platform/drive_table.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <sys/stat.h>
#include <vector>

namespace {

// The real path of a folder or entry; empty when it cannot be resolved.
std::string RealPath(const std::string& path) {
    char* real = realpath(path.c_str(), nullptr);
    if (real == nullptr)
        return {};
    std::string result(real);
    free(real);
    return result;
}

bool IsInside(const std::string& path, const std::string& root) {
    if (root == "/")
        return !path.empty() && path[0] == '/';
    return path == root || (path.size() > root.size() && path.compare(0, root.size(), root) == 0 &&
                            path[root.size()] == '/');
}

bool EqualNoCase(const std::string& a, const char* b) {
    size_t i = 0;
    for (; i < a.size() && b[i] != '\0'; ++i)
        if (tolower(static_cast<unsigned char>(a[i])) != tolower(static_cast<unsigned char>(b[i])))
            return false;
    return i == a.size() && b[i] == '\0';
}

// The first entry of folder, in byte order, whose name is name ignoring case; empty if none.
std::string MatchNoCase(const std::string& folder, const std::string& name) {
    DIR* dir = opendir(folder.c_str());
    if (dir == nullptr)
        return {};
    std::vector<std::string> matches;
    while (dirent* entry = readdir(dir))
        if (EqualNoCase(name, entry->d_name))
            matches.emplace_back(entry->d_name);
    closedir(dir);
    if (matches.empty())
        return {};
    return *std::min_element(matches.begin(), matches.end());
}

std::string Join(const std::string& folder, const std::string& name) {
    return folder == "/" ? "/" + name : folder + "/" + name;
}

} // namespace

HostPathResult ResolveHostPath(const char* drivePath, std::string& host, bool* isRoot) {
    if (drivePath == nullptr || !isalpha(static_cast<unsigned char>(drivePath[0])) ||
        drivePath[1] != ':' ||
        (drivePath[2] != '\0' && drivePath[2] != '\\' && drivePath[2] != '/'))
        return HostPathResult::refused;
    if (strlen(drivePath) > static_cast<size_t>(kMaxPath))
        return HostPathResult::refused;
    const std::string folder = platform::DriveFolder(drivePath[0]);
    if (folder.empty())
        return HostPathResult::noDrive;
    const std::string root = RealPath(folder);
    struct stat st {};
    if (root.empty() || stat(root.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
        return HostPathResult::noMedium;

    std::string current = root;
    bool missing = false; // a component does not exist: nothing below it can
    const char* p = drivePath + 2;
    while (*p != '\0') {
        while (*p == '\\' || *p == '/')
            ++p;
        const char* end = p;
        while (*end != '\0' && *end != '\\' && *end != '/')
            ++end;
        const std::string name(p, end);
        p = end;
        if (name.empty() || name == ".")
            continue;
        if (name == "..")
            return HostPathResult::refused;
        std::string candidate = Join(current, name);
        if (missing) {
            current = candidate;
            continue;
        }
        if (lstat(candidate.c_str(), &st) != 0) {
            if (errno != ENOENT) { // let the operation itself report why
                missing = true;
                current = candidate;
                continue;
            }
            const std::string match = MatchNoCase(current, name);
            if (match.empty() || lstat(Join(current, match).c_str(), &st) != 0) {
                missing = true;
                current = candidate;
                continue;
            }
            candidate = Join(current, match);
        }
        if (S_ISLNK(st.st_mode)) {
            const std::string target = RealPath(candidate);
            if (target.empty() || !IsInside(target, root))
                return HostPathResult::refused;
            candidate = target;
        }
        current = candidate;
    }
    host = current;
    if (isRoot != nullptr)
        *isRoot = current == root;
    return HostPathResult::ok;
}

bool HostToDrivePath(const std::string& host, char* out, int size) {
    const std::string real = RealPath(host);
    if (real.empty())
        return false;
    int best = -1;
    size_t bestLength = 0;
    std::string bestRoot;
    for (const auto& [letter, folder] : platform::DriveList()) {
        const std::string root = RealPath(folder);
        if (root.empty() || !IsInside(real, root))
            continue;
        if (best < 0 || root.size() > bestLength) {
            best = letter;
            bestLength = root.size();
            bestRoot = root;
        }
    }
    if (best < 0)
        return false;
    std::string rest = bestRoot == "/" ? real.substr(1) : real.substr(bestRoot.size());
    if (!rest.empty() && rest[0] == '/')
        rest.erase(0, 1);
    if (rest.find('\\') != std::string::npos)
        return false; // a name the drive path cannot carry
    std::replace(rest.begin(), rest.end(), '/', '\\');
    const std::string drive = std::string(1, static_cast<char>(best)) + ":\\" + rest;
    if (size <= 0 || drive.size() >= static_cast<size_t>(size))
        return false;
    memcpy(out, drive.c_str(), drive.size() + 1);
    return true;
}
