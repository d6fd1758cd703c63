#pragma once
// The uninstall as the main dialog runs it once the user has confirmed.
#include "core/progress_sink.h"

#include <functional>

class CDestFileSys;
class CItlFile;
class CItlPack;

namespace core {

struct UninstallOutcome;

// Asks question 4 ("This will completely delete '%1'...") for the title; true on OK.
bool ConfirmUninstall(const char* title);

// Runs UninstallTitle with the pump held and the wait cursor shown, then afterWalk (the
// destination refresh; may be empty) inside the same scope, then tells once of each folder
// kept because it holds other files. Raises the first error. pOutcome (may be null) gets
// what the walk could not do; progress (may be null) follows the walk's items.
void RunUninstall(CDestFileSys& dest, CItlFile& titleList, CItlPack& entry,
                  const std::function<void()>& afterWalk, UninstallOutcome* pOutcome = nullptr,
                  const ProgressSink* progress = nullptr);

// The notice that folder was kept because it holds other files (string 87).
void TellFolderKept(const char* folder);

} // namespace core
