#pragma once
// Where get puts a download, and the device name put takes from a host file: the rules for
// the host files the one-file commands touch, checked before the destination is opened and
// again when the command acts.
#include "tools/trellan/host_tree.h"
#include "tools/trellan/options.h"

#include <string>

namespace trellan {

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

// The name a file put into a device folder takes: the host file's own name, which must be
// one component the handheld can hold (no drive, no "..", no backslash, no character the
// cable or the device's listing gives a meaning). Raises "cannot be a file name".
std::string DeviceNameOf(const std::string& hostPath);

// Whether a device path, as typed, can only name a folder (a drive's root, a trailing
// separator, "." or ".."), so that a file put there takes the host file's name.
bool NamesAFolder(const std::string& devicePath);

// The checks of get and put that need no destination, made before it is opened, so that a
// refused host file costs no connection.
void CheckHostFiles(const Options& opts);

} // namespace trellan
