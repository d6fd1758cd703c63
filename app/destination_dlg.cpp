/*
 * Asks whether the destination is reached over the serial link or is a drive of this PC, and swaps
 * the implementation behind theApp.m_pDest to suit. OnInitDialog preselects from m_bDestLocal;
 * OnOK changes the implementation only when the kind differs, and closes the dialog only on
 * success. HasWindow decides whether the cancel button reads as cancel or exit.
 */
#include "app/destination_dlg.h"

#include "app/installer_app.h"
#include "dest/dest_file_sys.h"
#include "feedback/app_exception.h"
#include "platform/resources.h"
#include "platform/ui_hooks.h"
#include "resources/string_ids.h"

namespace {
constexpr unsigned kHelpContext = 2;
} // namespace

bool HasWindow(const QWidget* w) {
    if (w == nullptr)
        return false;
    // A dialog is judged by its controls and end state, not by visibility, so one with no controls
    // in its template counts as no window.
    if (auto* dlg = qobject_cast<const CDialog*>(w))
        return !dlg->Template().controls.empty() && !dlg->IsEnded();
    return w->isVisible();
}

CDestinationDlg::CDestinationDlg(QWidget* parent) : CDialog(106, parent) {}

bool CDestinationDlg::OnInitDialog() {
    // "E&xit": cancelling at start-up ends the program.
    const std::string cancel = res::String(HasWindow(parentWidget()) ? kStrCancel : kStrExit);
    if (!cancel.empty())
        SetDlgItemText(ui::IDCANCEL, cancel);
    CDialog::OnInitDialog();
    CenterWindow();
    CheckDlgButton(theApp.m_bDestLocal ? kPcDrive : kSerial, true);
    return true;
}

void CDestinationDlg::OnOK() {
    CDestFileSys* dest = theApp.m_pDest;
    const bool ok = dest != nullptr && ErrorScope([&] {
                        // Choosing the kind that is open already keeps it, and with it the serial
                        // link.
                        if (IsDlgButtonChecked(kSerial) && !dest->IsRemote()) {
                            // Create(false) makes the serial kind and Create(true) the PC drive;
                            // the old implementation is dropped first.
                            dest->Drop();
                            dest->Create(false);
                        } else if (IsDlgButtonChecked(kPcDrive) && !dest->IsLocal()) {
                            dest->Drop();
                            dest->Create(true);
                        }
                    });
    if (!ok) {
        // An implementation that cannot be made is shown here; the dialog stays.
        g_error.Report(true);
        return;
    }
    EndDialog(ui::IDOK);
}

bool CDestinationDlg::OnCommand(int id) {
    if (id == kHelp || id == kHelpCommand) {
        ui::ShowHelp(kHelpContext);
        return true;
    }
    return CDialog::OnCommand(id);
}
