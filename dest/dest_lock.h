#pragma once
// A walk's hold on its destination for as long as it runs. On a card: an exclusive lock
// (flock) on a lock file beside the title list, which the walk removes again when it ends; a
// program killed in the middle leaves the file, never the lock. On the handheld nothing more:
// its port is already this program's alone.
#include "feedback/app_exception.h"
#include "filesys/host_path.h"
#include "resources/string_ids.h"

#include <cstdint>
#include <functional>
#include <string>

class CDestFileSys;

// Another program holds the destination and did not let go in time.
constexpr uint32_t kErrDestBusy = ErrCode(kStrDestBusy, 150);

// How long a second program waits: trellan (a script's runs one after another) and the window
// (a moment under the wait cursor, then the message).
constexpr uint32_t kBatchLockWait = 60000;
constexpr uint32_t kWindowLockWait = 3000;

// The lock file's name, in the folder of the title list.
constexpr const char* kLockFileName = "QEVO.LCK";

class CDestLock {
  public:
    // Takes the lock for the folder that is the destination's current path (the root the
    // title list is in), waiting up to waitMs for another program to let go; raises
    // kErrDestBusy after that; waiting (may be empty) is called once when the wait begins. A
    // card where no lock file can be made (write-protected or full, or the folder gone) is
    // walked without one: the walk meets the card as it is.
    CDestLock(CDestFileSys& dest, uint32_t waitMs, const std::function<void()>& waiting = {});
    ~CDestLock();
    CDestLock(const CDestLock&) = delete;
    CDestLock& operator=(const CDestLock&) = delete;
    bool Held() const { return m_fd >= 0; }

  private:
    HostFd m_folder;
    std::string m_name;
    int m_fd = -1;
};
