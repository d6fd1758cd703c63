#pragma once
// Reads the title list's tokens from an open file in blocks, with exactly the rules of
// CFileSys::ReadToken and ReadNumber (a token ends at TAB, CR or LF; separators before it are
// skipped; a token of max or more characters is cut to max - 1 and max bytes are consumed),
// so that a list of many thousand items is not read one byte per call. A file that goes on
// past itl::kMaxListBytes is raised as damaged (72, #113) as soon as the bound is passed,
// whatever size it was opened with.
#include <cstdint>

class CFileSys;

namespace itl {

class TokenReader {
  public:
    explicit TokenReader(CFileSys* fs) : m_fs(fs) {}
    void ReadToken(char* buffer, int32_t max);
    int32_t ReadNumber();
    // The last token ended at a separator, not at the end of the file: a list read whole
    // ends with its line end, one cut inside its last line does not.
    bool LastTokenEnded() const { return m_lastEnded; }

  private:
    bool NextByte(char& c);

    CFileSys* m_fs;
    char m_block[4096];
    uint32_t m_have = 0;
    uint32_t m_next = 0;
    uint32_t m_total = 0; // bytes taken from the file so far
    bool m_end = false;
    bool m_lastEnded = false;
};

} // namespace itl
