// The main dialog's commands: the package folder, the destination, Size, Install and
// Uninstall. The work itself is the installer core's; these handlers check the destination,
// ask, open the progress dialog and bring the lists up to date afterwards.
#include "core/installer_dlg.h"

#include "app/installer_app.h"
#include "app/source_dir_dlg.h"
#include "app/settings.h"
#include "core/install_run.h"
#include "core/size_command.h"
#include "core/uninstall_run.h"
#include "feedback/app_exception.h"
#include "feedback/progress_dlg.h"
#include "filesys/dest_file_sys.h"
#include "filesys/host_path.h"
#include "filesys/local_file_sys.h"
#include "formats/itl_file.h"
#include "formats/itl_pack.h"
#include "formats/qpk_pack.h"
#include "platform/ui_hooks.h"
#include "resources/string_ids.h"

#include <cerrno>
#include <string>
#include <unistd.h>

namespace {

struct WaitCursor {
    WaitCursor() { theApp.DoWaitCursor(1); }
    ~WaitCursor() { theApp.DoWaitCursor(-1); }
    WaitCursor(const WaitCursor&) = delete;
    WaitCursor& operator=(const WaitCursor&) = delete;
};

int Ask(int dialog, uint16_t caption, ui::Icon icon, uint16_t button1, uint16_t button2,
        uint16_t button3, uint16_t help, uint16_t message, const std::string* text1) {
    ui::MessageBoxSpec spec;
    spec.dialog = dialog;
    spec.caption = caption;
    spec.icon = icon;
    spec.button1 = button1;
    spec.button2 = button2;
    spec.button3 = button3;
    spec.helpContext = help;
    spec.message = message;
    if (text1) {
        spec.hasText1 = true;
        spec.text1 = *text1;
    }
    return ui::RunMessage(spec);
}

// "Target device has been changed" notices (112).
void TellChanged(uint16_t message, const std::string& title) {
    Ask(112, kStrErrorCaption, ui::Icon::Exclamation, kStrOk, 0, 0, 0, message, &title);
}

// A comparison that could not read the destination's title list is a failure of the
// destination, not a change on it: it goes to the caller's error path, and the refresh
// there reports it, instead of a question about a changed device.
bool ChangedBehindOurBack(CInstallerDlg& dlg) {
    const bool changed = dlg.HasDestinationChanged();
    if (changed)
        g_error.ThrowIfError();
    return changed;
}

} // namespace

void CInstallerDlg::OnDirectory() {
    CSourceDirDlg dlg(this);
    WaitCursor wait;
    bool chosen = false;
    ErrorScope([&] {
        // The dialog starts in the folder that is the source now.
        const std::string current = theApp.m_pSource->GetPathSegment(psFull);
        std::string host;
        if (!current.empty() && ResolveHostPath(current.c_str(), host) == HostPathResult::ok &&
            ::chdir(host.c_str()) != 0)
            errno = 0;
        chosen = dlg.DoModal() == ui::IDOK;
        if (chosen) {
            errno = 0;
            theApp.m_pSource->GetCurrentDir(g_szBuffer, kBufferSize);
            g_error.ThrowIfError();
            theApp.m_pSource->SetPath(g_szBuffer);
            SavePackageFolder(theApp.m_pSource->GetPathSegment(psFull));
        }
    });
    g_error.Report(true);
    g_error.Clear();
    if (!chosen)
        return; // a cancelled choice reads nothing again
    // A folder chosen: its damaged packages are shown once more.
    m_strDamageShown.clear();
    QuietScope([&] { RefreshSourceList(); });
    g_error.Clear();
    if (m_listSource) {
        m_listSource->SetCurSel(0);
        m_nSourceSel = 0;
        m_listSource->setFocus(Qt::OtherFocusReason);
    }
    UpdateControls();
}

void CInstallerDlg::OnDestination() {
    WaitCursor wait;
    ErrorScope([&] { theApp.ChooseDestination(this, false); });
    QuietScope([&] { RefreshDestinationList(); });
    g_error.Clear();
    if (m_listDest) {
        m_listDest->SetCurSel(0);
        m_nDestSel = 0;
        m_listDest->setFocus(Qt::OtherFocusReason);
    }
    UpdateControls();
}

void CInstallerDlg::OnSizeInfo() {
    WaitCursor wait;
    theApp.HoldPump(true);
    ErrorScope([&] {
        core::SizeReport report;
        if (CQpkPack* pack = SelectedPackage()) {
            m_pCurPackage = pack;
            m_pCurTitleList = theApp.m_pTitleList;
            report = core::SizeSourceTitle(*theApp.m_pDest, *m_pCurTitleList, *m_pCurPackage);
        } else {
            if (!IsDestinationReady()) {
                AbandonForLostDestination();
                return;
            }
            CItlPack* entry = SelectedEntry();
            if (!entry)
                return;
            const std::string title = entry->GetTitle();
            if (ChangedBehindOurBack(*this)) {
                theApp.HoldPump(false);
                TellChanged(kStrSizeChanged, title);
                theApp.HoldPump(true);
                RefreshDestinationList();
                return;
            }
            report = core::SizeInstalledTitle(*theApp.m_pDest, *theApp.m_pTitleList, *entry);
        }
        theApp.HoldPump(false);
        ui::RunMessage(core::SizeMessage(report));
        theApp.HoldPump(true);
    });
    theApp.HoldPump(false);
    if (g_error.GetCode() != 0) {
        QuietScope([&] { RefreshDestinationList(); });
        g_error.Clear();
    }
}

void CInstallerDlg::OnInstall() {
    CProgressDlg progress(this);
    WaitCursor wait;
    if (!IsDestinationReady()) {
        AbandonForLostDestination();
        return;
    }
    ErrorScope([&] {
        bool proceed = true;
        if (ChangedBehindOurBack(*this))
            proceed = Ask(110, kStrErrorCaption, ui::Icon::Exclamation, kStrYes, kStrNo, 0, 0,
                          kStrInstallChanged, nullptr) == ui::IDOK;
        CQpkPack* pack = SelectedPackage();
        if (proceed && pack) {
            progress.m_nStartMsg = g_msgInstalling;
            m_pCurPackage = pack;
            m_pCurTitleList = theApp.m_pTitleList;
            m_pProgressDlg = &progress;
            m_ppszStatus = &progress.m_pszStatus;
            m_plProgressDone = &progress.m_lDone;
            m_plProgressTotal = &progress.m_lTotal;
            progress.DoModal();
            ResetRunPointers();
            g_error.ThrowIfError();
        }
        ResetRunPointers();
    });
    ResetRunPointers();
    // The refresh shows the title list as the install left it, and reports its error.
    QuietScope([&] { RefreshDestinationList(); });
    g_error.Clear();
}

int CInstallerDlg::OnInstalling() {
    // Only the progress dialog this dialog opened starts an install.
    if (!m_pProgressDlg || !m_pCurPackage || !m_pCurTitleList)
        return 0;
    CProgressDlg* progress = m_pProgressDlg;
    core::ProgressSink sink;
    sink.status = m_ppszStatus;
    sink.done = m_plProgressDone;
    sink.total = m_plProgressTotal;
    sink.repaint = [progress] { progress->repaint(); };
    const int result = core::RunInstall(*theApp.m_pDest, *theApp.m_pSource, *m_pCurTitleList,
                                        *m_pCurPackage, sink);
    progress->EndDialog(result);
    return 0;
}

void CInstallerDlg::OnUninstall() {
    WaitCursor wait;
    if (!IsDestinationReady()) {
        AbandonForLostDestination();
        return;
    }
    ErrorScope([&] {
        CItlPack* entry = SelectedEntry();
        if (!entry)
            return;
        const std::string title = entry->GetTitle();
        if (ChangedBehindOurBack(*this)) {
            TellChanged(kStrUninstallChanged, title);
            RefreshDestinationList();
            return;
        }
        if (!core::ConfirmUninstall(title.c_str()))
            return;
        repaint();
        core::RunUninstall(*theApp.m_pDest, *theApp.m_pTitleList, *entry,
                           [this] { RefreshDestinationList(); });
    });
    if (g_error.GetCode() != 0) {
        QuietScope([&] { RefreshDestinationList(); });
        g_error.Clear();
    }
    if (m_listDest)
        m_listDest->setFocus(Qt::OtherFocusReason);
}
