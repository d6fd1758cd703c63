// verify [TITLE...] --packages FOLDER: reads back every file an installed title records and
// compares it byte for byte with its package, for the files whose recorded version is the
// package's. It writes nothing, not even a missing title list.
#include "app/installer_app.h"
#include "core/version_number.h"
#include "dest/dest_file_sys.h"
#include "feedback/app_exception.h"
#include "filesys/local_file_sys.h"
#include "formats/format_errors.h"
#include "formats/itl_file.h"
#include "formats/itl_item.h"
#include "formats/itl_pack.h"
#include "formats/qpk_dir.h"
#include "formats/qpk_item.h"
#include "formats/qpk_pack.h"
#include "formats/rel_path.h"
#include "platform/resources.h"
#include "resources/string_ids.h"
#include "tools/common/counts.h"
#include "tools/common/terminal_text.h"
#include "tools/trellan/commands.h"
#include "tools/trellan/destination.h"
#include "tools/trellan/exit_status.h"
#include "tools/trellan/interrupt.h"
#include "tools/trellan/package_file.h"
#include "tools/trellan/progress_bar.h"
#include "transfer/copy.h"

#include <cstdio>
#include <cstring>
#include <memory>

namespace trellan {

namespace {

// Linear search that ignores case and returns the first match, or null when the package has no
// such file. CmdVerify calls it once to add up the sizes and again to compare, so both passes pair
// an entry with the same item.
const CQpkItem* FindPackageItem(const CQpkPack& package, const char* relPath) {
    for (int i = 0; i < package.GetItemCount(); ++i)
        if (formats::EqualsIgnoreCase(package.GetItem(i)->GetRelPath(), relPath))
            return package.GetItem(i);
    return nullptr;
}

// missing stands for whatever IsFile() denies at the path; differs covers both a wrong length and
// wrong bytes.
enum class Outcome { same, differs, missing };

// Compares one file of the destination (its current path) with the package's item, whose
// package file is open on source.
Outcome CompareFile(CDestFileSys& dest, CFileSys& source, const CQpkPack& package,
                    const CQpkItem& item, TerminalProgress& progress) {
    if (!dest.IsFile())
        return Outcome::missing;
    const uint32_t size = static_cast<uint32_t>(item.GetSize());
    // Unequal lengths settle the answer without reading the file. The item's whole size is added
    // to done here because the read that would have counted it is skipped.
    if (dest.GetSize(true) != size) {
        progress.Fields().done += static_cast<int32_t>(size);
        return Outcome::differs;
    }
    Outcome outcome = Outcome::same;
    uint32_t offset = 0;
    uint8_t theirs[transfer::kBlock];
    transfer::ReadFile(
        dest,
        [&](const uint8_t* mine, uint32_t n) {
            // Checked before the package is read, so that the item is never read past its end:
            // with size 10, offset 8 and a block of 4, 12 > 10 gives differs.
            if (offset + n > size) { // longer than the listing said
                outcome = Outcome::differs;
                return false;
            }
            // ReadData may hand back less than was asked, so the block is filled piece by piece
            // until it holds n bytes or a read gives 0.
            uint32_t got = 0;
            while (got < n) {
                const uint32_t m = const_cast<CQpkItem&>(item).ReadData(&source, theirs + got,
                                                                        offset + got, n - got);
                if (m == 0)
                    break;
                got += m;
            }
            // The package ended before its own item did. That is a fault of the package and not a
            // difference on the destination, so it is raised as an error that ends the command.
            if (got < n) {
                g_error.Set(kErrPackageStructure, sevError, package.GetPath());
                g_error.ThrowIfError();
            }
            if (std::memcmp(mine, theirs, n) != 0) {
                outcome = Outcome::differs;
                return false;
            }
            offset += n;
            return true;
        },
        progress.Counter());
    // A cancelled read also stops short, and then the outcome stays same though nothing was
    // proved. The caller must therefore test IsCancelRequested() before it uses the result.
    if (outcome == Outcome::same && offset != size && !theApp.IsCancelRequested())
        outcome = Outcome::differs; // shorter than the listing said
    return outcome;
}

// Both pointers are borrowed: entry from the application's title list, package from the CQpkDir in
// CmdVerify. Neither list may be reloaded while checks are pending.
struct TitleCheck {
    CItlPack* entry;
    CQpkPack* package;
};

} // namespace

// Works in two passes: the first pairs each title with a package and adds up the sizes for the
// progress total, the second reads and compares. A difference or a missing file makes the status
// kExitFailed but the remaining titles are still checked; a cancel returns kExitDeclined at once.
int CmdVerify(const Options& opts) {
    CDestFileSys& dest = *theApp.m_pDest;
    CLocalFileSys& source = *theApp.m_pSource;
    // As titles reads it: no list is no titles, and a damaged one is said and left as it is.
    if (ReadTitleListAsItIs() == ListFound::damaged)
        return kExitFailed;
    CItlFile* list = theApp.m_pTitleList;
    SetSourceFolder(opts.packages);
    auto packages = std::make_unique<CQpkDir>();
    packages->Scan(&source);

    int status = kExitDone;
    std::vector<TitleCheck> checks;
    std::vector<CItlPack*> entries;
    if (opts.args.empty()) {
        for (int i = 0; i < list->GetPackCount(); ++i)
            entries.push_back(list->GetPack(i));
    } else {
        for (const std::string& title : opts.args) {
            CItlPack* entry = FindTitle(*list, title.c_str());
            if (!entry) {
                std::fprintf(stderr, "trellan: '%s' is not installed on the destination\n",
                             tools::TerminalText(title).c_str());
                // An unknown title does not stop the others; the failure is kept for the final
                // status.
                status = kExitFailed;
                continue;
            }
            entries.push_back(entry);
        }
    }
    int64_t total = 0;
    for (CItlPack* entry : entries) {
        CQpkPack* package = nullptr;
        // Stops at the first package in folder order that matches this entry, so a second package
        // of the same title is not used.
        for (int i = 0; i < packages->GetPackCount() && !package; ++i)
            if (list->FindMatchingPack(packages->GetPack(i)) == entry)
                package = packages->GetPack(i);
        if (!package) {
            std::printf("%s: no package in %s\n", tools::TerminalText(entry->GetTitle()).c_str(),
                        tools::TerminalText(opts.packages).c_str());
            // A title asked for by name must have its package; when all titles are taken, one
            // without a package is only mentioned.
            if (!opts.args.empty())
                status = kExitFailed;
            continue;
        }
        checks.push_back({entry, package});
        for (int i = 0; i < entry->GetItemCount(); ++i) {
            const CItlItem* item = entry->GetItem(i);
            const CQpkItem* theirs =
                item->IsDir() ? nullptr : FindPackageItem(*package, item->GetRelPath());
            if (theirs)
                total += theirs->GetSize();
        }
    }

    char saved[kMaxPath + 1];
    dest.CopyPath(saved);
    bool cancelled = false;
    TerminalProgress progress;
    // The sum is kept in 64 bits and capped one below INT32_MAX so that the added 1 still fits:
    // 3000000000 becomes 2147483646, then 2147483647.
    progress.Fields().total =
        static_cast<int32_t>(total > INT32_MAX - 1 ? INT32_MAX - 1 : total) + 1;
    progress.ShowTimeLeft();
    // Declared after progress, whose address it holds, so that it is destroyed first.
    InterruptScope interrupts(InterruptMode::ask, &progress);
    for (const TitleCheck& check : checks) {
        int compared = 0, differ = 0, missing = 0, otherVersion = 0;
        // Errors are held back here so that both files are closed and the path restored before
        // ThrowIfError raises them again.
        ErrorScope([&] {
            source.SetPath(check.package->GetPath());
            source.Open(false, kReadSize);
            for (int i = 0; i < check.entry->GetItemCount() && !cancelled; ++i) {
                const CItlItem* item = check.entry->GetItem(i);
                if (item->IsDir())
                    continue;
                // A recorded name the cable cannot address: never acted on, and named.
                const formats::NameFault fault = formats::CheckItemNames(item->GetPath());
                if (fault != formats::NameFault::none) {
                    TellUnaddressable(item->GetPath(), fault);
                    continue;
                }
                const CQpkItem* theirs = FindPackageItem(*check.package, item->GetRelPath());
                if (!theirs)
                    continue;
                if (core::VersionValue(item->GetVersion()) !=
                    core::VersionValue(theirs->GetVersion())) {
                    ++otherVersion;
                    // These sizes were counted in the total, so they are added to done although
                    // nothing is read.
                    progress.Fields().done += theirs->GetSize();
                    continue;
                }
                // SetPath goes on from the current path, so each item has to start again from the
                // saved one.
                dest.RestorePath(saved);
                dest.SetPath(item->GetRelPath());
                progress.SetStatus(dest.GetPathSegment(psFull));
                const Outcome outcome =
                    CompareFile(dest, source, *check.package, *theirs, progress);
                // Tested before counting, so a file cut off halfway is neither compared nor
                // reported.
                if (theApp.IsCancelRequested()) {
                    cancelled = true;
                    break;
                }
                ++compared;
                if (outcome == Outcome::same)
                    continue;
                BreakProgressLine();
                if (outcome == Outcome::differs)
                    ++differ;
                else
                    ++missing;
                std::printf("%s: %s %s\n", tools::TerminalText(check.entry->GetTitle()).c_str(),
                            tools::TerminalText(item->GetRelPath()).c_str(),
                            outcome == Outcome::differs ? "differs" : "missing");
                std::fflush(stdout);
            }
        });
        source.Close();
        dest.Close();
        dest.RestorePath(saved);
        g_error.ThrowIfError();
        if (cancelled)
            return kExitDeclined;
        BreakProgressLine();
        std::printf("%s: %s compared, %s, %d missing",
                    tools::TerminalText(check.entry->GetTitle()).c_str(),
                    tools::Counted(compared, "file", "files").c_str(),
                    tools::Counted(differ, "differs", "differ").c_str(), missing);
        if (otherVersion > 0)
            std::printf(", %d of another version left out", otherVersion);
        std::printf("\n");
        std::fflush(stdout);
        // Files of another version do not affect the status.
        if (differ > 0 || missing > 0)
            status = kExitFailed;
    }
    return status;
}

} // namespace trellan
