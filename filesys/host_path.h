#pragma once
// Turns a drive path of the program (X:\DIR\FILE, or X: for the root) into the host entry it
// names, inside the folder of drive X and nowhere else.
//
// The walk starts at a descriptor of the drive's folder and opens one folder at a time with
// O_NOFOLLOW | O_DIRECTORY, so what it checked is what the operation then uses: a folder
// swapped for a symbolic link on the way makes the walk fail, it never redirects it. The
// operations act on the folder descriptor it hands back (openat, mkdirat, unlinkat, fstatat).
#include <string>
#include <utility>

enum class HostPathResult {
    ok,       // the entry is resolved
    noDrive,  // the letter has no folder
    noMedium, // the letter's folder is gone: a card taken out
    refused,  // not a drive path, a ".." component, or a symbolic link that leads out
};

// An open descriptor, closed with the object.
class HostFd {
  public:
    HostFd() = default;
    explicit HostFd(int fd) : m_fd(fd) {}
    HostFd(HostFd&& other) noexcept : m_fd(std::exchange(other.m_fd, -1)) {}
    HostFd& operator=(HostFd&& other) noexcept;
    HostFd(const HostFd&) = delete;
    HostFd& operator=(const HostFd&) = delete;
    ~HostFd();
    int get() const { return m_fd; }
    bool valid() const { return m_fd >= 0; }
    int release() { return std::exchange(m_fd, -1); }

  private:
    int m_fd = -1;
};

struct HostEntry {
    HostFd folder;    // the folder that holds the entry (the drive's folder for its root)
    std::string name; // the entry's host name in folder; empty for the drive's folder itself
    int missing = 0;  // errno when a folder on the way is not there: nothing below it exists
    std::string host; // the host path, for what needs one (the current directory)
    bool IsRoot() const { return name.empty(); }
};

// Each component is taken as it stands when it exists, else the first entry (in byte order)
// whose name matches it ignoring the case of A-Z, else as it stands (a name about to be
// created). Symbolic links are followed only while they stay inside the drive's folder, and
// never by the host: the walk reads them and goes on from the drive's folder itself.
HostPathResult ResolveHostEntry(const char* drivePath, HostEntry& out);

// The same walk, giving the host path (to show or change to); isRoot, when given, tells
// whether the path is the drive's folder itself.
HostPathResult ResolveHostPath(const char* drivePath, std::string& host, bool* isRoot = nullptr);

// A descriptor of the entry as a folder to read (list); -1 with errno when it is none.
int OpenEntryFolder(const HostEntry& entry);

// The drive path of a host folder (the drive whose folder holds it most closely); false when
// no drive holds it or it cannot be written as a drive path of at most size - 1 characters.
bool HostToDrivePath(const std::string& host, char* out, int size);
