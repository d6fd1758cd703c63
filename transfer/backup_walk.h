#pragma once
// A backup of the destination's drive into a folder of this computer: the walk of the drive's
// tree, the incoming folder's journal, the download of one file into it and the commit that
// moves a finished run's files into the tree. The folder's layout and the manifest:
// backup_manifest.h.
#include "formats/device_name.h"
#include "transfer/backup_manifest.h"
#include "transfer/copy.h"
#include "transfer/host_tree.h"

#include <functional>
#include <map>
#include <string>
#include <vector>

class CFileSys;

namespace transfer {

// The incoming folder's journal and the file a download grows in.
inline constexpr char kJournalName[] = "journal";
inline constexpr char kJournalTemp[] = "journal.new";
inline constexpr char kDownloadName[] = "download";

// An entry the walk leaves out, by its device path: fault tells why the cable cannot address
// it, or is none for a name a backup cannot hold (not a host name, or a path too long).
using LeftOutNote = std::function<void(const std::string& path, formats::NameFault fault)>;

struct Walked {
    std::vector<ManifestEntry> entries; // a folder before what it holds
    int skipped = 0;                    // the entries left out
};

// Every folder and file of the drive, each folder listed once; a cancel ends the walk early
// (with what it had). A listing naming one entry twice (the handheld's names ignore letter
// case) is refused before anything is written.
void WalkDrive(CFileSys& dest, char drive, const LeftOutNote& leftOut, Walked& out);

// Same size and time: a file the last backup already holds.
bool SameFile(const ManifestEntry& a, const ManifestEntry& b);
// Whether the tree below root holds this file as the manifest recorded it.
bool InTree(int root, const ManifestEntry& entry);

// Downloads the drive's file of this entry into the incoming folder's download file and, when
// whole, flushes it and stages it there under the name staged.
Copied DownloadEntry(CFileSys& dest, char drive, const ManifestEntry& entry, int incoming,
                     const std::string& staged, const Progress& progress);

// The journal's lines by path (a broken line is skipped; a journal that is not this
// program's own file reads as none); next is a staged name no line uses.
std::map<std::string, JournalEntry> ReadJournal(int incoming, unsigned long long& next);

// Whether a journal line's staged file is whole and this program's own, for an entry of the
// same size and time.
bool StagedMatches(int incoming, const JournalEntry& line, const ManifestEntry& now);

// The incoming folder's journal, made new for each run with the lines of the last one that
// still count, and kept open: no file that stood under its name is ever written to.
class Journal {
  public:
    Journal(int incoming, const std::vector<JournalEntry>& kept);
    void Append(const JournalEntry& line);

  private:
    void Write(const std::string& text);
    HostFd m_fd;
};

// What the drive no longer holds leaves the tree, the staged files (path -> name in the
// incoming folder) move into it and the new manifest is written over the old one; then the
// incoming folder goes.
void CommitBackup(int root, int incoming, const std::vector<ManifestEntry>& old,
                  const std::vector<ManifestEntry>& now,
                  const std::map<std::string, std::string>& staged);

} // namespace transfer
