#pragma once
// Bounded reading of an open package file: every position and length is checked against the
// file's size before it is used, and anything that does not fit raises the package as
// damaged (message 71 with the file's name). The file is read in blocks: a package's header,
// offset table and small records come in one read, and fields within a block cost no call.
#include <algorithm>
#include <cstdint>

class CFileSys;

namespace qpk {

class Source {
  public:
    // Measures the open file; the position afterwards is 0.
    explicit Source(CFileSys* fs);
    // At pos in a file of fileSize bytes whose position is not known; block bounds each read
    // (a few bytes for fields far apart).
    Source(CFileSys* fs, uint32_t fileSize, uint32_t pos, uint32_t block = kBlock)
        : m_fs(fs), m_size(fileSize), m_pos(pos), m_blockSize(std::min(block, kBlock)) {}
    Source(const Source&) = delete;
    Source& operator=(const Source&) = delete;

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

    static constexpr uint32_t kBlock = 16384;

  private:
    // Reads the block that begins at m_pos; false when nothing came.
    bool Fill();

    CFileSys* m_fs;
    uint32_t m_size;
    uint32_t m_pos;
    uint32_t m_blockSize = kBlock;
    uint32_t m_filePos = UINT32_MAX; // where the open file stands, when known
    uint32_t m_blockStart = 0;       // file position of m_block[0]
    uint32_t m_blockHave = 0;        // bytes of the block read
    unsigned char m_block[kBlock];
};

// Raises (71, #number) with the name of the package file open on fs.
[[noreturn]] void ThrowDamaged(CFileSys* fs, uint16_t number, const char* detail = nullptr);

inline uint32_t GetU32(const unsigned char* p) {
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
           (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

} // namespace qpk
