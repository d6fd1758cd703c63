// Device paths on host folders: confinement, letter case, results of each change.
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <set>
#include <unistd.h>

#include "tests/support/emu_process.h"
#include "tools/emu/drive_store.h"

namespace {

namespace fs = std::filesystem;
using emu::StoreResult;

// Drive b is writable and holds 100 bytes, 5 of them taken by Chess.dat; drive c holds 1000 and is
// write-protected. The link on b leads to a folder outside both drives, so any answer that reveals
// or changes secret.txt means the store followed it.
class EmuDriveStore : public ::testing::Test {
  protected:
    void SetUp() override {
        fs::create_directories(tmp.Path() / "b" / "Games");
        fs::create_directories(tmp.Path() / "c");
        fs::create_directories(tmp.Path() / "outside");
        // The mixed case on disk makes both the all-lower and the all-upper lookup depend on case
        // folding, even on a host that tells case apart.
        std::ofstream(tmp.Path() / "b" / "Games" / "Chess.dat") << "12345";
        std::ofstream(tmp.Path() / "outside" / "secret.txt") << "secret";
        fs::create_directory_symlink(tmp.Path() / "outside", tmp.Path() / "b" / "link");
        store.AddDrive('b', tmp.Path() / "b", 100, false);
        store.AddDrive('c', tmp.Path() / "c", 1000, true);
    }
    qevo::test::TempDir tmp;
    emu::DriveStore store;
};

TEST_F(EmuDriveStore, FindsFilesWhateverTheirCaseAndNeverLeavesTheDrive) {
    struct Case {
        std::string path;
        StoreResult result;
    };
    // A ".." is refused even where it would lead back into the drive, and so are a slash used as
    // separator and an empty path component. A folder asked for as a file, or a letter with no
    // drive, is FileNotFound, while a path without a drive letter is PathNotFound.
    const Case cases[] = {
        {"b:\\games\\chess.dat", StoreResult::Ok},
        {"B:\\GAMES\\CHESS.DAT", StoreResult::Ok},
        {"b:\\games\\..\\games\\chess.dat", StoreResult::PathNotFound},
        {"b:\\..\\outside\\secret.txt", StoreResult::PathNotFound},
        {"b:\\link\\secret.txt", StoreResult::PathNotFound},
        {"b:\\games/..\\chess.dat", StoreResult::PathNotFound},
        {"b:\\\\games\\chess.dat", StoreResult::PathNotFound},
        {"b:\\games\\none.dat", StoreResult::FileNotFound},
        {"b:\\games", StoreResult::FileNotFound},
        {"d:\\games\\chess.dat", StoreResult::FileNotFound},
        {"games\\chess.dat", StoreResult::PathNotFound},
    };
    for (const Case& c : cases) {
        fs::path host;
        uint64_t size = 0;
        EXPECT_EQ(store.FindFile(c.path, host, size), c.result) << c.path;
        if (c.result == StoreResult::Ok) {
            // The host path carries the spelling on disk, not the one asked for.
            EXPECT_EQ(host, tmp.Path() / "b" / "Games" / "Chess.dat");
            EXPECT_EQ(size, 5u);
        }
    }
}

TEST_F(EmuDriveStore, ListsNeitherLinksNorDotEntries) {
    std::vector<emu::StoreEntry> entries;
    ASSERT_EQ(store.List("b:", entries), StoreResult::Ok);
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].name, "Games");
    EXPECT_TRUE(entries[0].dir);
    EXPECT_EQ(store.List("b:\\link", entries), StoreResult::PathNotFound);
    ASSERT_EQ(store.List("b:\\games\\*.dat", entries), StoreResult::Ok);
    // The vector still held "Games" from the first listing, so a count of 1 also shows that old
    // entries do not pile up. The lower-case pattern matches Chess.dat.
    EXPECT_EQ(entries.size(), 1u);
}

// Letters beyond ASCII are the handheld's letters: held, listed and found whatever their
// case; names it cannot hold stay out of the listing.
TEST_F(EmuDriveStore, HoldsLettersBeyondAsciiAndFindsThemWhateverTheirCase) {
    const fs::path c = tmp.Path() / "c";
    // Written directly to the host, since the store would refuse changes on this write-protected
    // drive. The different lengths, 1 and 2 bytes, let the lookups below tell the files apart by
    // size.
    std::ofstream(c / "caf\xc3\xa9.txt") << "1";
    std::ofstream(c / "\xd0\xb4\xd0\xbe\xd0\xbc") << "22";
    std::ofstream(c / "a!b") << "333";
    // The literals are split because a hex escape takes every hex digit that follows: "\x1bb"
    // would be read as one escape, not as ESC and the letter b.
    for (const char* bad : {"a b", "a;b",
                            "a\x1b"
                            "b",
                            "a\x01"
                            "b"})
        std::ofstream(c / bad) << "x";
    std::vector<emu::StoreEntry> entries;
    ASSERT_EQ(store.List("c:", entries), StoreResult::Ok);
    // A set, so the test does not depend on the order in which the host lists the folder.
    std::set<std::string> names;
    for (const auto& e : entries)
        names.insert(e.name);
    EXPECT_EQ(names, (std::set<std::string>{"caf\xc3\xa9.txt", "\xd0\xb4\xd0\xbe\xd0\xbc", "a!b"}));
    const struct {
        const char* path;
        StoreResult result;
        uint64_t size;
    } cases[] = {
        {"c:\\caf\xc3\xa9.txt", StoreResult::Ok, 1},
        {"c:\\CAF\xc3\x89.TXT", StoreResult::Ok, 1},          // É finds é
        {"c:\\\xd0\x94\xd0\x9e\xd0\x9c", StoreResult::Ok, 2}, // ДОМ finds дом
        {"c:\\cafe.txt", StoreResult::FileNotFound, 0},
    };
    for (const auto& k : cases) {
        fs::path host;
        // Starts at 0 for each case, so the row that finds nothing also checks that no size is
        // reported.
        uint64_t size = 0;
        EXPECT_EQ(store.FindFile(k.path, host, size), k.result) << k.path;
        EXPECT_EQ(size, k.size) << k.path;
    }
}

TEST_F(EmuDriveStore, FreeSpaceIsTheSizeLessTheStoredBytes) {
    uint64_t free = 0;
    ASSERT_EQ(store.Free('b', free), StoreResult::Ok);
    EXPECT_EQ(free, 95u);
    EXPECT_EQ(store.Free('d', free), StoreResult::NoDrive);
    EXPECT_EQ(store.CheckUpload("b:\\games\\big.dat", 96), StoreResult::NoSpace);
    EXPECT_EQ(store.CheckUpload("b:\\games\\chess.dat", 100), StoreResult::Ok); // replaces 5
    int fd = -1;
    ASSERT_EQ(store.CreateFile("b:\\games\\new.dat", 95, fd), StoreResult::Ok);
    ASSERT_EQ(emu::DriveStore::Append(fd, std::string(95, 'x')), StoreResult::Ok);
    // CreateFile hands the open descriptor to the caller, who has to close it.
    close(fd);
    // The result needs no check of its own: free still holds 95 from above, so a call that left it
    // alone would fail the next line.
    store.Free('b', free);
    EXPECT_EQ(free, 0u);
}

// The same kind of obstacle gets a different answer depending on the operation, and the rows pin
// those pairs. A link's name is AccessDenied to MakeDir but FileNotFound to RemoveFile, and a
// read-only file is AccessDenied to a delete but WriteProtected to an upload.
TEST_F(EmuDriveStore, ChangesAnswerWithTheDeviceResults) {
    EXPECT_EQ(store.MakeDir("b:\\games"), StoreResult::FileExists);
    EXPECT_EQ(store.MakeDir("b:\\none\\sub"), StoreResult::PathNotFound);
    EXPECT_EQ(store.MakeDir("b:\\link"), StoreResult::AccessDenied);
    EXPECT_EQ(store.MakeDir("c:\\sub"), StoreResult::WriteProtected);
    EXPECT_EQ(store.RemoveDir("b:\\games"), StoreResult::AccessDenied); // not empty
    EXPECT_EQ(store.RemoveDir("b:"), StoreResult::AccessDenied);
    EXPECT_EQ(store.RemoveFile("b:\\games"), StoreResult::AccessDenied);
    EXPECT_EQ(store.RemoveFile("b:\\link"), StoreResult::FileNotFound);
    EXPECT_TRUE(fs::exists(tmp.Path() / "outside" / "secret.txt"));
    // On a POSIX host, deleting depends on the folder's permissions and not the file's, so the
    // refusal below has to come from the store looking at the file's own mode.
    fs::permissions(tmp.Path() / "b" / "Games" / "Chess.dat", fs::perms::owner_read);
    EXPECT_EQ(store.RemoveFile("b:\\games\\chess.dat"), StoreResult::AccessDenied);
    EXPECT_EQ(store.CheckUpload("b:\\games\\chess.dat", 1), StoreResult::WriteProtected);
    // A space is among the characters that keep a name out of the listing, and an upload under
    // such a name is refused as well.
    EXPECT_EQ(store.CheckUploadPath("b:\\games\\a b.dat"), StoreResult::AccessDenied);
    EXPECT_EQ(store.CheckUploadPath("b:\\games"), StoreResult::AccessDenied);
}

} // namespace
