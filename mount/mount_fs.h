#pragma once
// A drive of the destination as a tree of files and folders for a host file system (the FUSE
// layer in fuse_mount.h calls it). Everything goes through the destination's CFileSys: one
// listing per folder, kept; a file downloaded whole on its first read and kept in a private
// host folder; a file written uploaded whole when it is flushed. The title list stays true:
// its files are read-only, and a file a title records is only removed or replaced after the
// title is marked partial. Every operation takes the one lock: one link, one at a time.
// Results are 0 or a negative errno.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <sys/stat.h>
#include <vector>

class CFileSys;

namespace mount {

struct Entry {
    std::string name;
    bool isDir = false;
    bool readOnly = false;
    uint32_t size = 0;
    int64_t time = 0;
};

class MountFs {
  public:
    // root is the drive's root on the destination ("C:\\"); reconnect opens the link again
    // after a failure of the link (false when it could not). spillDir is a folder of this
    // user's only, where downloaded and written files are kept.
    MountFs(CFileSys& dest, std::string root, std::string spillDir,
            std::function<bool()> reconnect);
    ~MountFs();
    MountFs(const MountFs&) = delete;
    MountFs& operator=(const MountFs&) = delete;

    int GetAttr(const std::string& path, struct stat* st);
    int ReadDir(const std::string& path, std::vector<Entry>* out);
    // flags as open(2); *handle identifies the open file for the calls below.
    int Open(const std::string& path, int flags, uint64_t* handle);
    int Create(const std::string& path, uint64_t* handle);
    int Read(uint64_t handle, char* buffer, size_t size, int64_t offset);
    int Write(uint64_t handle, const char* buffer, size_t size, int64_t offset);
    int Truncate(const std::string& path, const uint64_t* handle, int64_t size);
    int Flush(uint64_t handle);
    int Release(uint64_t handle);
    int MakeDir(const std::string& path);
    int RemoveDir(const std::string& path);
    int Unlink(const std::string& path);
    int Chmod(const std::string& path, mode_t mode);

    // The files kept for reading, and their bytes (the bound is the spill folder's disk).
    size_t KeptFiles() const { return m_kept.size(); }

  private:
    struct Open_;
    struct Kept {
        std::string hostFile;
    };
    std::string DevicePath(const std::string& path) const;
    int NameProblem(const std::string& path) const;
    bool IsListFile(const std::string& path) const;
    // The parent's listing (made once) and the entry of path in it; null when none.
    int Listing(const std::string& folder, std::vector<Entry>** out);
    int Find(const std::string& path, Entry** entry);
    // Find, for a path the caller named: one the device cannot hold is not there, and a
    // link found dead is connected again first.
    int Look(const std::string& path, Entry** entry);
    int Download(const std::string& path, const Entry& entry, Kept** kept);
    int Upload(Open_& file);
    int MarkTitlesPartial(const std::string& path);
    int Failed(); // the recorded error as an errno, reported; notes a dead link
    int Reconnect();
    std::string NewSpillFile();

    CFileSys& m_dest;
    std::string m_root;
    std::string m_spill;
    std::function<bool()> m_reconnect;
    bool m_linkDown = false;
    unsigned m_spillCount = 0;
    std::mutex m_lock;
    std::map<std::string, std::vector<Entry>> m_listings; // by folder path, as the host names it
    std::map<std::string, Kept> m_kept;                   // by file path
    std::map<uint64_t, std::unique_ptr<Open_>> m_open;
    uint64_t m_nextHandle = 1;
};

} // namespace mount
