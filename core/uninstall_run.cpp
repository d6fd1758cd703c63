#include "core/uninstall_run.h"

#include "app/installer_app.h"
#include "core/uninstall_walk.h"
#include "feedback/app_exception.h"
#include "platform/ui_hooks.h"

namespace core {

bool ConfirmUninstall(const char* title) {
    ui::MessageBoxSpec spec;
    spec.dialog = 111;
    spec.caption = 20; // "Uninstall"
    spec.icon = ui::Icon::Exclamation;
    spec.button1 = 21; // "OK"
    spec.button2 = 24; // "Cancel"
    spec.button3 = 22; // "&Help"
    spec.helpContext = 14;
    spec.message = 4;
    spec.hasText1 = true;
    spec.text1 = title ? title : "";
    return ui::RunMessage(spec) == ui::IDOK;
}

void RunUninstall(CDestFileSys& dest, CItlFile& titleList, CItlPack& entry,
                  const std::function<void()>& afterWalk) {
    bool held = false, cursor = false;
    ErrorScope([&] {
        theApp.HoldPump(true);
        held = true;
        theApp.DoWaitCursor(1);
        cursor = true;
        UninstallTitle(dest, titleList, entry);
        if (afterWalk)
            afterWalk();
    });
    if (cursor)
        theApp.DoWaitCursor(-1);
    if (held)
        theApp.HoldPump(false);
    g_error.ThrowIfError();
}

} // namespace core
