// The PC's drives: listings through the one shared search, drive letters, disk figures,
// stat, create and remove, and the current directory of the process.
#include "filesys/dir_search.h"
#include "filesys/local_file_sys.h"
#include "temp_drives.h"

#include <cstring>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// The folders m_a, m_b and m_c stand behind A:, B: and C:, so a test can prepare or check on the
// host what the file system sees through a drive path.
class LocalFsTest : public TempDrives {
  protected:
    // C:\DIR with three files, a hidden one and a subdirectory.
    void MakeListing() {
        // The names are chosen so that the order shows: plain byte order would put C.txt before
        // a.txt, while the listing is expected to ignore case.
        WriteHostFile(m_c / "DIR" / "b.txt", "b");
        WriteHostFile(m_c / "DIR" / "a.txt", "a");
        WriteHostFile(m_c / "DIR" / "C.txt", "c");
        // A dot file and, below, a dot directory, so that skipping is checked for both kinds.
        WriteHostFile(m_c / "DIR" / ".hidden", "h");
        fs::create_directory(m_c / "DIR" / "sub");
        fs::create_directory(m_c / "DIR" / ".git");
    }
    // FindDirEntry on a copy of path; the name found or "<none>".
    static std::string Find(CLocalFileSys& fs, const char* path, unsigned index, bool withDirs,
                            unsigned nameSize = kMaxPath + 1) {
        // FindDirEntry cuts a trailing backslash in the buffer it is given, so it must get a
        // writable copy and never the literal itself.
        char dir[kMaxPath + 1];
        strcpy(dir, path);
        // nameSize counts characters without the NUL, so the buffer needs one more: the default of
        // kMaxPath + 1 takes kMaxPath + 2 bytes.
        char name[kMaxPath + 2];
        return fs.FindDirEntry(dir, name, nameSize, index, withDirs) ? name : "<none>";
    }
};

TEST_F(LocalFsTest, ListsInSortedOrderSkippingDotNames) {
    MakeListing();
    CLocalFileSys fs;
    fs.SetPath("C:\\DIR");
    std::vector<std::string> all, files;
    // A null name ends the listing. The indexes must rise one by one from 0, because a step back
    // would start the search over.
    for (int i = 0; const char* name = fs.GetEntryName(i); ++i)
        all.emplace_back(name);
    for (int i = 0; const char* name = fs.GetFileName(i); ++i)
        files.emplace_back(name);
    EXPECT_EQ(all, (std::vector<std::string>{"a.txt", "b.txt", "C.txt", "sub"}));
    EXPECT_EQ(files, (std::vector<std::string>{"a.txt", "b.txt", "C.txt"}));
    EXPECT_EQ(fs.CountEntries(), 4);
    // Without directories "sub" drops out of the four entries, which leaves three.
    EXPECT_EQ(fs.CountDirEntries("C:\\DIR", false), 3);
}

// The index is no random access into a list. It is compared with that of the last call: the same
// index repeats the entry, a higher one moves the search forward, and a lower one begins a new
// search.
TEST_F(LocalFsTest, RepeatedIndexGivesTheSameEntryAndGoingBackRestarts) {
    MakeListing();
    CLocalFileSys fs;
    EXPECT_EQ(Find(fs, "C:\\DIR", 0, true), "a.txt");
    EXPECT_EQ(Find(fs, "C:\\DIR", 1, true), "b.txt");
    EXPECT_EQ(Find(fs, "C:\\DIR", 2, true), "C.txt");
    EXPECT_EQ(Find(fs, "C:\\DIR", 2, true), "C.txt");
    EXPECT_EQ(Find(fs, "C:\\DIR", 1, true), "a.txt") << "a new search returns its first entry";
    // The new search files its first entry under the index asked for, here 1. Index 2 is then one
    // step further and gives b.txt, not C.txt.
    EXPECT_EQ(g_nFindIndex, 1);
    EXPECT_EQ(Find(fs, "C:\\DIR", 2, true), "b.txt");
    // Index 9 runs past the four entries. That ends the search and sets the shared index to
    // 0xFFFF, but it is not an error.
    EXPECT_EQ(Find(fs, "C:\\DIR", 9, true), "<none>");
    EXPECT_EQ(g_nFindIndex, 0xFFFF);
    EXPECT_EQ(g_error.GetCode(), 0u);
}

TEST_F(LocalFsTest, TrailingBackslashListsTheSameAndIsCutInTheCallersBuffer) {
    MakeListing();
    CLocalFileSys fs;
    char dir[kMaxPath + 1] = "C:\\DIR\\";
    char name[kMaxPath + 1];
    ASSERT_TRUE(fs.FindDirEntry(dir, name, kMaxPath, 0, true));
    EXPECT_STREQ(name, "a.txt");
    EXPECT_STREQ(dir, "C:\\DIR");
    // This goes on with the search begun above, since the path is the same once the backslash is
    // cut. A new search would have returned a.txt whatever the index.
    EXPECT_EQ(Find(fs, "C:\\DIR\\", 3, true), "sub");
    EXPECT_EQ(fs.CountDirEntries("C:\\DIR\\", true), 4);
}

TEST_F(LocalFsTest, NameLongerThanTheBufferIsSkippedButTheSearchAdvances) {
    WriteHostFile(m_c / "L" / "a", "");
    WriteHostFile(m_c / "L" / "bbbbbbbbbbbbbbbbbbbb", "");
    WriteHostFile(m_c / "L" / "c", "");
    CLocalFileSys fs;
    EXPECT_EQ(Find(fs, "C:\\L", 0, true, 10), "a");
    // The 20 letters do not fit in 10, so the call fails, yet the search has moved past the name
    // and index 2 gives c. A failure here therefore does not mean the end of the folder.
    EXPECT_EQ(Find(fs, "C:\\L", 1, true, 10), "<none>");
    EXPECT_EQ(Find(fs, "C:\\L", 2, true, 10), "c");
    // exactly nameSize characters still fit
    EXPECT_EQ(Find(fs, "C:\\L", 0, true, 20), "a");
    EXPECT_EQ(Find(fs, "C:\\L", 1, true, 20), "bbbbbbbbbbbbbbbbbbbb");
}

TEST_F(LocalFsTest, EmptyAndMissingFoldersListNothingWithoutError) {
    fs::create_directory(m_c / "EMPTY");
    WriteHostFile(m_c / "DOTS" / ".only", "");
    CLocalFileSys fs;
    // Four ways to have nothing to list: an empty folder, one with only a dot name, a missing
    // folder and a letter that is not mapped.
    for (const char* path : {"C:\\EMPTY", "C:\\DOTS", "C:\\NOWHERE", "Q:\\"}) {
        EXPECT_EQ(Find(fs, path, 0, true), "<none>") << path;
        EXPECT_EQ(g_error.GetCode(), 0u) << path;
        EXPECT_EQ(g_nFindIndex, 0xFFFF) << path;
    }
    fs.SetPath("C:\\EMPTY");
    EXPECT_EQ(fs.CountEntries(), 0);
    EXPECT_EQ(fs.GetEntryName(0), nullptr);
}

// Listing another folder in between starts the first one over instead of handing out the
// other folder's entries.
TEST_F(LocalFsTest, InterleavedListingsRestartEachOther) {
    MakeListing();
    WriteHostFile(m_c / "OTHER" / "x1", "");
    WriteHostFile(m_c / "OTHER" / "x2", "");
    WriteHostFile(m_c / "OTHER" / "x3", "");
    // Two objects, but one search between them: its position belongs to the folder and the
    // directory flag of the last call, not to the object.
    CLocalFileSys one, two;
    EXPECT_EQ(Find(one, "C:\\DIR", 0, true), "a.txt");
    EXPECT_EQ(Find(two, "C:\\OTHER", 0, true), "x1");
    // The last search was in OTHER, so this one starts anew and gives the first entry for index 1.
    // Index 2 then follows on with b.txt.
    EXPECT_EQ(Find(one, "C:\\DIR", 1, true), "a.txt");
    EXPECT_EQ(Find(one, "C:\\DIR", 2, true), "b.txt");
    // the same folder without directories is another search too
    EXPECT_EQ(Find(one, "C:\\DIR", 3, false), "a.txt");
}

// Unlike a missing folder, which lists as empty through FindDirEntry, a path that names a file
// raises an error in each of the listing calls.
TEST_F(LocalFsTest, ListingAFileOrTheEmptyPathIsRefused) {
    WriteHostFile(m_c / "FILE", "x");
    CLocalFileSys fs;
    fs.SetPath("C:\\FILE");
    EXPECT_EQ(CodeOf([&] { fs.CountEntries(); }), ErrCode(62, 69));
    EXPECT_EQ(CodeOf([&] { fs.GetEntryName(0); }), ErrCode(62, 69));
    EXPECT_EQ(CodeOf([&] { fs.GetFileName(0); }), ErrCode(62, 69));
    EXPECT_EQ(CodeOf([&] { Find(fs, "C:\\FILE", 0, true); }), ErrCode(62, 69));
    fs.SetPath("");
    EXPECT_EQ(CodeOf([&] { fs.GetFileName(0); }), ErrCode(62, 69));
}

// The argument is a position among the drives present, not a letter of the alphabet, and 0 marks
// the end of them.
TEST_F(LocalFsTest, DriveLettersInOrderThenNone) {
    CLocalFileSys fs;
    EXPECT_EQ(fs.GetDriveLetter(0), 'A');
    EXPECT_EQ(fs.GetDriveLetter(1), 'B');
    EXPECT_EQ(fs.GetDriveLetter(2), 'C');
    EXPECT_EQ(fs.GetDriveLetter(3), 0);
    EXPECT_EQ(fs.GetDriveLetter(26), 0);
    EXPECT_EQ(fs.GetDriveCount(), 3);
    // a drive whose folder went away is gone after the rescan of index 0
    fs::remove(m_b);
    EXPECT_EQ(fs.GetDriveLetter(2), 'C') << "cached until index 0";
    EXPECT_EQ(fs.GetDriveLetter(0), 'A');
    // With B: gone the later drives move up, so C is now at position 1. A caller must not keep
    // positions across a rescan.
    EXPECT_EQ(fs.GetDriveLetter(1), 'C');
    EXPECT_EQ(fs.GetDriveLetter(2), 0);
    // asking beyond the known ones fills the gap
    platform::UseFixedDrives({{'B', m_a}, {'E', m_c}, {'Z', m_c}});
    EXPECT_EQ(fs.GetDriveLetter(0), 'B');
    // Position 2 is asked for before position 1, so the scan has to find E on its way to Z, and
    // the next call gets E.
    EXPECT_EQ(fs.GetDriveLetter(2), 'Z');
    EXPECT_EQ(fs.GetDriveLetter(1), 'E');
    EXPECT_EQ(fs.GetDriveLetter(3), 0);
}

struct DriveFreeCase {
    char drive;
    uint32_t code;
};

class DriveFreeTest : public LocalFsTest, public ::testing::WithParamInterface<DriveFreeCase> {};

TEST_P(DriveFreeTest, RefusesWhatIsNoDrive) {
    fs::remove(m_b); // B: is mapped but its folder is gone: a removed card
    CLocalFileSys fs;
    EXPECT_EQ(CodeOf([&] { fs.GetDriveFree(GetParam().drive); }), GetParam().code);
    EXPECT_EQ(CodeOf([&] { fs.GetDriveUsed(GetParam().drive); }), GetParam().code);
}

// What is not a letter gets one code. A letter without a folder gets another, whether it was never
// mapped (Q) or its folder is gone (b, which also shows that case is ignored).
INSTANTIATE_TEST_SUITE_P(Drives, DriveFreeTest,
                         ::testing::Values(DriveFreeCase{'1', ErrCode(73, 86)},
                                           DriveFreeCase{'\\', ErrCode(73, 86)},
                                           DriveFreeCase{'Q', ErrCode(66, 47)},
                                           DriveFreeCase{'b', ErrCode(66, 47)}));

TEST_F(LocalFsTest, FreeSpaceOfTheCurrentDrive) {
    CLocalFileSys fs;
    EXPECT_EQ(CodeOf([&] { fs.GetFreeSpace(); }), ErrCode(73, 86)) << "no path, no drive";
    // A path without a drive letter leaves the drive unknown, so the error stays the same.
    fs.SetPath("SUB");
    EXPECT_EQ(CodeOf([&] { fs.GetFreeSpace(); }), ErrCode(73, 86));
    // Only the letter matters for the free space: SOMEWHERE does not exist.
    fs.SetPath("c:\\SOMEWHERE");
    EXPECT_GT(fs.GetFreeSpace(), 0u);
    // The figures are capped at the largest signed 32-bit value, so the test also holds on a large
    // host disk.
    EXPECT_LE(fs.GetFreeSpace(), 0x7FFFFFFFu);
    EXPECT_LE(fs.GetDriveUsed('c'), 0x7FFFFFFFu);
}

TEST_F(LocalFsTest, SizesBeyond31BitsSaturate) {
    { std::ofstream(m_c / "HUGE"); }
    // 3 << 30 is 3221225472, above INT32_MAX (2147483647). Without the cap it would turn negative
    // in the int32_t of GetFileInfo.
    fs::resize_file(m_c / "HUGE", 3ull << 30); // sparse: takes no room
    CLocalFileSys fs;
    fs.SetPath("C:\\HUGE");
    EXPECT_EQ(fs.GetSize(true), 0x7FFFFFFFu);
    int32_t size = 0;
    // Null may be passed for the figures that are not wanted.
    fs.GetFileInfo("C:\\HUGE", nullptr, nullptr, &size);
    EXPECT_EQ(size, INT32_MAX);
}

TEST_F(LocalFsTest, SizeExistsAndIsFile) {
    WriteHostFile(m_c / "GAME.QPK", "12345");
    fs::create_directory(m_c / "DIR");
    CLocalFileSys fs;
    fs.SetPath("C:\\GAME.QPK");
    EXPECT_EQ(fs.GetSize(true), 5u);
    EXPECT_TRUE(fs.Exists(true));
    EXPECT_TRUE(fs.IsFile());

    fs.SetPath("C:\\DIR");
    EXPECT_EQ(fs.GetSize(true), fs.GetDriveUsed('C')) << "a directory's size is the drive's use";
    EXPECT_TRUE(fs.Exists(true));
    EXPECT_FALSE(fs.IsFile());

    fs.SetPath("C:\\MISSING");
    EXPECT_FALSE(fs.IsFile());
    EXPECT_EQ(g_error.GetCode(), 0u) << "IsFile leaves no trace";
    // The flag chooses how a missing file is reported: false gives 0 or false with no error set,
    // true raises the code.
    EXPECT_EQ(fs.GetSize(false), 0u);
    EXPECT_EQ(g_error.GetCode(), 0u);
    EXPECT_FALSE(fs.Exists(false));
    EXPECT_EQ(g_error.GetCode(), 0u);
    EXPECT_EQ(CodeOf([&] { fs.GetSize(true); }), ErrCode(73, 83));
    EXPECT_EQ(CodeOf([&] { fs.Exists(true); }), ErrCode(73, 83));
    fs.SetPath("C:\\GAME.QPK\\INSIDE");
    EXPECT_EQ(CodeOf([&] { fs.Exists(true); }), ErrCode(62, 69)) << "ENOTDIR: a bad path";
}

TEST_F(LocalFsTest, ReadOnlyFromTheOwnerWriteBit) {
    WriteHostFile(m_c / "RO", "x");
    WriteHostFile(m_c / "RW", "x");
    chmod((m_c / "RO").c_str(), 0444);
    CLocalFileSys fs;
    // 7 is neither of the expected answers, so a value that GetFileInfo failed to set would show.
    int16_t isDir = 7, readOnly = 7;
    fs.GetFileInfo("C:\\RO", &isDir, &readOnly, nullptr);
    EXPECT_EQ(isDir, 0);
    EXPECT_EQ(readOnly, 1);
    fs.GetFileInfo("C:\\RW", &isDir, &readOnly, nullptr);
    EXPECT_EQ(readOnly, 0);
    fs.GetFileInfo("C:", &isDir, nullptr, nullptr);
    EXPECT_NE(isDir, 0) << "the bare drive is its root";
    if (geteuid() != 0) { // root may write anything
        fs.SetPath("C:\\RO");
        EXPECT_EQ(CodeOf([&] { fs.Open(true, 1); }), ErrCode(61, 46));
    }
}

TEST_F(LocalFsTest, NamesMatchIgnoringCaseWhenNoExactNameExists) {
    WriteHostFile(m_c / "Games" / "Chess.txt", "chess");
    CLocalFileSys fs;
    // Both the folder and the file differ in case from what is on disk, so each part of the path
    // has to be matched.
    fs.SetPath("C:\\GAMES\\CHESS.TXT");
    EXPECT_TRUE(fs.IsFile());
    ASSERT_TRUE(fs.Open(false, kReadSize));
    // Zeroed and longer than the text, so the five bytes read end in a NUL. The second read below
    // overwrites the same five.
    char text[8] = {};
    fs.Read(text, 5);
    fs.Close();
    EXPECT_STREQ(text, "chess");
    // a new file goes into the folder that matched
    fs.SetPath("C:\\games\\NEW.TXT");
    ASSERT_TRUE(fs.Open(true, 2));
    fs.Write("ok", 2);
    fs.Close();
    EXPECT_EQ(ReadHostFile(m_c / "Games" / "NEW.TXT"), "ok");
    // A second folder spelled as in the path would split the content between two folders that the
    // drive path cannot tell apart.
    EXPECT_FALSE(fs::exists(m_c / "games"));
    // an exact name wins over a case-insensitive one
    WriteHostFile(m_c / "Games" / "chess.txt", "exact");
    fs.SetPath("C:\\Games\\chess.txt");
    ASSERT_TRUE(fs.Open(false, kReadSize));
    fs.Read(text, 5);
    fs.Close();
    EXPECT_STREQ(text, "exact");
}

TEST_F(LocalFsTest, CreateDirNeedsANameBelowARoot) {
    CLocalFileSys fs;
    for (const char* path : {"", "C:\\", "SUB"}) {
        // Clears the path of the round before, so that SUB is judged by itself and not together
        // with C:\.
        fs.SetPath("");
        fs.SetPath(path);
        EXPECT_EQ(CodeOf([&] { fs.CreateDir(); }), ErrCode(62, 69)) << path;
    }
    fs.SetPath("C:\\NEW");
    EXPECT_TRUE(fs.CreateDir());
    EXPECT_TRUE(fs::is_directory(m_c / "NEW"));
    EXPECT_EQ(CodeOf([&] { fs.CreateDir(); }), ErrCode(73, 95)) << "it exists";
    // Only the last name is created; a missing parent is an error.
    fs.SetPath("C:\\NOPE\\DEEP");
    EXPECT_EQ(CodeOf([&] { fs.CreateDir(); }), ErrCode(73, 83));
}

TEST_F(LocalFsTest, DeleteRemovesFilesAndEmptyDirectoriesOnly) {
    WriteHostFile(m_c / "FULL" / "f", "x");
    WriteHostFile(m_c / "FILE", "x");
    fs::create_directory(m_c / "EMPTY");
    CLocalFileSys fs;
    fs.SetPath("C:\\FILE");
    EXPECT_TRUE(fs.Delete(true, true));
    EXPECT_FALSE(fs::exists(m_c / "FILE"));
    fs.SetPath("C:\\EMPTY");
    EXPECT_TRUE(fs.Delete(true, true));
    EXPECT_FALSE(fs::exists(m_c / "EMPTY"));

    fs.SetPath("C:\\FULL");
    // The second argument of Delete decides whether a failure is raised or, as in the next call,
    // only returned as false.
    EXPECT_EQ(CodeOf([&] { fs.Delete(true, true); }), ErrCode(73, 95));
    EXPECT_FALSE(fs.Delete(true, false));
    EXPECT_EQ(g_error.GetCode(), 0u);
    EXPECT_TRUE(fs::exists(m_c / "FULL" / "f"));
    fs.SetPath("C:\\MISSING");
    EXPECT_EQ(CodeOf([&] { fs.Delete(true, true); }), ErrCode(73, 83));

    // the root is the drive: never removed, even when empty
    fs::remove_all(m_b);
    // The folder is made anew and empty, so the host would let it be removed; only the rule about
    // roots keeps it.
    fs::create_directory(m_b);
    for (const char* root : {"B:\\", "B:"}) {
        EXPECT_EQ(CodeOf([&] { fs.RemoveDir(root); }), ErrCode(73, 95)) << root;
        fs.SetPath(root);
        EXPECT_FALSE(fs.Delete(true, false));
    }
    EXPECT_TRUE(fs::is_directory(m_b));
}

// A file system that started on A: removes directories on A: only, when protected.
TEST_F(LocalFsTest, ProtectedDeleteKeepsDirectoriesOffTheHomeDrive) {
    fs::create_directory(m_a / "HOME");
    fs::create_directory(m_a / "GONE");
    fs::create_directory(m_c / "KEPT");
    WriteHostFile(m_c / "FILE", "x");
    // The directory must be changed before the object is made, because its home drive is taken
    // from the current directory at that moment.
    fs::current_path(m_a / "HOME");
    CLocalFileSys fs;
    EXPECT_STREQ(fs.GetPathSegment(psFull), "A:\\HOME");
    fs.SetPath("C:\\KEPT");
    // The protection answers false without raising anything, even though errors were asked for.
    // With the first argument false, the same folder is removed.
    EXPECT_FALSE(fs.Delete(true, true));
    EXPECT_EQ(g_error.GetCode(), 0u);
    EXPECT_TRUE(fs::exists(m_c / "KEPT"));
    EXPECT_TRUE(fs.Delete(false, true));
    EXPECT_FALSE(fs::exists(m_c / "KEPT"));
    fs.SetPath("C:\\FILE");
    EXPECT_TRUE(fs.Delete(true, true)) << "files are not protected";
    // The home drive is recognised by its letter in either case.
    fs.SetPath("a:\\GONE");
    EXPECT_TRUE(fs.Delete(true, true));
    EXPECT_FALSE(fs::exists(m_a / "GONE"));
}

TEST_F(LocalFsTest, RemovingTheCurrentDirectoryLeavesItFirst) {
    fs::create_directories(m_c / "WORK" / "HERE");
    fs::current_path(m_c / "WORK" / "HERE");
    CLocalFileSys fs;
    EXPECT_STREQ(fs.GetPathSegment(psFull), "C:\\WORK\\HERE");
    // Spelled in lower case, the path must still be recognised as the current directory. The
    // process then moves up to C:\WORK before the removal, so it is not left in a folder that no
    // longer exists.
    fs.SetPath("c:\\work\\here");
    EXPECT_TRUE(fs.Delete(true, true));
    EXPECT_FALSE(fs::exists(m_c / "WORK" / "HERE"));
    char current[kMaxPath + 1];
    fs.GetCurrentDir(current, sizeof current);
    EXPECT_STREQ(current, "C:\\WORK");
}

TEST_F(LocalFsTest, CurrentDirectoryAsADrivePath) {
    fs::create_directories(m_b / "Sub" / "Deeper");
    fs::current_path(m_b / "Sub" / "Deeper");
    CLocalFileSys fs;
    char buffer[kMaxPath + 1];
    EXPECT_TRUE(fs.GetCurrentDir(buffer, sizeof buffer));
    EXPECT_STREQ(buffer, "B:\\Sub\\Deeper");
    // "B:\Sub\Deeper" has 13 characters, so 13 bytes leave no room for the NUL and 14 are just
    // enough.
    EXPECT_EQ(CodeOf([&] { fs.GetCurrentDir(buffer, 13); }), ErrCode(73, 92));
    EXPECT_TRUE(fs.GetCurrentDir(buffer, 14));
    fs::current_path(m_b);
    fs.GetCurrentDir(buffer, sizeof buffer);
    EXPECT_STREQ(buffer, "B:\\");

    // outside every drive: no home, no path, no error left behind
    fs::current_path(m_base);
    EXPECT_EQ(CodeOf([&] { fs.GetCurrentDir(buffer, sizeof buffer); }), ErrCode(73, 92));
    // The constructor meets the same failure as the call above but keeps it to itself: the object
    // starts without a path.
    CLocalFileSys homeless;
    EXPECT_EQ(homeless.GetPathSegment(psFull), nullptr);
    EXPECT_EQ(g_error.GetCode(), 0u);
}

// A card taken out of its drive: every operation on it says so.
TEST_F(LocalFsTest, DriveWhoseFolderIsGoneReadsAsARemovedCard) {
    WriteHostFile(m_b / "FILE", "x");
    CLocalFileSys fs;
    fs.SetPath("B:\\FILE");
    // Shows that the file was there at first, so the failures below come from the removal alone.
    ASSERT_TRUE(fs.IsFile());
    fs::remove_all(m_b);
    EXPECT_FALSE(fs.IsFile());
    EXPECT_EQ(CodeOf([&] { fs.Exists(true); }), ErrCode(66, 47));
    // Writing must not bring the missing drive folder back; the last check of the test makes sure
    // that nothing did.
    EXPECT_EQ(CodeOf([&] { fs.Open(true, 1); }), ErrCode(66, 47));
    EXPECT_EQ(CodeOf([&] { fs.GetFreeSpace(); }), ErrCode(66, 47));
    fs.SetPath("B:\\");
    EXPECT_EQ(CodeOf([&] { fs.CountEntries(); }), ErrCode(66, 47));
    fs.SetPath("B:\\NEW");
    EXPECT_EQ(CodeOf([&] { fs.CreateDir(); }), ErrCode(66, 47));
    // a letter that never was a drive holds nothing
    fs.SetPath("Q:\\FILE");
    EXPECT_EQ(CodeOf([&] { fs.Exists(true); }), ErrCode(73, 83));
    EXPECT_FALSE(fs::exists(m_b));
}

// A drive folder nested in another drive's folder is reached through its own letter.
TEST_F(LocalFsTest, CurrentDirectoryUsesTheClosestDrive) {
    fs::create_directories(m_c / "card" / "GAMES");
    // The current directory lies below both folders. The longer match wins, which gives D:\GAMES
    // and not C:\card\GAMES.
    platform::UseFixedDrives({{'C', m_c}, {'D', m_c / "card"}});
    fs::current_path(m_c / "card" / "GAMES");
    CLocalFileSys fs;
    EXPECT_STREQ(fs.GetPathSegment(psFull), "D:\\GAMES");
}

} // namespace
