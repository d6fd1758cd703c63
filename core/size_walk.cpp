#include "core/size_walk.h"

#include "core/overwrite_note.h"
#include "core/per_file_decision.h"
#include "feedback/app_exception.h"
#include "dest/dest_file_sys.h"
#include "formats/itl_file.h"
#include "formats/itl_item.h"
#include "formats/itl_pack.h"
#include "formats/qpk_item.h"
#include "formats/qpk_pack.h"
#include "platform/run_state.h"

#include <algorithm>

namespace core {

namespace {

int32_t Saturated(int64_t value) {
    return static_cast<int32_t>(std::clamp<int64_t>(value, INT32_MIN, INT32_MAX));
}

int64_t ListBytes(const CItlFile& list) {
    int32_t size = 0;
    list.Write(nullptr, &size);
    return size;
}

// How much longer the title list gets: the install writes it with the package recorded (and
// the recorded versions) before the first file, and with the versions of the copies after
// the last. Worked out on a copy, the list itself stays as it is.
int64_t ListGrowth(const CItlFile& titleList, const CQpkPack& package,
                   const PriorRecords& recorded, const std::vector<FileDecision>& plan,
                   bool device, int64_t* pLongest, int64_t* pNote) {
    CItlFile copy;
    for (int p = 0; p < titleList.GetPackCount(); ++p) {
        const CItlPack* pack = titleList.GetPack(p);
        CItlPack* to = copy.AddPack(pack->GetTitle(), pack->IsComplete());
        for (int i = 0; i < pack->GetItemCount(); ++i) {
            const CItlItem* item = pack->GetItem(i);
            to->AddItem(item->GetPath(), item->GetVersion(), item->IsDir());
        }
    }
    const int64_t before = ListBytes(copy);
    bool found = false;
    const CItlPack* entry = copy.AddPackage(&package, &found);
    KeepRecordedVersions(copy, package, recorded);
    const int64_t first = ListBytes(copy);
    *pNote = device ? NoteBytes(package.GetTitle(),
                                EntriesOverwritten(copy, package, entry, plan))
                    : 0;
    for (size_t i = 0; i < plan.size(); ++i)
        if (plan[i].file)
            copy.SetVersion(package.GetItem(static_cast<int>(i))->GetRelPath(),
                            plan[i].version.c_str());
    const int64_t last = ListBytes(copy);
    *pLongest = std::max(first, last);
    return std::max<int64_t>(std::max(first, last) - before, 0);
}

} // namespace

InstallFigures MeasureInstall(CDestFileSys& dest, const CItlFile& titleList,
                              const CQpkPack& package) {
    char saved[kMaxPath + 1];
    dest.CopyPath(saved);
    InstallFigures figures;
    int64_t needed = 0, replaced = 0, growth = 0, longest = 0, note = 0;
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
    return std::max<int64_t>(int64_t{figures.needed} - figures.replaced, 0) + figures.listGrowth +
           figures.listCopy + figures.note;
}

} // namespace core
