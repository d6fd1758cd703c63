#include "tools/trellan/run.h"

#include "app/installer_app.h"
#include "app/run_objects.h"
#include "feedback/app_exception.h"
#include "tools/trellan/command_help.h"
#include "tools/trellan/commands.h"
#include "tools/trellan/destination.h"
#include "tools/trellan/exit_status.h"
#include "tools/trellan/fleet.h"
#include "tools/trellan/interrupt.h"
#include "tools/trellan/link_trace.h"
#include "tools/trellan/module_setup.h"
#include "tools/trellan/options.h"
#include "tools/trellan/progress_bar.h"
#include "tools/trellan/terminal_ui.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace trellan {

int Run(int argc, const char* const* argv) {
    Options opts;
    const std::string problem = ParseOptions(argc, argv, opts);
    if (!problem.empty()) {
        std::fprintf(stderr, "trellan: %s\nTry 'trellan --help'.\n", problem.c_str());
        return kExitUsage;
    }
    if (opts.help) {
        const std::string own = CommandHelp(opts.command);
        std::fputs(own.empty() ? kUsageText : own.c_str(), stdout);
        return kExitDone;
    }
    if (opts.IsFleet())
        return RunFleet(argc, argv, opts);
    InstallTerminalUi(opts.answers);
    InstallProgressHook();
    InstallInterruptHandler();
    RegisterAppMessages();

    int status = kExitFailed;
    ErrorScope([&] {
        SelectModule(opts.module);
        if (!opts.trace.empty() && !StartLinkTrace(opts.trace)) {
            std::fprintf(stderr, "trellan: %s: %s\n", opts.trace.c_str(), std::strerror(errno));
            status = kExitFailed;
            return;
        }
        CreateAppObjects();
        CheckHostFiles(opts);
        if (!OpenDestination(opts)) {
            status = kExitDeclined; // the connection attempt was cancelled
            return;
        }
        try {
            status = RunCommand(opts);
        } catch (const Interrupted&) {
            status = kExitDeclined;
        }
    });
    if (g_error.GetCode() != 0) {
        // Shown once: an error the reader or the title list has shown already stays quiet.
        g_error.Report(true);
        status = kExitFailed;
    }
    BreakProgressLine();
    std::fflush(stdout);
    {
        // Leaving the handheld's transfer mode is part of the run: no Ctrl-C in the middle.
        InterruptScope interrupts(InterruptMode::defer);
        DeleteRunObjects(); // the handheld's file system sends the exit command
    }
    StopLinkTrace();
    ReleaseModule();
    return status;
}

} // namespace trellan
