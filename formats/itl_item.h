#pragma once
// One file or directory that an installed title put on the destination.
#include "platform/object.h"

#include <cstddef>
#include <cstdint>
#include <string>

class CFileSys;
namespace itl {
class TokenReader;
}
class CItlPack;

class CItlItem : public CObject {
  public:
    CItlItem(); // an item of no entry, which keeps its text itself
    ~CItlItem() override;
    CItlItem(const CItlItem&) = delete;
    CItlItem& operator=(const CItlItem&) = delete;
    QEVO_DECLARE_RUNTIME_CLASS(CItlItem)

    // The texts stay where they are while the item keeps its path.
    const char* GetPath() const;
    const char* GetRelPath() const {
        return m_bOwnRelPath ? GetPath() + m_nPathLength + 1 : GetPath();
    }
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
    friend class CItlPack;
    friend class CItlIndex;
    friend class CItlFile;
    explicit CItlItem(CItlPack* owner); // an item of that entry, its text in the entry's store

    CItlPack* Owner() const { return m_bLoose ? nullptr : m_pOwner; }
    size_t TextSize() const; // the path, and the relative path when it differs, with their NULs
    void ReleaseText();
    void PlaceText(const char* text, size_t size);

    // An item of an entry holds only where its text is in the store of the entry (and of its
    // list): the path and its NUL, then the relative path and its NUL when they differ. It
    // is changed only through Set, which keeps the list's index right.
    union {
        CItlPack* m_pOwner; // the entry that holds the item
        char* m_pszLoose;   // an item of no entry: its own copy of the text, or NULL
    };
    uint32_t m_dwPathAt; // where the text starts in the store, itl::TextStore::kNone when none
    uint32_t m_dwOrder;  // rises with every item added to the entry: the item order
    uint16_t m_nPathLength;
    char m_szVersion[6];
    int16_t m_bDir;
    bool m_bLoose;
    bool m_bOwnRelPath = false;
    bool m_bSafe = true;
};
