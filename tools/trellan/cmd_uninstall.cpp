// uninstall: each title in turn, after the same confirmation as the Uninstall button.
#include "app/installer_app.h"
#include "core/message_text.h"
#include "core/uninstall_run.h"
#include "core/uninstall_walk.h"
#include "dest/dest_file_sys.h"
#include "dest/dest_lock.h"
#include "feedback/app_exception.h"
#include "formats/itl_file.h"
#include "formats/itl_pack.h"
#include "platform/resources.h"
#include "platform/ui_hooks.h"
#include "resources/string_ids.h"
#include "tools/common/counts.h"
#include "tools/common/terminal_text.h"
#include "tools/trellan/commands.h"
#include "tools/trellan/destination.h"
#include "tools/trellan/exit_status.h"
#include "tools/trellan/interrupt.h"
#include "tools/trellan/progress_bar.h"
#include "tools/trellan/terminal_ui.h"

#include <cstdio>
#include <string>

namespace trellan {

int CmdUninstall(const Options& opts) {
    CDestFileSys& dest = *theApp.m_pDest;
    int status = kExitDone;
    for (const std::string& title : opts.args) {
        dest.Probe(true, true);
        // Another run on the same card is waited for; the list is read once it has finished.
        const CDestLock lock(dest, kBatchLockWait, TellWaitingForCard);
        ReloadTitleList();
        CItlPack* entry = FindTitle(*theApp.m_pTitleList, title.c_str());
        if (!entry) {
            std::fprintf(stderr, "trellan: '%s' is not installed on the destination\n",
                         tools::TerminalText(title).c_str());
            return kExitFailed;
        }
        ClearDeclined();
        if (!core::ConfirmUninstall(entry->GetTitle())) {
            status = kExitDeclined;
            continue;
        }
        const std::string name = tools::TerminalText(entry->GetTitle()); // the entry may go
        core::UninstallOutcome outcome;
        {
            TerminalProgress progress;
            progress.SetStatus(core::FormatText(res::String(kStrUninstalling),
                                                {core::TextArg::Text(entry->GetTitle())}));
            progress.CountItems("removed");
            core::ProgressSink sink = progress.Sink();
            // The pace is taken from the first deletion on, not from the list's first save.
            bool paced = false;
            sink.repaint = [&] {
                if (!paced && progress.Fields().total > 0) {
                    progress.ShowTimeLeft();
                    paced = true;
                }
                progress.Update();
            };
            // No cancel here: the title list must be written at the end whatever happens.
            InterruptScope interrupts(InterruptMode::defer);
            core::RunUninstall(dest, *theApp.m_pTitleList, *entry, {}, &outcome, &sink);
        }
        // Question 48 answered Continue (--yes) says nothing more: name what stayed.
        for (const std::string& path : outcome.notRemoved)
            std::fprintf(stderr, "trellan: '%s' could not be removed\n",
                         tools::TerminalText(path).c_str());
        if (!outcome.titleLeft) {
            std::string shared;
            if (outcome.sharedFiles > 0)
                shared = "; " + tools::Counted(outcome.sharedFiles, "file", "files") +
                         " kept for the other titles";
            std::printf("Uninstalled '%s': %s, %s removed%s\n", name.c_str(),
                        tools::Counted(outcome.removedFiles, "file", "files").c_str(),
                        tools::Counted(outcome.removedFolders, "folder", "folders").c_str(),
                        shared.c_str());
        } else if (outcome.notRemoved.empty()) {
            std::printf("'%s' is still installed, partial\n", name.c_str());
        } else {
            std::printf("'%s' is still installed, partial: %s could not be removed\n", name.c_str(),
                        tools::Counted(static_cast<long long>(outcome.notRemoved.size()),
                                       "file or folder", "files or folders")
                            .c_str());
        }
        if (WasDeclined()) // Stop at a file in use
            status = kExitDeclined;
        else if (outcome.titleLeft && !outcome.notRemoved.empty())
            status = kExitFailed; // the title is still there, partial
        if (TakeInterrupt())
            return kExitDeclined;
    }
    return status;
}

} // namespace trellan
