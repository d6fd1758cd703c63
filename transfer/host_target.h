#pragma once
// Where get puts a download, and the device name put takes from a host file: the rules for
// the host files the one-file commands touch, checked before the destination is opened and
// again when the command acts.
#include "transfer/host_tree.h"

#include <cstdint>
#include <string>

namespace transfer {

struct DownloadTarget {
    HostFd folder;     // the folder the file lands in
    std::string name;  // its name there
    std::string shown; // the host path, for messages
};

// The place of a download to hostPath: the file itself, or deviceName inside it when it is a
// folder (or a link to one). What stands there must be a plain file or nothing: a symbolic
// link, a device or a FIFO is refused ("not a plain file"), so it is never written through or
// replaced. The folder is opened as the user spelt it; the last name is never followed.
DownloadTarget OpenDownloadTarget(const std::string& hostPath, const std::string& deviceName);

// The host file put sends, opened as the user spelt it (links on the way are the user's own),
// never blocking on a FIFO: only a plain file is read. One larger than a device file can hold
// fills the disk. A missing one is a path that does not exist.
struct UploadSource {
    HostFd fd;
    uint32_t size = 0;
};
UploadSource OpenUploadSource(const std::string& hostPath);

// The name a file put into a device folder takes: the host file's own name, which must be
// one component the handheld can hold (no drive, no "..", no backslash, no character the
// cable or the device's listing gives a meaning). Raises "cannot be a file name".
std::string DeviceNameOf(const std::string& hostPath);

// Whether a device path, as typed, can only name a folder (a drive's root, a trailing
// separator, "." or ".."), so that a file put there takes the host file's name.
bool NamesAFolder(const std::string& devicePath);

// The last name of a device path as typed, either separator.
std::string LastDeviceName(const std::string& devicePath);

} // namespace transfer
