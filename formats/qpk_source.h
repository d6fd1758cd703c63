#pragma once
// Bounded reading of an open package file: every position and length is checked against the
// file's size before it is used, and anything that does not fit raises the package as
// damaged (message 71 with the file's name).
#include <cstdint>

class CFileSys;

namespace qpk {

class Source {
  public:
    // Measures the open file; the position afterwards is 0.
    explicit Source(CFileSys* fs);
    Source(CFileSys* fs, uint32_t fileSize, uint32_t pos)
        : m_fs(fs), m_size(fileSize), m_pos(pos) {}

    uint32_t Size() const { return m_size; }
    uint32_t Pos() const { return m_pos; }
    CFileSys* Fs() const { return m_fs; }

    void SeekTo(uint32_t pos); // damaged when pos lies past the end
    // Reads up to count bytes; returns how many came (fewer only at the end of the file).
    uint32_t ReadSome(void* buffer, uint32_t count);
    void ReadExact(void* buffer, uint32_t count); // damaged when the file ends first
    uint32_t ReadU32();
    int32_t ReadI32() { return static_cast<int32_t>(ReadU32()); }
    int16_t ReadI16();
    // A NUL-terminated string of at most max - 1 characters. A longer one is cut: max bytes
    // are consumed and the rest is left for the next field. A string that runs into the end
    // of the file is damage.
    void ReadString(char* buffer, int max);

    // detail, when given, goes into the record's second text (the message does not show it).
    [[noreturn]] void Damaged(uint16_t number, const char* detail = nullptr) const;

  private:
    CFileSys* m_fs;
    uint32_t m_size;
    uint32_t m_pos;
};

// Raises (71, #number) with the name of the package file open on fs.
[[noreturn]] void ThrowDamaged(CFileSys* fs, uint16_t number, const char* detail = nullptr);

inline uint32_t GetU32(const unsigned char* p) {
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
           (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

} // namespace qpk
