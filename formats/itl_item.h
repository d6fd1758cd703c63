#pragma once
// One file or directory that an installed title put on the destination.
#include "platform/object.h"

#include <cstdint>
#include <string>

class CFileSys;
namespace itl {
class TokenReader;
}
class CItlPack;

class CItlItem : public CObject {
  public:
    CItlItem();
    ~CItlItem() override;
    QEVO_DECLARE_RUNTIME_CLASS(CItlItem)

    const char* GetPath() const { return m_szPath.c_str(); }
    const char* GetRelPath() const { return m_bOwnRelPath ? m_relPath.c_str() : GetPath(); }
    const char* GetVersion() const { return m_szVersion; }
    bool IsDir() const { return m_bDir != 0; }
    // FALSE when the recorded path leaves the destination (formats::IsSafeItemPath) or holds a
    // name the handheld cannot hold or the cable cannot carry (formats::CheckItemNames): the
    // item stays in the list as read, but nothing acts on it and no look-up finds it.
    bool IsSafe() const { return m_bSafe; }
    // A non-NULL path replaces the path, a non-NULL version the version (an empty version is
    // recorded as "0", which compares the same); the directory flag is always set.
    void Set(const char* path, const char* version, bool isDir);
    bool IsEqual(const CItlItem* other) const;

    bool Read(itl::TokenReader& in);
    bool Write(CFileSys* fs, int32_t* pCounter) const;
    void AppendText(std::string& out) const; // the item's line, as Write writes it

  private:
    // Changed only through Set, which keeps the list's index right. The path is held at its
    // own length (at most 259 characters): a list has many items, most with short paths.
    std::string m_szPath;
    char m_szVersion[6];
    int16_t m_bDir;

    friend class CItlPack;
    friend class CItlIndex;
    CItlPack* m_pOwner;    // the entry that holds the item, NULL while it has none
    uint32_t m_dwOrder;    // rises with every item added to the entry: the item order
    std::string m_relPath; // only when it differs from the path (m_bOwnRelPath)
    bool m_bOwnRelPath = false;
    bool m_bSafe = true;
};
