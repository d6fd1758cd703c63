#pragma once
// Installing a package: record the title as not complete on the destination, write file by
// file what the per-file decision says, then record it complete.
#include <cstdint>

class CDestFileSys;
class CFileSys;
class CItlFile;
class CQpkPack;

namespace core {

// Broadcasts message (the update message) after every change the progress shows and after
// every copied block; pDone (may be null) counts the bytes written. A cancel stops the walk
// and leaves the title partial. Raises the first error, with the device's write refusal
// turned into 85 (nothing written) or 84 (naming the file); both current paths are restored.
bool InstallTitle(CDestFileSys& dest, CFileSys& source, CItlFile& titleList, CQpkPack& package,
                  unsigned message, int32_t* pDone);

} // namespace core
