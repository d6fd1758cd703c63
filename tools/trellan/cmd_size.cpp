// size: the Size command's own text, for a package or for an installed title.
#include "app/installer_app.h"
#include "core/size_command.h"
#include "dest/dest_file_sys.h"
#include "feedback/app_exception.h"
#include "formats/itl_file.h"
#include "formats/itl_pack.h"
#include "formats/qpk_dir.h"
#include "formats/qpk_pack.h"
#include "tools/common/terminal_text.h"
#include "tools/trellan/commands.h"
#include "tools/trellan/destination.h"
#include "tools/trellan/exit_status.h"
#include "tools/trellan/package_file.h"

#include <cstdio>
#include <memory>

namespace trellan {

namespace {

// The pump is held for the whole command, as the Size button holds it.
struct PumpHold {
    PumpHold() { theApp.HoldPump(true); }
    ~PumpHold() { theApp.HoldPump(false); }
};

} // namespace

int CmdSize(const Options& opts) {
    PumpHold hold;
    ReadTitleListAsItIs();
    CItlFile& list = *theApp.m_pTitleList;
    core::SizeReport report;
    if (opts.sizeTitle) {
        CItlPack* entry = FindTitle(list, opts.args[0].c_str());
        if (!entry) {
            std::fprintf(stderr, "trellan: '%s' is not installed on the destination\n",
                         tools::TerminalText(opts.args[0]).c_str());
            return kExitFailed;
        }
        report = core::SizeInstalledTitle(*theApp.m_pDest, list, *entry);
    } else {
        auto dir = std::make_unique<CQpkDir>();
        CQpkPack* package = LoadPackageFile(*dir, opts.args[0]);
        report = core::SizeSourceTitle(*theApp.m_pDest, list, *package);
    }
    std::printf("%s\n", tools::TerminalLines(report.text).c_str());
    return kExitDone;
}

} // namespace trellan
