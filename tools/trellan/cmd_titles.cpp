// titles and packages: the two lists of the main dialog, one entry a line.
#include "app/installer_app.h"
#include "feedback/app_exception.h"
#include "filesys/local_file_sys.h"
#include "formats/itl_file.h"
#include "formats/itl_pack.h"
#include "formats/qpk_dir.h"
#include "formats/qpk_pack.h"
#include "platform/format.h"
#include "platform/resources.h"
#include "resources/string_ids.h"
#include "tools/common/terminal_text.h"
#include "tools/trellan/commands.h"
#include "tools/trellan/destination.h"
#include "tools/trellan/exit_status.h"
#include "tools/trellan/package_file.h"

#include <cstdio>
#include <cstring>
#include <memory>

namespace trellan {

// The list goes to standard output, one title a line; that there is none is said on standard
// error, so that a script reading the titles reads none.
int CmdTitles(const Options&) {
    const ListFound found = ReadTitleListAsItIs();
    const std::string partial = res::String(kStrPartial);
    const CItlFile& list = *theApp.m_pTitleList;
    if (found == ListFound::damaged)
        return kExitFailed; // said by the reader
    if (found == ListFound::missing)
        std::fprintf(stderr, "%s\n", res::String(kStrNoTitleList).c_str());
    else if (list.GetPackCount() == 0)
        std::fprintf(stderr, "%s\n", res::String(kStrNoTitles).c_str());
    for (int i = 0; i < list.GetPackCount(); ++i) {
        const CItlPack* pack = list.GetPack(i);
        std::printf("%s%s\n", tools::TerminalText(pack->GetTitle()).c_str(),
                    pack->IsComplete() ? "" : partial.c_str());
    }
    return kExitDone;
}

// Title, a tab, the file name. Damaged packages are reported by the reader and left out.
int CmdPackages(const Options& opts) {
    SetSourceFolder(opts.args.empty() ? std::string(".") : opts.args[0]);
    auto dir = std::make_unique<CQpkDir>();
    dir->Scan(theApp.m_pSource);
    for (int i = 0; i < dir->GetPackCount(); ++i) {
        const CQpkPack* pack = dir->GetPack(i);
        const char* name = std::strrchr(pack->GetPath(), '\\');
        std::printf("%s\t%s\n", tools::TerminalText(pack->GetTitle()).c_str(),
                    tools::TerminalText(name ? name + 1 : pack->GetPath()).c_str());
    }
    if (dir->GetPackCount() == 0)
        std::fprintf(stderr, "%s\n",
                     platform::FormatPlaceholders(
                         res::String(kStrNoPackages),
                         tools::TerminalText(opts.args.empty() ? "." : opts.args[0]).c_str(),
                         nullptr)
                         .c_str());
    delete theApp.m_pPackages;
    theApp.m_pPackages = dir.release();
    return kExitDone;
}

} // namespace trellan
