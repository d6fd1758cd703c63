#pragma once
// The install as the progress dialog runs it: measure, ask when there is nothing to change,
// check the room, install, and fill the bar.
#include "core/progress_sink.h"

class CDestFileSys;
class CFileSys;
class CItlFile;
class CQpkPack;

namespace core {

// Runs with the wait cursor shown except while files are copied. Errors stay recorded in
// g_error for the caller to report. Returns how the progress dialog ends: IDCANCEL when a
// cancel was requested, IDOK otherwise (also when question 83 was answered No).
int RunInstall(CDestFileSys& dest, CFileSys& source, CItlFile& titleList, CQpkPack& package,
               const ProgressSink& sink);

// Question 83 ("Package '%1' is already installed..."), as RunInstall asks it.
bool AskReinstall(const char* title);

// Waits ms milliseconds by the tick count without dispatching anything.
void HoldWithoutPump(uint32_t ms);

} // namespace core
