/*
 * Asks before a title is uninstalled, runs the removal and names the folders left behind.
 * RunUninstall does not ask by itself, so ConfirmUninstall has to come first. The walk, the
 * caller's refresh and the notices share one error scope: an error in one skips those after it.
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

// Any result but IDOK counts as a refusal.
bool ConfirmUninstall(const char* title) {
    return ui::RunMessage(ui::MessageBox(kStrUninstall, ui::Icon::Exclamation,
                                         {kStrOk, kStrCancel, kStrHelp}, 14, kStrDeleteQuestion,
                                         title ? title : "")) == ui::IDOK;
}

void TellFolderKept(const char* folder) {
    // The uninstall holds the pump; the notice lifts the hold while it is up.
    const platform::CLiftedHold lifted;
    ui::RunMessage(ui::MessageBox(kStrUninstall, ui::Icon::Information, {kStrOk}, 0, kStrFolderKept,
                                  folder ? folder : ""));
}

void RunUninstall(CDestFileSys& dest, CItlFile& titleList, CItlPack& entry,
                  const std::function<void()>& afterWalk, UninstallOutcome* pOutcome,
                  const ProgressSink* progress) {
    UninstallOutcome outcome;
    ErrorScope([&] {
        const platform::CHeldPump held;
        const platform::CWaitScope cursor;
        // The walk may destroy entry, so nothing below may use it.
        UninstallTitle(dest, titleList, entry, &outcome, progress);
        if (afterWalk)
            afterWalk();
        // Once for each kept folder that is not inside another kept one.
        for (const std::string& folder : outcome.keptFolders) {
            const std::string fold = formats::FoldCase(folder);
            const bool inner =
                std::any_of(outcome.keptFolders.begin(), outcome.keptFolders.end(),
                            [&](const std::string& other) {
                                // The added backslash keeps siblings apart: with "GAMES" kept,
                                // "games\maps" is inside it, but "GAMES2" is not, nor is "GAMES"
                                // itself.
                                return fold.starts_with(formats::FoldCase(other) + '\\');
                            });
            if (!inner)
                TellFolderKept(folder.c_str());
        }
    });
    // Handed over before the raise, so a failed walk still reports what it did.
    if (pOutcome)
        *pOutcome = std::move(outcome);
    g_error.ThrowIfError();
}

} // namespace core
