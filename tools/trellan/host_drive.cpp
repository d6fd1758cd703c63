/*
 * Converts a host path through the drives already in the table and, when none reaches it, gives
 * its folder a letter and converts again. The letter is an environment variable set in this
 * process and picked up by the table's refresh, so later paths under the same folder convert at
 * the first try.
 */
#include "tools/trellan/host_drive.h"

#include "filesys/file_sys.h"
#include "filesys/host_path.h"
#include "platform/drive_table.h"

#include <cstdlib>
#include <filesystem>

namespace trellan {

char MapFreeDrive(const std::string& folder) {
    const auto drives = platform::DriveList();
    for (char letter = 'Z'; letter >= 'D'; --letter) {
        bool taken = false;
        for (const auto& drive : drives)
            taken = taken || drive.first == letter;
        // An empty QEVO_DRIVE_<L> takes a letter away on purpose: leave it so.
        const std::string name = std::string("QEVO_DRIVE_") + letter;
        if (taken || std::getenv(name.c_str()) != nullptr)
            continue;
        setenv(name.c_str(), folder.c_str(), 1);
        platform::RefreshDrives();
        return letter;
    }
    return 0;
}

std::string DrivePathOf(const std::string& host) {
    char drivePath[kMaxPath + 1];
    if (HostToDrivePath(host, drivePath, sizeof drivePath))
        return drivePath;
    std::error_code ec;
    const std::filesystem::path full = std::filesystem::canonical(host, ec);
    if (ec)
        return {};
    const bool isDir = std::filesystem::is_directory(full, ec);
    // A file gets the folder that holds it mapped: for /a/b/f the letter stands for /a/b.
    const std::filesystem::path folder = isDir ? full : full.parent_path();
    if (MapFreeDrive(folder.string()) == 0)
        return {};
    if (HostToDrivePath(host, drivePath, sizeof drivePath))
        return drivePath;
    return {};
}

} // namespace trellan
