/*
 * Turns a drive path into an open folder descriptor plus a name, and a host path back into a drive
 * path. ResolveHostEntry queues the path's components and keeps a stack of open folders; a link's
 * target goes back to the front of the queue, so its parts pass the same checks as typed ones. The
 * top of the stack and the last name become the HostEntry, which OpenEntryFolder can open for
 * listing. HostToDrivePath goes the other way by comparing real paths with the drives' folders.
 */
#include "filesys/host_path.h"

#include "filesys/dir_search.h"
#include "filesys/file_sys.h"
#include "platform/drive_table.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

// The descriptor held so far is closed before the new one is taken. Without the self check, a move
// onto itself would keep the number of a closed descriptor.
HostFd& HostFd::operator=(HostFd&& other) noexcept {
    if (this != &other) {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = std::exchange(other.m_fd, -1);
    }
    return *this;
}

HostFd::~HostFd() {
    if (m_fd >= 0)
        ::close(m_fd);
}

namespace {

// Symbolic links read on one walk; beyond this the path is refused, as the host refuses it.
constexpr int kMaxLinks = 40;

// The real path of a folder or entry; empty when it cannot be resolved.
std::string RealPath(const std::string& path) {
    // Given a null buffer, realpath allocates the result, so it is freed here once copied.
    char* real = realpath(path.c_str(), nullptr);
    if (real == nullptr)
        return {};
    std::string result(real);
    free(real);
    return result;
}

// Compares text only, on a component boundary: /a/b holds /a/b and /a/b/c but not /a/bc. The root
// "/" is a case of its own because no second slash follows it.
bool IsInside(const std::string& path, const std::string& root) {
    if (root == "/")
        return !path.empty() && path[0] == '/';
    return path == root || (path.size() > root.size() && path.compare(0, root.size(), root) == 0 &&
                            path[root.size()] == '/');
}

// Puts the components of a link target in front of out (empty ones and "." dropped); their
// number.
size_t SplitHost(const std::string& text, std::deque<std::string>& out) {
    // "a//./b" gives a and b and returns 2. A ".." is kept, for the walk to judge against the
    // folders it has open.
    std::vector<std::string> parts;
    size_t start = 0;
    while (start <= text.size()) {
        size_t end = text.find('/', start);
        if (end == std::string::npos)
            end = text.size();
        std::string part = text.substr(start, end - start);
        if (!part.empty() && part != ".")
            parts.push_back(std::move(part));
        start = end + 1;
    }
    out.insert(out.begin(), parts.begin(), parts.end());
    return parts.size();
}

// One folder reached by the walk, with its name in its parent.
struct Step {
    HostFd fd;
    std::string name;
};

std::string Join(const std::string& folder, const std::string& name) {
    return folder == "/" ? "/" + name : folder + "/" + name;
}

} // namespace

HostPathResult ResolveHostEntry(const char* drivePath, HostEntry& out) {
    // Any result but ok leaves out in this empty state, which IsRoot reads as a drive's folder, so
    // callers must look at the result first.
    out = HostEntry{};
    // "X:" and "X:\A" pass, "X:A" does not. Each test runs only when the one before it passed, so
    // nothing is read past the end of a short string.
    if (drivePath == nullptr || !isalpha(static_cast<unsigned char>(drivePath[0])) ||
        drivePath[1] != ':' ||
        (drivePath[2] != '\0' && drivePath[2] != '\\' && drivePath[2] != '/'))
        return HostPathResult::refused;
    if (strlen(drivePath) > static_cast<size_t>(kMaxPath))
        return HostPathResult::refused;
    const std::string folder = platform::DriveFolder(drivePath[0]);
    if (folder.empty())
        return HostPathResult::noDrive;
    // The drive's folder is the one place the host resolves a path: it is the user's choice.
    HostFd root(::open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (!root.valid())
        return HostPathResult::noMedium;

    // "X:\DIR\\.\FILE" queues DIR and FILE. A typed ".." is refused even where it would stay
    // inside the drive.
    std::deque<std::string> rest;
    for (const char* p = drivePath + 2; *p != '\0';) {
        while (*p == '\\' || *p == '/')
            ++p;
        const char* end = p;
        while (*end != '\0' && *end != '\\' && *end != '/')
            ++end;
        std::string name(p, end);
        p = end;
        if (name.empty() || name == ".")
            continue;
        if (name == "..")
            return HostPathResult::refused;
        rest.push_back(std::move(name));
    }

    // The folders from the drive's folder down; the root's descriptor stays the first.
    std::vector<Step> steps;
    steps.push_back(Step{std::move(root), {}});
    std::string rootReal; // only needed for a link with an absolute target
    int links = 0;
    size_t fromLink = 0; // components at the front of rest read from a link: they must exist
    while (!rest.empty()) {
        std::string name = std::move(rest.front());
        rest.pop_front();
        // If A links to x/y, the path A\F becomes x, y, F with fromLink 2: x and y must exist,
        // while F may be a name still to be created.
        const bool viaLink = fromLink > 0;
        if (viaLink)
            --fromLink;
        const int here = steps.back().fd.get();
        if (name == "..") { // only ever from a link's target
            if (steps.size() == 1)
                return HostPathResult::refused;
            // Going up drops the last descriptor and returns to the folder the walk came through,
            // without asking the host what ".." is now.
            steps.pop_back();
            continue;
        }
        struct stat st {};
        bool exists = fstatat(here, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
        int err = exists ? 0 : errno;
        // The search ignoring case runs only when the exact name is absent, so an exact match wins
        // over one that differs in case.
        if (!exists && err == ENOENT) {
            std::string match;
            if (FindNameIgnoringCase(here, name, match) &&
                fstatat(here, match.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
                name = match;
                exists = true;
            }
        }
        if (!exists) {
            if (viaLink)
                return HostPathResult::refused; // a dangling link names nothing
            out.name = name;
            if (!rest.empty()) { // a folder on the way is not there
                // With A absent, X:\A\B\C gives the name C beside the drive's folder. The two do
                // not belong together, so missing must be checked before folder is used.
                out.missing = err != 0 ? err : ENOENT;
                out.name = rest.back();
            }
            break;
        }
        if (S_ISLNK(st.st_mode)) {
            // Counted over the whole walk, so links that point at each other end here instead of
            // looping.
            if (++links > kMaxLinks)
                return HostPathResult::refused;
            char target[PATH_MAX + 1];
            const ssize_t n = readlinkat(here, name.c_str(), target, PATH_MAX);
            if (n <= 0)
                return HostPathResult::refused;
            const std::string text(target, static_cast<size_t>(n));
            // With the drive at /mnt/x, a target /mnt/x/a/b restarts the walk at the drive's
            // folder with a and b queued. Any ".." in the target is still checked when its turn
            // comes.
            if (text[0] == '/') {
                if (rootReal.empty())
                    rootReal = RealPath(folder);
                if (rootReal.empty() || !IsInside(text, rootReal))
                    return HostPathResult::refused;
                steps.resize(1);
                fromLink += SplitHost(text.substr(rootReal == "/" ? 0 : rootReal.size()), rest);
            } else {
                // The folder holding the link is still the last step, so a relative target goes on
                // from there.
                fromLink += SplitHost(text, rest);
            }
            continue;
        }
        // The last component is not opened, as it may be a file; the caller acts on it by name in
        // the folder.
        if (rest.empty()) {
            out.name = name;
            break;
        }
        // The entry may have changed since fstatat looked at it; O_NOFOLLOW makes the open fail if
        // a link has taken its place.
        HostFd next(openat(here, name.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (!next.valid()) {
            // Not a folder, or no longer one: nothing below it is reached.
            if (viaLink || errno == ELOOP)
                return HostPathResult::refused;
            out.missing = errno == ENOENT ? ENOENT : ENOTDIR;
            out.name = rest.back();
            break;
        }
        steps.push_back(Step{std::move(next), name});
    }

    std::string host = folder;
    for (size_t i = 1; i < steps.size(); ++i)
        host = Join(host, steps[i].name);
    if (!out.name.empty())
        host = Join(host, out.name);
    out.host = host;
    // The other descriptors close with steps; only this one outlives the walk.
    out.folder = std::move(steps.back().fd);
    return HostPathResult::ok;
}

HostPathResult ResolveHostPath(const char* drivePath, std::string& host, bool* isRoot) {
    HostEntry entry;
    const HostPathResult result = ResolveHostEntry(drivePath, entry);
    if (result == HostPathResult::ok) {
        host = entry.host;
        if (isRoot != nullptr)
            *isRoot = entry.IsRoot();
    }
    return result;
}

int OpenEntryFolder(const HostEntry& entry) {
    if (entry.missing != 0) {
        errno = entry.missing;
        return -1;
    }
    // The walk's descriptors are O_PATH, which cannot be read, so the folder is opened again for
    // listing.
    return entry.IsRoot() ? openat(entry.folder.get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC)
                          : openat(entry.folder.get(), entry.name.c_str(),
                                   O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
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
        // With drives at /m and /m/x, the folder /m/x/D belongs to the second one. Between roots
        // of equal length the first listed stays.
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
    // size counts the terminator: a path of 5 characters needs a size of at least 6. On failure
    // out is left untouched.
    if (size <= 0 || drive.size() >= static_cast<size_t>(size))
        return false;
    memcpy(out, drive.c_str(), drive.size() + 1);
    return true;
}
