/*
 * Finds the entries whose files an install writes over and keeps a note about them, itself stored
 * as a small title list: pack 0 names the installing title, the packs after it the marked ones.
 * Load ties those packs back to entries of the current list; Mark, Touch and Forget change them in
 * memory only, until Save writes the result. The entries are held as plain pointers, so the title
 * list must not be replaced while a loaded or marked note is in use.
 */
#include "core/overwrite_note.h"

#include "feedback/app_exception.h"
#include "filesys/file_sys.h"
#include "formats/itl_file.h"
#include "formats/itl_item.h"
#include "formats/itl_pack.h"
#include "formats/qpk_item.h"
#include "formats/qpk_pack.h"
#include "formats/rel_path.h"

#include <algorithm>

namespace core {

namespace {

// The partial entry of the list with this title that records every noted path.
CItlPack* FindMarked(const CItlFile& titleList, const CItlPack& noted) {
    for (int p = 0; p < titleList.GetPackCount(); ++p) {
        CItlPack* entry = titleList.GetPack(p);
        if (entry->IsComplete() || std::string(entry->GetTitle()) != noted.GetTitle())
            continue;
        // A noted pack without items matches nothing; starting from true would hand it the first
        // partial entry with its title.
        bool all = noted.GetItemCount() > 0;
        for (int i = 0; all && i < noted.GetItemCount(); ++i)
            all = entry->FindItem(noted.GetItem(i)->GetRelPath()) != nullptr;
        if (all)
            return entry;
    }
    return nullptr;
}

bool TitleListed(const CItlFile& titleList, const char* title) {
    for (int p = 0; p < titleList.GetPackCount(); ++p)
        if (formats::EqualsIgnoreCase(titleList.GetPack(p)->GetTitle(), title))
            return true;
    return false;
}

} // namespace

// The other entries (only complete ones with completeOnly) that record a file this install
// writes over, each with the path it records. On the device such a file may be cut short until the install ends whole (the
// device keeps what arrived), so they are recorded partial meanwhile, and either title's
// reinstall repairs it. A PC drive replaces a file only once its new copy is whole, and needs
// none of this.
std::vector<Overwrite> EntriesOverwritten(const CItlFile& titleList, const CQpkPack& package,
                                          const CItlPack* entry,
                                          const std::vector<FileDecision>& plan,
                                          bool completeOnly) {
    std::vector<Overwrite> out;
    // The plan runs parallel to the package's items but is shorter after a cancel, so the plan
    // sets the bound.
    for (size_t i = 0; i < plan.size(); ++i) {
        if (!plan[i].overwrites)
            continue;
        const char* relPath = package.GetItem(static_cast<int>(i))->GetRelPath();
        int32_t cursor = 0;
        while (const CItlItem* item = titleList.FindNextItem(relPath, entry, &cursor)) {
            // The search yields an item without its entry, so each entry is asked whether it holds
            // that very item. An entry appears in the result once per file written over; Mark
            // later gathers these under one entry.
            for (int p = 0; p < titleList.GetPackCount(); ++p) {
                CItlPack* other = titleList.GetPack(p);
                if (other->IndexOfItem(item) >= 0 && (other->IsComplete() || !completeOnly))
                    out.push_back(Overwrite{other, item->GetRelPath()});
            }
            // Zero is also the value that starts the search, so going on with it would find the
            // first match again.
            if (cursor == 0)
                break;
        }
    }
    return out;
}

// Measures the note by building it just as Save does, with Write given no destination but a size
// to fill in.
int32_t NoteBytes(const char* title, const std::vector<Overwrite>& overwrites) {
    if (overwrites.empty())
        return 0;
    OverwriteNote note;
    for (const Overwrite& o : overwrites)
        note.Mark(title, o.entry, o.path.c_str());
    int32_t size = 0;
    note.Build()->Write(nullptr, &size);
    return size;
}

void OverwriteNote::Load(CFileSys& dest, const CItlFile& titleList) {
    m_onDest = false;
    m_title.clear();
    m_marked.clear();
    CItlFile note;
    if (!note.NoteExists(&dest))
        return;
    m_onDest = true;
    // The order of the tests matters: pack 0 is looked at only after the note has been read and is
    // known to hold a pack.
    if (!note.ReadNote(&dest) || note.GetPackCount() == 0 ||
        !TitleListed(titleList, note.GetPack(0)->GetTitle())) {
        // If this removal fails, m_onDest stays true, and a later Save with nothing marked tries
        // again.
        Remove(dest);
        return;
    }
    m_title = note.GetPack(0)->GetTitle();
    for (int p = 1; p < note.GetPackCount(); ++p) {
        const CItlPack* noted = note.GetPack(p);
        CItlPack* entry = FindMarked(titleList, *noted);
        if (!entry)
            continue;
        Marked marked;
        marked.entry = entry;
        // FindMarked accepted the entry only because it records every noted path, so FindItem
        // cannot give null here. A change to that match must keep this true.
        for (int i = 0; i < noted->GetItemCount(); ++i)
            marked.paths.push_back(entry->FindItem(noted->GetItem(i)->GetRelPath())->GetRelPath());
        m_marked.push_back(std::move(marked));
    }
}

bool OverwriteNote::IsBy(const char* title) const {
    return !m_title.empty() && formats::EqualsIgnoreCase(m_title.c_str(), title);
}

bool OverwriteNote::Forget(const CItlPack* entry) {
    const auto it = std::find_if(m_marked.begin(), m_marked.end(),
                                 [&](const Marked& m) { return m.entry == entry; });
    if (it == m_marked.end())
        return false;
    m_marked.erase(it);
    return true;
}

bool OverwriteNote::Touch(const char* title, CItlPack* entry, const char* path) {
    const auto it = std::find_if(m_marked.begin(), m_marked.end(),
                                 [&](const Marked& m) { return m.entry == entry; });
    // An entry the note does not name is never added here: it is partial for some other reason,
    // which the end of this install does not cure.
    if (it == m_marked.end())
        return false;
    if (!IsBy(title))
        return Forget(entry);
    const bool noted = std::any_of(it->paths.begin(), it->paths.end(), [&](const std::string& p) {
        return formats::EqualsIgnoreCase(p.c_str(), path);
    });
    if (noted)
        return false;
    it->paths.push_back(path);
    return true;
}

void OverwriteNote::Mark(const char* title, CItlPack* entry, const char* path) {
    if (!IsBy(title)) { // one note beside the list: another title's goes
        m_title = title;
        m_marked.clear();
    }
    auto it = std::find_if(m_marked.begin(), m_marked.end(),
                           [&](const Marked& m) { return m.entry == entry; });
    if (it == m_marked.end()) {
        m_marked.push_back(Marked{entry, {}});
        // push_back may move the elements, so the iterator is taken anew.
        it = m_marked.end() - 1;
    }
    const bool noted = std::any_of(it->paths.begin(), it->paths.end(), [&](const std::string& p) {
        return formats::EqualsIgnoreCase(p.c_str(), path);
    });
    if (!noted)
        it->paths.push_back(path);
}

void OverwriteNote::Save(CFileSys& dest) {
    if (m_marked.empty()) {
        // A note that still named the title being changed must not outlive this.
        if (m_onDest)
            CItlFile().RemoveNote(&dest);
        // Reached only when the removal raised nothing; after a failure the flag still says that a
        // note is there.
        m_onDest = false;
        return;
    }
    // Set before the write, because a write that breaks off may leave a note behind, and an empty
    // Save removes one only when this flag is set.
    m_onDest = true;
    Build()->WriteNote(&dest);
}

std::unique_ptr<CItlFile> OverwriteNote::Build() const {
    auto note = std::make_unique<CItlFile>();
    note->AddPack(m_title.c_str(), false);
    for (const Marked& marked : m_marked) {
        CItlPack* pack = note->AddPack(marked.entry->GetTitle(), false);
        for (const std::string& path : marked.paths) {
            // The version is only carried along, since Load matches by path alone; an item no
            // longer in the entry gets an empty one.
            const CItlItem* item = marked.entry->FindItem(path.c_str());
            pack->AddItem(path.c_str(), item ? item->GetVersion() : "", false);
        }
    }
    return note;
}

void OverwriteNote::Remove(CFileSys& dest) {
    if (QuietScope([&] { CItlFile().RemoveNote(&dest); }))
        m_onDest = false;
}

} // namespace core
