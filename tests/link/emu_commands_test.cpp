// The device's commands, listings and the listing cache against trellan-emu.
#include "tests/link/emu_link.h"
#include "tests/link/link_fixture.h"

#include <cstring>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <ostream>
#include <unistd.h>

namespace fsys = std::filesystem;

namespace {

void MakeFile(const fsys::path& p, size_t size) {
    fsys::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << std::string(size, 'x');
}

class EmuCommands : public ::testing::Test {
  protected:
    void Start(std::vector<std::string> extra = {}) {
        link = std::make_unique<EmuLink>(extra);
        ASSERT_TRUE(link->Connect());
    }
    void TearDown() override { link.reset(); }
    CRemoteFileSys& Fs() { return *link->fs; }
    std::unique_ptr<EmuLink> link;
};

TEST_F(EmuCommands, DirectoriesAndFiles) {
    Start();
    MakeFile(link->drives.b / "gone.txt", 3);
    EXPECT_TRUE(Fs().MakeDir("B:\\Apps"));
    EXPECT_TRUE(fsys::is_directory(link->drives.b / "apps"));
    EXPECT_TRUE(Fs().RemoveDir("b:\\apps"));
    EXPECT_FALSE(fsys::exists(link->drives.b / "apps"));
    EXPECT_TRUE(Fs().RemoveFile("b:\\GONE.TXT"));
    EXPECT_FALSE(fsys::exists(link->drives.b / "gone.txt"));
    // A file the device does not have: its own error, not "no answer expected".
    EXPECT_EQ(RaisedCode([&] { Fs().RemoveFile("b:\\gone.txt"); }), ErrCode(73, 87));
    EXPECT_EQ(RaisedCode([&] { Fs().MakeDir("b:\\no\\such"); }), ErrCode(62, 69));
}

TEST_F(EmuCommands, FailedCommandThenAGoodOneAtThePaceOfTheLine) {
    Start({"--baud", "9600"});
    // Each failure is followed at once by a command that must succeed.
    for (int i = 0; i < 3; ++i) {
        EXPECT_NE(RaisedCode([&] { Fs().MakeDir("b:\\missing\\deeper"); }), 0u);
        EXPECT_EQ(RaisedCode([&] { Fs().MakeDir(("b:\\made" + std::to_string(i)).c_str()); }), 0u);
        EXPECT_EQ(RaisedCode([&] { Fs().RemoveFile("b:\\nothing.here"); }), ErrCode(73, 87));
        EXPECT_EQ(RaisedCode([&] { Fs().RemoveDir(("b:\\made" + std::to_string(i)).c_str()); }),
                  0u);
    }
    // The same for a listing that fails with a device error.
    EXPECT_EQ(RaisedCode([&] { Fs().Commands().ListDirectory("b:\\missing"); }), ErrCode(62, 69));
    EXPECT_EQ(RaisedCode([&] { Fs().MakeDir("b:\\after"); }), 0u);
}

TEST_F(EmuCommands, FreeSpaceCurrentDirAndDrives) {
    Start({"--size", "b=123456"});
    const uint32_t freeB = Fs().GetDriveFree('B');
    EXPECT_GT(freeB, 0u);
    EXPECT_LE(freeB, 123456u);
    char dir[64] = "unchanged";
    EXPECT_TRUE(Fs().GetCurrentDir(dir, sizeof dir));
    EXPECT_STREQ(dir, "B:\\"); // the prompt "B:\>;" less its last two characters
    EXPECT_EQ(Fs().GetDriveCount(), 2);
    EXPECT_EQ(Fs().GetDriveLetter(0), 'B');
    EXPECT_EQ(Fs().GetDriveLetter(1), 'C');
    EXPECT_EQ(Fs().GetDriveLetter(2), 0);
    EXPECT_EQ(Fs().GetDriveLetter(26), 0);
}

TEST_F(EmuCommands, ListingIntoRecords) {
    Start();
    MakeFile(link->drives.b / "one.txt", 1234);
    MakeFile(link->drives.b / "two.bin", 5);
    MakeFile(link->drives.b / "three.dat", 0);
    fsys::create_directories(link->drives.b / "sub1");
    fsys::create_directories(link->drives.b / "sub2");
    char root[] = "b:";
    EXPECT_EQ(Fs().CountDirEntries(root, true), 5);
    EXPECT_EQ(Fs().CountDirEntries(root, false), 3);
    char name[16];
    int files = 0;
    for (unsigned i = 0; Fs().FindDirEntry(root, name, sizeof name, i, false); ++i)
        ++files;
    EXPECT_EQ(files, 3);
    EXPECT_FALSE(Fs().FindDirEntry(root, name, sizeof name, 3, false));
    EXPECT_TRUE(Fs().FindDirEntry(root, name, sizeof name, 4, true));
    EXPECT_FALSE(Fs().FindDirEntry(root, name, sizeof name, 5, true));
    // Names are cut to the caller's buffer.
    char small[4];
    ASSERT_TRUE(Fs().FindDirEntry(root, small, sizeof small, 0, true));
    EXPECT_EQ(std::strlen(small), 3u);

    int16_t isDir = -1, readOnly = -1;
    int32_t size = -1;
    EXPECT_TRUE(Fs().GetFileInfo("b:\\ONE.TXT", &isDir, &readOnly, &size));
    EXPECT_EQ(isDir, 0);
    EXPECT_EQ(readOnly, 0);
    EXPECT_EQ(size, 1234);
    EXPECT_TRUE(Fs().GetFileInfo("b:\\sub1", &isDir, nullptr, &size));
    EXPECT_EQ(isDir, 1);
    EXPECT_EQ(size, 0);
    EXPECT_EQ(RaisedCode([&] { Fs().GetFileInfo("b:\\none.txt", nullptr, nullptr, nullptr); }),
              ErrCode(73, 83));
    for (const char* drive : {"b:", "b:\\"}) {
        isDir = readOnly = -1;
        EXPECT_TRUE(Fs().GetFileInfo(drive, &isDir, &readOnly, &size));
        EXPECT_EQ(isDir, 1);
        EXPECT_EQ(readOnly, 0);
        EXPECT_EQ(static_cast<uint32_t>(size), Fs().GetDriveFree('b'));
    }
}

TEST_F(EmuCommands, EmptyFolderIsAnEmptyListing) {
    Start();
    fsys::create_directories(link->drives.b / "empty");
    char dir[] = "b:\\empty";
    EXPECT_EQ(Fs().CountDirEntries(dir, true), 0);
    EXPECT_EQ(g_error.GetCode(), 0u);
}

// One entry as the program holds it, every field the listing fills.
struct Listed {
    std::string name;
    int64_t time;
    int32_t size;
    int16_t dir, attr1, attr3, attr4, attr5, readOnly;
    bool operator==(const Listed&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Listed& e) {
    return out << e.name << " " << e.size << (e.dir ? " dir" : "") << (e.readOnly ? " r" : "")
               << " t=" << e.time << " a=" << e.attr1 << e.attr3 << e.attr4 << e.attr5;
}

std::vector<Listed> Entries(CRemoteFileSys& fs, const char* dir) {
    fs.Commands().ListDirectory(dir);
    std::vector<Listed> out;
    for (const auto& e : fs.Cache().Current())
        out.push_back({e->m_szName, e->m_time, e->m_lSize, e->m_bDir, e->m_bAttr1, e->m_bAttr3,
                       e->m_bAttr4, e->m_bAttr5, e->m_bReadOnly});
    return out;
}

void Upload(CRemoteFileSys& fs, const char* path, size_t size) {
    const std::string data(size, 'u');
    ASSERT_EQ(fs.OpenFile(path, true, static_cast<uint32_t>(size)), 1u);
    ASSERT_EQ(fs.WriteFile(1, data.data(), static_cast<uint32_t>(size)), size);
    fs.CloseFile(1);
    ASSERT_EQ(g_error.GetCode(), 0u);
}

class EmuListingCache : public ::testing::Test {
  protected:
    void SetUp() override {
        link = std::make_unique<EmuLink>(std::vector<std::string>{"--trace", Trace()});
        MakeFile(link->drives.b / "a.txt", 1);
        MakeFile(link->drives.b / "b.txt", 2);
        MakeFile(link->drives.b / "c.txt", 3);
        fsys::create_directories(link->drives.b / "games");
        MakeFile(link->drives.b / "games" / "chess.dat", 30);
        ASSERT_TRUE(link->Connect());
    }
    std::string Trace() const { return (scratch.Path() / "trace.txt").string(); }
    // Listings sent so far (the trace is written as each command arrives).
    int Listings() {
        // Every exchange is answered before the next starts, so the trace has them all.
        return CountLines(Trace(), "command LM");
    }
    // What the cache holds for each folder is what the device lists now.
    void ExpectCacheIsTheDevice(const std::vector<const char*>& dirs) {
        std::vector<std::vector<Listed>> cached;
        for (const char* dir : dirs)
            cached.push_back(Entries(*link->fs, dir));
        CRemoteFileSys& fs = *link->fs;
        const int before = Listings();
        fs.ClearDirCache();
        for (size_t i = 0; i < dirs.size(); ++i) {
            const std::vector<Listed> fresh = Entries(fs, dirs[i]);
            ASSERT_EQ(cached[i].size(), fresh.size()) << dirs[i];
            for (size_t k = 0; k < fresh.size(); ++k) {
                // The time is the device's minute; the write may have crossed into the next.
                Listed c = cached[i][k];
                EXPECT_LE(std::abs(c.time - fresh[k].time), 60) << c << " / " << fresh[k];
                c.time = fresh[k].time;
                EXPECT_EQ(c, fresh[k]) << dirs[i];
            }
        }
        EXPECT_EQ(Listings(), before + static_cast<int>(dirs.size()));
    }
    qevo::test::TempDir scratch;
    std::unique_ptr<EmuLink> link;
};

TEST_F(EmuListingCache, ChangesKeepTheListingsAsTheDeviceListsThem) {
    CRemoteFileSys& fs = *link->fs;
    EXPECT_TRUE(fs.GetFileInfo("b:\\a.txt", nullptr, nullptr, nullptr));
    EXPECT_TRUE(fs.GetFileInfo("B:\\B.TXT", nullptr, nullptr, nullptr)); // another spelling
    EXPECT_TRUE(fs.GetFileInfo("b:\\games\\chess.dat", nullptr, nullptr, nullptr));
    EXPECT_TRUE(fs.GetFileInfo("b:\\c.txt", nullptr, nullptr, nullptr)); // back to the root
    EXPECT_EQ(Listings(), 2);

    // The title list and its side copy: written, written, the copy removed.
    Upload(fs, "B:\\INSTALL.ITL", 40);
    Upload(fs, "B:\\INSTALL.IT$", 40);
    Upload(fs, "B:\\INSTALL.ITL", 55);
    EXPECT_TRUE(fs.RemoveFile("B:\\INSTALL.IT$"));
    EXPECT_TRUE(fs.RemoveFile("b:\\A.TXT"));
    Upload(fs, "b:\\b.txt", 2000); // in place, a new size
    EXPECT_TRUE(fs.MakeDir("B:\\NEW"));
    Upload(fs, "B:\\NEW\\ONE.DAT", 7);
    EXPECT_TRUE(fs.MakeDir("B:\\NEW\\DEEP"));
    EXPECT_TRUE(fs.MakeDir("B:\\GONE"));
    EXPECT_TRUE(fs.RemoveDir("B:\\GONE"));
    Upload(fs, "b:\\games\\zz.dat", 9);
    EXPECT_TRUE(fs.RemoveFile("b:\\games\\chess.dat"));

    int32_t size = 0;
    int16_t isDir = -1;
    EXPECT_TRUE(fs.GetFileInfo("B:\\install.itl", nullptr, nullptr, &size));
    EXPECT_EQ(size, 55);
    EXPECT_TRUE(fs.GetFileInfo("B:\\NEW\\DEEP", &isDir, nullptr, nullptr));
    EXPECT_EQ(isDir, 1);
    char dir[] = "B:\\NEW\\DEEP";
    EXPECT_EQ(fs.CountDirEntries(dir, true), 0);
    EXPECT_EQ(RaisedCode([&] { fs.GetFileInfo("b:\\a.txt", nullptr, nullptr, nullptr); }),
              ErrCode(73, 83));
    // None of it asked the device again.
    EXPECT_EQ(Listings(), 2);
    ExpectCacheIsTheDevice({"b:", "b:\\games", "B:\\NEW", "B:\\NEW\\DEEP"});
}

TEST_F(EmuListingCache, RisingIndexesReadOneListing) {
    CRemoteFileSys& fs = *link->fs;
    char root[] = "b:";
    char name[32];
    unsigned n = 0;
    while (fs.FindDirEntry(root, name, sizeof name, n, true))
        ++n;
    EXPECT_EQ(n, 4u);
    EXPECT_EQ(fs.CountDirEntries(root, false), 3);
    EXPECT_EQ(Listings(), 1);
}

TEST_F(EmuListingCache, AnotherDriveAListOfDrivesOrAReconnectionStartsAfresh) {
    CRemoteFileSys& fs = *link->fs;
    const std::function<void()> steps[] = {
        [&] { fs.GetFileInfo("c:\\x", nullptr, nullptr, nullptr); }, // lists c: (1)
        [&] { fs.GetDriveCount(); },
        [&] {
            fs.Disconnect(false);
            ASSERT_TRUE(link->Connect());
        },
    };
    EXPECT_TRUE(fs.GetFileInfo("b:\\a.txt", nullptr, nullptr, nullptr));
    int expected = 1;
    for (const auto& step : steps) {
        const int before = Listings();
        QuietScope(step);
        expected += Listings() - before;
        EXPECT_TRUE(fs.GetFileInfo("b:\\a.txt", nullptr, nullptr, nullptr));
        EXPECT_EQ(Listings(), ++expected) << "b: listed again";
    }
    EXPECT_EQ(expected, 5);
}

// A folder the cache holds as empty that the device will not remove holds something the
// cache did not see: it is listed again, and so is the folder above it.
TEST_F(EmuListingCache, ARefusedRemovalListsTheFolderAgain) {
    CRemoteFileSys& fs = *link->fs;
    EXPECT_TRUE(fs.MakeDir("b:\\saves"));
    char saves[] = "b:\\saves";
    EXPECT_EQ(fs.CountDirEntries(saves, true), 0);
    MakeFile(link->drives.b / "saves" / "game.sav", 5); // written on the handheld meanwhile
    EXPECT_EQ(RaisedCode([&] { fs.RemoveDir("b:\\saves"); }), ErrCode(73, 94));
    const int before = Listings();
    EXPECT_EQ(fs.CountDirEntries(saves, true), 1);
    EXPECT_TRUE(fs.GetFileInfo("b:\\saves", nullptr, nullptr, nullptr));
    EXPECT_EQ(Listings(), before + 2);
    // What the device says is not there is not there in the cache either.
    fsys::remove(link->drives.b / "a.txt");
    EXPECT_TRUE(fs.GetFileInfo("b:\\a.txt", nullptr, nullptr, nullptr)); // as listed before
    EXPECT_EQ(RaisedCode([&] { fs.RemoveFile("b:\\a.txt"); }), ErrCode(73, 87));
    EXPECT_EQ(RaisedCode([&] { fs.GetFileInfo("b:\\a.txt", nullptr, nullptr, nullptr); }),
              ErrCode(73, 83));
    EXPECT_EQ(Listings(), before + 2);
}

// A failure that is not one of the device's answers leaves nothing cached; the device's own
// "Path not found." leaves the other folders' listings.
TEST(EmuListingCacheFaults, LinkFailureDropsEverything) {
    EmuLink link({"--silent-after", "32"}); // the handshake and the two listings
    ASSERT_TRUE(link.Connect());
    CRemoteFileSys& fs = *link.fs;
    MakeFile(link.drives.b / "a.txt", 1);
    EXPECT_TRUE(fs.GetFileInfo("b:\\a.txt", nullptr, nullptr, nullptr));
    EXPECT_EQ(RaisedCode([&] { fs.Commands().ListDirectory("b:\\missing"); }), ErrCode(62, 69));
    // The root stays, as a kept listing but not the current one.
    EXPECT_EQ(fs.Cache().ListingCount(), 1u);
    EXPECT_TRUE(fs.Cache().Holds("b:\\"));
    EXPECT_EQ(fs.Cache().CurrentDir(), "");
    fs.Link().SetTimeout(300);
    EXPECT_EQ(RaisedCode([&] { fs.GetCurrentDir(nullptr, 0); }), ErrCode(70, 55));
    EXPECT_EQ(fs.Cache().CurrentDir(), "");
    EXPECT_TRUE(fs.Cache().Current().empty());
    EXPECT_EQ(fs.Cache().ListingCount(), 0u);
}

} // namespace
