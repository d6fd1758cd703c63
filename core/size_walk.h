#pragma once
// How much a package would take on the destination, before anything is written.
#include "core/per_file_decision.h"

#include <cstdint>
#include <vector>

class CDestFileSys;
class CItlFile;
class CQpkPack;

namespace core {

struct InstallFigures {
    int32_t needed = 0;     // bytes of the package's files that would be written
    int32_t replaced = 0;   // bytes on the destination those writes would overwrite
    bool newer = false;     // some write would replace a different version
    int32_t listGrowth = 0; // bytes the title list grows by (never below 0)
    int32_t listCopy = 0;   // bytes of the side copy each save writes beside the list
    int32_t note = 0;       // bytes of the note naming the titles it writes over (device)
};

// The install sizing walk: the per-file decision for every file of the package against the
// title list as it stands. Pumps after every item and stops early on a cancel. Raises the
// first error; the destination's current path is restored on every way out.
InstallFigures MeasureInstall(CDestFileSys& dest, const CItlFile& titleList,
                              const CQpkPack& package);

// The title list's length in bytes as it stands, at the install's first save (the package
// recorded, its files' records at the versions recorded before) and at its last (the versions
// of the plan's files).
struct ListSizes {
    int64_t before = 0;
    int64_t first = 0;
    int64_t last = 0;
};
ListSizes MeasureListSizes(const CItlFile& titleList, const CQpkPack& package,
                           const PriorRecords& recorded, const std::vector<FileDecision>& plan);

// The room an install needs: what its files add beyond what they replace, the title list's
// growth, which is written before the first file and again after the last, and the side copy
// of the longer list that each save writes whole before it rewrites the list, and the note
// beside the list when it writes over other titles' files on the device.
int64_t RoomNeeded(const InstallFigures& figures);

} // namespace core
