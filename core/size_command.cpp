/*
 * Joins the sizing walks to the wording of their result. Both sizing functions measure first and
 * word the figures afterwards, so an error raised by a walk leaves before there is a report.
 * SizeMessage only fills in a spec from a finished report; showing it is up to the caller.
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
    // Affects the wording only when the bytes written and replaced are equal; otherwise
    // ChooseInstall ignores it.
    const bool installed = titleList.FindMatchingPack(&package) != nullptr;
    return ReportInstallSize(figures, installed, package.GetTotalSize(), package.GetTitle());
}

SizeReport SizeInstalledTitle(CDestFileSys& dest, const CItlFile& titleList,
                              const CItlPack& entry) {
    return ReportUninstallSize(MeasureUninstall(dest, titleList, entry), entry.GetTitle());
}

ui::MessageBoxSpec SizeMessage(const SizeReport& report) {
    ui::MessageBoxSpec spec;
    spec.dialog = 110;
    spec.caption = kStrSize;
    spec.icon = ui::Icon::Information;
    spec.button1 = kStrOk;
    spec.button2 = kStrHelp;
    spec.helpContext = 13;
    spec.message = 0; // the text is already formatted
    spec.hasText1 = true;
    spec.text1 = report.text;
    return spec;
}

} // namespace core
