// The device's commands, listings and the listing cache against trellan-emu.
#include "tests/link/emu_link.h"
#include "tests/link/link_fixture.h"

#include <cstring>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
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
    EXPECT_EQ(RaisedCode([&] { Fs().ListDirectory("b:\\missing"); }), ErrCode(62, 69));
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

TEST(EmuListingCache, OneListingPerFolderUntilAChange) {
    qevo::test::TempDir dir;
    const std::string trace = (dir.Path() / "trace.txt").string();
    int listings = 0;
    {
        EmuLink link({"--trace", trace});
        MakeFile(link.drives.b / "a.txt", 1);
        MakeFile(link.drives.b / "b.txt", 2);
        MakeFile(link.drives.b / "c.txt", 3);
        ASSERT_TRUE(link.Connect());
        auto& fs = *link.fs;
        EXPECT_TRUE(fs.GetFileInfo("b:\\a.txt", nullptr, nullptr, nullptr));
        EXPECT_TRUE(fs.GetFileInfo("b:\\B.TXT", nullptr, nullptr, nullptr)); // cached
        EXPECT_TRUE(fs.RemoveFile("b:\\a.txt"));
        EXPECT_TRUE(fs.GetFileInfo("b:\\c.txt", nullptr, nullptr, nullptr)); // listed again
        EXPECT_TRUE(fs.GetFileInfo("B:\\c.txt", nullptr, nullptr, nullptr)); // other case
        for (int i = 0; i < 2000 && CountLines(trace, "command RF") == 0; ++i)
            ::usleep(10000);
        link.fs.reset();
        link.emu->Stop();
        listings = CountLines(trace, "command LM");
    }
    EXPECT_EQ(listings, 3);
}

} // namespace
