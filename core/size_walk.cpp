#include "core/size_walk.h"

#include "app/installer_app.h"
#include "core/per_file_decision.h"
#include "feedback/app_exception.h"
#include "filesys/dest_file_sys.h"
#include "formats/qpk_item.h"
#include "formats/qpk_pack.h"

#include <algorithm>

namespace core {

namespace {
int32_t Saturated(int64_t value) {
    return static_cast<int32_t>(std::clamp<int64_t>(value, INT32_MIN, INT32_MAX));
}
} // namespace

InstallFigures MeasureInstall(CDestFileSys& dest, const CItlFile& titleList,
                              const CQpkPack& package) {
    char saved[kMaxPath + 1];
    dest.CopyPath(saved);
    InstallFigures figures;
    int64_t needed = 0, replaced = 0;
    ErrorScope([&] {
        theApp.PumpMessages();
        dest.Probe(true, true);
        PriorRecords prior;
        prior.Take(titleList, package);
        for (int i = 0; i < package.GetItemCount(); ++i) {
            theApp.PumpMessages();
            if (theApp.IsCancelRequested())
                break;
            const CQpkItem* item = package.GetItem(i);
            if (item->IsDir())
                continue;
            const FileDecision decision = DecideFile(dest, saved, *item, prior);
            if (!decision.write)
                continue;
            needed += item->GetSize();
            replaced += decision.replaced;
            figures.newer = figures.newer || decision.newer;
        }
    });
    figures.needed = Saturated(needed);
    figures.replaced = Saturated(replaced);
    dest.RestorePath(saved);
    g_error.ThrowIfError();
    return figures;
}

} // namespace core
