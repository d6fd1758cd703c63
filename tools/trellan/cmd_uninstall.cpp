// uninstall: each title in turn, after the same confirmation as the Uninstall button.
#include "app/installer_app.h"
#include "core/uninstall_run.h"
#include "feedback/app_exception.h"
#include "filesys/dest_file_sys.h"
#include "formats/itl_file.h"
#include "formats/itl_pack.h"
#include "platform/ui_hooks.h"
#include "tools/trellan/commands.h"
#include "tools/trellan/destination.h"
#include "tools/trellan/exit_status.h"
#include "tools/trellan/interrupt.h"
#include "tools/trellan/terminal_ui.h"

#include <cstdio>

namespace trellan {

namespace {

constexpr uint16_t kStrUninstall = 20;
constexpr uint16_t kStrOk = 21;
constexpr uint16_t kStrHelp = 22;
constexpr uint16_t kStrCancel = 24;
constexpr uint16_t kStrConfirm = 4;
constexpr uint16_t kHelpUninstall = 14;

bool Confirm(const char* title) {
    ui::MessageBoxSpec spec;
    spec.dialog = 111;
    spec.caption = kStrUninstall;
    spec.icon = ui::Icon::Exclamation;
    spec.button1 = kStrOk;
    spec.button2 = kStrCancel;
    spec.button3 = kStrHelp;
    spec.helpContext = kHelpUninstall;
    spec.message = kStrConfirm;
    spec.hasText1 = true;
    spec.text1 = title;
    return ui::RunMessage(spec) == ui::IDOK;
}

} // namespace

int CmdUninstall(const Options& opts) {
    CDestFileSys& dest = *theApp.m_pDest;
    int status = kExitDone;
    for (const std::string& title : opts.args) {
        dest.Probe(true, true);
        ReloadTitleList();
        CItlPack* entry = FindTitle(*theApp.m_pTitleList, title.c_str());
        if (!entry) {
            std::fprintf(stderr, "trellan: '%s' is not installed on the destination\n",
                         title.c_str());
            return kExitFailed;
        }
        ClearDeclined();
        if (!Confirm(entry->GetTitle())) {
            status = kExitDeclined;
            continue;
        }
        {
            // No cancel here: the title list must be written at the end whatever happens.
            InterruptScope interrupts(InterruptMode::defer);
            core::RunUninstall(dest, *theApp.m_pTitleList, *entry, {});
        }
        if (WasDeclined()) // Stop at a file in use
            status = kExitDeclined;
        if (TakeInterrupt())
            return kExitDeclined;
    }
    return status;
}

} // namespace trellan
