// mount: a drive of the destination as a folder of this computer until it is unmounted.
#include "app/installer_app.h"
#include "dest/dest_file_sys.h"
#include "feedback/app_exception.h"
#include "mount/fuse_mount.h"
#include "mount/mount_fs.h"
#include "tools/trellan/commands.h"
#include "tools/trellan/destination.h"
#include "tools/trellan/exit_status.h"
#include "tools/trellan/trellan_errors.h"

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <sys/stat.h>

namespace trellan {

namespace {

// A folder of this user's only, for the files the mount keeps; gone with the mount.
struct SpillFolder {
    std::string path;
    SpillFolder() {
        const char* tmp = std::getenv("TMPDIR");
        std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/trellan-mount-XXXXXX";
        if (::mkdtemp(pattern.data()))
            path = pattern;
    }
    ~SpillFolder() {
        std::error_code ec;
        if (!path.empty())
            std::filesystem::remove_all(path, ec);
    }
};

} // namespace

int CmdMount(const Options& opts) {
    CDestFileSys& dest = *theApp.m_pDest;
    const char letter =
        static_cast<char>(std::toupper(static_cast<unsigned char>(opts.args[0][0])));
    const std::string root = std::string(1, letter) + ":\\";
    const std::string& folder = opts.args[1];
    dest.SetPath(root.c_str());
    dest.Exists(true); // a drive the destination lacks ends here with its own message
    struct stat st {};
    if (::stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
        g_error.SetAndThrow(kErrMountFailed, 0, folder.c_str(),
                            std::strerror(errno == 0 ? ENOTDIR : errno));
    SpillFolder spill;
    if (spill.path.empty())
        g_error.SetAndThrow(kErrMountFailed, 0, folder.c_str(), std::strerror(errno));
    // After a failure of the link the next call connects again, as a new run would.
    auto reconnect = [&opts]() {
        return ErrorScope([&] {
            theApp.m_pDest->Drop();
            if (!OpenDestination(opts))
                g_error.ThrowError(kErrMountFailed);
        });
    };
    mount::MountFs fs(dest, root, spill.path, reconnect);
    std::fprintf(stderr, "trellan: %c: is the folder %s until 'fusermount3 -u %s' or Ctrl-C\n",
                 letter, folder.c_str(), folder.c_str());
    std::string problem;
    const int r = mount::Serve(fs, folder, &problem);
    if (r != 0 && !problem.empty())
        g_error.SetAndThrow(kErrMountFailed, 0, folder.c_str(), problem.c_str());
    return r == 0 ? kExitDone : kExitFailed;
}

} // namespace trellan
