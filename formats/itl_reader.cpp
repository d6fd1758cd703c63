/*
 * Splits the list file into tokens through one 4096-byte block. ReadNumber takes its digits from
 * ReadToken, which draws single bytes from NextByte, the one place that reads the file and counts
 * its bytes against the size bound.
 */
#include "formats/itl_reader.h"

#include "feedback/app_exception.h"
#include "filesys/file_sys.h"
#include "formats/format_errors.h"
#include "formats/itl_text.h"

#include <algorithm>
#include <climits>
#include <cstdlib>

namespace itl {

bool TokenReader::NextByte(char& c) {
    if (m_next == m_have) {
        if (m_end)
            return false;
        m_have = std::min<uint32_t>(m_fs->Read(m_block, sizeof m_block), sizeof m_block);
        m_next = 0;
        if (m_have == 0) {
            m_end = true;
            return false;
        }
        m_total += m_have;
        if (m_total > kMaxListBytes)
            g_error.ThrowError(kErrListTooLarge);
    }
    c = m_block[m_next++];
    return true;
}

static bool IsSeparator(char c) {
    return c == '\t' || c == '\r' || c == '\n';
}

void TokenReader::ReadToken(char* buffer, int32_t max) {
    if (max <= 0)
        return;
    int32_t n = 0;
    m_lastEnded = false;
    while (n < max) {
        char c;
        if (!NextByte(c))
            break;
        if (IsSeparator(c)) {
            if (n == 0)
                continue;
            m_lastEnded = true;
            break;
        }
        buffer[n++] = c;
    }
    // With max 4, "abcdef" has "abcd" consumed and gives "abc"; the next token starts at "ef".
    if (n >= max)
        n = max - 1;
    buffer[n] = '\0';
}

int32_t TokenReader::ReadNumber() {
    char token[256];
    ReadToken(token, sizeof token);
    // An empty token gives 0. The clamp matters where long is wider than 32 bits: 3000000000
    // becomes 2147483647.
    const long value = std::strtol(token, nullptr, 10);
    return static_cast<int32_t>(std::clamp<long>(value, INT32_MIN, INT32_MAX));
}

} // namespace itl
