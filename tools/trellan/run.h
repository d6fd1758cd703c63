#pragma once
// One run of trellan: parse, load the texts, open the destination, run the command, report.

namespace trellan {

// The exit status of the run (exit_status.h).
int Run(int argc, const char* const* argv);

} // namespace trellan
