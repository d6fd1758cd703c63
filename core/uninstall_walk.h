#pragma once
// Uninstalling a title: delete what only this title uses, keep what other titles record, and
// keep the title list on the destination in step with what was removed.
#include <cstdint>

class CDestFileSys;
class CItlFile;
class CItlPack;

namespace core {

// Bytes that removing the entry would free: the sizes of its files that no other entry
// records. Raises the first error; the destination's path is restored.
int32_t MeasureUninstall(CDestFileSys& dest, const CItlFile& titleList, const CItlPack& entry);

// Removes the entry's items from the last to the first. A file or directory that cannot be
// deleted asks question 48 (Continue skips it, Stop ends the walk). The entry may be
// destroyed: when no item is left it leaves the title list. Raises the first error after the
// final write of the title list.
bool UninstallTitle(CDestFileSys& dest, CItlFile& titleList, CItlPack& entry);

// A directory item is shared when another entry records it, or records anything inside it:
// many titles put files in one folder and usually only one of them lists the folder.
bool IsSharedItem(const CItlFile& titleList, const CItlPack& entry, int index);

} // namespace core
