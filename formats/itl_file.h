#pragma once
// The title list of a destination (INSTALL.ITL): which titles are installed there and which
// files each of them put there, with the look-ups that find files shared between titles.
#include "formats/itl_index.h"
#include "formats/itl_store.h"
#include "platform/object.h"
#include "resources/string_ids.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class CFileSys;
class CItlItem;
class CItlPack;
class CQpkPack;

constexpr const char* kDefaultListName = "INSTALL.ITL";

// The list's file name in the destination's root: the module's string 34 when it is a plain
// file name the handheld can hold and the cable can carry, else kDefaultListName.
std::string TitleListName();

class CItlFile : public CObject {
  public:
    CItlFile();
    ~CItlFile() override;
    QEVO_DECLARE_RUNTIME_CLASS(CItlFile)

    // Reads the destination's title list into this object. A list that does not exist is
    // created; one read whole and found damaged is replaced after its warning; any other
    // failure is raised and leaves the file on the destination as it was. A side copy left
    // by a save that broke off is taken when the list is damaged or missing, and removed.
    bool Load(CFileSys* fs);
    // Writes the list so that a failure at any point leaves the old list or the new one: the
    // whole new list first as a side copy beside it, then the list, then the side copy goes.
    // After a save of this object that broke off while the list was rewritten, the side copy
    // may be the only whole list: the next save writes over the cut list instead.
    bool Save(CFileSys* fs);
    bool Read(CFileSys* fs);
    // Whether this object still holds what its last Save to fs wrote: the number that save
    // took among the run's saves (SavesSoFar: the last number given), or 0 once anything in
    // the list, its entries or their items has changed since, or it was never saved to fs.
    uint64_t SavedAs(const CFileSys* fs) const;
    static uint64_t SavesSoFar();

    // What Load would take, read into this (empty) object with nothing written or removed:
    // the list, or the side copy of a save that broke off while the list was rewritten. A
    // missing or damaged list (with no whole side copy) leaves this object empty. Any other
    // failure is raised, unreported.
    enum class Found { list, sideCopy, missing, damaged };
    Found ReadAsLoadWould(CFileSys* fs);

    // A note beside the list (INSTALL.IT_), in the list's own format, with the current path
    // at the destination root. NoteExists asks the root's listing, which the device link
    // keeps; ReadNote reads it into this (empty) object and tells whether it read whole;
    // WriteNote writes it plainly (a note cut short does not read whole and is ignored).
    bool NoteExists(CFileSys* fs);
    bool ReadNote(CFileSys* fs);
    void WriteNote(CFileSys* fs) const;
    void RemoveNote(CFileSys* fs);
    // With pCounter, writes nothing and adds the exact number of bytes it would write.
    bool Write(CFileSys* fs, int32_t* pCounter) const;

    CItlPack* GetPack(int index) const;
    int GetPackCount() const { return static_cast<int>(m_packs.size()); }
    int IndexOf(const CItlPack* pack) const;

    // The next item recording path (ignoring case) outside excludePack. The cursor holds the
    // item index in its low 16 bits and the entry index in its high 16 bits; 0 or NULL starts
    // at the beginning. Afterwards it points just past the item found, or is 0.
    CItlItem* FindNextItem(const char* path, const CItlPack* excludePack, int32_t* pCursor) const;
    CItlPack* FindMatchingPack(const CQpkPack* package) const;
    CItlPack* AddPack(const char* title, bool complete);
    CItlPack* AddPackage(const CQpkPack* package, bool* pFound);
    void SetVersion(const char* path, const char* version);
    bool RemovePackIfEmpty(CItlPack* pack);
    bool IsEqual(const CItlFile* other) const;

  private:
    itl::TextStore m_text; // the items' paths; declared first, so that it outlives them
    std::vector<std::unique_ptr<CItlPack>> m_packs; // owned, in file order

    friend class CItlPack;
    friend class CItlItem;
    void Append(std::unique_ptr<CItlPack> pack);
    void DropFrom(size_t first);
    // The text format read into this object, any failure left recorded; *pEnded tells
    // whether the text ended with its line end.
    void ReadQuietly(CFileSys* fs, bool* pEnded);
    struct ReadResult {
        bool opened = false;
        bool ended = false;
        uint32_t code = 0;
    };
    // Each of these works on the file `name` in the folder `base`, the destination root.
    ReadResult ReadNamed(CFileSys* fs, const std::string& base, const std::string& name);
    void LoadFrom(CFileSys* fs, const std::string& base);
    Found ReadAsLoadWouldFrom(CFileSys* fs, const std::string& base);
    void WriteNamed(CFileSys* fs, const std::string& base, const std::string& name) const;
    void CallFullWhenFull(CFileSys* fs) const;
    void SaveTo(CFileSys* fs, const std::string& base, const std::string& name,
                const std::string& sideName);

    CItlIndex m_index;
    uint32_t m_dwNextPackOrder;
    // Every change counts, so that a saved list is known to hold what was written.
    void NoteChange() { ++m_dwChanges; }
    uint64_t m_dwChanges = 0;
    uint64_t m_dwChangesAtSave = 0;
    uint64_t m_savedAs = 0;
    const CFileSys* m_pSavedTo = nullptr;
    bool m_listMayBeCut = false; // a write of the list broke off: the side copy holds it
};
