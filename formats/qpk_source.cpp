#include "formats/qpk_source.h"

#include "feedback/app_exception.h"
#include "filesys/file_sys.h"
#include "formats/qpk_layout.h"
#include "resources/string_ids.h"

#include <algorithm>
#include <cstring>

namespace qpk {

void ThrowDamaged(CFileSys* fs, uint16_t number, const char* detail) {
    const char* name = fs ? fs->GetPathSegment(psName) : nullptr;
    g_error.Set(ErrCode(kStrPackageDamaged, number), 0, name, detail);
    g_error.ThrowIfError(); // throws: a code is recorded now (this one, or an earlier one)
    throw CAppException(g_error);
}

Source::Source(CFileSys* fs) : m_fs(fs), m_size(0), m_pos(0) {
    uint32_t end = fs->Seek(0, soEnd);
    fs->Seek(0, soStart);
    m_size = std::min(end, kMaxFileSize);
    m_filePos = 0;
}

void Source::Damaged(uint16_t number, const char* detail) const {
    ThrowDamaged(m_fs, number, detail);
}

void Source::SeekTo(uint32_t pos) {
    if (pos > m_size)
        Damaged(kErrStructure);
    m_pos = pos; // the next read outside the block seeks
}

bool Source::Fill() {
    m_blockStart = m_pos;
    m_blockHave = 0;
    const uint32_t want = std::min(m_blockSize, m_size - m_pos);
    if (want == 0)
        return false;
    if (m_filePos != m_pos)
        m_fs->Seek(static_cast<int32_t>(m_pos), soStart);
    m_filePos = UINT32_MAX; // a failed read leaves it unknown
    m_blockHave = std::min(m_fs->Read(m_block, want), want);
    m_filePos = m_pos + m_blockHave;
    return m_blockHave > 0;
}

uint32_t Source::ReadSome(void* buffer, uint32_t count) {
    count = std::min(count, m_size - m_pos);
    auto* out = static_cast<unsigned char*>(buffer);
    uint32_t total = 0;
    while (total < count) {
        const bool inBlock = m_pos >= m_blockStart && m_pos - m_blockStart < m_blockHave;
        if (!inBlock && !Fill())
            break; // a short read: the file ends here
        const uint32_t at = m_pos - m_blockStart;
        const uint32_t n = std::min(count - total, m_blockHave - at);
        std::memcpy(out + total, m_block + at, n);
        total += n;
        m_pos += n;
        if (m_blockHave < std::min(m_blockSize, m_size - m_blockStart) && total < count)
            break; // the block came short: so does this read
    }
    return total;
}

void Source::ReadExact(void* buffer, uint32_t count) {
    if (ReadSome(buffer, count) != count)
        Damaged(kErrStructure);
}

uint32_t Source::ReadU32() {
    unsigned char b[4];
    ReadExact(b, 4);
    return GetU32(b);
}

int16_t Source::ReadI16() {
    unsigned char b[2];
    ReadExact(b, 2);
    return static_cast<int16_t>(static_cast<uint16_t>(b[0] | (b[1] << 8)));
}

void Source::ReadString(char* buffer, int max) {
    char bounce[kSourceNameMax];
    const uint32_t want = static_cast<uint32_t>(std::clamp(max, 1, kSourceNameMax));
    const uint32_t start = m_pos;
    const char* block = bounce;
    uint32_t got = 0;
    if (want <= m_blockSize) {
        // The string is looked for in the block, read again from its start when it does not
        // hold all of it: fields after it then come from the same block.
        const uint32_t exist = std::min(want, m_size - m_pos);
        const auto inBlock = [&] {
            return m_pos >= m_blockStart && m_pos - m_blockStart + exist <= m_blockHave;
        };
        if (!inBlock())
            Fill();
        if (m_pos >= m_blockStart && m_pos - m_blockStart <= m_blockHave) {
            block = reinterpret_cast<const char*>(m_block) + (m_pos - m_blockStart);
            got = std::min(exist, m_blockHave - (m_pos - m_blockStart));
        }
        m_pos = start + got;
    } else {
        got = ReadSome(bounce, want);
    }
    const void* nul = std::memchr(block, '\0', got);
    if (nul) {
        const uint32_t n = static_cast<uint32_t>(static_cast<const char*>(nul) - block);
        std::memcpy(buffer, block, n);
        buffer[n] = '\0';
        SeekTo(start + n + 1);
        return;
    }
    if (got < want) // the file ends inside the string
        Damaged(kErrStructure);
    std::memcpy(buffer, block, want - 1);
    buffer[want - 1] = '\0';
}

} // namespace qpk
