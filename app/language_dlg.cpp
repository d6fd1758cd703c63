/*
 * Offers a button for each language module that opens and carries the identity string, up to
 * kButtons, and loads the chosen one into theApp.m_hResModule. Initialisation opens the listed
 * modules in turn, borrows their pictures and stores their paths; a click, or Enter on a focused
 * button, passes the slot to ChooseModule. Slots fill without gaps, so a skipped module takes no
 * button.
 */
#include "app/language_dlg.h"

#include "app/installer_app.h"
#include "platform/res_module.h"
#include "platform/resources.h"
#include "platform/ui_hooks.h"

#include <QApplication>

#include <filesystem>

std::string ModuleDirectoryOf(const std::string& path) {
    // Module paths are host paths: their separator is '/', and a '\' may be part of a name.
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return std::string();
    // "/opt/x/qev1.dll" gives "/opt/x". "/qev1.dll" has to give "/", because an empty result means
    // that the path has no folder.
    return slash == 0 ? std::string("/") : path.substr(0, slash);
}

bool ChangeDirectory(const std::string& directory) {
    if (directory.empty())
        return false;
    std::error_code ec;
    // The error_code form turns a folder that cannot be entered into false instead of an
    // exception.
    std::filesystem::current_path(directory, ec);
    return !ec;
}

CLanguageDlg::CLanguageDlg(QWidget* parent, ModuleList* list)
    : CDialog(139, parent), m_pList(list) {}

bool CLanguageDlg::OnInitDialog() {
    CDialog::OnInitDialog();
    if (auto* picture = Item<CBitmapButton>(kPicture)) {
        picture->LoadBitmaps("WELCOME");
        picture->SizeToContent();
    }
    for (std::string& path : m_szPath)
        path.clear();
    m_nButtons = 0;
    if (m_pList) {
        // Done before the loop so that the default module gets the first button and is not lost to
        // the limit on buttons.
        PutDefaultModuleFirst(*m_pList);
        for (const ModuleEntry& entry : *m_pList) {
            if (m_nButtons == kButtons)
                break;
            // Each button takes its pictures from its own module, loaded only for that.
            std::unique_ptr<res::ResourceModule> module = res::ResourceModule::Open(entry.Path());
            if (!module)
                continue;
            if (HasModuleIdentity(*module)) {
                // LoadBitmaps has to run while this module is current, or "LAN" would not come
                // from it.
                res::SetCurrent(module.get());
                if (auto* button = Item<CBitmapButton>(kFirstButton + m_nButtons)) {
                    button->LoadBitmaps("LAN");
                    button->SizeToContent();
                    button->show();
                }
                m_szPath[m_nButtons++] = entry.Path();
            }
            // Comes before the end of this pass destroys `module`, so the current resources do not
            // refer to a deleted object.
            res::MakeProgramCurrent();
        }
    }
    Layout();
    CenterWindow();
    return true; // the first language button takes the focus, so Enter chooses it
}

void CLanguageDlg::Layout() {
    QWidget* picture = GetDlgItem(kPicture);
    QWidget* first = GetDlgItem(kFirstButton);
    if (!picture || !first)
        return;
    // The buttons share one width; a picture wider than the dialog widens it, so that no
    // button is cut.
    int widest = picture->width();
    for (int i = 0; i < kButtons; ++i)
        if (QWidget* button = GetDlgItem(kFirstButton + i))
            widest = std::max(widest, button->width());
    const int margin = DluToPixelsX(10);
    int width = std::max(this->width(), widest + 2 * margin);

    // The space between picture and first button is repeated below the last shown button: a
    // picture ending at 110, a first button at 120 and a lowest edge at 200 give a height of 210.
    const int gap = first->y() - (picture->y() + picture->height());
    int bottom = picture->y() + picture->height();
    for (int i = 0; i < kButtons; ++i) {
        QWidget* button = GetDlgItem(kFirstButton + i);
        // isHidden asks about the button itself; isVisible would also be false while the dialog is
        // not yet shown.
        if (button && !button->isHidden())
            bottom = std::max(bottom, button->y() + button->height());
    }
    setFixedSize(width, bottom + std::max(gap, 0));
    picture->move((width - picture->width()) / 2, picture->y());
    for (int i = 0; i < kButtons; ++i)
        if (QWidget* button = GetDlgItem(kFirstButton + i))
            button->move((width - button->width()) / 2, button->y());
}

void CLanguageDlg::ChooseModule(int slot) {
    // OnCommand passes on the id of every button, including those that got no module.
    if (slot < 0 || slot >= m_nButtons)
        return;
    const std::string& path = m_szPath[slot];
    delete theApp.m_hResModule;
    // Initialisation kept only the path, so the module is opened again. If that fails,
    // m_hResModule is null and the current folder stays, yet the dialog still ends with IDOK.
    theApp.m_hResModule = res::ResourceModule::Open(path).release();
    if (theApp.m_hResModule)
        ChangeDirectory(ModuleDirectoryOf(path));
    EndDialog(ui::IDOK);
}

void CLanguageDlg::OnOK() {
    // Enter chooses the language button that has the focus, and nothing else.
    QWidget* focus = focusWidget();
    for (int i = 0; i < m_nButtons; ++i)
        if (focus && focus == GetDlgItem(kFirstButton + i)) {
            ChooseModule(i);
            return;
        }
}

bool CLanguageDlg::OnCommand(int id) {
    if (id >= kFirstButton && id < kFirstButton + kButtons) {
        ChooseModule(id - kFirstButton);
        return true;
    }
    return CDialog::OnCommand(id);
}
