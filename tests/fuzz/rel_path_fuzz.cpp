// Fuzz harness for the canonical form of an item path: whatever the input, the form names
// something inside the destination's root (no drive, no leading or doubled backslash, no
// "." or ".." left), is its own canonical form, and a path IsSafeItemPath accepts never
// takes SetPath above the folder it is set from or onto another drive.
#include "filesys/file_sys.h"
#include "formats/rel_path.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// Only SetPath is exercised: every primitive is a stub.
class PathOnly : public CFileSys {
  public:
    bool GetCurrentDir(char*, int) override { return false; }
    uint32_t GetDriveFree(char) override { return 0; }
    uint32_t GetDriveUsed(char) override { return 0; }
    bool GetFileInfo(const char*, int16_t*, int16_t*, int32_t*) override { return false; }
    int GetDriveCount() override { return 0; }
    int CountDirEntries(const char*, bool) override { return 0; }
    bool FindDirEntry(char*, char*, unsigned, unsigned, bool) override { return false; }
    char GetDriveLetter(unsigned) override { return 0; }
    bool RemoveFile(const char*) override { return false; }
    bool RemoveDir(const char*) override { return false; }
    bool MakeDir(const char*) override { return false; }
    uint32_t OpenFile(const char*, bool, uint32_t) override { return 0; }
    void CloseFile(uint32_t) override {}
    uint32_t GetFilePos(uint32_t) override { return 0; }
    uint32_t SeekFile(uint32_t, int32_t, int) override { return 0; }
    uint32_t ReadFile(uint32_t, void*, uint32_t) override { return 0; }
    uint32_t WriteFile(uint32_t, const void*, uint32_t) override { return 0; }
};

void Check(bool ok) {
    if (!ok)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 240) // SetPath below keeps to 260 characters
        size = 240;
    const std::string input(reinterpret_cast<const char*>(data), size);
    const char* path = input.c_str(); // up to the first NUL, as a path is read
    const std::string form = formats::CanonicalRelPath(path);

    Check(form.find(':') == std::string::npos);
    Check(form.find('/') == std::string::npos);
    Check(form.empty() || (form.front() != '\\' && form.back() != '\\'));
    Check(form.find("\\\\") == std::string::npos);
    for (size_t start = 0; start < form.size();) {
        size_t end = form.find('\\', start);
        if (end == std::string::npos)
            end = form.size();
        const std::string part = form.substr(start, end - start);
        Check(part != "." && part.compare(0, 2, "..") != 0);
        start = end + 1;
    }
    Check(formats::CanonicalRelPath(form.c_str()) == form);
    Check(form.empty() || formats::IsSafeItemPath(form.c_str()));

    const char* rest = (path[0] != '\0' && path[1] == ':') ? path + 2 : path;
    if (formats::IsSafeItemPath(path) && rest[0] != '\0') { // SetPath("") leaves every drive
        PathOnly fs;
        fs.SetPath("A:\\ROOT");
        fs.SetPath(rest);
        const std::string at = fs.GetPathSegment(psFull) ? fs.GetPathSegment(psFull) : "";
        Check(at == "A:\\ROOT" || at.compare(0, 8, "A:\\ROOT\\") == 0);
        Check(at.find(':', 2) == std::string::npos);
    }
    return 0;
}
