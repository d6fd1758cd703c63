/*
 * Runs the command named in the options through a table of functions, and rewrites a recorded file
 * error so that it names the path the user typed.
 */
#include "tools/trellan/commands.h"

#include "feedback/app_exception.h"
#include "feedback/feedback_errors.h"
#include "tools/trellan/exit_status.h"

#include <string_view>

namespace trellan {

void NotFoundAsPath(const std::string& typed) {
    const uint32_t code = g_error.GetCode();
    // A path error whose first text is empty names no path, so it is rewritten too; one that
    // already has a text is kept.
    const bool unnamed = code == kErrPathNotFound && g_error.m_szText1[0] == '\0';
    if (code == kErrFileNotFound || unnamed) {
        g_error.Clear();
        g_error.Set(kErrPathNotFound, 0, typed.empty() ? nullptr : typed.c_str());
    }
}

int RunCommand(const Options& opts) {
    struct Entry {
        std::string_view name;
        int (*run)(const Options&);
    };
    static constexpr Entry kTable[] = {
        {"ports", CmdPorts},     {"drives", CmdDrives},       {"ls", CmdLs},
        {"titles", CmdTitles},   {"packages", CmdPackages},   {"size", CmdSize},
        {"install", CmdInstall}, {"uninstall", CmdUninstall}, {"get", CmdGet},
        {"put", CmdPut},         {"backup", CmdBackup},       {"restore", CmdRestore},
        {"verify", CmdVerify},   {"mount", CmdMount},
    };
    for (const Entry& e : kTable)
        if (e.name == opts.command)
            return e.run(opts);
    // An unknown name runs nothing and prints nothing here; the caller sees just the status.
    return kExitUsage;
}

} // namespace trellan
