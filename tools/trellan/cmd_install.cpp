// install: each package in turn, as Install and the progress dialog run it, with the
// progress on the terminal and Ctrl-C as the dialog's Cancel.
#include "app/installer_app.h"
#include "core/install_run.h"
#include "dest/dest_file_sys.h"
#include "dest/dest_lock.h"
#include "feedback/app_exception.h"
#include "filesys/local_file_sys.h"
#include "formats/itl_file.h"
#include "formats/qpk_dir.h"
#include "formats/qpk_item.h"
#include "formats/qpk_pack.h"
#include "platform/format.h"
#include "platform/resources.h"
#include "platform/ui_hooks.h"
#include "resources/string_ids.h"
#include "tools/common/counts.h"
#include "tools/common/terminal_text.h"
#include "tools/trellan/commands.h"
#include "tools/trellan/destination.h"
#include "tools/trellan/exit_status.h"
#include "tools/trellan/interrupt.h"
#include "tools/trellan/package_file.h"
#include "tools/trellan/progress_bar.h"
#include "tools/trellan/terminal_ui.h"

#include <cstdio>
#include <memory>

namespace trellan {

namespace {

void Say(const std::string& text) {
    std::fprintf(stderr, "%s\n", text.c_str());
}

// The error as the window shows it, then what the terminal can add: the figures of a
// destination without room, and after a lost link the cable and what became of the title.
int ReportFailedInstall(const CQpkPack& package) {
    const uint16_t message = ErrMessage(g_error.GetCode());
    const std::string text1 = g_error.m_szText1, text2 = g_error.m_szText2;
    const bool shown = g_error.m_bShown != 0;
    g_error.Report(true);
    if (message == kStrNoRoom && !text1.empty() && !text2.empty()) {
        Say(platform::FormatPlaceholders(res::String(kStrRoomFigures), text1.c_str(),
                                         text2.c_str()));
    } else if (!shown && (message == kStrNotResponding || message == kStrConnectionLost ||
                          message == kStrCommError)) {
        if (message != kStrConnectionLost)
            Say(res::String(kStrConnectionLost));
        const std::string title = tools::TerminalText(package.GetTitle());
        Say(platform::FormatPlaceholders(res::String(kStrInstallBroken), title.c_str(), nullptr));
    }
    return kExitFailed;
}

void PrintSummary(const CQpkPack& package) {
    long long files = 0, folders = 0, bytes = 0;
    for (int i = 0; i < package.GetItemCount(); ++i) {
        const CQpkItem* item = package.GetItem(i);
        if (item->IsDir())
            ++folders;
        else
            ++files, bytes += item->GetSize();
    }
    std::printf("Installed '%s': %s, %s (%s)\n", tools::TerminalText(package.GetTitle()).c_str(),
                tools::Counted(files, "file", "files").c_str(),
                tools::Counted(folders, "folder", "folders").c_str(),
                tools::Counted(bytes, "byte", "bytes").c_str());
}

} // namespace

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
            progress.ShowTimeLeft();
            InterruptScope interrupts(InterruptMode::ask, &progress);
            result = core::RunInstall(dest, *theApp.m_pSource, *theApp.m_pTitleList, *package,
                                      progress.Sink());
        }
        if (g_error.GetCode() != 0)
            return ReportFailedInstall(*package);
        if (result == ui::IDCANCEL || theApp.IsCancelRequested())
            return kExitDeclined; // the title stays partial, as a cancel leaves it
        if (WasDeclined())
            status = kExitDeclined; // not reinstalled; the others still are
        else
            PrintSummary(*package);
        if (TakeInterrupt())
            return kExitDeclined;
    }
    return status;
}

} // namespace trellan
