#pragma once
// Turns a drive path of the program (X:\DIR\FILE, or X: for the root) into the host path it
// names, inside the folder of drive X and nowhere else.
#include <string>

enum class HostPathResult {
    ok,       // host holds the path
    noDrive,  // the letter has no folder
    noMedium, // the letter's folder is gone: a card taken out
    refused,  // not a drive path, a ".." component, or a symbolic link that leads out
};

// Each component is taken as it stands when it exists, else the first entry (in sorted order)
// whose name matches it ignoring case, else as it stands (a name about to be created).
// Symbolic links are followed only while they stay inside the drive's folder.
// isRoot, when given, tells whether the path is the drive's folder itself.
HostPathResult ResolveHostPath(const char* drivePath, std::string& host, bool* isRoot = nullptr);

// The drive path of a host folder (the drive whose folder holds it most closely); false when
// no drive holds it or it cannot be written as a drive path of at most size - 1 characters.
bool HostToDrivePath(const std::string& host, char* out, int size);
