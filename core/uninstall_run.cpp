#include "core/uninstall_run.h"

#include "app/installer_app.h"
#include "core/uninstall_walk.h"
#include "feedback/app_exception.h"

namespace core {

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
