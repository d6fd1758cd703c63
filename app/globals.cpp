// The global objects live in one translation unit so that they are constructed in the order
// the program relies on: the scratch string, the application object, the error record.
#include "app/installer_app.h"
#include "feedback/app_exception.h"

std::string g_scratch;
CInstallerApp theApp;
CAppException g_error;
char g_szBuffer[kBufferSize];
