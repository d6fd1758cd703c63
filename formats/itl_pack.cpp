/*
 * Keeps one title entry of the list with the items it owns, and turns it to and from the list's
 * text lines. Items come in through Append, called by AddItem and Read, and get rising order
 * numbers that IndexOfItem searches by. While the entry has an owner, Append and RemoveItem keep
 * the owner's path index in step and FindItem looks there; without one, FindItem scans the items.
 * The setters, Append and RemoveItem call NoteChange before they alter anything.
 */
#include "formats/itl_pack.h"

#include "feedback/app_exception.h"
#include "filesys/file_sys.h"
#include "formats/format_errors.h"
#include "formats/itl_file.h"
#include "formats/itl_item.h"
#include "formats/itl_reader.h"
#include "formats/itl_store.h"
#include "formats/itl_text.h"
#include "formats/rel_path.h"
#include "platform/format.h"

#include <algorithm>
#include <cstring>

CItlPack::CItlPack()
    : m_szTitle{}, m_bComplete(0), m_pOwner(nullptr), m_dwOrder(0), m_dwNextItemOrder(1) {}
// Defaulted here because the unique_ptr members need the complete CItlItem and TextStore, which
// the header only declares.
CItlPack::~CItlPack() = default;

void CItlPack::NoteChange() {
    if (m_pOwner)
        m_pOwner->NoteChange();
}

itl::TextStore& CItlPack::Text() {
    if (!m_pText) {
        m_ownText = std::make_unique<itl::TextStore>();
        m_pText = m_ownText.get();
    }
    return *m_pText;
}

// Each text is copied before its old place is released, so pointers into the old text must not be
// used afterwards. The return for the same store is needed: without it the reset at the end could
// free the very store in use.
void CItlPack::MoveTextTo(itl::TextStore& store) {
    if (m_pText == &store)
        return;
    for (const auto& item : m_items) {
        if (item->m_dwPathAt == itl::TextStore::kNone)
            continue;
        const size_t size = item->TextSize();
        const uint32_t at = store.Add(m_pText->At(item->m_dwPathAt), size);
        m_pText->Release(item->m_dwPathAt, size);
        item->m_dwPathAt = at;
    }
    m_pText = &store;
    m_ownText.reset();
}

std::unique_ptr<CItlItem> CItlPack::NewItem() {
    return std::unique_ptr<CItlItem>(new CItlItem(this));
}

void CItlPack::SetTitle(const char* title) {
    NoteChange();
    platform::CopyBounded(m_szTitle, title ? title : "");
}

void CItlPack::SetComplete(bool complete) {
    NoteChange();
    m_bComplete = complete ? 1 : 0;
}

CItlItem* CItlPack::GetItem(int index) const {
    if (index < 0 || index >= GetItemCount())
        return nullptr;
    return m_items[static_cast<size_t>(index)].get();
}

int CItlPack::IndexOfItem(const CItlItem* item) const {
    // Order numbers are unique only within one entry, so the owner is checked before they are
    // compared. With items numbered 1, 2 and 4 after a removal, number 4 is found at index 2.
    if (!item || item->Owner() != this)
        return -1;
    // Items stay in order of their order numbers, whatever was removed.
    auto it = std::lower_bound(
        m_items.begin(), m_items.end(), item->m_dwOrder,
        [](const std::unique_ptr<CItlItem>& a, uint32_t order) { return a->m_dwOrder < order; });
    return it != m_items.end() && it->get() == item ? static_cast<int>(it - m_items.begin()) : -1;
}

CItlItem* CItlPack::FindItem(const char* path) const {
    if (!path)
        return nullptr;
    if (m_pOwner) {
        const CItlIndex::Records records = m_pOwner->m_index.Find(path);
        // The entry's order fills the upper 32 bits and the lower ones are zero, so entry 3
        // searches from 3 * 4294967296. The bound may land on another entry's item, hence the
        // owner check.
        auto it = CItlIndex::LowerBound(records, static_cast<uint64_t>(m_dwOrder) << 32);
        return it != records.end() && (*it)->Owner() == this ? *it : nullptr;
    }
    for (const auto& item : m_items)
        if (item->IsSafe() && formats::EqualsIgnoreCase(item->GetRelPath(), path))
            return item.get();
    return nullptr;
}

void CItlPack::Append(std::unique_ptr<CItlItem> item) {
    NoteChange();
    // Numbers are not reused after a removal, so adding at the end keeps m_items sorted.
    item->m_dwOrder = m_dwNextItemOrder++;
    CItlItem* added = item.get();
    m_items.push_back(std::move(item));
    if (m_pOwner)
        m_pOwner->m_index.Add(added);
}

CItlItem* CItlPack::AddItem(const char* path, const char* version, bool isDir) {
    std::unique_ptr<CItlItem> item = NewItem();
    // Filled in before Append, so that the index receives the item with its path set.
    item->Set(path ? path : "", version ? version : "", isDir);
    CItlItem* added = item.get();
    Append(std::move(item));
    return added;
}

bool CItlPack::RemoveItem(int index) {
    CItlItem* item = GetItem(index);
    if (!item)
        return false;
    NoteChange();
    // The index must let go first, since erase destroys the item.
    if (m_pOwner)
        m_pOwner->m_index.Remove(item);
    m_items.erase(m_items.begin() + index);
    return true;
}

bool CItlPack::IsEqual(const CItlPack* other) const {
    if (!other || std::strcmp(m_szTitle, other->m_szTitle) != 0 ||
        m_items.size() != other->m_items.size())
        return false;
    for (size_t i = 0; i < m_items.size(); ++i)
        if (!m_items[i]->IsEqual(other->m_items[i].get()))
            return false;
    return true;
}

bool CItlPack::Read(itl::TokenReader& in) {
    itl::ExpectTag(in, itl::kPackTag, itl::kErrPack);
    in.ReadToken(m_szTitle, itl::kTitleMax);
    if (m_szTitle[0] == '\0') // the file ended inside the entry line
        g_error.ThrowError(kErrListPack);
    m_bComplete = in.ReadNumber() != 0 ? 1 : 0;
    // The count reserves nothing in advance, and zero or a negative one reads no items.
    const int32_t count = in.ReadNumber();
    for (int32_t i = 0; i < count; ++i) {
        std::unique_ptr<CItlItem> item = NewItem();
        item->Read(in);
        Append(std::move(item));
    }
    m_items.shrink_to_fit(); // a list read is mostly looked at, not added to
    return true;
}

void CItlPack::AppendText(std::string& out) const {
    out += itl::kPackTag;
    out += '\t';
    out += m_szTitle;
    out += '\t';
    itl::AppendNumber(out, IsComplete() ? 1 : 0, '\t');
    itl::AppendNumber(out, GetItemCount(), '\n');
    for (const auto& item : m_items)
        item->AppendText(out);
}

bool CItlPack::Write(CFileSys* fs, int32_t* pCounter) const {
    std::string text;
    AppendText(text);
    itl::Emit(fs, text, pCounter);
    return true;
}
