/*
 * Deletes the module theApp points to before a fresh object overwrites that pointer, then resets
 * the other globals.
 */
#include "tests/support/fresh_run_state.h"

#include "app/installer_app.h"
#include "app/run_objects.h"
#include "feedback/app_exception.h"
#include "platform/res_module.h"
#include "platform/resources.h"
#include "platform/run_state.h"

namespace test_support {

void ResetRunState() {
    DeleteRunObjects();
    if (theApp.m_hResModule) {
        // The current module must not be the one about to be deleted.
        if (res::Current() == theApp.m_hResModule)
            res::MakeProgramCurrent();
        delete theApp.m_hResModule;
    }
    theApp = CInstallerApp();
    platform::g_run = platform::CRunState();
    g_error.Clear();
}

} // namespace test_support
