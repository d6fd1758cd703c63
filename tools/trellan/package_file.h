#pragma once
// A package named by its host path, read through the source file system.
#include <memory>
#include <string>

class CQpkDir;
class CQpkPack;

namespace trellan {

// Reads the package into dir (which owns it) and returns it; raises the system's error (a
// damaged package is shown by the reader and raised as damaged).
CQpkPack* LoadPackageFile(CQpkDir& dir, const std::string& hostPath);

// The source's current path set to a host folder; raises "Specified Path does not exist."
void SetSourceFolder(const std::string& hostFolder);

} // namespace trellan
