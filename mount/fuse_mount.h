#pragma once
// The mount itself: the FUSE 3 session that serves a MountFs at a host folder until it is
// unmounted (fusermount3 -u) or the program gets SIGINT, SIGTERM or SIGHUP. One request at a
// time, in this thread.
#include <string>

namespace mount {

class MountFs;

// 0 after an unmount; otherwise what kept the folder from being mounted (*problem says it).
int Serve(MountFs& fs, const std::string& folder, std::string* problem);

} // namespace mount
