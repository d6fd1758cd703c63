// The device's drives, each kept in a host folder. Device paths ("b:\games\x.dat") are
// resolved component by component inside the drive's folder, matching letter case loosely;
// ".." and symbolic links never lead out of it.
#pragma once

#include <cstdint>
#include <ctime>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace emu {

enum class StoreResult {
    Ok,
    PathNotFound,
    FileNotFound,
    AccessDenied,
    FileExists,
    NoDrive, // unknown letter or no card in the slot
    WriteProtected,
    NoSpace,
};

struct StoreEntry {
    std::string name;
    bool dir = false;
    uint64_t size = 0;
    std::time_t mtime = 0;
    bool readOnly = false;
};

class DriveStore {
  public:
    void AddDrive(char letter, const std::filesystem::path& root, uint64_t size,
                  bool writeProtected);
    // Letters in order, lower case.
    std::vector<char> Letters() const;
    bool HasDrive(char letter) const;
    bool IsWriteProtected(char letter) const;

    // Free bytes: the drive's size minus the bytes of its files (0 when full).
    StoreResult Free(char letter, uint64_t& bytes) const;
    // A directory's entries (or those matching a wildcard last component), sorted by name.
    StoreResult List(const std::string& devPath, std::vector<StoreEntry>& out) const;
    StoreResult IsDirectory(const std::string& devPath) const;
    StoreResult MakeDir(const std::string& devPath);
    StoreResult RemoveDir(const std::string& devPath);
    StoreResult RemoveFile(const std::string& devPath);

    // A regular file to send: its host path and size.
    StoreResult FindFile(const std::string& devPath, std::filesystem::path& host,
                         uint64_t& size) const;
    // Whether a file of this size may be stored at devPath (replacing a file there).
    StoreResult CheckUpload(const std::string& devPath, uint64_t size) const;
    StoreResult CheckUploadPath(const std::string& devPath) const;
    // Creates or empties the file an upload goes into, as the device does once it has taken
    // the filename block; fd is the open file. The data blocks are appended as they arrive,
    // so a transfer that breaks off leaves what came, as on the device.
    StoreResult CreateFile(const std::string& devPath, uint64_t size, int& fd);
    static StoreResult Append(int fd, const std::string& data);

  private:
    struct Drive {
        std::filesystem::path root;
        uint64_t size = 0;
        bool writeProtected = false;
    };
    struct Resolved {
        char letter = 0;
        std::filesystem::path parent; // host folder holding the last component
        std::string name;             // last component as found (or as given when absent)
        bool exists = false;
        bool isDir = false;
        bool isRoot = false;
    };
    StoreResult Resolve(const std::string& devPath, Resolved& out) const;
    uint64_t Used(char letter) const;

    std::map<char, Drive> m_drives;
};

// Names the device can hold and list: printable ASCII and letters beyond it (UTF-8), without
// blanks, ';' and the reserved characters \ / : * ? " < > |. '!' is a name's like any other:
// the device holds it, though a command whose argument holds it ends there.
bool IsValidDeviceName(const std::string& name);

// Whether two names are one on the device: the same letters, whatever their case, letters
// beyond ASCII too.
bool SameNameIgnoringCase(const std::string& a, const std::string& b);

} // namespace emu
