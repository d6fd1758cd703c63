#pragma once
// Whether one file of a package is written to the destination, judged by versions and the
// title list: a file the destination holds in a newer version is left alone; an equal or
// older one is written again and counts as replaced.
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

class CFileSys;
class CItlFile;
class CQpkItem;
class CQpkPack;

namespace core {

// What the title list recorded for the package's files before the walk changed anything,
// and what this install has put at each path since. An install adds its records first;
// judging a file against a record it just added would take the package's own version for
// the one on the destination. A package may name one path twice: the second file is judged
// against what the first left there.
class PriorRecords {
  public:
    struct Record {
        std::string relPath; // as recorded
        std::string version;
        bool ours = false;   // put there by this install
        int32_t size = 0;    // bytes this install wrote there
    };
    // The first record (entry order, then item order) of each file item's relative path.
    void Take(const CItlFile& titleList, const CQpkPack& package);
    const Record* Find(const char* relPath) const;
    // This install (has) put the item at its path.
    void NoteWritten(const CQpkItem& item);

  private:
    std::unordered_map<std::string, Record> m_records; // by case-folded relative path
};

struct FileDecision {
    bool file = false;    // a file item (directories are never decided)
    bool write = false;
    int32_t replaced = 0; // bytes of the destination's copy that the write overwrites
    bool newer = false;   // the write replaces a version that differs from the package's
    bool overwrites = false; // the write goes over a recorded file present before the install
    std::string version;  // the version every record of the path takes
};

// destRoot is the destination path the item's relative path is placed under; the
// destination's current path is left anywhere (callers restore it).
FileDecision DecideFile(CFileSys& dest, const char* destRoot, const CQpkItem& item,
                        const PriorRecords& prior);

// The decision for every item of the package in package order (recorded taken before the
// install changed the list), each file judged after the ones before it were written. Pumps
// before every item and stops at a cancel, leaving fewer decisions than items.
std::vector<FileDecision> PlanInstall(CFileSys& dest, const char* destRoot,
                                      const CQpkPack& package, const PriorRecords& recorded);

// Gives every record of a package file's path the version recorded before the install, so
// that the package's fresh records say what is on the destination until the file is written.
void KeepRecordedVersions(CItlFile& titleList, const CQpkPack& package,
                          const PriorRecords& recorded);

} // namespace core
