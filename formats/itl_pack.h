#pragma once
// One installed title of the title list: its title, whether its installation finished, and
// the items it put on the destination.
#include "platform/object.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class CFileSys;
namespace itl {
class TextStore;
class TokenReader;
} // namespace itl
class CItlFile;
class CItlItem;

class CItlPack : public CObject {
  public:
    CItlPack();
    ~CItlPack() override;
    QEVO_DECLARE_RUNTIME_CLASS(CItlPack)

    const char* GetTitle() const { return m_szTitle; }
    void SetTitle(const char* title);
    bool IsComplete() const { return m_bComplete != 0; }
    void SetComplete(bool complete);
    int GetItemCount() const { return static_cast<int>(m_items.size()); }
    CItlItem* GetItem(int index) const;
    // The first item whose relative path equals path, ignoring case.
    CItlItem* FindItem(const char* path) const;
    CItlItem* AddItem(const char* path, const char* version, bool isDir);
    bool RemoveItem(int index);
    int IndexOfItem(const CItlItem* item) const; // -1 when it is not here
    bool IsEqual(const CItlPack* other) const;

    bool Read(itl::TokenReader& in);
    bool Write(CFileSys* fs, int32_t* pCounter) const;
    void AppendText(std::string& out) const; // the entry line and its item lines

  private:
    // Where the items' text is: the store of the list that holds the entry, or the entry's own
    // while it has no list. Declared first, so that it outlives the items.
    std::unique_ptr<itl::TextStore> m_ownText;
    itl::TextStore* m_pText = nullptr;
    char m_szTitle[33];
    int16_t m_bComplete;
    std::vector<std::unique_ptr<CItlItem>> m_items; // owned; changed only through AddItem
                                                    // and RemoveItem, which keep the index

    friend class CItlFile;
    friend class CItlIndex;
    friend class CItlItem;
    void Append(std::unique_ptr<CItlItem> item);
    // Tells the list that holds the entry of a change to it or its items.
    void NoteChange();
    std::unique_ptr<CItlItem> NewItem();
    itl::TextStore& Text();
    // The items' text copied into store, which the entry uses from now on.
    void MoveTextTo(itl::TextStore& store);

    CItlFile* m_pOwner; // the list that holds the entry, NULL while it has none
    uint32_t m_dwOrder; // rises with every entry added to the list: the entry order
    uint32_t m_dwNextItemOrder;
};
