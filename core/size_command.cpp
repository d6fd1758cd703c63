/*
 * Answers the Size command in two steps: one of two functions measures a package or an installed
 * title into a SizeReport, then SizeMessage wraps its text in a message box.
 */
#include "core/size_command.h"

#include "core/size_walk.h"
#include "core/uninstall_walk.h"
#include "formats/itl_file.h"
#include "formats/itl_pack.h"
#include "formats/qpk_pack.h"
#include "resources/string_ids.h"

namespace core {

SizeReport SizeSourceTitle(CDestFileSys& dest, const CItlFile& titleList, const CQpkPack& package) {
    const InstallFigures figures = MeasureInstall(dest, titleList, package);
    const bool installed = titleList.FindMatchingPack(&package) != nullptr;
    return ReportInstallSize(figures, installed, package.GetTotalSize(), package.GetTitle());
}

// The entry must still belong to titleList: OnSizeInfo gives up first when HasDestinationChanged
// has replaced the list, since its entries then dangle.
SizeReport SizeInstalledTitle(CDestFileSys& dest, const CItlFile& titleList,
                              const CItlPack& entry) {
    return ReportUninstallSize(MeasureUninstall(dest, titleList, entry), entry.GetTitle());
}

// Only builds the box; the caller runs it, so OnSizeInfo can lift its pump hold just for the
// display.
ui::MessageBoxSpec SizeMessage(const SizeReport& report) {
    // The text is already formatted: no message of its own.
    return ui::MessageBox(kStrSize, ui::Icon::Information, {kStrOk, kStrHelp}, 13, 0, report.text);
}

} // namespace core
