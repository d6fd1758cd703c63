// Host costs that grow with the work, each as a whole process to run beside its reference
// (bench/host_costs.sh runs them in turn and docs/performance.md gives the figures):
//   make-list DIR        a title list of 1,000 entries x 1,000 items (list.txt), a package of
//                        10,000 files each recorded once (SRC/BIG.QPK, files.txt), and the
//                        destination folder holding the recorded files (DEST)
//   size DIR             the list built in memory from list.txt, then the install sizing walk
//                        of the package against it (reference: an awk hash join)
//   make-saved DIR N     a saved title list of N items in DIR/DEST (INSTALL.ITL)
//   load DIR             loads that list and prints the heap it holds an item
//   make-packages DIR N  N small packages in DIR/PKGS
//   scan DIR             reads every package's header there, as the main window does
//                        (reference: a cat of the same files)
// A benchmark, not a test: run it by hand.
#include "core/size_walk.h"
#include "dest/dest_file_sys.h"
#include "feedback/app_exception.h"
#include "filesys/local_file_sys.h"
#include "formats/itl_file.h"
#include "formats/itl_pack.h"
#include "formats/qpk_dir.h"
#include "formats/qpk_pack.h"
#include "platform/drive_table.h"
#include "platform/resources.h"
#include "tests/support/package_builder.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <malloc.h>
#include <string>

namespace {

namespace fs = std::filesystem;

constexpr int kFiles = 10000;
constexpr int kEntries = 1000;
constexpr int kItemsPerEntry = 1000;

std::string ItemPath(long n) {
    return "GAMES\\F" + std::to_string(n);
}

int Usage() {
    std::fprintf(stderr, "usage: host_costs_bench make-list|size|make-saved|load|make-packages|"
                         "scan DIR [N]\n");
    return 2;
}

void UseDrive(const fs::path& dir) {
    platform::UseFixedDrives({{'T', fs::absolute(dir).string()}});
}

int MakeList(const fs::path& dir) {
    fs::create_directories(dir / "SRC");
    fs::create_directories(dir / "DEST" / "GAMES");
    std::ofstream list(dir / "list.txt", std::ios::binary);
    list << "QEVO_ITL\t1\t" << kEntries << "\n";
    for (int e = 0; e < kEntries; ++e) {
        list << "PACK\tTitle " << e << "\t1\t" << kItemsPerEntry << "\n";
        for (int i = 0; i < kItemsPerEntry; ++i)
            list << "ITEM\t" << ItemPath(long{e} * kItemsPerEntry + i) << "\t1.0\t0\n";
    }
    // Package file j is item j * 100: recorded once, by entries spread over the whole list.
    std::vector<qpk::BuildItem> items;
    std::ofstream files(dir / "files.txt", std::ios::binary);
    for (int j = 0; j < kFiles; ++j) {
        const std::string path = ItemPath(long{j} * 100);
        items.push_back(test_support::FileItem(path, "1.1", {'x', 'y', 'z'}, "f"));
        files << path << "\n";
        std::ofstream(dir / "DEST" / "GAMES" / ("F" + std::to_string(long{j} * 100))) << "old";
    }
    test_support::WritePackage(dir / "SRC" / "BIG.QPK", test_support::PackageSpec("Big", items));
    return 0;
}

int Size(const fs::path& dir) {
    UseDrive(dir);
    CItlFile list;
    {
        std::ifstream in(dir / "list.txt", std::ios::binary);
        std::string line;
        CItlPack* pack = nullptr;
        while (std::getline(in, line)) {
            const size_t a = line.find('\t'), b = line.find('\t', a + 1);
            if (line.compare(0, 5, "PACK\t") == 0)
                pack = list.AddPack(line.substr(a + 1, b - a - 1).c_str(), true);
            else if (pack && line.compare(0, 5, "ITEM\t") == 0)
                pack->AddItem(line.substr(a + 1, b - a - 1).c_str(), "1.0", false);
        }
    }
    CLocalFileSys source;
    CQpkDir packages;
    source.SetPath("T:\\SRC");
    packages.Scan(&source);
    const CQpkPack* package = packages.GetPack(0);
    if (!package)
        return 1;
    CDestFileSys dest;
    dest.Create(true);
    dest.SetPath("T:\\DEST");
    const core::InstallFigures f = core::MeasureInstall(dest, list, *package);
    std::printf("needed %ld replaced %ld growth %ld copy %ld\n", long{f.needed}, long{f.replaced},
                long{f.listGrowth}, long{f.listCopy});
    return 0;
}

int MakeSaved(const fs::path& dir, long count) {
    fs::create_directories(dir / "DEST");
    UseDrive(dir);
    CItlFile list;
    const long perEntry = 100;
    for (long n = 0; n < count; n += perEntry) {
        CItlPack* pack = list.AddPack(("Title " + std::to_string(n / perEntry)).c_str(), true);
        for (long i = n; i < std::min(count, n + perEntry); ++i)
            pack->AddItem(ItemPath(i).c_str(), "1.0", false);
    }
    CLocalFileSys dest;
    dest.SetPath("T:\\DEST");
    list.Save(&dest);
    return 0;
}

int Load(const fs::path& dir) {
    UseDrive(dir);
    CLocalFileSys dest;
    dest.SetPath("T:\\DEST");
    // Blocks of 128 KiB and more (the index's table, long arrays) are mapped apart from the
    // heap's arena: both count.
    auto held = [] {
        const struct mallinfo2 info = mallinfo2();
        return info.uordblks + info.hblkhd;
    };
    const size_t before = held();
    CItlFile list;
    list.Load(&dest);
    const size_t after = held();
    long items = 0;
    for (int p = 0; p < list.GetPackCount(); ++p)
        items += list.GetPack(p)->GetItemCount();
    std::printf("%ld items, %.1f bytes of heap an item\n", items,
                items ? static_cast<double>(after - before) / static_cast<double>(items) : 0.0);
    return 0;
}

int MakePackages(const fs::path& dir, long count) {
    fs::create_directories(dir / "PKGS");
    for (long n = 0; n < count; ++n) {
        std::vector<qpk::BuildItem> items;
        for (int i = 0; i < 4; ++i)
            items.push_back(test_support::FileItem("GAME" + std::to_string(n) + "\\F" +
                                                       std::to_string(i) + ".DAT",
                                                   "1.0", test_support::PatternBytes(200), "f"));
        test_support::WritePackage(
            dir / "PKGS" / ("P" + std::to_string(n) + ".QPK"),
            test_support::PackageSpec("Title " + std::to_string(n), items, "A small title"));
    }
    return 0;
}

int Scan(const fs::path& dir) {
    UseDrive(dir);
    CLocalFileSys source;
    source.SetPath("T:\\PKGS");
    CQpkDir packages;
    packages.Scan(&source);
    std::printf("%d packages\n", packages.GetPackCount());
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 3)
        return Usage();
    const std::string mode = argv[1];
    const fs::path dir = argv[2];
    const long n = argc > 3 ? std::atol(argv[3]) : 0;
    res::MapResourceSet strings({{34, "INSTALL.ITL"}});
    res::SetCurrent(&strings);
    int rc = 2;
    const bool ok = ErrorScope([&] {
        if (mode == "make-list")
            rc = MakeList(dir);
        else if (mode == "size")
            rc = Size(dir);
        else if (mode == "make-saved" && n > 0)
            rc = MakeSaved(dir, n);
        else if (mode == "load")
            rc = Load(dir);
        else if (mode == "make-packages" && n > 0)
            rc = MakePackages(dir, n);
        else if (mode == "scan")
            rc = Scan(dir);
        else
            rc = Usage();
    });
    if (!ok) {
        std::fprintf(stderr, "host_costs_bench: failed with code %lu\n",
                     static_cast<unsigned long>(g_error.GetCode()));
        return 1;
    }
    return rc;
}
