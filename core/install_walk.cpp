#include "core/install_walk.h"

#include "app/installer_app.h"
#include "core/per_file_decision.h"
#include "core/size_walk.h"
#include "feedback/app_exception.h"
#include "filesys/dest_file_sys.h"
#include "formats/itl_file.h"
#include "formats/itl_item.h"
#include "formats/itl_pack.h"
#include "formats/qpk_item.h"
#include "formats/qpk_pack.h"
#include "platform/resources.h"
#include "platform/ui_hooks.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace core {

namespace {

constexpr uint32_t kDeviceRefusedWrite = ErrCode(61, 48);
constexpr uint32_t kCardWriteProtected = ErrCode(85, 66);
constexpr uint32_t kResetAndReinstall = ErrCode(84, 65);
constexpr uint16_t kHelpWriteProtected = 17;

struct Cancelled {};

// The title list goes to the destination with the pump held, so a cancel cannot land in the
// middle of the write.
void SaveTitleList(CDestFileSys& dest, CItlFile& titleList, int* pNotWritten) {
    theApp.HoldPump(true);
    const bool saved = ErrorScope([&] { titleList.Save(&dest); });
    if (saved && pNotWritten)
        *pNotWritten = 0;
    theApp.HoldPump(false);
    g_error.ThrowIfError();
}

void Notify(unsigned message) {
    if (message != 0)
        ui::Broadcast(message);
    theApp.PumpMessages();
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
            theApp.HoldPump(true);
            ErrorScope([&] { titleList.Save(&dest); });
            theApp.HoldPump(false);
        }
    }
    g_error.Clear();
    if (notWritten) {
        g_error.Set(kCardWriteProtected, 0, nullptr, nullptr, kHelpWriteProtected);
        return;
    }
    // Refused while the final title list was written: no file is being processed, so the
    // message names the title list.
    const std::string name = itemPath ? NameOf(itemPath) : res::String(kStrTitleListName);
    g_error.Set(kResetAndReinstall, 0, name.c_str(), nullptr, kHelpWriteProtected);
}

// The other complete entries that record a file this install writes over. On the device such
// a file may be cut short until the install ends whole (the device keeps what arrived), so
// they are recorded partial meanwhile, and either title's reinstall repairs it. A PC drive
// replaces a file only once its new copy is whole, and needs none of this.
std::vector<CItlPack*> EntriesOverwritten(const CItlFile& titleList, const CQpkPack& package,
                                          const CItlPack* entry,
                                          const std::vector<FileDecision>& plan) {
    std::vector<CItlPack*> out;
    for (size_t i = 0; i < plan.size(); ++i) {
        if (!plan[i].overwrites)
            continue;
        const char* relPath = package.GetItem(static_cast<int>(i))->GetRelPath();
        int32_t cursor = 0;
        while (const CItlItem* item = titleList.FindNextItem(relPath, entry, &cursor)) {
            for (int p = 0; p < titleList.GetPackCount(); ++p) {
                CItlPack* other = titleList.GetPack(p);
                if (other->IndexOfItem(item) >= 0 && other->IsComplete() &&
                    std::find(out.begin(), out.end(), other) == out.end())
                    out.push_back(other);
            }
            if (cursor == 0)
                break;
        }
    }
    return out;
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
        if (theApp.IsCancelRequested())
            throw Cancelled{};
        bool found = false;
        entry = titleList.AddPackage(&package, &found);
        oldComplete = entry->IsComplete();
        entry->SetComplete(false);
        KeepRecordedVersions(titleList, package, recorded);
        const std::vector<CItlPack*> overwritten =
            dest.IsLocal() ? std::vector<CItlPack*>{}
                           : EntriesOverwritten(titleList, package, entry, plan);
        for (CItlPack* other : overwritten)
            other->SetComplete(false);
        SaveTitleList(dest, titleList, &notWritten);

        source.SetPath(package.GetPath());
        source.Open(false, kReadSize);
        for (int i = 0; i < package.GetItemCount(); ++i) {
            Notify(message);
            if (theApp.IsCancelRequested())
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
        if (!theApp.IsCancelRequested()) {
            entry->SetComplete(true);
            for (CItlPack* other : overwritten) // every file they record is whole again
                other->SetComplete(true);
            SaveTitleList(dest, titleList, nullptr);
        }
    } catch (const Cancelled&) {
        // Cancelled while the files were judged: nothing has been written.
    } catch (...) {
        g_error.ReportException(std::current_exception());
        source.Close();
        // A failed directory or open leaves the destination inside the package's tree.
        dest.RestorePath(savedDest);
        if (g_error.GetCode() == kDeviceRefusedWrite)
            MapWriteRefusal(dest, titleList, package, entry, oldComplete, notWritten, itemPath);
    }
    source.RestorePath(savedSource);
    dest.RestorePath(savedDest);
    g_error.ThrowIfError();
    return true;
}

} // namespace core
