#pragma once
// Whether one file of a package is written to the destination, judged by versions and the
// title list: a file the destination holds in a newer version is left alone; an equal or
// older one is written again and counts as replaced.
#include <cstdint>
#include <string>
#include <unordered_map>

class CFileSys;
class CItlFile;
class CQpkItem;
class CQpkPack;

namespace core {

// What the title list recorded for the package's files before the walk changed anything. An
// install adds its records first; judging a file against a record it just added would take
// the package's own version for the one on the destination.
class PriorRecords {
  public:
    struct Record {
        std::string relPath; // as recorded
        std::string version;
    };
    // The first record (entry order, then item order) of each file item's relative path.
    void Take(const CItlFile& titleList, const CQpkPack& package);
    const Record* Find(const char* relPath) const;

  private:
    std::unordered_map<std::string, Record> m_records; // by case-folded relative path
};

struct FileDecision {
    bool write = false;
    int32_t replaced = 0; // bytes of the destination's copy that the write overwrites
    bool newer = false;   // the write replaces a version that differs from the package's
    std::string version;  // the version every record of the path takes
};

// destRoot is the destination path the item's relative path is placed under; the
// destination's current path is left anywhere (callers restore it).
FileDecision DecideFile(CFileSys& dest, const char* destRoot, const CQpkItem& item,
                        const PriorRecords& prior);

} // namespace core
