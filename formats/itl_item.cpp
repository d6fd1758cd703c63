#include "formats/itl_item.h"

#include "feedback/app_exception.h"
#include "filesys/file_sys.h"
#include "formats/format_errors.h"
#include "formats/itl_file.h"
#include "formats/itl_pack.h"
#include "formats/itl_reader.h"
#include "formats/itl_text.h"
#include "formats/rel_path.h"
#include "platform/format.h"

#include <cstring>

CItlItem::CItlItem() : m_szVersion{}, m_bDir(0), m_pOwner(nullptr), m_dwOrder(0) {}
CItlItem::~CItlItem() = default;

void CItlItem::Set(const char* path, const char* version, bool isDir) {
    if (m_pOwner)
        m_pOwner->NoteChange();
    if (path) {
        CItlFile* list = m_pOwner ? m_pOwner->m_pOwner : nullptr;
        if (list)
            list->m_index.Remove(this);
        char bounded[itl::kPathMax];
        platform::CopyBounded(bounded, path);
        formats::ToBackslashes(bounded);
        m_szPath = bounded;
        m_szPath.shrink_to_fit();
        std::string relPath = formats::CanonicalRelPath(bounded);
        m_bOwnRelPath = relPath != m_szPath;
        m_relPath = m_bOwnRelPath ? std::move(relPath) : std::string();
        m_relPath.shrink_to_fit();
        m_bSafe = formats::IsSafeItemPath(bounded) &&
                  formats::CheckItemNames(bounded) == formats::NameFault::none;
        if (list)
            list->m_index.Add(this);
    }
    if (version) // an empty field would not read back: "0" compares the same
        platform::CopyBounded(m_szVersion, version[0] ? version : "0");
    m_bDir = isDir ? 1 : 0;
}

bool CItlItem::IsEqual(const CItlItem* other) const {
    return other && m_szPath == other->m_szPath &&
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
    out += m_szPath;
    out += '\t';
    out += m_szVersion;
    out += '\t';
    itl::AppendNumber(out, IsDir() ? 1 : 0, '\n');
}

bool CItlItem::Write(CFileSys* fs, int32_t* pCounter) const {
    std::string text;
    AppendText(text);
    itl::Emit(fs, text, pCounter);
    return true;
}
