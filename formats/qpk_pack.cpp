/*
 * Reads and checks a whole package file: header, offset table, item records, then title and
 * description. ReadContents raises the first damage it finds, and Read turns this into a result of
 * false. Offsets come from the file, so they are checked for range and repeats before a record is
 * read, and for overlaps once the records have told their ends. Item content is not loaded here.
 */
#include "formats/qpk_pack.h"

#include "feedback/app_exception.h"
#include "filesys/file_sys.h"
#include "formats/qpk_item.h"
#include "formats/qpk_layout.h"
#include "formats/qpk_source.h"
#include "formats/rel_path.h"
#include "platform/format.h"

#include <algorithm>
#include <cstring>

CQpkPack::CQpkPack() : m_szPath{}, m_szTitle{}, m_szDescription{} {}
CQpkPack::~CQpkPack() = default;

void CQpkPack::SetPath(const char* path) {
    platform::CopyBounded(m_szPath, path ? path : "");
}

CQpkItem* CQpkPack::GetItem(int index) const {
    if (index < 0 || index >= GetItemCount())
        return nullptr;
    return m_items[static_cast<size_t>(index)].get();
}

int32_t CQpkPack::GetTotalSize() const {
    // The reader keeps every item's content inside the file, so the sum fits.
    int64_t total = 0;
    for (const auto& item : m_items)
        total += item->GetSize();
    return static_cast<int32_t>(std::min<int64_t>(total, INT32_MAX));
}

bool CQpkPack::Read(CFileSys* src, bool bShow) {
    ErrorScope([&] { ReadContents(src); });
    if (g_error.GetCode() == 0)
        return true;
    if (bShow)
        g_error.Report(true);
    else
        g_error.Clear();
    return false;
}

void CQpkPack::ReadContents(CFileSys* src) {
    using namespace qpk;
    Source in(src);

    char sig1[sizeof kSignature1];
    // ReadSome and not ReadExact, so a file too short for the signature is reported as a bad
    // signature, not as bad structure.
    if (in.ReadSome(sig1, sizeof sig1) != sizeof sig1 ||
        std::memcmp(sig1, kSignature1, sizeof sig1) != 0)
        in.Damaged(kErrSignature1);
    if (in.ReadI32() > kMaxFormat)
        in.Damaged(kErrFormat1);
    char sig2[sizeof kSignature2];
    if (in.ReadSome(sig2, sizeof sig2) != sizeof sig2 ||
        std::memcmp(sig2, kSignature2, sizeof sig2) != 0)
        in.Damaged(kErrSignature2);
    if (in.ReadI32() > kMaxFormat)
        in.Damaged(kErrFormat2);
    const int16_t count = in.ReadI16();
    if (count <= 0) // a negative count describes no items either
        in.Damaged(kErrItemCount);
    // Both positions are kept until the items are read. With them the header adds up to 8 + 4 + 4
    // + 4 + 2 + 4 + 4 = 30 bytes, which is kHeaderSize.
    const uint32_t titlePos = in.ReadU32();
    const uint32_t descriptionPos = in.ReadU32();

    // The offset table must lie in the file before anything is allocated for it.
    const uint32_t tableEnd = kHeaderSize + 4u * static_cast<uint32_t>(count);
    if (tableEnd > in.Size())
        in.Damaged(kErrStructure);
    std::vector<unsigned char> raw(4u * static_cast<uint32_t>(count));
    in.ReadExact(raw.data(), static_cast<uint32_t>(raw.size()));
    std::vector<uint32_t> offsets(static_cast<size_t>(count));
    for (size_t i = 0; i < offsets.size(); ++i) {
        offsets[i] = GetU32(&raw[4 * i]);
        // With 3 items the table ends at 30 + 12 = 42, so an offset below 42 would point into the
        // header or the table.
        if (offsets[i] < tableEnd || offsets[i] >= in.Size())
            in.Damaged(kErrStructure);
    }
    // Each record has bytes of its own: the same offset twice is damage, found before the
    // records are read.
    std::vector<uint32_t> sorted = offsets;
    std::sort(sorted.begin(), sorted.end());
    if (std::adjacent_find(sorted.begin(), sorted.end()) != sorted.end())
        in.Damaged(kErrStructure);

    m_items.reserve(offsets.size());
    // Records are read in table order, which need not be their order in the file; GetItem's
    // indexes follow the table.
    for (uint32_t offset : offsets) {
        in.SeekTo(offset);
        auto item = std::make_unique<CQpkItem>();
        item->Read(in);
        m_items.push_back(std::move(item));
    }
    std::vector<std::pair<uint32_t, uint32_t>> extents;
    extents.reserve(m_items.size());
    for (const auto& item : m_items)
        extents.emplace_back(item->GetRecordStart(), item->GetRecordEnd());
    std::sort(extents.begin(), extents.end());
    // Ends are exclusive: [42, 80) and [80, 120) pass, [42, 90) and [80, 120) do not. Once sorted,
    // comparing neighbours is enough.
    for (size_t i = 1; i < extents.size(); ++i)
        if (extents[i - 1].second > extents[i].first)
            in.Damaged(kErrStructure);

    if (titlePos >= in.Size() || descriptionPos >= in.Size())
        in.Damaged(kErrStructure);
    in.SeekTo(titlePos);
    in.ReadString(m_szTitle, kTitleMax);
    in.SeekTo(descriptionPos);
    in.ReadString(m_szDescription, kDescriptionMax);
    // The title must be fit for the title list; the description is not checked for this.
    if (!formats::IsRecordableField(m_szTitle))
        in.Damaged(kErrText);
}
