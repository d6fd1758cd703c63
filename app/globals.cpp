// The application object. The error record is feedback's and the scratch string, the shared
// buffer and the run state are the platform layer's, each in its own translation unit, so
// their construction order is not fixed; none of their constructors or destructors uses
// another. theApp binds its run-state members to platform::g_run, which takes only that
// object's address.
#include "app/installer_app.h"

CInstallerApp theApp;
