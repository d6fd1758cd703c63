#pragma once
// One package file: its title, description and items, as read from the file.
#include "platform/object.h"

#include <cstdint>
#include <memory>
#include <vector>

class CFileSys;
class CQpkItem;

class CQpkPack : public CObject {
  public:
    CQpkPack();
    ~CQpkPack() override;
    QEVO_DECLARE_RUNTIME_CLASS(CQpkPack)

    // Reads the package file open on src. A damaged package or a read error is shown at once
    // (bShow FALSE: forgotten) and the result is FALSE; the items read so far stay for the
    // caller to delete.
    bool Read(CFileSys* src, bool bShow = true);

    void SetPath(const char* path);
    const char* GetPath() const { return m_szPath; }
    const char* GetTitle() const { return m_szTitle; }
    const char* GetDescription() const { return m_szDescription; }
    CQpkItem* GetItem(int index) const;
    int GetItemCount() const { return static_cast<int>(m_items.size()); }
    int32_t GetTotalSize() const;

    char m_szPath[261];
    char m_szTitle[33];
    char m_szDescription[256];
    std::vector<std::unique_ptr<CQpkItem>> m_items;

  private:
    void ReadContents(CFileSys* src);
};
