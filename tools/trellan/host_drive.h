#pragma once
// Host paths given on the command line, as the program's drive paths (X:\DIR\FILE). A folder
// that no drive of the drive table reaches gets a free letter for this run.
#include <string>

namespace trellan {

// Maps a free letter (from Z: down) to the folder through the drive table, for this run
// only; 0 when every letter is taken.
char MapFreeDrive(const std::string& folder);

// The drive path of an existing host file or folder; empty when it cannot be written as one.
std::string DrivePathOf(const std::string& host);

} // namespace trellan
