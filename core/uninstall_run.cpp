/*
 * Wraps the uninstall walk in what the user sees: the question before it, the held pump and wait
 * cursor during it, and the notices about kept folders after it. RunUninstall does not ask by
 * itself, so ConfirmUninstall has to be called first.
 */
#include "core/uninstall_run.h"

#include "core/uninstall_walk.h"
#include "feedback/app_exception.h"
#include "formats/rel_path.h"
#include "platform/run_state.h"
#include "platform/ui_hooks.h"
#include "resources/string_ids.h"

#include <algorithm>
#include <string>

namespace core {

bool ConfirmUninstall(const char* title) {
    ui::MessageBoxSpec spec;
    spec.dialog = 111;
    spec.caption = kStrUninstall; // "Uninstall"
    spec.icon = ui::Icon::Exclamation;
    spec.button1 = kStrOk;     // "OK"
    spec.button2 = kStrCancel; // "Cancel"
    spec.button3 = kStrHelp;   // "&Help"
    spec.helpContext = 14;
    spec.message = kStrDeleteQuestion;
    spec.hasText1 = true;
    spec.text1 = title ? title : "";
    return ui::RunMessage(spec) == ui::IDOK;
}

void TellFolderKept(const char* folder) {
    ui::MessageBoxSpec spec;
    spec.dialog = 112;
    spec.caption = kStrUninstall; // "Uninstall"
    spec.icon = ui::Icon::Information;
    spec.button1 = kStrOk; // "OK"
    spec.message = kStrFolderKept;
    spec.hasText1 = true;
    spec.text1 = folder ? folder : "";
    // The uninstall holds the pump; the notice lifts the hold while it is up.
    const bool held = platform::g_run.m_nHold > 0;
    // Lifts and restores the hold only if there was one, so the hold count is the same afterwards.
    if (held)
        platform::g_run.HoldPump(false);
    ui::RunMessage(spec);
    if (held)
        platform::g_run.HoldPump(true);
}

void RunUninstall(CDestFileSys& dest, CItlFile& titleList, CItlPack& entry,
                  const std::function<void()>& afterWalk, UninstallOutcome* pOutcome) {
    UninstallOutcome outcome;
    ErrorScope([&] {
        const platform::CHeldPump held;
        const platform::CWaitScope cursor;
        // May destroy entry, so nothing after this call may use it. If it raises an error, the
        // refresh and the notices are skipped.
        UninstallTitle(dest, titleList, entry, &outcome);
        if (afterWalk)
            afterWalk();
        // Once for each kept folder that is not inside another kept one.
        for (const std::string& folder : outcome.keptFolders) {
            // Compared without regard to case and with a backslash added: "docs\Old" is inside
            // "Docs", but "Docs2" is not, and no folder is inside itself.
            const std::string fold = formats::FoldCase(folder);
            const bool inner =
                std::any_of(outcome.keptFolders.begin(), outcome.keptFolders.end(),
                            [&](const std::string& other) {
                                return fold.starts_with(formats::FoldCase(other) + '\\');
                            });
            if (!inner)
                TellFolderKept(folder.c_str());
        }
    });
    // Handed over before the error is raised, so the caller has the outcome even when the walk
    // failed.
    if (pOutcome)
        *pOutcome = std::move(outcome);
    g_error.ThrowIfError();
}

} // namespace core
