#include "core/uninstall_walk.h"

#include "core/overwrite_note.h"
#include "dest/dest_file_sys.h"
#include "feedback/app_exception.h"
#include "feedback/feedback_errors.h"
#include "formats/itl_file.h"
#include "formats/itl_item.h"
#include "formats/itl_pack.h"
#include "formats/rel_path.h"
#include "link/link_errors.h"
#include "platform/run_state.h"
#include "platform/ui_hooks.h"
#include "resources/string_ids.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <string>
#include <strings.h>
#include <vector>

namespace core {

namespace {

constexpr uint16_t kHelpInUse = 18;

bool RecordsInside(const CItlFile& titleList, const CItlPack& entry, const std::string& folder) {
    const std::string prefix = formats::FoldCase(folder) + '\\';
    for (int p = 0; p < titleList.GetPackCount(); ++p) {
        const CItlPack* other = titleList.GetPack(p);
        if (other == &entry)
            continue;
        for (int i = 0; i < other->GetItemCount(); ++i)
            if (formats::FoldCase(other->GetItem(i)->GetRelPath()).starts_with(prefix))
                return true;
    }
    return false;
}

// Whether this entry still records anything inside folder.
bool EntryRecordsInside(const CItlPack& entry, const std::string& folder) {
    const std::string prefix = formats::FoldCase(folder) + '\\';
    for (int i = 0; i < entry.GetItemCount(); ++i)
        if (formats::FoldCase(entry.GetItem(i)->GetRelPath()).starts_with(prefix))
            return true;
    return false;
}

// A folder at the destination's current path that could not be removed because it still
// holds something, none of it this title's: the user's own files (other titles' are shared,
// and the folder never gets here).
bool HoldsOnlyOtherFiles(CDestFileSys& dest, const CItlPack& entry, const CItlItem& item) {
    if (!item.IsDir() || EntryRecordsInside(entry, item.GetRelPath()))
        return false;
    int count = 0;
    QuietScope([&] { count = dest.CountEntries(); });
    return count > 0;
}

// Question 48 about the item at the destination's current path; TRUE for Continue.
bool AskContinue(CDestFileSys& dest) {
    const char* name = dest.GetPathSegment(psName);
    // The uninstall holds the pump; the question lifts the hold while it is up.
    const platform::CLiftedHold lifted;
    return ui::RunMessage(ui::MessageBox(0, ui::Icon::Exclamation,
                                         {kStrContinue, kStrStop, kStrHelp}, kHelpInUse, kStrInUse,
                                         name ? name : "")) != ui::IDCANCEL;
}

// What a look at the destination's current path found. Only a look that was answered may
// call the item gone; any other failure (a lost link, a card that did not answer) stays
// recorded as the walk's error.
enum class Presence { there, gone, unknown };

Presence Look(CDestFileSys& dest) {
    if (ErrorScope(
            [&] { dest.GetFileInfo(dest.GetPathSegment(psFull), nullptr, nullptr, nullptr); }))
        return Presence::there;
    const uint32_t code = g_error.GetCode();
    if (!wexon::IsNotThere(code))
        return Presence::unknown;
    g_error.Clear();
    return Presence::gone;
}

// Deletes what is at the destination's current path; the code of its failure, or 0.
uint32_t DeleteHere(CDestFileSys& dest) {
    uint32_t failure = 0;
    g_error.SaveCode();
    try {
        dest.Delete(true, true);
    } catch (...) {
        g_error.ReportException(std::current_exception());
        failure = g_error.GetCode();
    }
    g_error.RestoreCode();
    return failure;
}

// The program's own temporaries ("~QV", five hex digits, ".TMP"): what a run killed while it
// wrote a file to a card folder leaves there. Never the user's, and in the way of the
// folder's removal.
bool IsOwnTemporary(const char* name) {
    return std::strlen(name) == 12 && strncasecmp(name, "~QV", 3) == 0 &&
           strcasecmp(name + 8, ".TMP") == 0 && std::all_of(name + 3, name + 8, [](char c) {
               return std::isxdigit(static_cast<unsigned char>(c));
           });
}

// Removes them from the card folder at the destination's current path; TRUE when any went.
bool RemoveOwnTemporaries(CDestFileSys& dest) {
    if (!dest.IsLocal())
        return false; // the program never leaves one on the device
    char folder[kMaxPath + 1];
    dest.CopyPath(folder);
    std::vector<std::string> stale;
    QuietScope([&] {
        constexpr int kMaxLooked = 4096; // a folder of a title, not a whole card
        for (int i = 0; i < kMaxLooked; ++i) {
            const char* name = dest.GetFileName(i);
            if (!name)
                break;
            if (IsOwnTemporary(name))
                stale.push_back(name);
        }
    });
    bool removed = false;
    for (const std::string& name : stale) {
        dest.RestorePath(folder);
        dest.SetPath(name.c_str());
        removed = dest.Delete(false, false) || removed;
    }
    dest.RestorePath(folder);
    return removed;
}

} // namespace

bool IsSharedItem(const CItlFile& titleList, const CItlPack& entry, int index) {
    const CItlItem* item = entry.GetItem(index);
    if (titleList.FindNextItem(item->GetRelPath(), &entry, nullptr))
        return true;
    return item->IsDir() && RecordsInside(titleList, entry, item->GetRelPath());
}

int32_t MeasureUninstall(CDestFileSys& dest, const CItlFile& titleList, const CItlPack& entry) {
    char saved[kMaxPath + 1];
    dest.CopyPath(saved);
    int64_t freed = 0;
    ErrorScope([&] {
        dest.Probe(true, true);
        for (int i = entry.GetItemCount() - 1; i >= 0; --i) {
            const CItlItem* item = entry.GetItem(i);
            if (item->IsDir() || !item->IsSafe() ||
                titleList.FindNextItem(item->GetRelPath(), &entry, nullptr))
                continue;
            dest.RestorePath(saved);
            dest.SetPath(item->GetRelPath());
            freed += dest.GetSize(false);
        }
    });
    dest.RestorePath(saved);
    g_error.ThrowIfError();
    return static_cast<int32_t>(std::min<int64_t>(freed, INT32_MAX));
}

bool UninstallTitle(CDestFileSys& dest, CItlFile& titleList, CItlPack& entry,
                    UninstallOutcome* pOutcome, const ProgressSink* progress) {
    UninstallOutcome outcome;
    outcome.titleLeft = true;
    bool oldComplete = false;
    bool linkLost = false; // the destination stopped answering: nothing more is sent
    char saved[kMaxPath + 1];
    dest.CopyPath(saved);
    ErrorScope([&] {
        oldComplete = entry.IsComplete();
        entry.SetComplete(false);
        // The title may be named in another install's note, partial or (the note's removal
        // having failed) complete again: once its own files start going, that install must
        // not call it complete again.
        if (!dest.IsLocal()) {
            core::OverwriteNote note;
            note.Load(dest, titleList);
            if (note.Forget(&entry))
                note.Save(dest);
        }
        // From here on the destination shows the title as partial until the end.
        titleList.Save(&dest);
        // Each deletion is a command or two on the cable whatever the file's size: the
        // progress counts the items to delete.
        // Whether another title records each item: asked once, as it looks through every
        // other entry. The walk removes items from the last down, so an index keeps its item.
        std::vector<bool> shared(static_cast<size_t>(entry.GetItemCount()));
        for (int i = 0; i < entry.GetItemCount(); ++i)
            shared[static_cast<size_t>(i)] = IsSharedItem(titleList, entry, i);
        const bool counted = progress && progress->done && progress->total;
        if (counted) {
            int32_t toDelete = 0;
            for (int i = 0; i < entry.GetItemCount(); ++i)
                if (entry.GetItem(i)->IsSafe() && !shared[static_cast<size_t>(i)])
                    ++toDelete;
            *progress->done = 0;
            *progress->total = toDelete;
            if (progress->repaint)
                progress->repaint();
        }
        const auto advance = [&] {
            if (!counted)
                return;
            ++*progress->done;
            if (progress->repaint)
                progress->repaint();
        };
        // Tries to delete the item and tells whether it is gone; the walk ends when that
        // cannot be told.
        const auto deleteAt = [&](const CItlItem& item) {
            dest.RestorePath(saved);
            dest.SetPath(item.GetRelPath());
            const uint32_t failure = DeleteHere(dest);
            // A device that stopped answering is asked once more, by the look that follows;
            // a stop asked for meanwhile ends the walk without waiting on it again.
            if (failure == wexon::kErrNotResponding && ui::StopRequested()) {
                linkLost = true;
                g_error.ThrowError(failure);
            }
            Presence presence = Look(dest);
            if (presence == Presence::there && item.IsDir() && RemoveOwnTemporaries(dest)) {
                DeleteHere(dest);
                presence = Look(dest);
            }
            if (presence == Presence::unknown) {
                linkLost = g_error.GetCode() == wexon::kErrNotResponding;
                g_error.ThrowIfError();
            }
            return presence == Presence::gone;
        };
        // What becomes of item i after its deletion was tried; false when the user stops.
        const auto settle = [&](int i, bool gone) {
            const CItlItem* item = entry.GetItem(i);
            if (gone) {
                ++(item->IsDir() ? outcome.removedFolders : outcome.removedFiles);
                entry.RemoveItem(i);
                oldComplete = false;
            } else if (HoldsOnlyOtherFiles(dest, entry, *item)) {
                outcome.keptFolders.push_back(item->GetRelPath());
                entry.RemoveItem(i);
                oldComplete = false;
            } else {
                outcome.notRemoved.push_back(item->GetRelPath());
                return AskContinue(dest);
            }
            return true;
        };
        // Folders that still held items of the title when their turn came (a package may
        // list a folder after what it holds): tried again once the walk has been through.
        std::vector<std::string> later;
        bool stopped = false;
        for (int i = entry.GetItemCount() - 1; i >= 0 && !stopped; --i) {
            if (ui::StopRequested())
                break;
            // A shared item, or one whose path leaves the destination: only the record goes.
            if (!entry.GetItem(i)->IsSafe() || shared[static_cast<size_t>(i)]) {
                if (entry.GetItem(i)->IsSafe() && !entry.GetItem(i)->IsDir())
                    ++outcome.sharedFiles;
                entry.RemoveItem(i);
                oldComplete = false;
                continue;
            }
            const CItlItem* item = entry.GetItem(i);
            const bool gone = deleteAt(*item);
            advance();
            if (!gone && item->IsDir() && EntryRecordsInside(entry, item->GetRelPath()))
                later.push_back(item->GetRelPath());
            else
                stopped = !settle(i, gone);
        }
        // The deepest first, so that a folder's own folders have gone before it.
        std::stable_sort(
            later.begin(), later.end(), [](const std::string& a, const std::string& b) {
                return std::count(a.begin(), a.end(), '\\') > std::count(b.begin(), b.end(), '\\');
            });
        for (const std::string& folder : later) {
            if (stopped || ui::StopRequested())
                break;
            const CItlItem* item = entry.FindItem(folder.c_str());
            if (item)
                stopped = !settle(entry.IndexOfItem(item), deleteAt(*item));
        }
        if (oldComplete)
            entry.SetComplete(true);
        // The entry is gone when it held nothing more.
        outcome.titleLeft = !titleList.RemovePackIfEmpty(&entry);
    });
    dest.RestorePath(saved);
    // The title is partial on the destination since the first save; with the link lost, a
    // last save would only wait out another time-out.
    if (!linkLost)
        QuietScope([&] { titleList.Save(&dest); });
    if (pOutcome)
        *pOutcome = std::move(outcome);
    g_error.ThrowIfError();
    return true;
}

} // namespace core
