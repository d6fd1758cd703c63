// install: each package in turn, as Install and the progress dialog run it, with the
// progress on the terminal and Ctrl-C as the dialog's Cancel.
#include "app/installer_app.h"
#include "core/install_run.h"
#include "feedback/app_exception.h"
#include "dest/dest_file_sys.h"
#include "dest/dest_lock.h"
#include "filesys/local_file_sys.h"
#include "formats/itl_file.h"
#include "formats/qpk_dir.h"
#include "formats/qpk_pack.h"
#include "platform/ui_hooks.h"
#include "tools/trellan/commands.h"
#include "tools/trellan/destination.h"
#include "tools/trellan/exit_status.h"
#include "tools/trellan/interrupt.h"
#include "tools/trellan/package_file.h"
#include "tools/trellan/progress_bar.h"
#include "tools/trellan/terminal_ui.h"

#include <memory>

namespace trellan {

int CmdInstall(const Options& opts) {
    CDestFileSys& dest = *theApp.m_pDest;
    int status = kExitDone;
    for (const std::string& file : opts.args) {
        auto dir = std::make_unique<CQpkDir>();
        CQpkPack* package = LoadPackageFile(*dir, file);
        // The destination is checked and its list read afresh before every install, as the
        // main dialog does before it opens the progress dialog.
        dest.Probe(true, true);
        // Another run on the same card is waited for; the list is read once it has finished.
        const CDestLock lock(dest, kBatchLockWait, TellWaitingForCard);
        ReloadTitleList();
        ClearDeclined();
        int result = ui::IDOK;
        {
            TerminalProgress progress;
            InterruptScope interrupts(InterruptMode::ask, &progress);
            result = core::RunInstall(dest, *theApp.m_pSource, *theApp.m_pTitleList, *package,
                                      progress.Sink());
        }
        g_error.ThrowIfError();
        if (result == ui::IDCANCEL || theApp.IsCancelRequested())
            return kExitDeclined; // the title stays partial, as a cancel leaves it
        if (WasDeclined())
            status = kExitDeclined; // not reinstalled; the others still are
        if (TakeInterrupt())
            return kExitDeclined;
    }
    return status;
}

} // namespace trellan
