#include "app/welcome_dlg.h"

#include "platform/ui_hooks.h"

#include <QCloseEvent>

namespace {
constexpr unsigned kHelpContext = 0;
}

CWelcomeDlg::CWelcomeDlg(QWidget* parent) : CDialog(104, parent) {}

bool CWelcomeDlg::OnInitDialog() {
    CDialog::OnInitDialog();
    CenterWindow();
    // The picture button draws "WELCOME" + state letter of the module now current.
    if (auto* picture = Item<CBitmapButton>(kPicture))
        picture->LoadBitmaps("WELCOME");
    return true;
}

bool CWelcomeDlg::OnCommand(int id) {
    if (id == kHelpCommand) {
        ui::ShowHelp(kHelpContext);
        return true;
    }
    return CDialog::OnCommand(id);
}

void CWelcomeDlg::closeEvent(QCloseEvent* e) {
    // Closing the window (not Esc) also closes a help window opened from here.
    ui::ShowHelp(ui::kHelpQuit);
    e->ignore();
    if (!IsEnded())
        EndDialog(ui::IDCANCEL);
}
