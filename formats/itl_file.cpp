#include "formats/itl_file.h"

#include "feedback/app_exception.h"
#include "feedback/feedback_errors.h"
#include "filesys/file_sys.h"
#include "formats/format_errors.h"
#include "formats/itl_item.h"
#include "formats/itl_pack.h"
#include "formats/itl_reader.h"
#include "formats/itl_text.h"
#include "formats/qpk_item.h"
#include "formats/qpk_pack.h"
#include "formats/rel_path.h"
#include "platform/resources.h"
#include "resources/string_ids.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <unordered_set>

std::string TitleListName() {
    std::string name = res::String(kStrTitleListName);
    if (name.empty())
        g_error.ThrowError(kErrNoListName);
    // A path would point every install's writes elsewhere, and a name the cable gives meaning
    // would have every save remove another file ("README!.TXT" removes README).
    const bool usable = formats::IsPlain83Name(name.c_str()) &&
                        formats::CheckDeviceName(name) == formats::NameFault::none;
    return usable ? name : std::string(kDefaultListName);
}

namespace {
constexpr uint16_t kHelpTitleList = 20;

std::atomic<uint64_t> g_saves{0}; // the run's successful saves of any list

// The side copy beside the list: its name with the last character made '~' ("INSTALL.IT~"),
// an 8.3 name the device can hold.
std::string SideCopyName(const std::string& list) {
    std::string side = list;
    side.back() = side.back() == '~' ? '$' : '~';
    return side;
}

// The note beside the list: its name with the last character made '_' ("INSTALL.IT_"),
// an 8.3 name the device can hold ('!' ends every command on the cable).
std::string NoteName(const std::string& list) {
    std::string note = list;
    note.back() = note.back() == '_' ? '-' : '_';
    return note;
}

// A damaged list is a warning: a new one is about to be written.
void WarnDamaged() {
    const std::string text1 = g_error.m_szText1, text2 = g_error.m_szText2;
    g_error.Set(kKeepCode, sevWarning, text1.c_str(), text2.c_str(), kHelpTitleList);
    g_error.Report(false);
}

bool IsDamage(uint32_t code) {
    return ErrMessage(code) == kStrListUnreadable;
}

// The current path becomes the file name in the folder `base` (the destination root).
void SetPathIn(CFileSys* fs, const std::string& base, const std::string& name) {
    fs->RestorePath(base.c_str());
    fs->SetPath(name.c_str());
}

void RemoveFileAt(CFileSys* fs, const std::string& base, const std::string& name) {
    SetPathIn(fs, base, name);
    fs->RemoveFile(fs->GetPathSegment(psFull));
}
} // namespace

CItlFile::CItlFile() : m_dwNextPackOrder(1) {}

CItlFile::~CItlFile() {
    m_index.Clear();
    m_packs.clear();
}

CItlPack* CItlFile::GetPack(int index) const {
    if (index < 0 || index >= GetPackCount())
        return nullptr;
    return m_packs[static_cast<size_t>(index)].get();
}

int CItlFile::IndexOf(const CItlPack* pack) const {
    if (!pack || pack->m_pOwner != this)
        return -1;
    auto it = std::lower_bound(
        m_packs.begin(), m_packs.end(), pack->m_dwOrder,
        [](const std::unique_ptr<CItlPack>& a, uint32_t order) { return a->m_dwOrder < order; });
    return it != m_packs.end() && it->get() == pack ? static_cast<int>(it - m_packs.begin()) : -1;
}

void CItlFile::Append(std::unique_ptr<CItlPack> pack) {
    NoteChange();
    pack->MoveTextTo(m_text);
    pack->m_pOwner = this;
    pack->m_dwOrder = m_dwNextPackOrder++;
    for (auto& item : pack->m_items)
        m_index.Add(item.get());
    m_packs.push_back(std::move(pack));
}

// ---- look-ups

CItlItem* CItlFile::FindNextItem(const char* path, const CItlPack* excludePack,
                                 int32_t* pCursor) const {
    const uint32_t cursor = pCursor ? static_cast<uint32_t>(*pCursor) : 0;
    const size_t entry = cursor >> 16;
    const size_t itemIndex = cursor & 0xFFFF;
    const CItlIndex::Records records =
        entry < m_packs.size() ? m_index.Find(path) : CItlIndex::Records{};
    if (!records.empty()) {
        // Where the walk starts, as an order key: the cursor's item, or past the end of its
        // entry when the entry has no such item.
        const CItlPack* start = m_packs[entry].get();
        const uint64_t key = itemIndex < start->m_items.size()
                                 ? CItlIndex::KeyOf(start->m_items[itemIndex].get())
                                 : static_cast<uint64_t>(start->m_dwOrder + 1ull) << 32;
        for (auto it = CItlIndex::LowerBound(records, key); it != records.end(); ++it) {
            const CItlPack* pack = (*it)->Owner();
            if (pack == excludePack)
                continue;
            if (pCursor) {
                const uint32_t foundEntry = static_cast<uint32_t>(IndexOf(pack));
                const uint32_t foundItem = static_cast<uint32_t>(pack->IndexOfItem(*it));
                *pCursor = static_cast<int32_t>((foundEntry << 16) + foundItem + 1);
            }
            return *it;
        }
    }
    if (pCursor)
        *pCursor = 0;
    return nullptr;
}

CItlPack* CItlFile::FindMatchingPack(const CQpkPack* package) const {
    if (!package)
        return nullptr;
    std::unordered_set<std::string> packageKeys;
    for (int i = 0; i < package->GetItemCount(); ++i)
        packageKeys.insert(formats::FoldCase(package->GetItem(i)->GetRelPath()));
    for (const auto& pack : m_packs) {
        if (!formats::EqualsIgnoreCase(pack->GetTitle(), package->GetTitle()))
            continue;
        const bool entryInPackage =
            std::all_of(pack->m_items.begin(), pack->m_items.end(), [&](const auto& item) {
                return !item->IsSafe() ||
                       packageKeys.count(formats::FoldCase(item->GetRelPath())) != 0;
            });
        if (entryInPackage)
            return pack.get();
        const bool packageInEntry =
            std::all_of(packageKeys.begin(), packageKeys.end(),
                        [&](const std::string& key) { return pack->FindItem(key.c_str()); });
        if (packageInEntry)
            return pack.get();
    }
    return nullptr;
}

// ---- changes

CItlPack* CItlFile::AddPack(const char* title, bool complete) {
    auto pack = std::make_unique<CItlPack>();
    pack->SetTitle(title);
    pack->SetComplete(complete);
    CItlPack* added = pack.get();
    Append(std::move(pack));
    return added;
}

CItlPack* CItlFile::AddPackage(const CQpkPack* package, bool* pFound) {
    CItlPack* entry = nullptr;
    if (pFound) {
        entry = FindMatchingPack(package);
        *pFound = entry != nullptr;
    }
    if (!entry)
        entry = AddPack(package->GetTitle(), false);
    for (int i = 0; i < package->GetItemCount(); ++i) {
        const CQpkItem* item = package->GetItem(i);
        if (!entry->FindItem(item->GetRelPath()))
            entry->AddItem(item->GetRelPath(), item->GetVersion(), item->IsDir());
    }
    return entry;
}

void CItlFile::SetVersion(const char* path, const char* version) {
    for (CItlItem* item : m_index.Find(path)) // setting a version leaves the index alone
        item->Set(nullptr, version, false);
}

bool CItlFile::RemovePackIfEmpty(CItlPack* pack) {
    const int index = IndexOf(pack);
    if (index < 0 || pack->GetItemCount() != 0)
        return false;
    NoteChange();
    m_packs.erase(m_packs.begin() + index);
    return true;
}

bool CItlFile::IsEqual(const CItlFile* other) const {
    if (!other || m_packs.size() != other->m_packs.size())
        return false;
    for (size_t i = 0; i < m_packs.size(); ++i)
        if (!m_packs[i]->IsEqual(other->m_packs[i].get()))
            return false;
    return true;
}

// ---- the text format

bool CItlFile::Write(CFileSys* fs, int32_t* pCounter) const {
    std::string text = itl::kHeaderTag;
    text += '\t';
    itl::AppendNumber(text, itl::kFormat, '\t');
    itl::AppendNumber(text, GetPackCount(), '\n');
    constexpr size_t kFlushAt = 16384; // few, large writes: each may be a block on the cable
    for (const auto& pack : m_packs) {
        pack->AppendText(text);
        if (text.size() >= kFlushAt) {
            itl::Emit(fs, text, pCounter);
            text.clear();
        }
    }
    itl::Emit(fs, text, pCounter);
    return true;
}

void CItlFile::ReadQuietly(CFileSys* fs, bool* pEnded) {
    std::unique_ptr<CItlPack> half;
    ErrorScope([&] {
        itl::TokenReader in(fs);
        itl::ExpectTag(in, itl::kHeaderTag, itl::kErrHeader);
        if (in.ReadNumber() > itl::kFormat)
            g_error.ThrowError(kErrListFormat);
        const int32_t count = in.ReadNumber();
        for (int32_t i = 0; i < count; ++i) {
            half = std::make_unique<CItlPack>();
            half->m_pText = &m_text; // its items' text goes straight into the list's store
            half->Read(in);
            Append(std::move(half));
        }
        if (pEnded)
            *pEnded = in.LastTokenEnded();
    });
}

bool CItlFile::Read(CFileSys* fs) {
    ReadQuietly(fs, nullptr);
    const uint32_t code = g_error.GetCode();
    if (code != 0) {
        // Other failures than damage (a read error, a lost link) keep their own severity.
        if (IsDamage(code))
            WarnDamaged();
        else
            g_error.Report(false);
        g_error.ThrowIfError();
    }
    return true;
}

void CItlFile::DropFrom(size_t first) {
    NoteChange();
    for (size_t i = first; i < m_packs.size(); ++i)
        for (auto& item : m_packs[i]->m_items)
            m_index.Remove(item.get());
    m_packs.erase(m_packs.begin() + static_cast<std::ptrdiff_t>(first), m_packs.end());
}

CItlFile::ReadResult CItlFile::ReadNamed(CFileSys* fs, const std::string& base,
                                         const std::string& name) {
    ReadResult result;
    SetPathIn(fs, base, name);
    ErrorScope([&] {
        if (!fs->Open(false, kReadSize))
            g_error.ThrowError(kErrFileGeneric);
        result.opened = true;
        ReadQuietly(fs, &result.ended);
    });
    fs->Close();
    result.code = g_error.GetCode();
    return result;
}

void CItlFile::WriteNamed(CFileSys* fs, const std::string& base, const std::string& name) const {
    SetPathIn(fs, base, name);
    int32_t size = 0;
    Write(fs, &size);
    if (!fs->Open(true, static_cast<uint32_t>(size)))
        g_error.ThrowError(kErrFileGeneric);
    Write(fs, nullptr);
    fs->CloseChecked();
}

// The side copy is a new file, refused the same way by a write-protected card and by one
// without room for it: a destination with less room than the list needs is full.
void CItlFile::CallFullWhenFull(CFileSys* fs) const {
    if (ErrMessage(g_error.GetCode()) != kStrWriteProtected)
        return;
    fs->Close();
    int32_t size = 0;
    Write(fs, &size);
    uint32_t room = UINT32_MAX;
    QuietScope([&] { room = fs->GetFreeSpace(); });
    if (room < static_cast<uint32_t>(size)) {
        g_error.Clear();
        g_error.Set(kErrDiskFull, 0, nullptr, nullptr, 0);
    }
}

void CItlFile::SaveTo(CFileSys* fs, const std::string& base, const std::string& name,
                      const std::string& sideName) {
    // Until the side copy is whole the list is untouched; while the list is rewritten the
    // side copy holds the new one whole. When an earlier write of the list broke off, the
    // side copy may be the only whole list and the cut list is what may be overwritten.
    if (!m_listMayBeCut) {
        if (!ErrorScope([&] { WriteNamed(fs, base, sideName); })) {
            CallFullWhenFull(fs);
            g_error.ThrowIfError();
        }
        m_listMayBeCut = true;
    }
    WriteNamed(fs, base, name);
    m_listMayBeCut = false;
    RemoveFileAt(fs, base, sideName);
}

void CItlFile::LoadFrom(CFileSys* fs, const std::string& base) {
    const std::string name = TitleListName();
    const std::string sideName = SideCopyName(name);
    const size_t before = m_packs.size();
    const ReadResult list = ReadNamed(fs, base, name);
    // Only a list that is not there is created, and only one read whole and found damaged is
    // replaced. Anything else (a read error, a link lost half-way) may have left part of a
    // good list unread: it is raised and the file stays as it is.
    const bool missing = !list.opened && list.code == kErrFileNotFound;
    const bool damaged = list.opened && IsDamage(list.code);
    if (list.code != 0 && !missing && !damaged) {
        g_error.Report(false);
        g_error.ThrowIfError();
    }
    const CAppException listError = g_error;
    g_error.Clear();

    // The side copy of a save that broke off, most often not there at all.
    CItlFile side;
    const ReadResult copy = side.ReadNamed(fs, base, sideName);
    const bool noSide = !copy.opened && copy.code == kErrFileNotFound;
    if (copy.code != 0 && !noSide && !(copy.opened && IsDamage(copy.code))) {
        g_error.Report(false);
        g_error.ThrowIfError();
    }
    g_error.Clear();
    const bool sideWhole = copy.opened && copy.code == 0 && copy.ended;

    // Beside a whole side copy, a list cut inside its last line can still read without
    // damage: it is whole only with its line end.
    if (list.code == 0 && (!sideWhole || list.ended)) {
        m_listMayBeCut = false;
        if (!noSide)
            QuietScope([&] { RemoveFileAt(fs, base, sideName); }); // stale, or cut itself
        return;
    }
    if (sideWhole) {
        // The save broke off while the list was being rewritten: the side copy is the list.
        DropFrom(before);
        for (auto& pack : side.m_packs)
            Append(std::move(pack));
        side.m_packs.clear();
        m_listMayBeCut = true;
        WriteNamed(fs, base, name);
        m_listMayBeCut = false;
        QuietScope([&] { RemoveFileAt(fs, base, sideName); });
        return;
    }
    if (!noSide)
        QuietScope([&] { RemoveFileAt(fs, base, sideName); });
    if (damaged) {
        g_error = listError;
        WarnDamaged();
        g_error.Clear();
    }
    SaveTo(fs, base, name, sideName);
}

CItlFile::Found CItlFile::ReadAsLoadWouldFrom(CFileSys* fs, const std::string& base) {
    const std::string name = TitleListName();
    const std::string sideName = SideCopyName(name);
    // The same reads and the same choice as LoadFrom, without its writes.
    const ReadResult list = ReadNamed(fs, base, name);
    const bool missing = !list.opened && list.code == kErrFileNotFound;
    const bool damaged = list.opened && IsDamage(list.code);
    if (list.code != 0 && !missing && !damaged)
        g_error.ThrowIfError();
    g_error.Clear();
    // The side copy is asked of the root's listing first, which the device link keeps: one
    // that is almost never there costs no download attempt.
    SetPathIn(fs, base, sideName);
    int16_t isDir = 0;
    const bool sideListed =
        ErrorScope([&] { fs->GetFileInfo(fs->GetPathSegment(psFull), &isDir, nullptr, nullptr); });
    if (!sideListed) {
        const uint32_t code = g_error.GetCode();
        if (code != kErrFileNotFound && code != kErrPathNotFound)
            g_error.ThrowIfError();
        g_error.Clear();
    }
    CItlFile side;
    bool sideWhole = false;
    if (sideListed && !isDir) {
        const ReadResult copy = side.ReadNamed(fs, base, sideName);
        const bool noSide = !copy.opened && copy.code == kErrFileNotFound;
        if (copy.code != 0 && !noSide && !(copy.opened && IsDamage(copy.code)))
            g_error.ThrowIfError();
        g_error.Clear();
        sideWhole = copy.opened && copy.code == 0 && copy.ended;
    }
    if (list.code == 0 && (!sideWhole || list.ended))
        return Found::list;
    DropFrom(0);
    if (!sideWhole)
        return missing ? Found::missing : Found::damaged;
    for (auto& pack : side.m_packs)
        Append(std::move(pack));
    side.m_packs.clear();
    return Found::sideCopy;
}

CItlFile::Found CItlFile::ReadAsLoadWould(CFileSys* fs) {
    char saved[kMaxPath + 1];
    fs->CopyPath(saved);
    Found found = Found::missing;
    ErrorScope([&] { found = ReadAsLoadWouldFrom(fs, saved); });
    fs->Close();
    fs->RestorePath(saved);
    g_error.ThrowIfError();
    return found;
}

bool CItlFile::NoteExists(CFileSys* fs) {
    char saved[kMaxPath + 1];
    fs->CopyPath(saved);
    int16_t isDir = 0;
    bool found = false;
    QuietScope([&] {
        SetPathIn(fs, saved, NoteName(TitleListName()));
        found = fs->GetFileInfo(fs->GetPathSegment(psFull), &isDir, nullptr, nullptr) && !isDir;
    });
    fs->RestorePath(saved);
    return found;
}

bool CItlFile::ReadNote(CFileSys* fs) {
    char saved[kMaxPath + 1];
    fs->CopyPath(saved);
    const CAppException before = g_error;
    ReadResult result;
    QuietScope([&] { result = ReadNamed(fs, saved, NoteName(TitleListName())); });
    g_error = before; // a note that cannot be read is ignored
    fs->RestorePath(saved);
    return result.opened && result.code == 0 && result.ended;
}

void CItlFile::WriteNote(CFileSys* fs) const {
    char saved[kMaxPath + 1];
    fs->CopyPath(saved);
    ErrorScope([&] { WriteNamed(fs, saved, NoteName(TitleListName())); });
    fs->Close();
    fs->RestorePath(saved);
    g_error.ThrowIfError();
}

void CItlFile::RemoveNote(CFileSys* fs) {
    char saved[kMaxPath + 1];
    fs->CopyPath(saved);
    ErrorScope([&] { RemoveFileAt(fs, saved, NoteName(TitleListName())); });
    fs->RestorePath(saved);
    g_error.ThrowIfError();
}

bool CItlFile::Load(CFileSys* fs) {
    char saved[kMaxPath + 1];
    fs->CopyPath(saved);
    ErrorScope([&] { LoadFrom(fs, saved); });
    fs->Close();
    fs->RestorePath(saved);
    g_error.ThrowIfError();
    return true;
}

bool CItlFile::Save(CFileSys* fs) {
    char saved[kMaxPath + 1];
    fs->CopyPath(saved);
    const bool written = ErrorScope([&] {
        const std::string name = TitleListName();
        SaveTo(fs, saved, name, SideCopyName(name));
    });
    fs->Close();
    fs->RestorePath(saved);
    if (written) {
        m_savedAs = ++g_saves;
        m_dwChangesAtSave = m_dwChanges;
        m_pSavedTo = fs;
    }
    g_error.ThrowIfError();
    return true;
}

uint64_t CItlFile::SavedAs(const CFileSys* fs) const {
    return fs != nullptr && fs == m_pSavedTo && m_dwChanges == m_dwChangesAtSave ? m_savedAs : 0;
}

uint64_t CItlFile::SavesSoFar() {
    return g_saves.load();
}
