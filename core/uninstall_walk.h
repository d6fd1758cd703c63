#pragma once
// Uninstalling a title: delete what only this title uses, keep what other titles record, and
// keep the title list on the destination in step with what was removed.
#include "core/progress_sink.h"

#include <cstdint>
#include <string>
#include <vector>

class CDestFileSys;
class CItlFile;
class CItlPack;

namespace core {

// Bytes that removing the entry would free: the sizes of its files that no other entry
// records. Raises the first error; the destination's path is restored.
int32_t MeasureUninstall(CDestFileSys& dest, const CItlFile& titleList, const CItlPack& entry);

// What an uninstall could not do, for the front ends to tell.
struct UninstallOutcome {
    std::vector<std::string> notRemoved;  // relative paths that could not be deleted
    std::vector<std::string> keptFolders; // folders kept because they hold other files
    bool titleLeft = false;               // the entry is still in the title list
    int removedFiles = 0;                 // deleted from the destination
    int removedFolders = 0;
    int sharedFiles = 0; // left on the destination for the other titles that record them
};

// Removes the entry's items from the last to the first. A file or directory that cannot be
// deleted asks question 48 (Continue skips it, Stop ends the walk); a folder that still holds
// files no title records is kept and its record goes, since the user's own files are never
// deleted. The entry may be destroyed: when no item is left it leaves the title list. Raises
// the first error after the final write of the title list. progress (may be null) gets as its
// total the items to delete, repainted once the title is marked partial and the deletions
// begin, and is advanced and repainted after each one is tried.
bool UninstallTitle(CDestFileSys& dest, CItlFile& titleList, CItlPack& entry,
                    UninstallOutcome* pOutcome = nullptr, const ProgressSink* progress = nullptr);

// A directory item is shared when another entry records it, or records anything inside it:
// many titles put files in one folder and usually only one of them lists the folder.
bool IsSharedItem(const CItlFile& titleList, const CItlPack& entry, int index);

} // namespace core
