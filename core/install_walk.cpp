#include "core/install_walk.h"

#include "core/core_errors.h"
#include "core/overwrite_note.h"
#include "core/per_file_decision.h"
#include "core/size_walk.h"
#include "dest/dest_file_sys.h"
#include "feedback/app_exception.h"
#include "formats/itl_file.h"
#include "formats/itl_item.h"
#include "formats/itl_pack.h"
#include "formats/qpk_item.h"
#include "formats/qpk_pack.h"
#include "formats/rel_path.h"
#include "link/link_errors.h"
#include "platform/run_state.h"
#include "platform/ui_hooks.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace core {

namespace {

constexpr uint16_t kHelpWriteProtected = 17;

struct Cancelled {};

// The title list goes to the destination with the pump held, so a cancel cannot land in the
// middle of the write.
void SaveTitleList(CDestFileSys& dest, CItlFile& titleList, int* pNotWritten) {
    {
        const platform::CHeldPump held;
        const bool saved = ErrorScope([&] { titleList.Save(&dest); });
        if (saved && pNotWritten)
            *pNotWritten = 0;
    }
    g_error.ThrowIfError();
}

void Notify(unsigned message) {
    if (message != 0)
        ui::Broadcast(message);
    platform::g_run.PumpMessages();
}

// The last component of a path, or all of it.
std::string NameOf(const char* path) {
    const char* slash = strrchr(path, '\\');
    return slash ? slash + 1 : path;
}

// The device refused a write (its card is write-protected). A complete title that had
// nothing to change stays complete; the error then says whether anything was written.
void MapWriteRefusal(CDestFileSys& dest, CItlFile& titleList, CQpkPack& package, CItlPack* entry,
                     bool oldComplete, int notWritten, const char* itemPath) {
    g_error.Clear();
    if (oldComplete && entry) {
        InstallFigures figures;
        QuietScope([&] { figures = MeasureInstall(dest, titleList, package); });
        g_error.Clear();
        if (figures.needed == figures.replaced && !figures.newer &&
            titleList.FindMatchingPack(&package)) {
            entry->SetComplete(true);
            const platform::CHeldPump held;
            ErrorScope([&] { titleList.Save(&dest); });
        }
    }
    g_error.Clear();
    if (notWritten) {
        g_error.Set(kErrCardWriteProtected, 0, nullptr, nullptr, kHelpWriteProtected);
        return;
    }
    // Refused while the final title list was written: no file is being processed, so the
    // message names the title list.
    const std::string name = itemPath ? NameOf(itemPath) : TitleListName();
    g_error.Set(kErrResetAndReinstall, 0, name.c_str(), nullptr, kHelpWriteProtected);
}

// Every path is one this install, which has ended whole, wrote whole or left because the
// destination's copy is newer.
bool WrittenWhole(const std::vector<std::string>& paths, const CQpkPack& package,
                  const std::vector<FileDecision>& plan) {
    return std::all_of(paths.begin(), paths.end(), [&](const std::string& path) {
        for (size_t i = 0; i < plan.size(); ++i)
            if (plan[i].file &&
                formats::EqualsIgnoreCase(package.GetItem(static_cast<int>(i))->GetRelPath(),
                                          path.c_str()))
                return true; // written, or left to a newer copy
        return false;
    });
}

// Every file the entry records is at the destination, as far as a look that was answered
// can tell: a note may only set a title complete whose other files nothing has taken away.
// A folder item is only recorded (folders come with their files).
bool AllThere(CDestFileSys& dest, const char* root, const CItlPack& entry) {
    bool all = true;
    for (int i = 0; all && i < entry.GetItemCount(); ++i) {
        const CItlItem* item = entry.GetItem(i);
        if (item->IsDir())
            continue;
        all = item->IsSafe();
        if (all) {
            dest.RestorePath(root);
            dest.SetPath(item->GetRelPath());
            all = dest.Exists(false);
        }
    }
    dest.RestorePath(root);
    return all;
}

} // namespace

bool InstallTitle(CDestFileSys& dest, CFileSys& source, CItlFile& titleList, CQpkPack& package,
                  unsigned message, int32_t* pDone) {
    char savedSource[kMaxPath + 1], savedDest[kMaxPath + 1];
    source.CopyPath(savedSource);
    dest.CopyPath(savedDest);
    int notWritten = 1;
    bool oldComplete = false;
    CItlPack* entry = nullptr;
    const char* itemPath = nullptr;

    g_error.SaveCode();
    try {
        Notify(message);
        // Each file is judged against what was recorded before this install (the records
        // AddPackage makes carry the package's versions, not the destination's) and against
        // what the install itself puts at the same path first.
        PriorRecords recorded;
        recorded.Take(titleList, package);
        const std::vector<FileDecision> plan = PlanInstall(dest, savedDest, package, recorded);
        dest.RestorePath(savedDest);
        if (platform::g_run.IsCancelRequested())
            throw Cancelled{};
        // The root's listing is at hand now: looking for a note costs nothing.
        OverwriteNote note;
        if (!dest.IsLocal())
            note.Load(dest, titleList);
        bool found = false;
        entry = titleList.AddPackage(&package, &found);
        oldComplete = entry->IsComplete();
        entry->SetComplete(false);
        KeepRecordedVersions(titleList, package, recorded);
        // What leaves this title partial from now on is its own; the titles it writes over
        // are noted before the list calls them partial.
        bool noteChanged = note.Forget(entry);
        if (!dest.IsLocal())
            for (const Overwrite& o : EntriesOverwritten(titleList, package, entry, plan, false)) {
                if (!o.entry->IsComplete()) {
                    noteChanged =
                        note.Touch(package.GetTitle(), o.entry, o.path.c_str()) || noteChanged;
                    continue;
                }
                o.entry->SetComplete(false);
                note.Mark(package.GetTitle(), o.entry, o.path.c_str());
                noteChanged = true;
            }
        if (noteChanged)
            note.Save(dest);
        SaveTitleList(dest, titleList, &notWritten);

        source.SetPath(package.GetPath());
        source.Open(false, kReadSize);
        for (int i = 0; i < package.GetItemCount(); ++i) {
            Notify(message);
            if (platform::g_run.IsCancelRequested())
                break;
            CQpkItem* item = package.GetItem(i);
            if (item->IsDir())
                continue;
            itemPath = item->GetPath();
            const FileDecision& decision = plan[static_cast<size_t>(i)];
            titleList.SetVersion(item->GetRelPath(), decision.version.c_str());
            if (decision.write) {
                dest.RestorePath(savedDest);
                dest.CopyItem(&source, item, pDone, message);
            }
        }
        itemPath = nullptr;
        Notify(message);
        dest.RestorePath(savedDest);
        source.Close();
        if (!platform::g_run.IsCancelRequested()) {
            entry->SetComplete(true);
            // The titles this title's installs marked partial, whose files it has now all
            // written whole again.
            const bool ours = note.IsBy(package.GetTitle());
            if (ours)
                for (const OverwriteNote::Marked& marked : note.GetMarked())
                    if (titleList.IndexOf(marked.entry) >= 0 && !marked.entry->IsComplete() &&
                        WrittenWhole(marked.paths, package, plan) &&
                        AllThere(dest, savedDest, *marked.entry))
                        marked.entry->SetComplete(true);
            SaveTitleList(dest, titleList, nullptr);
            // A note left behind would still name titles that are complete now: a later
            // install could call them complete after something else broke them. Its removal
            // is the run's last step, and its failure the run's failure.
            if (ours && note.OnDestination())
                CItlFile().RemoveNote(&dest);
        }
    } catch (const Cancelled&) {
        // Cancelled while the files were judged: nothing has been written.
    } catch (...) {
        g_error.ReportException(std::current_exception());
        source.Close();
        // A failed directory or open leaves the destination inside the package's tree.
        dest.RestorePath(savedDest);
        if (g_error.GetCode() == wexon::kErrDeviceRefused)
            MapWriteRefusal(dest, titleList, package, entry, oldComplete, notWritten, itemPath);
    }
    source.RestorePath(savedSource);
    dest.RestorePath(savedDest);
    g_error.ThrowIfError();
    return true;
}

} // namespace core
