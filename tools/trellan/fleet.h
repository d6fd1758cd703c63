#pragma once
// Many handhelds at once: the same command on each, in parallel, one link each. Every device
// gets a trellan of its own (a child process with one --port); this one prefixes their
// messages with the port, draws one progress line per device on a terminal and ends with a
// table of the results.
#include "tools/trellan/options.h"

namespace trellan {

// What keeps this command line from running on several devices; empty when it may.
std::string FleetProblem(const Options& opts);

// Runs the command on every device the options name; the exit status: 0 when all did it, 1
// when any failed.
int RunFleet(int argc, const char* const* argv, const Options& opts);

// The descriptor a fleet's child draws its progress line on (one line a change); -1 when
// this run is no child of a fleet.
int FleetProgressFd();

} // namespace trellan
