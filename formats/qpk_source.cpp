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
}

void Source::Damaged(uint16_t number, const char* detail) const {
    ThrowDamaged(m_fs, number, detail);
}

void Source::SeekTo(uint32_t pos) {
    if (pos > m_size)
        Damaged(kErrStructure);
    if (pos != m_pos)
        m_fs->Seek(static_cast<int32_t>(pos), soStart);
    m_pos = pos;
}

uint32_t Source::ReadSome(void* buffer, uint32_t count) {
    count = std::min(count, m_size - m_pos);
    if (count == 0)
        return 0;
    uint32_t got = m_fs->Read(buffer, count);
    got = std::min(got, count);
    m_pos += got;
    return got;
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
    char block[kSourceNameMax];
    const uint32_t want = static_cast<uint32_t>(std::clamp(max, 1, kSourceNameMax));
    const uint32_t start = m_pos;
    const uint32_t got = ReadSome(block, want);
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
