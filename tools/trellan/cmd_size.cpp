// size: the Size command's own text, for a package or for an installed title.
#include "app/installer_app.h"
#include "core/size_report.h"
#include "core/size_walk.h"
#include "core/uninstall_walk.h"
#include "feedback/app_exception.h"
#include "filesys/dest_file_sys.h"
#include "formats/itl_file.h"
#include "formats/itl_pack.h"
#include "formats/qpk_dir.h"
#include "formats/qpk_pack.h"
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
    ReloadTitleList();
    CItlFile& list = *theApp.m_pTitleList;
    core::SizeReport report;
    if (opts.sizeTitle) {
        CItlPack* entry = FindTitle(list, opts.args[0].c_str());
        if (!entry) {
            std::fprintf(stderr, "trellan: '%s' is not installed on the destination\n",
                         opts.args[0].c_str());
            return kExitFailed;
        }
        const int32_t freed = core::MeasureUninstall(*theApp.m_pDest, list, *entry);
        report = core::ReportUninstallSize(freed, entry->GetTitle());
    } else {
        auto dir = std::make_unique<CQpkDir>();
        CQpkPack* package = LoadPackageFile(*dir, opts.args[0]);
        const core::InstallFigures figures = core::MeasureInstall(*theApp.m_pDest, list, *package);
        report = core::ReportInstallSize(figures, list.FindMatchingPack(package) != nullptr,
                                         package->GetTotalSize(), package->GetTitle());
    }
    std::printf("%s\n", report.text.c_str());
    return kExitDone;
}

} // namespace trellan
