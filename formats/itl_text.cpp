#include "formats/itl_text.h"

#include "feedback/app_exception.h"
#include "filesys/file_sys.h"
#include "formats/itl_reader.h"
#include "resources/string_ids.h"

#include <charconv>
#include <cstring>

namespace itl {

void AppendNumber(std::string& out, int32_t value, char separator) {
    char digits[16]; // a flag or a count on every line: no formatting call each
    const std::to_chars_result end = std::to_chars(digits, digits + sizeof digits, value);
    out.append(digits, end.ptr);
    out += separator;
}

void Emit(CFileSys* fs, const std::string& text, int32_t* pCounter) {
    if (pCounter) {
        *pCounter += static_cast<int32_t>(text.size());
        return;
    }
    // A list cut short (a destination that takes fewer bytes, a cancel still pending on the
    // link) must not pass for a whole one.
    if (!text.empty() && fs->Write(text.data(), static_cast<uint32_t>(text.size())) != text.size())
        g_error.ThrowError(CAppException::CodeForFileCause(CFileException::diskFull));
}

void ExpectTag(TokenReader& in, const char* tag, uint16_t error) {
    char token[kTokenMax];
    in.ReadToken(token, kTokenMax);
    if (std::strncmp(token, tag, std::strlen(tag)) != 0)
        g_error.ThrowError(ErrCode(kStrListUnreadable, error));
}

} // namespace itl
