#pragma once
// The uninstall as the main dialog runs it once the user has confirmed.
#include <functional>

class CDestFileSys;
class CItlFile;
class CItlPack;

namespace core {

// Asks question 4 ("This will completely delete '%1'...") for the title; true on OK.
bool ConfirmUninstall(const char* title);

// Runs UninstallTitle with the pump held and the wait cursor shown, then afterWalk (the
// destination refresh; may be empty) inside the same scope. Raises the first error.
void RunUninstall(CDestFileSys& dest, CItlFile& titleList, CItlPack& entry,
                  const std::function<void()>& afterWalk);

} // namespace core
