#pragma once
// The packages of the source directory, in directory order.
#include "platform/object.h"

#include <memory>
#include <vector>

class CFileSys;
class CQpkPack;

class CQpkDir : public CObject {
  public:
    CQpkDir();
    ~CQpkDir() override;
    QEVO_DECLARE_RUNTIME_CLASS(CQpkDir)

    // Adds every *.qpk file of the source's current directory. A damaged package is shown
    // and left out (bShow FALSE: left out silently); a failure to list the directory or open
    // a file is raised.
    bool Scan(CFileSys* src, bool bShow = true);
    // Reads the package file that the source's current path names and that is open.
    void LoadPackage(CFileSys* src, bool bShow = true);

    CQpkPack* GetPack(int index) const;
    int GetPackCount() const { return static_cast<int>(m_packs.size()); }

    std::vector<std::unique_ptr<CQpkPack>> m_packs;
};
