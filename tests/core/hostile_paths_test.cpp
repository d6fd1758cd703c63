// Nothing outside the destination, whatever a package or a title list names: item paths with
// a drive past their start or a climb above the root run through install, size and uninstall
// on a card folder and on the handheld, with files outside that must stay byte for byte.
#include "formats/qpk_dir.h"
#include "tests/core/emu_fixture.h"
#include "tests/support/finishes_within.h"
#include "tests/support/hostile_package.h"

#include <sys/stat.h>

#include <atomic>
#include <cstdio>
#include <map>
#include <thread>

using namespace core_test;

namespace {

// Every entry under root (content, or "<dir>"), leaving out the given subtrees.
std::map<std::string, std::string> Snapshot(const fs::path& root,
                                            const std::vector<fs::path>& skip) {
    std::map<std::string, std::string> out;
    for (auto it = fs::recursive_directory_iterator(root); it != fs::end(it); ++it) {
        if (std::find(skip.begin(), skip.end(), it->path()) != skip.end()) {
            it.disable_recursion_pending();
            continue;
        }
        const std::string key = fs::relative(it->path(), root).string();
        if (it->is_symlink())
            out[key] = "<link>" + fs::read_symlink(it->path()).string();
        else if (it->is_directory())
            out[key] = "<dir>";
        else {
            std::ifstream in(it->path(), std::ios::binary);
            out[key] = std::string(std::istreambuf_iterator<char>(in), {});
        }
    }
    return out;
}

// The list text of one title whose items are every hostile path (files, then the same as
// folders) and one file of its own, KEEP.DAT.
std::string PlantedList() {
    const auto& paths = test_support::HostileItemPaths();
    std::string text = "QEVO_ITL\t1\t1\nPACK\tEvil\t1\t" + std::to_string(2 * paths.size() + 1) +
                       "\nITEM\tKEEP.DAT\t1\t0\n";
    for (int dir = 0; dir < 2; ++dir)
        for (const std::string& path : paths)
            text += "ITEM\t" + path + "\t9\t" + std::to_string(dir) + "\n";
    return text;
}

} // namespace

// The PC's own drive C: is a folder beside the card; a file x and a folder tmp\x are there,
// and beside the card folder itself lie x and tmp too: a climb above the card reaches them.
class HostilePaths : public InstallFixture {
  protected:
    void SetUp() override {
        InstallFixture::SetUp();
        m_pc = m_base / "pc";
        platform::UseFixedDrives(
            {{'A', m_card.string()}, {'C', m_pc.string()}, {'S', m_packages.string()}});
        for (const fs::path& root : {m_pc, m_base}) {
            WriteHost(root / "x", Bytes(777, 5));
            WriteHost(root / "tmp" / "x" / "y", Bytes(50, 6));
        }
        m_before = Outside();
    }
    std::map<std::string, std::string> Outside() const {
        return Snapshot(m_base, {m_card, m_packages});
    }

    fs::path m_pc;
    std::map<std::string, std::string> m_before;
};

// Before the reader refused them, each of these overwrote C:\x or made folders on C:.
TEST_F(HostilePaths, PackagesNamingOtherDrivesAreRefusedAndWriteNothing) {
    for (const std::string& path : test_support::HostileItemPaths()) {
        const auto spec = Spec("Evil", {FileItem("OWN.DAT", "1", 20), FileItem(path, "1", 300)});
        WriteHost(m_packages / "EVIL.QPK", test_support::BuildHostilePackage(spec));
        CQpkPack pack;
        m_asked.clear();
        const bool read = TryReadPackage("EVIL.QPK", pack); // shows what it found
        EXPECT_FALSE(read) << path;
        ASSERT_EQ(m_asked.size(), 1u) << path;
        EXPECT_EQ(m_asked[0].message, 71) << path;
        EXPECT_EQ(m_asked[0].text1, "EVIL.QPK") << path;
        g_error.Clear();
        if (read) // what the install would do with it
            Install(pack);
        EXPECT_EQ(Outside(), m_before) << path;
    }
}

// A list planted on the card: its hostile items are kept, never sized, never deleted; the
// title's own file goes as usual.
TEST_F(HostilePaths, PlantedTitleListIsNeverActedOn) {
    const std::string text = PlantedList();
    WriteHost(m_card / "INSTALL.ITL", std::vector<uint8_t>(text.begin(), text.end()));
    WriteHost(m_card / "KEEP.DAT", Bytes(100));
    WriteHost(m_card / "x", Bytes(1000)); // what "..\x" comes to once canonical
    ASSERT_EQ(CodeOf([&] { m_list.Load(&m_dest); }), 0u);
    EXPECT_EQ(ListText(), text); // not rewritten
    ASSERT_NE(Entry("Evil"), nullptr);
    EXPECT_EQ(core::MeasureUninstall(m_dest, m_list, *Entry("Evil")), 100);
    EXPECT_EQ(Uninstall("Evil"), 0u);
    EXPECT_TRUE(m_asked.empty());
    EXPECT_FALSE(fs::exists(m_card / "KEEP.DAT"));
    EXPECT_TRUE(fs::exists(m_card / "x"));
    EXPECT_EQ(Entry("Evil"), nullptr);
    EXPECT_EQ(Outside(), m_before);
}

// An install's decisions never match a hostile record: "..\X.DAT" at version 9 is not the
// X.DAT the package brings.
TEST_F(HostilePaths, InstallDecisionsIgnoreHostileRecords) {
    const std::string text = "QEVO_ITL\t1\t1\nPACK\tEvil\t1\t2\n"
                             "ITEM\t..\\X.DAT\t9\t0\nITEM\t\\C:\\x\t9\t0\n";
    WriteHost(m_card / "INSTALL.ITL", std::vector<uint8_t>(text.begin(), text.end()));
    ASSERT_EQ(CodeOf([&] { m_list.Load(&m_dest); }), 0u);
    auto chess = MakePackage("CHESS.QPK", Spec("Chess", {FileItem("X.DAT", "1", 300)}));
    ASSERT_EQ(Install(*chess), 0u);
    EXPECT_EQ(ReadHost(m_card / "X.DAT"), Bytes(300));
    EXPECT_EQ(Records("X.DAT"), (std::vector<std::string>{"Chess:1"}));
    EXPECT_STREQ(Entry("Evil")->GetItem(0)->GetVersion(), "9");
    EXPECT_EQ(Outside(), m_before);
}

// On the handheld a list in main memory whose items name \C:\... would delete the card's files.
class HostilePathsOnDevice : public EmuFixture {
  protected:
    void SetUp() override {
        EmuFixture::SetUp();
        WriteHost(m_c / "x", Bytes(777, 5));
        WriteHost(m_c / "tmp" / "x" / "y", Bytes(50, 6));
        StartDevice();
        m_dest.SetPath("B:\\");
    }
};

TEST_F(HostilePathsOnDevice, PlantedTitleListIsNeverActedOn) {
    const std::string text = PlantedList();
    WriteHost(m_b / "install.itl", std::vector<uint8_t>(text.begin(), text.end()));
    WriteHost(m_b / "keep.dat", Bytes(100));
    const auto before = Snapshot(m_c, {});
    ASSERT_EQ(CodeOf([&] { m_list.Load(&m_dest); }), 0u);
    ASSERT_NE(Entry("Evil"), nullptr);
    EXPECT_EQ(core::MeasureUninstall(m_dest, m_list, *Entry("Evil")), 100);
    EXPECT_EQ(Uninstall("Evil"), 0u);
    EXPECT_FALSE(fs::exists(m_b / "keep.dat"));
    EXPECT_EQ(Entry("Evil"), nullptr);
    EXPECT_EQ(Snapshot(m_c, {}), before);
}

// A FIFO where the program reads a file it did not choose (the card's title list, a package)
// named on the command line) reads as a file that cannot be opened, at once; the FIFO stays.
// Listings never report one as a file.
TEST_F(HostilePaths, FifosAreRefusedWithoutWaiting) {
    using namespace std::chrono_literals;
    ASSERT_EQ(::mkfifo((m_card / "INSTALL.ITL").c_str(), 0600), 0);
    ASSERT_EQ(::mkfifo((m_packages / "EVIL.QPK").c_str(), 0600), 0);
    auto openPackage = [&] {
        m_source.SetPath("S:\\EVIL.QPK");
        const uint32_t code = CodeOf([&] { m_source.Open(false, kReadSize); });
        m_source.Close();
        m_source.SetPath("S:\\");
        return code;
    };
    const bool finished =
        test_support::FinishesWithin([&] { CodeOf([&] { m_list.Load(&m_dest); }); }, 3s) &&
        test_support::FinishesWithin([&] { openPackage(); }, 3s);
    ASSERT_TRUE(finished);
    m_asked.clear();
    EXPECT_EQ(CodeOf([&] { m_list.Load(&m_dest); }), ErrCode(61, 46));
    EXPECT_EQ(m_asked.size(), 1u);
    EXPECT_EQ(openPackage(), ErrCode(61, 46));
    CQpkDir packages;
    EXPECT_EQ(CodeOf([&] { packages.Scan(&m_source); }), 0u);
    EXPECT_EQ(packages.GetPackCount(), 0);
    EXPECT_EQ(fs::symlink_status(m_card / "INSTALL.ITL").type(), fs::file_type::fifo);
    EXPECT_STREQ(m_dest.GetPathSegment(psFull), "A:\\");
}

// A hard link on the card to a file outside: the install puts its own file in the name's
// place, the outside file keeps its bytes.
TEST_F(HostilePaths, AHardLinkOnTheCardIsReplacedNotWrittenThrough) {
    fs::create_hard_link(m_pc / "x", m_card / "LINKED.DAT");
    auto pack = MakePackage("CHESS.QPK", Spec("Chess", {FileItem("LINKED.DAT", "1", 300)}));
    ASSERT_EQ(Install(*pack), 0u);
    EXPECT_EQ(ReadHost(m_card / "LINKED.DAT"), Bytes(300));
    EXPECT_EQ(Outside(), m_before);
}

// A local process swaps a card folder for a link to a folder outside, over and over, while
// titles are installed and uninstalled: nothing is written, made or removed outside.
TEST_F(HostilePaths, AFolderSwappedForALinkDuringTheWorkLeadsNowhere) {
    const fs::path target = m_base / "elsewhere";
    fs::create_directories(target);
    std::vector<qpk::BuildItem> items = {DirItem("GAMES")};
    for (int i = 0; i < 400; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "GAMES\\F%04d.DAT", i);
        items.push_back(FileItem(name, "1", 64));
        std::snprintf(name, sizeof name, "F%04d.DAT", i);
        WriteHost(target / name, Bytes(7, 1)); // what an uninstall through the link would delete
    }
    auto pack = MakePackage("SWAP.QPK", Spec("Swap", items));
    const auto before = Outside();

    std::atomic<bool> stop{false};
    std::thread swapper([&] {
        const fs::path games = m_card / "GAMES", aside = m_card / "GAMES.REAL";
        std::error_code ec;
        while (!stop) {
            if (::rename(games.c_str(), aside.c_str()) == 0) {
                ::symlink(target.c_str(), games.c_str());
                std::this_thread::yield();
                ::unlink(games.c_str());
                ::rename(aside.c_str(), games.c_str());
            }
            std::this_thread::yield();
        }
    });
    for (int round = 0; round < 6; ++round) {
        Install(*pack);
        if (CItlPack* entry = Entry("Swap"))
            CodeOf([&] { core::UninstallTitle(m_dest, m_list, *entry); });
        m_asked.clear();
        m_answers.assign(100000, ui::IDOK);
    }
    stop = true;
    swapper.join();
    EXPECT_EQ(Outside(), before);
}

TEST_F(HostilePathsOnDevice, PackagesNamingOtherDrivesAreRefused) {
    const auto before = Snapshot(m_c, {});
    for (const std::string& path : test_support::HostileItemPaths()) {
        const auto spec = Spec("Evil", {FileItem("OWN.DAT", "1", 20), FileItem(path, "1", 300)});
        WriteHost(m_packages / "EVIL.QPK", test_support::BuildHostilePackage(spec));
        CQpkPack pack;
        const bool read = TryReadPackage("EVIL.QPK", pack);
        g_error.Clear();
        EXPECT_FALSE(read) << path;
        if (read) // what the install would do with it
            Install(pack);
        EXPECT_EQ(Snapshot(m_c, {}), before) << path;
    }
}
