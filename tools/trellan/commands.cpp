#include "tools/trellan/commands.h"

#include "tools/trellan/exit_status.h"

#include <string_view>

namespace trellan {

int RunCommand(const Options& opts) {
    struct Entry {
        std::string_view name;
        int (*run)(const Options&);
    };
    static constexpr Entry kTable[] = {
        {"ports", CmdPorts},     {"drives", CmdDrives},       {"ls", CmdLs},
        {"titles", CmdTitles},   {"packages", CmdPackages},   {"size", CmdSize},
        {"install", CmdInstall}, {"uninstall", CmdUninstall}, {"get", CmdGet},
        {"put", CmdPut},
    };
    for (const Entry& e : kTable)
        if (e.name == opts.command)
            return e.run(opts);
    return kExitUsage;
}

} // namespace trellan
