/*
 * Builds the list of packages in a directory by opening each name that ends in .QPK, in either
 * case, and parsing it into a pack it owns. Only packs whose Read succeeds are kept. The source's
 * path is shared state, which the scan moves and puts back.
 */
#include "formats/qpk_dir.h"

#include "feedback/app_exception.h"
#include "filesys/file_sys.h"
#include "formats/qpk_pack.h"
#include "formats/rel_path.h"

#include <cstring>

CQpkDir::CQpkDir() = default;
CQpkDir::~CQpkDir() = default;

CQpkPack* CQpkDir::GetPack(int index) const {
    if (index < 0 || index >= GetPackCount())
        return nullptr;
    return m_packs[static_cast<size_t>(index)].get();
}

static bool IsPackageName(const char* name) {
    const size_t length = std::strlen(name);
    return length >= 4 && formats::EqualsIgnoreCase(name + length - 4, ".QPK");
}

bool CQpkDir::Scan(CFileSys* src, bool bShow) {
    char saved[kMaxPath + 1];
    src->CopyPath(saved);
    if (!ErrorScope([&] {
            for (int index = 0;; ++index) {
                const char* name = src->GetFileName(index);
                if (!name)
                    break;
                if (!IsPackageName(name))
                    continue;
                src->SetPath(name);
                src->Open(false, kReadSize);
                LoadPackage(src, bShow);
                src->Close();
                // Undoes SetPath(name), so that the next index is looked up in the scanned
                // directory again.
                src->SetPath("..");
            }
        }))
        src->Close();
    // The path is restored before a recorded error is raised, so a failed scan leaves it as a good
    // one does.
    src->RestorePath(saved);
    g_error.ThrowIfError();
    return true;
}

void CQpkDir::LoadPackage(CFileSys* src, bool bShow) {
    ErrorScope([&] {
        auto pack = std::make_unique<CQpkPack>();
        pack->SetPath(src->GetPathSegment(psFull));
        if (pack->Read(src, bShow))
            m_packs.push_back(std::move(pack));
    });
    g_error.ThrowIfError();
}
