#pragma once
// A host file that a command writes: always made new beside its target (O_EXCL, never through
// a link, mode from the umask) and renamed over the target only once it is whole, synced with
// its folder first. Until then the target is as it was; a file given up is removed.
#include "transfer/host_tree.h"

#include <string>

namespace transfer {

class NewHostFile {
  public:
    // A temporary of the fixed name temp in dir, a name only this program uses: a stale one
    // left by a run cut off goes first (the name only; what it may be linked to is untouched).
    static NewHostFile Fixed(int dir, const std::string& temp);
    // A temporary of a fresh name beside target in dir, where other files may stand.
    static NewHostFile Beside(int dir, const std::string& target);

    NewHostFile(NewHostFile&& other) noexcept;
    NewHostFile& operator=(NewHostFile&&) = delete;
    NewHostFile(const NewHostFile&) = delete;
    NewHostFile& operator=(const NewHostFile&) = delete;
    ~NewHostFile(); // removes the temporary unless it was committed

    int Fd() const { return m_fd.get(); }
    // Raises the host's error.
    void Write(const void* data, size_t count);
    // Flushes and closes the file, renames it over name in its folder and syncs the folder.
    void Commit(const std::string& name);
    // Flushes and closes the file and leaves it under its temporary name (to be renamed
    // later, as a backup's staged files are).
    void Keep();

  private:
    NewHostFile(int dir, std::string temp, int fd);
    void Close();

    int m_dir;
    std::string m_temp;
    HostFd m_fd;
    bool m_done = false;
};

// Syncs a folder, so that a rename or a removal in it lasts.
void SyncFolder(int dir);

} // namespace transfer
