#include "core/size_walk.h"

#include "core/overwrite_note.h"
#include "core/per_file_decision.h"
#include "dest/dest_file_sys.h"
#include "feedback/app_exception.h"
#include "formats/itl_file.h"
#include "formats/itl_item.h"
#include "formats/itl_pack.h"
#include "formats/qpk_item.h"
#include "formats/qpk_pack.h"
#include "platform/run_state.h"

#include "formats/itl_text.h"
#include "formats/rel_path.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <unordered_map>

namespace core {

namespace {

int32_t Saturated(int64_t value) {
    return static_cast<int32_t>(std::clamp<int64_t>(value, INT32_MIN, INT32_MAX));
}

// With no buffer given, Write is used only for the size it reports.
int64_t ListBytes(const CItlFile& list) {
    int32_t size = 0;
    list.Write(nullptr, &size);
    return size;
}

int64_t Digits(int64_t value) {
    int64_t n = 1;
    for (; value >= 10; value /= 10)
        ++n;
    return n;
}

// A version field as an item records it: "0" for an empty one, at most 5 characters.
int64_t VersionBytes(const char* version) {
    const size_t length = std::strlen(version);
    return length == 0 ? 1 : static_cast<int64_t>(std::min<size_t>(length, itl::kVersionMax - 1));
}

// Per recorded path (case folded): the version the install's first save gives its records and
// the one its last save gives them (-1: left as recorded), with the records it adds itself.
struct PathVersions {
    int64_t first = -1;
    int64_t last = -1;
    std::vector<int64_t> added; // version bytes of the items the install adds at this path
};

} // namespace

ListSizes MeasureListSizes(const CItlFile& titleList, const CQpkPack& package,
                           const PriorRecords& recorded, const std::vector<FileDecision>& plan) {
    ListSizes sizes;
    sizes.before = ListBytes(titleList);
    // The install records the package in the entry that matches it, or in a new one, with
    // every path the entry does not record yet.
    const CItlPack* entry = titleList.FindMatchingPack(&package);
    std::unordered_map<std::string, PathVersions> paths;
    int64_t added = 0, addedBytes = 0;
    for (int i = 0; i < package.GetItemCount(); ++i) {
        const CQpkItem* from = package.GetItem(i);
        if (entry && entry->FindItem(from->GetRelPath()))
            continue;
        CItlItem item; // recorded as the list records it: bounded, with its own checks
        item.Set(from->GetRelPath(), from->GetVersion(), from->IsDir());
        if (item.IsSafe()) {
            const auto earlier = paths.find(formats::FoldCase(from->GetRelPath()));
            if (earlier != paths.end() && !earlier->second.added.empty())
                continue; // the entry records it now
            paths[formats::FoldCase(item.GetRelPath())].added.push_back(
                VersionBytes(item.GetVersion()));
        }
        ++added;
        // "ITEM", path, version, flag, three tabs and the line end
        addedBytes += 4 + static_cast<int64_t>(std::strlen(item.GetPath())) +
                      VersionBytes(item.GetVersion()) + 1 + 4;
    }
    int64_t grown = addedBytes;
    if (entry) {
        grown += Digits(entry->GetItemCount() + added) - Digits(entry->GetItemCount());
    } else {
        CItlPack fresh;
        fresh.SetTitle(package.GetTitle());
        // "PACK", title, flag, count, three tabs and the line end
        grown += 4 + static_cast<int64_t>(std::strlen(fresh.GetTitle())) + 1 + Digits(added) + 4;
        grown += Digits(titleList.GetPackCount() + 1) - Digits(titleList.GetPackCount());
    }
    // Every record of a package file's path takes the recorded version first, then the one
    // the file's decision gives it.
    for (int i = 0; i < package.GetItemCount(); ++i) {
        const CQpkItem* item = package.GetItem(i);
        if (item->IsDir())
            continue;
        if (const PriorRecords::Record* record = recorded.Find(item->GetRelPath()))
            paths[formats::FoldCase(item->GetRelPath())].first =
                VersionBytes(record->version.c_str());
    }
    for (size_t i = 0; i < plan.size(); ++i)
        if (plan[i].file)
            paths[formats::FoldCase(package.GetItem(static_cast<int>(i))->GetRelPath())].last =
                VersionBytes(plan[i].version.c_str());
    int64_t first = grown, last = grown;
    for (const auto& [key, at] : paths) {
        if (at.first < 0 && at.last < 0)
            continue;
        const int64_t toFirst = at.first, toLast = at.last >= 0 ? at.last : at.first;
        auto change = [&](int64_t bytes) {
            if (toFirst >= 0)
                first += toFirst - bytes;
            last += toLast - bytes;
        };
        for (int64_t bytes : at.added)
            change(bytes);
        int32_t cursor = 0;
        while (const CItlItem* item = titleList.FindNextItem(key.c_str(), nullptr, &cursor)) {
            change(VersionBytes(item->GetVersion()));
            if (cursor == 0)
                break;
        }
    }
    sizes.first = sizes.before + first;
    sizes.last = sizes.before + last;
    return sizes;
}

namespace {

// How much longer the title list gets: the install writes it with the package recorded (and
// the recorded versions) before the first file, and with the versions of the copies after
// the last. Worked out from the records' text lengths; the list itself stays as it is.
int64_t ListGrowth(const CItlFile& titleList, const CQpkPack& package, const PriorRecords& recorded,
                   const std::vector<FileDecision>& plan, bool device, int64_t* pLongest,
                   int64_t* pNote) {
    const ListSizes sizes = MeasureListSizes(titleList, package, recorded, plan);
    // The other entries are the same before and after the package is recorded.
    *pNote = device ? NoteBytes(package.GetTitle(),
                                EntriesOverwritten(titleList, package,
                                                   titleList.FindMatchingPack(&package), plan))
                    : 0;
    *pLongest = std::max(sizes.first, sizes.last);
    return std::max<int64_t>(*pLongest - sizes.before, 0);
}

} // namespace

InstallFigures MeasureInstall(CDestFileSys& dest, const CItlFile& titleList,
                              const CQpkPack& package) {
    char saved[kMaxPath + 1];
    dest.CopyPath(saved);
    InstallFigures figures;
    int64_t needed = 0, replaced = 0, growth = 0, longest = 0, note = 0;
    // An error in here is held in g_error, so the path can be restored below before ThrowIfError
    // raises it.
    ErrorScope([&] {
        platform::g_run.PumpMessages();
        dest.Probe(true, true);
        PriorRecords recorded;
        recorded.Take(titleList, package);
        const std::vector<FileDecision> plan = PlanInstall(dest, saved, package, recorded);
        for (size_t i = 0; i < plan.size(); ++i) {
            if (!plan[i].write)
                continue;
            needed += package.GetItem(static_cast<int>(i))->GetSize();
            replaced += plan[i].replaced;
            figures.newer = figures.newer || plan[i].newer;
        }
        growth = ListGrowth(titleList, package, recorded, plan, !dest.IsLocal(), &longest, &note);
    });
    figures.needed = Saturated(needed);
    figures.replaced = Saturated(replaced);
    figures.listGrowth = Saturated(growth);
    figures.listCopy = Saturated(longest);
    figures.note = Saturated(note);
    dest.RestorePath(saved);
    g_error.ThrowIfError();
    return figures;
}

int64_t RoomNeeded(const InstallFigures& figures) {
    // Space freed by smaller files is not set against the list and the note: needed 1000, replaced
    // 4000, growth 60, copy 460 and note 0 give 520, not a negative figure.
    return std::max<int64_t>(int64_t{figures.needed} - figures.replaced, 0) + figures.listGrowth +
           figures.listCopy + figures.note;
}

} // namespace core
