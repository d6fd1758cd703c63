#include "formats/itl_file.h"

#include "feedback/app_exception.h"
#include "filesys/file_sys.h"
#include "formats/itl_item.h"
#include "formats/itl_pack.h"
#include "formats/itl_reader.h"
#include "formats/itl_text.h"
#include "formats/qpk_item.h"
#include "formats/qpk_pack.h"
#include "formats/rel_path.h"
#include "platform/resources.h"

#include <algorithm>
#include <cstring>
#include <unordered_set>

namespace {
constexpr uint16_t kHelpTitleList = 20;
constexpr uint32_t kFileNotFound = ErrCode(73, 83);
constexpr uint32_t kOpenFailed = ErrCode(73, 95);
constexpr uint32_t kNoListName = ErrCode(76, 133);

// The module names the list; anything but a plain file name in the destination's root (a
// path would point every install's writes elsewhere) gives the shipped name.
std::string ListName() {
    std::string name = res::String(kStrTitleListName);
    if (name.empty())
        g_error.ThrowError(kNoListName);
    return formats::IsPlain83Name(name.c_str()) ? name : std::string(kDefaultListName);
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
    const CItlIndex::Slots* slots = entry < m_packs.size() ? m_index.Find(path) : nullptr;
    if (slots) {
        // Where the walk starts, as an order key: the cursor's item, or past the end of its
        // entry when the entry has no such item.
        const CItlPack* start = m_packs[entry].get();
        const uint64_t key = itemIndex < start->m_items.size()
                                 ? CItlIndex::KeyOf(start->m_items[itemIndex].get())
                                 : static_cast<uint64_t>(start->m_dwOrder + 1ull) << 32;
        for (auto it = CItlIndex::LowerBound(*slots, key); it != slots->end(); ++it) {
            if (it->pack == excludePack)
                continue;
            if (pCursor) {
                const uint32_t foundEntry = static_cast<uint32_t>(IndexOf(it->pack));
                const uint32_t foundItem = static_cast<uint32_t>(it->pack->IndexOfItem(it->item));
                *pCursor = static_cast<int32_t>((foundEntry << 16) + foundItem + 1);
            }
            return it->item;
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
    const CItlIndex::Slots* slots = m_index.Find(path);
    if (!slots)
        return;
    for (const CItlIndex::Slot& slot : *slots) // setting a version leaves the index alone
        slot.item->Set(nullptr, version, false);
}

bool CItlFile::RemovePackIfEmpty(CItlPack* pack) {
    const int index = IndexOf(pack);
    if (index < 0 || pack->GetItemCount() != 0)
        return false;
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

bool CItlFile::Read(CFileSys* fs) {
    std::unique_ptr<CItlPack> half;
    ErrorScope([&] {
        itl::TokenReader in(fs);
        itl::ExpectTag(in, itl::kHeaderTag, itl::kErrHeader);
        if (in.ReadNumber() > itl::kFormat)
            g_error.ThrowError(ErrCode(itl::kMsgUnreadable, itl::kErrFormat));
        const int32_t count = in.ReadNumber();
        for (int32_t i = 0; i < count; ++i) {
            half = std::make_unique<CItlPack>();
            half->Read(in);
            Append(std::move(half));
        }
    });
    half.reset();
    const uint32_t code = g_error.GetCode();
    if (code != 0) {
        // A damaged list is a warning: a new one is about to be written. Other failures
        // (a read error, a lost link) keep their own severity.
        if (ErrMessage(code) == itl::kMsgUnreadable) {
            const std::string text1 = g_error.m_szText1, text2 = g_error.m_szText2;
            g_error.Set(kKeepCode, sevWarning, text1.c_str(), text2.c_str(), kHelpTitleList);
        }
        g_error.Report(false);
        g_error.ThrowIfError();
    }
    return true;
}

void CItlFile::WriteNew(CFileSys* fs) {
    int32_t size = 0;
    Write(fs, &size);
    if (fs->Open(true, static_cast<uint32_t>(size)))
        Write(fs, nullptr);
}

void CItlFile::LoadFrom(CFileSys* fs) {
    fs->SetPath(ListName().c_str());
    bool opened = false;
    if (ErrorScope([&] {
            if (!fs->Open(false, kReadSize))
                g_error.ThrowError(kOpenFailed);
            opened = true;
            Read(fs);
        }))
        return;
    fs->Close();
    // Only a list that is not there is created, and only one read whole and found damaged is
    // replaced. Anything else (a read error, a link lost half-way) may have left part of a
    // good list unread: it is raised and the file stays as it is.
    const uint32_t code = g_error.GetCode();
    const bool missing = !opened && code == kFileNotFound;
    const bool damaged = opened && ErrMessage(code) == itl::kMsgUnreadable;
    if (!missing && !damaged) {
        g_error.Report(false);
        g_error.ThrowIfError();
    }
    g_error.Clear();
    WriteNew(fs);
}

bool CItlFile::Load(CFileSys* fs) {
    char saved[kMaxPath + 1];
    fs->CopyPath(saved);
    ErrorScope([&] { LoadFrom(fs); });
    fs->Close();
    fs->RestorePath(saved);
    g_error.ThrowIfError();
    return true;
}

bool CItlFile::Save(CFileSys* fs) {
    char saved[kMaxPath + 1];
    fs->CopyPath(saved);
    ErrorScope([&] {
        fs->SetPath(ListName().c_str());
        WriteNew(fs);
    });
    fs->Close();
    fs->RestorePath(saved);
    g_error.ThrowIfError();
    return true;
}
