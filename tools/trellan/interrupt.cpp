/*
 * A Ctrl-C is handled in two steps: the signal handler either ends the process or only sets a
 * flag, and ordinary code acts on the flag later. In ask mode the pump hook takes it and puts the
 * question; in defer mode the stopRequested hook reads it without clearing, while TakeInterrupt
 * reads and clears it. InterruptScope sets the mode and restores the earlier one, so scopes can
 * nest.
 */
#include "tools/trellan/interrupt.h"

#include "app/installer_app.h"
#include "platform/resources.h"
#include "platform/ui_hooks.h"
#include "resources/string_ids.h"
#include "tools/trellan/exit_status.h"
#include "tools/trellan/progress_bar.h"

#include <csignal>
#include <unistd.h>

namespace trellan {

namespace {

volatile sig_atomic_t g_mode = static_cast<sig_atomic_t>(InterruptMode::exit);
volatile sig_atomic_t g_pending = 0;
TerminalProgress* g_progress = nullptr;

// Runs in signal context, hence only write and _exit, which are async-signal-safe; _exit runs no
// destructors.
void OnInterrupt(int) {
    if (g_mode == static_cast<sig_atomic_t>(InterruptMode::exit)) {
        static const char kNewline = '\n';
        (void)!write(STDERR_FILENO, &kNewline, 1);
        _exit(kExitDeclined);
    }
    g_pending = 1;
}

// The progress dialog's Cancel, at the pump.
void AskToStop() {
    if (g_pending == 0 || g_mode != static_cast<sig_atomic_t>(InterruptMode::ask) ||
        theApp.IsCancelRequested())
        return;
    // Cleared before the question, so a Ctrl-C pressed meanwhile counts as a new one.
    g_pending = 0;
    if (ui::RunMessage(ui::MessageBox(kStrStopCaption, ui::Icon::Question, {kStrYes, kStrNo}, 0,
                                      kStrStopQuestion)) != ui::IDOK)
        return;
    if (g_progress)
        g_progress->SetStatus(res::String(kStrCancelling));
    theApp.RequestCancel();
}

} // namespace

void InstallInterruptHandler() {
    struct sigaction action = {};
    action.sa_handler = OnInterrupt;
    sigemptyset(&action.sa_mask);
    // Restartable system calls resume after the signal instead of failing with EINTR.
    action.sa_flags = SA_RESTART;
    sigaction(SIGINT, &action, nullptr);
    ui::hooks().pumpEvents = AskToStop;
    // An uninstall has no cancel, but ends at its next item, its title list written.
    ui::hooks().stopRequested = [] {
        return g_pending != 0 && g_mode == static_cast<sig_atomic_t>(InterruptMode::defer);
    };
}

InterruptScope::InterruptScope(InterruptMode mode, TerminalProgress* progress)
    : m_previous(static_cast<InterruptMode>(g_mode)), m_previousProgress(g_progress) {
    g_progress = progress;
    g_mode = static_cast<sig_atomic_t>(mode);
}

InterruptScope::~InterruptScope() {
    g_mode = static_cast<sig_atomic_t>(m_previous);
    g_progress = m_previousProgress;
}

bool TakeInterrupt() {
    const bool pending = g_pending != 0;
    g_pending = 0;
    return pending;
}

} // namespace trellan
