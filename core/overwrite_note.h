#pragma once
// Why other titles are partial. An install on the device that writes over another complete
// title's files records that title partial while it runs, since the device keeps a cut file
// where a copy breaks off. The list alone cannot tell that reason from any other, so the
// install leaves a note beside it naming itself and, for each title it marked, the files it
// writes over. When an install of the same title ends whole, a marked title whose noted
// files it has all written whole again is complete once more.
#include "core/per_file_decision.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class CFileSys;
class CItlFile;
class CItlPack;
class CQpkPack;

namespace core {

// An entry other than the one being installed (complete, unless completeOnly is false) that
// records a file the plan writes over, with the path as it records it.
struct Overwrite {
    CItlPack* entry;
    std::string path;
};
std::vector<Overwrite> EntriesOverwritten(const CItlFile& titleList, const CQpkPack& package,
                                          const CItlPack* entry,
                                          const std::vector<FileDecision>& plan,
                                          bool completeOnly = true);
// Bytes of the note an install of title writes before its first save (0 when it marks none).
int32_t NoteBytes(const char* title, const std::vector<Overwrite>& overwrites);

class OverwriteNote {
  public:
    struct Marked {
        CItlPack* entry = nullptr;
        std::vector<std::string> paths; // relative paths, as the entry records them
    };

    // Reads the note beside the list, when the root's listing shows one. A note that does
    // not read whole, or that names a title no longer in the list, is removed. Marked
    // entries no longer in the list, or complete again, are dropped.
    void Load(CFileSys& dest, const CItlFile& titleList);

    bool OnDestination() const { return m_onDest; }
    // The note was left by an install of this title (ignoring case).
    bool IsBy(const char* title) const;
    const std::vector<Marked>& GetMarked() const { return m_marked; }

    // An install or uninstall of entry begins: whatever leaves it partial now is its own, so
    // no other title's install may set it complete. True when the note named it.
    bool Forget(const CItlPack* entry);
    // This install of title writes over path of entry, already partial. A title the note
    // names gets the path noted too when the note is title's own, else it is forgotten: the
    // note's title could not tell the path is whole. True when the note changed.
    bool Touch(const char* title, CItlPack* entry, const char* path);
    // This install of title marks entry partial while it writes over path.
    void Mark(const char* title, CItlPack* entry, const char* path);

    // Writes the note as it stands, or removes it when it names nobody; raises the error.
    void Save(CFileSys& dest);
    // Removes the note, quietly: a note whose marked titles are complete changes nothing.
    void Remove(CFileSys& dest);

    // The note's text as a title list: the installing title, then each marked title with
    // the paths noted for it.
    std::unique_ptr<CItlFile> Build() const;

  private:
    bool m_onDest = false;
    std::string m_title; // the installing title
    std::vector<Marked> m_marked;
};

} // namespace core
