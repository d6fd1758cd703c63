#include "formats/qpk_item.h"

#include "filesys/file_sys.h"
#include "formats/qpk_layout.h"
#include "formats/qpk_source.h"
#include "formats/rel_path.h"

#include <algorithm>
#include <cstring>

CQpkItem::CQpkItem()
    : m_szPath{}, m_szVersion{}, m_bDir(0), m_lSize(0), m_lChunkCount(0), m_lDataPos(0),
      m_dwRecordStart(0), m_dwRecordEnd(0) {}

CQpkItem::~CQpkItem() = default;

bool CQpkItem::Read(qpk::Source& src) {
    char sourceName[qpk::kSourceNameMax];
    m_dwRecordStart = src.Pos();
    src.ReadString(sourceName, qpk::kSourceNameMax);
    src.ReadString(m_szPath, qpk::kPathMax);
    formats::ToBackslashes(m_szPath);
    src.ReadString(m_szVersion, qpk::kVersionMax);
    m_lSize = src.ReadI32();
    m_bDir = sourceName[0] == '\0' ? 1 : 0;
    m_lChunkCount = 0;
    m_lDataPos = 0;
    if (m_lSize == 0 || m_bDir) {
        m_lSize = 0;
    } else {
        if (m_lSize < 0)
            src.Damaged(qpk::kErrStructure);
        m_lChunkCount = src.ReadI32();
        m_lDataPos = static_cast<int32_t>(src.Pos());
        // Every chunk has its length field, and together they hold the size: all of it must
        // lie in the file. This also bounds the chunk table built later.
        const uint64_t need =
            4ull * static_cast<uint32_t>(m_lChunkCount) + static_cast<uint64_t>(m_lSize);
        if (m_lChunkCount <= 0 || src.Pos() + need > src.Size())
            src.Damaged(qpk::kErrStructure);
        m_dwRecordEnd = static_cast<uint32_t>(src.Pos() + need);
    }
    if (m_lChunkCount == 0)
        m_dwRecordEnd = src.Pos();

    if (!formats::IsSafeItemPath(m_szPath))
        src.Damaged(qpk::kErrItemPath);
    m_relPath = formats::CanonicalRelPath(m_szPath);
    if (!formats::IsRecordableField(m_relPath.c_str()) || formats::HasFieldSeparator(m_szVersion))
        src.Damaged(qpk::kErrText);
    // A name the handheld cannot hold, or one that would change the command it goes in.
    if (formats::CheckItemNames(m_szPath) != formats::NameFault::none)
        src.Damaged(qpk::kErrItemName, m_szPath);
    return true;
}

void CQpkItem::BuildChunkTable(CFileSys* src) {
    const uint32_t count = static_cast<uint32_t>(m_lChunkCount);
    auto table = std::make_unique<uint32_t[]>(count + 1);
    qpk::Source in(src, m_dwRecordEnd, 0, 4); // one length field a read, chunks apart
    uint64_t pos = static_cast<uint32_t>(m_lDataPos);
    for (uint32_t i = 0; i < count; ++i) {
        table[i] = static_cast<uint32_t>(pos + 4);
        in.SeekTo(static_cast<uint32_t>(pos));
        const uint64_t length = in.ReadU32();
        pos += 4 + length;
        if (pos > m_dwRecordEnd)
            in.Damaged(qpk::kErrStructure);
    }
    // The chunks must hold exactly the size the record announces.
    if (pos != m_dwRecordEnd)
        in.Damaged(qpk::kErrStructure);
    table[count] = static_cast<uint32_t>(pos + 4);
    m_pChunkTable = std::move(table);
}

uint32_t CQpkItem::ReadData(CFileSys* src, void* buffer, uint32_t offset, uint32_t count) {
    if (m_bDir || m_lChunkCount <= 0 || offset >= static_cast<uint32_t>(m_lSize))
        return 0;
    if (!m_pChunkTable)
        BuildChunkTable(src);
    const uint32_t chunks = static_cast<uint32_t>(m_lChunkCount);
    const uint32_t* table = m_pChunkTable.get();
    // Content offset where chunk i begins: its file position less the length fields so far.
    auto contentStart = [&](uint32_t i) {
        // With the table 104, 118, 127 and data at 100, chunk 1 starts at 118 - 100 - 8 = 10.
        return table[i] - static_cast<uint32_t>(m_lDataPos) - 4 * (i + 1);
    };
    // The last chunk that begins at or before offset (chunks of length 0 are passed over).
    uint32_t lo = 0, hi = chunks;
    while (hi - lo > 1) {
        const uint32_t mid = lo + (hi - lo) / 2;
        if (contentStart(mid) <= offset)
            lo = mid;
        else
            hi = mid;
    }
    uint32_t i = lo;
    // Offset 12 then falls in chunk 1, at file position 118 + (12 - 10) = 120.
    uint32_t p = table[i] + (offset - contentStart(i));
    auto* out = static_cast<unsigned char*>(buffer);
    uint32_t total = 0;
    while (count > 0 && i < chunks) {
        const uint32_t chunkEnd = table[i + 1] - 4;
        if (p < chunkEnd) {
            const uint32_t n = std::min(count, chunkEnd - p);
            src->Seek(static_cast<int32_t>(p), soStart);
            const uint32_t got = std::min(src->Read(out, n), n);
            total += got;
            if (got < n)
                break;
            out += got;
            count -= got;
        }
        ++i;
        if (i < chunks)
            p = table[i];
    }
    return total;
}
