#pragma once
// One file or directory of a package: its path, version and size, and where its content lies
// in the package file. The content itself is read on demand.
#include "platform/object.h"

#include <cstdint>
#include <memory>
#include <string>

class CFileSys;
namespace qpk {
class Source;
}

class CQpkItem : public CObject {
  public:
    CQpkItem();
    ~CQpkItem() override;
    QEVO_DECLARE_RUNTIME_CLASS(CQpkItem)

    // Reads the item record at the source's position. Raises the package as damaged when the
    // record, or the content it announces, does not fit in the file.
    bool Read(qpk::Source& src);
    // Copies up to count bytes of the content from offset on; 0 at the end of the content.
    // A short read of the package file ends the copy early.
    uint32_t ReadData(CFileSys* src, void* buffer, uint32_t offset, uint32_t count);

    const char* GetPath() const { return m_szPath; }
    const char* GetRelPath() const { return m_relPath.c_str(); }
    const char* GetVersion() const { return m_szVersion; }
    bool IsDir() const { return m_bDir != 0; }
    int32_t GetSize() const { return m_bDir ? 0 : m_lSize; }

    // Bytes of the file the record occupies with its content: [start, end).
    uint32_t GetRecordStart() const { return m_dwRecordStart; }
    uint32_t GetRecordEnd() const { return m_dwRecordEnd; }

    char m_szPath[260];
    char m_szVersion[6];
    int16_t m_bDir;
    int32_t m_lSize;
    int32_t m_lChunkCount;
    int32_t m_lDataPos;
    std::unique_ptr<uint32_t[]> m_pChunkTable; // m_lChunkCount + 1 file positions

  private:
    void BuildChunkTable(CFileSys* src);

    std::string m_relPath;
    uint32_t m_dwRecordStart;
    uint32_t m_dwRecordEnd;
};
