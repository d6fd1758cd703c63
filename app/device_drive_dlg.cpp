/*
 * Puts the handheld destination on its card or on main memory, as chosen. OnInitDialog preselects
 * from m_chPrevious, which the caller sets before DoModal; OnOK sets the path on theApp.m_pDest
 * and, for the card, checks that it answers.
 */
#include "app/device_drive_dlg.h"

#include "app/app_errors.h"
#include "app/installer_app.h"
#include "dest/dest_file_sys.h"
#include "feedback/app_exception.h"
#include "platform/ui_hooks.h"

namespace {
constexpr unsigned kHelpContext = 8;
} // namespace

CDeviceDriveDlg::CDeviceDriveDlg(QWidget* parent) : CDialog(107, parent) {}

bool CDeviceDriveDlg::OnInitDialog() {
    CDialog::OnInitDialog();
    // The card is where software usually goes, unless the user was on main memory.
    const bool mainMemory = m_chPrevious == 'B' || m_chPrevious == 'b';
    // B or b selects main memory; C, D and 0 all select the card.
    CheckDlgButton(kMainMemory, mainMemory);
    CheckDlgButton(kCardSlot, !mainMemory);
    CenterWindow();
    return true;
}

void CDeviceDriveDlg::OnOK() {
    CDestFileSys* dest = theApp.m_pDest;
    const bool ok = ErrorScope([&] {
        if (IsDlgButtonChecked(kCardSlot)) {
            // The slot's card answers as C: or, on some devices, as D:.
            dest->SetPath("C:\\");
            if (!dest->Exists(false)) {
                dest->SetPath("D:\\");
                if (!dest->Exists(false))
                    g_error.ThrowError(kErrNoDeviceCard);
            }
        } else if (IsDlgButtonChecked(kMainMemory)) {
            dest->SetPath("B:\\");
        }
    });
    if (ok) {
        EndDialog(ui::IDOK);
        return;
    }
    g_error.Report(true);
    // Closing as a cancel makes ChooseDestination restore the path it saved, since the tries above
    // may have moved it to D:.
    EndDialog(ui::IDCANCEL);
}

bool CDeviceDriveDlg::OnCommand(int id) {
    if (id == kHelp || id == kHelpCommand) {
        ui::ShowHelp(kHelpContext);
        return true;
    }
    return CDialog::OnCommand(id);
}
