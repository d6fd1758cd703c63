#pragma once
// The language choice (dialog 139 of the program's own resources): the welcome picture and
// one picture button per language module, each drawn with that module's own "LAN" pictures.
#include "app/module_scan.h"
#include "platform/qt/dialog.h"

#include <string>

class CLanguageDlg : public CDialog {
    Q_OBJECT
  public:
    static constexpr int kPicture = 1041;
    static constexpr int kFirstButton = 1065;
    static constexpr int kButtons = 6;

    // `list` is the caller's module list; the default module is moved to its head.
    CLanguageDlg(QWidget* parent, ModuleList* list);

    // The module path behind button i (empty when the button has none).
    const std::string& PathOf(int i) const { return m_szPath[i]; }
    int ButtonCount() const { return m_nButtons; }

  protected:
    bool OnInitDialog() override;
    void OnOK() override;
    bool OnCommand(int id) override;

  private:
    void ChooseModule(int slot);
    void Layout();

    std::string m_szPath[kButtons];
    ModuleList* m_pList;
    int m_nButtons = 0;
};

// The folder part of a module path (up to its last '/'); empty when it has none.
std::string ModuleDirectoryOf(const std::string& path);
// Makes `directory` the current directory; false when it cannot be.
bool ChangeDirectory(const std::string& directory);
