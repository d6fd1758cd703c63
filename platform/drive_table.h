#pragma once
// The PC's drive letters. Inside the program paths stay X:\DIR\FILE; each letter stands for
// a host folder. The table is filled, in this order, from:
//   - the defaults: C: is "/", and removable media mounted under /media/$USER and
//     /run/media/$USER (or the folder QEVO_MEDIA_DIR) get the free letters from D: on, in
//     sorted order;
//   - the settings file, section "DRIVES", key a letter, value a folder (replaces a default);
//   - the environment, QEVO_DRIVE_<L>=folder (an empty value takes the letter away).
#include <string>
#include <utility>
#include <vector>

namespace platform {

// Where a letter's folder comes from.
enum class DriveOrigin {
    none,      // no drive
    builtIn,   // the default C:, the host's whole file system
    mapped,    // named by the user: settings "DRIVES", QEVO_DRIVE_<L>, or a fixed table
    removable, // a medium mounted for the user
};

// The host folder of drive `letter` ('A' to 'Z' in either case); empty when none. The table
// is read on first use.
std::string DriveFolder(char letter);

// Reads the table again, so that a card inserted since shows up. Does nothing while a fixed
// table is in use.
void RefreshDrives();

// Uses exactly these drives (letter, folder) until ResetDrives; for tests and tools that must
// not see the PC's own drives.
void UseFixedDrives(const std::vector<std::pair<char, std::string>>& drives);
void ResetDrives();

DriveOrigin OriginOf(char letter);

// Whether the drive's folder is the host's root "/" (however it is spelt): such a drive is
// never a memory card.
bool IsWholeFileSystem(char letter);

// Every mapped letter with its folder, in letter order (for showing the table to the user).
std::vector<std::pair<char, std::string>> DriveList();

} // namespace platform
