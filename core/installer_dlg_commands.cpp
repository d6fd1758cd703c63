// The main dialog's commands: the package folder, the destination, Size, Install and
// Uninstall. The work itself is the installer core's; these handlers check the destination,
// ask, open the progress dialog and bring the lists up to date afterwards.
#include "core/installer_dlg.h"

#include "core/install_run.h"
#include "core/size_command.h"
#include "core/uninstall_run.h"
#include "dest/dest_file_sys.h"
#include "dest/dest_lock.h"
#include "feedback/app_exception.h"
#include "feedback/progress_dlg.h"
#include "filesys/host_path.h"
#include "filesys/local_file_sys.h"
#include "formats/itl_file.h"
#include "formats/itl_pack.h"
#include "formats/qpk_pack.h"
#include "platform/run_state.h"
#include "platform/ui_hooks.h"
#include "resources/string_ids.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QMimeData>
#include <QUrl>

#include <cerrno>
#include <string>
#include <unistd.h>

namespace {

// "Target device has been changed" notices.
void TellChanged(uint16_t message, const std::string& title) {
    ui::RunMessage(
        ui::MessageBox(kStrErrorCaption, ui::Icon::Exclamation, {kStrOk}, 0, message, title));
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
    platform::CWaitScope wait;
    bool chosen = false;
    ErrorScope([&] {
        // The choice starts in the folder that is the source now.
        const std::string current = m_objects.source->GetPathSegment(psFull);
        std::string host;
        if (!current.empty() && ResolveHostPath(current.c_str(), host) == HostPathResult::ok &&
            ::chdir(host.c_str()) != 0)
            errno = 0;
        if (m_choosers.chooseFolder)
            chosen = m_choosers.chooseFolder(this, *m_objects.source);
    });
    g_error.Report(true);
    g_error.Clear();
    if (!chosen)
        return; // a cancelled choice reads nothing again
    // A folder chosen: its damaged packages are shown once more.
    m_strDamageShown.clear();
    QuietScope([&] { RefreshSourceList(); });
    g_error.Clear();
    OpenList(m_listSource, m_nSourceSel);
}

bool CInstallerDlg::OpenDroppedPath(const std::string& hostPath) {
    const QFileInfo info(QString::fromStdString(hostPath));
    std::string folder;
    std::string name;
    if (info.isDir()) {
        folder = info.absoluteFilePath().toStdString();
    } else if (info.isFile() && IsPackageFileName(info.fileName().toStdString())) {
        folder = info.absolutePath().toStdString();
        name = info.fileName().toStdString();
    } else {
        return false;
    }
    platform::CWaitScope wait;
    bool opened = false;
    ErrorScope([&] {
        if (m_choosers.openFolder)
            opened = m_choosers.openFolder(folder, *m_objects.source);
    });
    g_error.Report(true);
    g_error.Clear();
    if (!opened)
        return false;
    m_strDamageShown.clear();
    QuietScope([&] { RefreshSourceList(); });
    g_error.Clear();
    m_strSelectNext = name;
    SelectOpenedPackage();
    if (m_listSource)
        m_listSource->setFocus(Qt::OtherFocusReason);
    UpdateControls();
    return true;
}

void CInstallerDlg::dragEnterEvent(QDragEnterEvent* e) {
    const QList<QUrl> urls = e->mimeData() ? e->mimeData()->urls() : QList<QUrl>();
    if (urls.size() == 1 && urls.front().isLocalFile()) {
        const QFileInfo info(urls.front().toLocalFile());
        if (info.isDir() || (info.isFile() && IsPackageFileName(info.fileName().toStdString()))) {
            e->acceptProposedAction();
            return;
        }
    }
    e->ignore();
}

void CInstallerDlg::dropEvent(QDropEvent* e) {
    const QList<QUrl> urls = e->mimeData() ? e->mimeData()->urls() : QList<QUrl>();
    if (urls.size() == 1 && urls.front().isLocalFile() &&
        OpenDroppedPath(urls.front().toLocalFile().toStdString()))
        e->acceptProposedAction();
    else
        e->ignore();
}

void CInstallerDlg::OnDestination() {
    platform::CWaitScope wait;
    ErrorScope([&] {
        if (m_choosers.chooseDestination)
            m_choosers.chooseDestination(this, false);
    });
    QuietScope([&] { RefreshDestinationList(); });
    g_error.Clear();
    OpenList(m_listDest, m_nDestSel);
}

void CInstallerDlg::OnSizeInfo() {
    const CCommandWalk walk(*this);
    platform::CWaitScope wait;
    platform::g_run.HoldPump(true);
    ErrorScope([&] {
        core::SizeReport report;
        if (CQpkPack* pack = SelectedPackage()) {
            m_pCurPackage = pack;
            m_pCurTitleList = m_objects.titleList;
            report = core::SizeSourceTitle(*m_objects.dest, *m_pCurTitleList, *m_pCurPackage);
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
                platform::g_run.HoldPump(false);
                TellChanged(kStrSizeChanged, title);
                platform::g_run.HoldPump(true);
                RefreshDestinationList();
                return;
            }
            report = core::SizeInstalledTitle(*m_objects.dest, *m_objects.titleList, *entry);
        }
        platform::g_run.HoldPump(false);
        ui::RunMessage(core::SizeMessage(report));
        platform::g_run.HoldPump(true);
    });
    platform::g_run.HoldPump(false);
    if (g_error.GetCode() != 0) {
        QuietScope([&] { RefreshDestinationList(); });
        g_error.Clear();
    }
}

void CInstallerDlg::OnInstall() {
    // One walk from the check to the refresh of what the install left.
    const CCommandWalk walk(*this);
    CProgressDlg progress(this);
    platform::CWaitScope wait;
    if (!IsDestinationReady()) {
        AbandonForLostDestination();
        return;
    }
    ErrorScope([&] {
        // Held from the check of the list to the end of the install: no other program's
        // walk comes in between.
        const CDestLock lock(*m_objects.dest, kWindowLockWait);
        bool proceed = true;
        if (ChangedBehindOurBack(*this))
            proceed = ui::RunMessage(ui::MessageBox(kStrErrorCaption, ui::Icon::Exclamation,
                                                    {kStrYes, kStrNo}, 0, kStrInstallChanged)) ==
                      ui::IDOK;
        CQpkPack* pack = SelectedPackage();
        if (proceed && pack) {
            progress.m_nStartMsg = g_msgInstalling;
            m_pCurPackage = pack;
            m_pCurTitleList = m_objects.titleList;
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
    const int result = core::RunInstall(*m_objects.dest, *m_objects.source, *m_pCurTitleList,
                                        *m_pCurPackage, sink);
    progress->EndDialog(result);
    return 0;
}

void CInstallerDlg::OnUninstall() {
    const CCommandWalk walk(*this);
    platform::CWaitScope wait;
    if (!IsDestinationReady()) {
        AbandonForLostDestination();
        return;
    }
    ErrorScope([&] {
        CItlPack* entry = SelectedEntry();
        if (!entry)
            return;
        const std::string title = entry->GetTitle();
        const CDestLock lock(*m_objects.dest, kWindowLockWait);
        if (ChangedBehindOurBack(*this)) {
            TellChanged(kStrUninstallChanged, title);
            RefreshDestinationList();
            return;
        }
        if (!core::ConfirmUninstall(title.c_str()))
            return;
        repaint();
        core::RunUninstall(*m_objects.dest, *m_objects.titleList, *entry,
                           [this] { RefreshDestinationList(); });
    });
    if (g_error.GetCode() != 0) {
        QuietScope([&] { RefreshDestinationList(); });
        g_error.Clear();
    }
    if (m_listDest)
        m_listDest->setFocus(Qt::OtherFocusReason);
}
