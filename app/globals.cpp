// The application object and the error record live in one translation unit so that they are
// constructed in the order the program relies on; the scratch string and the shared buffer
// are the platform layer's.
#include "app/installer_app.h"
#include "feedback/app_exception.h"

CInstallerApp theApp;
CAppException g_error;

namespace {
// The pump stays still while the error record holds a code.
bool ErrorPending() { return g_error.GetCode() != 0; }
const bool g_pumpWatchesErrors = (platform::SetErrorPendingQuery(ErrorPending), true);
} // namespace
