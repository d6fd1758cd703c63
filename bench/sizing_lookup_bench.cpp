// Sizing-style look-ups: a package of 10,000 files measured against a title list of 1,000
// entries of 100 items on a local folder, as the Size command and the install's first pass
// do. Prints the time of each phase; the walk through every entry is timed on a sample for
// comparison. A benchmark, not a test: run it by hand (docs/performance.md).
#include "feedback/app_exception.h"
#include "filesys/local_file_sys.h"
#include "formats/itl_file.h"
#include "formats/itl_item.h"
#include "formats/itl_pack.h"
#include "formats/qpk_dir.h"
#include "formats/qpk_item.h"
#include "formats/qpk_pack.h"
#include "formats/rel_path.h"
#include "platform/drive_table.h"
#include "platform/resources.h"
#include "tests/support/package_builder.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

namespace {

constexpr int kFiles = 10000;
constexpr int kEntries = 1000;
constexpr int kItemsPerEntry = 100;

using Clock = std::chrono::steady_clock;
double Ms(Clock::time_point since) {
    return std::chrono::duration<double, std::milli>(Clock::now() - since).count();
}

// Title-list item (e, i) records GAMES\F<e*100+i>; package file j is GAMES\F<j*10>, so every
// file of the package is recorded once, by an entry spread over the whole list.
std::string ListPath(int n) {
    return "GAMES\\F" + std::to_string(n);
}

// The walk through every entry and item, as the look-up would be without its index.
CItlItem* Walk(const CItlFile& list, const char* path) {
    for (int e = 0; e < list.GetPackCount(); ++e) {
        CItlPack* pack = list.GetPack(e);
        for (int i = 0; i < pack->GetItemCount(); ++i)
            if (formats::EqualsIgnoreCase(pack->GetItem(i)->GetRelPath(), path))
                return pack->GetItem(i);
    }
    return nullptr;
}

} // namespace

int main() {
    const std::filesystem::path root =
        std::filesystem::temp_directory_path() / ("qevo-bench-" + std::to_string(::getpid()));
    std::filesystem::create_directories(root / "SRC");
    std::filesystem::create_directories(root / "DEST" / "GAMES");
    platform::UseFixedDrives({{'T', root.string()}});
    res::MapResourceSet strings({{34, "INSTALL.ITL"}});
    res::SetCurrent(&strings);

    // The package, and the destination holding every recorded file.
    std::vector<qpk::BuildItem> items;
    for (int j = 0; j < kFiles; ++j)
        items.push_back(test_support::FileItem(ListPath(j * 10), "1.1", {'x', 'y', 'z'}, "f"));
    test_support::WritePackage(root / "SRC" / "BIG.QPK", test_support::PackageSpec("Big", items));
    for (int j = 0; j < kFiles; ++j)
        std::ofstream(root / "DEST" / "GAMES" / ("F" + std::to_string(j * 10))) << "old";

    CLocalFileSys source, dest;
    auto t = Clock::now();
    CQpkDir packages;
    source.SetPath("T:\\SRC");
    packages.Scan(&source);
    const double scanMs = Ms(t);
    CQpkPack* package = packages.GetPack(0);
    if (!package || package->GetItemCount() != kFiles) {
        std::fprintf(stderr, "the package did not read back\n");
        return 1;
    }

    t = Clock::now();
    CItlFile list;
    for (int e = 0; e < kEntries; ++e) {
        CItlPack* pack = list.AddPack(("Title " + std::to_string(e)).c_str(), true);
        for (int i = 0; i < kItemsPerEntry; ++i)
            pack->AddItem(ListPath(e * kItemsPerEntry + i).c_str(), "1.0", false);
    }
    const double buildMs = Ms(t);
    dest.SetPath("T:\\DEST");
    t = Clock::now();
    list.Save(&dest);
    const double saveMs = Ms(t);
    t = Clock::now();
    CItlFile loaded;
    loaded.Load(&dest);
    const double loadMs = Ms(t);

    // The install sizing walk: each file looked up in every entry, and the recorded ones
    // measured on the destination.
    t = Clock::now();
    char saved[kMaxPath + 1];
    dest.CopyPath(saved);
    long needed = 0, replaced = 0, found = 0;
    for (int j = 0; j < package->GetItemCount(); ++j) {
        const CQpkItem* item = package->GetItem(j);
        const CItlItem* recorded = loaded.FindNextItem(item->GetRelPath(), nullptr, nullptr);
        if (recorded) {
            ++found;
            dest.RestorePath(saved);
            dest.SetPath(recorded->GetRelPath());
            replaced += static_cast<long>(dest.GetSize(false));
        }
        needed += item->GetSize();
    }
    dest.RestorePath(saved);
    const double sizingMs = Ms(t);

    // The same look-ups alone, and every entry's uninstall walk (each item looked up in all
    // other entries, with the cursor run to its end).
    t = Clock::now();
    long hits = 0;
    for (int j = 0; j < package->GetItemCount(); ++j)
        hits += loaded.FindNextItem(package->GetItem(j)->GetRelPath(), nullptr, nullptr) != nullptr;
    const double lookupMs = Ms(t);
    t = Clock::now();
    long shared = 0;
    for (int e = 0; e < loaded.GetPackCount(); ++e) {
        CItlPack* pack = loaded.GetPack(e);
        for (int i = pack->GetItemCount() - 1; i >= 0; --i) {
            int32_t cursor = 0;
            while (loaded.FindNextItem(pack->GetItem(i)->GetRelPath(), pack, &cursor))
                ++shared;
        }
    }
    const double uninstallMs = Ms(t);

    // The walk without the index, on a sample of 200 look-ups.
    constexpr int kSample = 200;
    t = Clock::now();
    long walkHits = 0;
    for (int j = 0; j < kSample; ++j)
        walkHits += Walk(loaded, package->GetItem(j * (kFiles / kSample))->GetRelPath()) != nullptr;
    const double walkMs = Ms(t);

    std::printf("package of %d files, title list of %d entries x %d items, local folder\n", kFiles,
                kEntries, kItemsPerEntry);
    std::printf("scan of the package:              %9.1f ms\n", scanMs);
    std::printf("title list built in memory:       %9.1f ms\n", buildMs);
    std::printf("title list saved:                 %9.1f ms\n", saveMs);
    std::printf("title list loaded:                %9.1f ms\n", loadMs);
    std::printf("sizing walk (look-up + GetSize):  %9.1f ms  (%ld of %d recorded, %ld bytes)\n",
                sizingMs, found, kFiles, replaced);
    std::printf("look-ups alone:                   %9.1f ms  (%.2f us each)\n", lookupMs,
                1000.0 * lookupMs / kFiles);
    std::printf("uninstall walks of all entries:   %9.1f ms  (%d look-ups)\n", uninstallMs,
                kEntries * kItemsPerEntry);
    std::printf("walk without index, %d look-ups: %9.1f ms  (about %.0f ms for %d)\n", kSample,
                walkMs, walkMs * kFiles / kSample, kFiles);
    std::error_code ec;
    std::filesystem::remove_all(root, ec);
    platform::ResetDrives();
    return (hits == kFiles && walkHits == kSample && shared == 0 && needed == 3L * kFiles) ? 0 : 1;
}
