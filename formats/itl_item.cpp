/*
 * Holds one item's path, version and directory flag, and turns them into a line of the list and
 * back. The path text sits in one block, in the entry's store or, for an item of no entry, in its
 * own array. Read passes the parsed fields to Set, which swaps the block and keeps the index in
 * step; Write sends out what AppendText builds.
 */
#include "formats/itl_item.h"

#include "feedback/app_exception.h"
#include "filesys/file_sys.h"
#include "formats/format_errors.h"
#include "formats/itl_file.h"
#include "formats/itl_pack.h"
#include "formats/itl_reader.h"
#include "formats/itl_store.h"
#include "formats/itl_text.h"
#include "formats/rel_path.h"
#include "platform/format.h"

#include <cstring>

CItlItem::CItlItem()
    : m_pszLoose(nullptr), m_dwPathAt(itl::TextStore::kNone), m_dwOrder(0),
      m_nPathLength(0), m_szVersion{}, m_bDir(0), m_bLoose(true) {}

CItlItem::CItlItem(CItlPack* owner)
    : m_pOwner(owner), m_dwPathAt(itl::TextStore::kNone), m_dwOrder(0),
      m_nPathLength(0), m_szVersion{}, m_bDir(0), m_bLoose(false) {}

CItlItem::~CItlItem() {
    ReleaseText();
}

const char* CItlItem::GetPath() const {
    if (m_bLoose)
        return m_pszLoose ? m_pszLoose : "";
    return m_dwPathAt == itl::TextStore::kNone ? "" : m_pOwner->m_pText->At(m_dwPathAt);
}

// Must equal the size given to PlaceText, as the store is told it on release. A path of 5
// characters with a separate relative path of 3 takes 6 + 4 = 10 bytes.
size_t CItlItem::TextSize() const {
    size_t size = size_t{m_nPathLength} + 1;
    if (m_bOwnRelPath)
        size += std::strlen(GetRelPath()) + 1;
    return size;
}

void CItlItem::ReleaseText() {
    if (m_bLoose) {
        delete[] m_pszLoose;
        m_pszLoose = nullptr;
    } else if (m_dwPathAt != itl::TextStore::kNone) {
        m_pOwner->m_pText->Release(m_dwPathAt, TextSize());
        m_dwPathAt = itl::TextStore::kNone;
    }
}

// Does not free the earlier text, so ReleaseText comes first.
void CItlItem::PlaceText(const char* text, size_t size) {
    if (m_bLoose) {
        m_pszLoose = new char[size];
        std::memcpy(m_pszLoose, text, size);
    } else {
        m_dwPathAt = m_pOwner->Text().Add(text, size);
    }
}

void CItlItem::Set(const char* path, const char* version, bool isDir) {
    if (CItlPack* owner = Owner())
        owner->NoteChange();
    if (path) {
        // An item not yet added to its entry is in no index.
        CItlPack* owner = Owner();
        CItlFile* list = owner && m_dwOrder != 0 ? owner->m_pOwner : nullptr;
        // The index finds the item by its present path, so it is taken out before that changes.
        if (list)
            list->m_index.Remove(this);
        // Copied first: path may be this item's own text.
        char bounded[itl::kPathMax];
        platform::CopyBounded(bounded, path);
        formats::ToBackslashes(bounded);
        const size_t length = std::strlen(bounded);
        const formats::ItemPathForm form = formats::FormOfItemPath(bounded);
        const std::string& relPath = form.rel;
        const bool ownRelPath = relPath != bounded;
        char text[2 * itl::kPathMax];
        std::memcpy(text, bounded, length + 1);
        size_t size = length + 1;
        if (ownRelPath) { // never longer than the path
            std::memcpy(text + size, relPath.c_str(), relPath.size() + 1);
            size += relPath.size() + 1;
        }
        // Runs before the length and m_bOwnRelPath change, since TextSize works out the old
        // block's size from them.
        ReleaseText();
        PlaceText(text, size);
        m_nPathLength = static_cast<uint16_t>(length);
        m_bOwnRelPath = ownRelPath;
        // Set before the item goes back into the index, because Add passes over unsafe items.
        m_bSafe = form.safe && form.names == formats::NameFault::none;
        if (list)
            list->m_index.Add(this);
    }
    if (version) // an empty field would not read back: "0" compares the same
        platform::CopyBounded(m_szVersion, version[0] ? version : "0");
    m_bDir = isDir ? 1 : 0;
}

// Paths are compared with case here, unlike in the index, so two items the index treats as one
// path can still differ.
bool CItlItem::IsEqual(const CItlItem* other) const {
    return other && m_nPathLength == other->m_nPathLength &&
           std::strcmp(GetPath(), other->GetPath()) == 0 &&
           std::strcmp(m_szVersion, other->m_szVersion) == 0 && IsDir() == other->IsDir();
}

bool CItlItem::Read(itl::TokenReader& in) {
    itl::ExpectTag(in, itl::kItemTag, itl::kErrItem);
    char path[itl::kPathMax];
    char version[itl::kVersionMax];
    in.ReadToken(path, itl::kPathMax);
    in.ReadToken(version, itl::kVersionMax);
    const int32_t dir = in.ReadNumber();
    if (path[0] == '\0') // the file ended inside the item
        g_error.ThrowError(kErrListItem);
    Set(path, version, dir != 0);
    return true;
}

void CItlItem::AppendText(std::string& out) const {
    out += itl::kItemTag;
    out += '\t';
    // The path is written as recorded, not the relative form, which Set derives again on reading.
    out.append(GetPath(), m_nPathLength);
    out += '\t';
    out += m_szVersion;
    out += '\t';
    itl::AppendNumber(out, IsDir() ? 1 : 0, '\n');
}

bool CItlItem::Write(CFileSys* fs, int32_t* pCounter) const {
    std::string text;
    AppendText(text);
    // Writing and counting use the same text, so the count cannot drift from the line's real form.
    itl::Emit(fs, text, pCounter);
    return true;
}
