#pragma once
// The texts come from a language module, found as the windowed program finds it: the one
// named with --module, else the search from the module folder (the default module first when
// there are several; a terminal has no language dialog).
#include <string>

namespace trellan {

// Makes the program's own resources current, then the module's. A named module that cannot
// be loaded is reported (a warning) and the search runs instead. Raises the fatal "no
// localization files" error when there is none.
void SelectModule(const std::string& named);
// Frees the module at the end of the run.
void ReleaseModule();

} // namespace trellan
