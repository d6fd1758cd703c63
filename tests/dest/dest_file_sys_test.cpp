// The destination switch: which implementation is behind it, the probe, and the copy of one
// package item with its directories, progress, cancel and clean-up.
#include "tests/dest/dest_fixture.h"

#include "formats/qpk_item.h"
#include "platform/run_state.h"

#include <cstring>

using namespace dest_test;

class DestFileSysTest : public DestFixture {
  protected:
    // The package with one item at path, open on the source for the copy.
    CQpkItem* OpenItem(const std::string& path, size_t size) {
        m_pack = MakePackage("CHESS.QPK", Spec("Chess", {FileItem(path, "1", size)}));
        m_source.SetPath("S:\\CHESS.QPK");
        EXPECT_TRUE(m_source.Open(false, kReadSize));
        return m_pack->GetItem(0);
    }
    void TearDown() override {
        m_source.Close();
        DestFixture::TearDown();
    }
    std::unique_ptr<CQpkPack> m_pack;
};

TEST_F(DestFileSysTest, KindAndProbeFollowCreateAndDrop) {
    CDestFileSys fresh;
    EXPECT_FALSE(fresh.IsLocal());
    EXPECT_FALSE(fresh.IsRemote());
    EXPECT_FALSE(fresh.Probe(false, false));
    EXPECT_FALSE(fresh.Probe(true, false));
    EXPECT_FALSE(fresh.Probe(true, true));

    fresh.Create(true);
    EXPECT_TRUE(fresh.IsLocal());
    EXPECT_FALSE(fresh.IsRemote());
    fresh.SetPath("A:\\");
    EXPECT_TRUE(fresh.Probe(true, false));
    fresh.SetPath("A:\\NOWHERE");
    EXPECT_TRUE(fresh.Probe(false, false)); // without verify only the implementation counts
    EXPECT_FALSE(fresh.Probe(true, false));
    EXPECT_EQ(g_error.GetCode(), 0u);
    EXPECT_NE(CodeOf([&] { fresh.Probe(true, true); }), 0u);

    fresh.Drop();
    EXPECT_FALSE(fresh.IsLocal());
    EXPECT_FALSE(fresh.Probe(false, false));
    EXPECT_EQ(fresh.m_pActive, nullptr);
}

TEST_F(DestFileSysTest, PrimitivesReachTheImplementationAndNeedOne) {
    fs::create_directories(m_card / "GAMES");
    WriteHost(m_card / "GAMES" / "A.DAT", Bytes(10));
    int16_t isDir = 5;
    int32_t size = 0;
    EXPECT_TRUE(m_dest.GetFileInfo("A:\\GAMES\\A.DAT", &isDir, nullptr, &size));
    EXPECT_EQ(isDir, 0);
    EXPECT_EQ(size, 10);
    EXPECT_EQ(m_dest.CountDirEntries("A:\\GAMES", true), 1);
    m_dest.SetPath("A:\\GAMES\\A.DAT");
    EXPECT_EQ(m_dest.GetSize(false), 10u);

    CDestFileSys none;
    none.SetPath("A:\\GAMES\\A.DAT");
    EXPECT_EQ(CodeOf([&] { none.GetFileInfo("A:\\GAMES\\A.DAT", nullptr, nullptr, nullptr); }),
              ErrCode(62, 69));
    EXPECT_FALSE(none.Exists(false));
}

struct CopyCase {
    const char* name;
    const char* itemPath;
    std::vector<std::string> existingDirs;
    std::vector<std::string> expectedDirs;
};

class CopyItemPlaces : public DestFileSysTest, public ::testing::WithParamInterface<CopyCase> {};

TEST_P(CopyItemPlaces, MakesTheMissingDirectoriesAndWritesTheFile) {
    const CopyCase& c = GetParam();
    for (const std::string& dir : c.existingDirs) {
        fs::create_directories(OnCard(dir));
        WriteHost(OnCard(dir) / "KEEP.TXT", Bytes(3));
    }
    CQpkItem* item = OpenItem(c.itemPath, 2500);
    int32_t done = 7;
    EXPECT_TRUE(m_dest.CopyItem(&m_source, item, &done, g_msgUpdateStatus));
    EXPECT_EQ(g_error.GetCode(), 0u);
    EXPECT_STREQ(m_dest.GetPathSegment(psFull), "A:\\");
    EXPECT_EQ(done, 7 + 2500);
    EXPECT_EQ(m_broadcasts, 3); // one per block of at most 1024 bytes
    EXPECT_EQ(ReadHost(OnCard(item->GetRelPath())), Bytes(2500));
    for (const std::string& dir : c.expectedDirs)
        EXPECT_TRUE(fs::is_directory(OnCard(dir))) << dir;
    for (const std::string& dir : c.existingDirs)
        EXPECT_TRUE(fs::exists(OnCard(dir) / "KEEP.TXT")) << dir;
    // Nothing else was made on the card.
    size_t entries = 0;
    for (auto it = fs::recursive_directory_iterator(m_card); it != fs::end(it); ++it)
        if (it->is_directory())
            ++entries;
    EXPECT_EQ(entries, c.expectedDirs.size());
}

INSTANTIATE_TEST_SUITE_P(
    Paths, CopyItemPlaces,
    ::testing::Values(
        CopyCase{"BothMissing", "C:\\GAMES\\CHESS\\CHESS.DAT", {}, {"GAMES", "GAMES\\CHESS"}},
        CopyCase{"OuterExists", "GAMES\\CHESS\\CHESS.DAT", {"GAMES"}, {"GAMES", "GAMES\\CHESS"}},
        CopyCase{"BothExist",
                 "GAMES\\CHESS\\CHESS.DAT",
                 {"GAMES", "GAMES\\CHESS"},
                 {"GAMES", "GAMES\\CHESS"}},
        CopyCase{"NoBackslash", "README.TXT", {}, {}}),
    [](const auto& info) { return std::string(info.param.name); });

// A card drive whose every look-up and folder making uses the shared buffer for its own
// work, as any subsystem may between two calls: the folder walk must not keep its path
// pieces there.
class BufferUsingFileSys : public CLocalFileSys {
  public:
    bool GetFileInfo(const char* path, int16_t* isDir, int16_t* isReadOnly,
                     int32_t* size) override {
        const std::string own(path);
        Scribble();
        return CLocalFileSys::GetFileInfo(own.c_str(), isDir, isReadOnly, size);
    }
    bool MakeDir(const char* path) override {
        const std::string own(path);
        Scribble();
        return CLocalFileSys::MakeDir(own.c_str());
    }

  private:
    static void Scribble() {
        std::memset(g_szBuffer, 'X', sizeof g_szBuffer - 1);
        g_szBuffer[sizeof g_szBuffer - 1] = '\0';
    }
};

TEST_F(DestFileSysTest, FolderWalkKeepsItsPathWhileTheDriveUsesTheSharedBuffer) {
    BufferUsingFileSys drive;
    CFileSys* const own = m_dest.m_pActive;
    m_dest.m_pActive = &drive;
    drive.SetPath("A:\\");
    CQpkItem* item = OpenItem("GAMES\\CHESS\\OPENING\\BOOK.DAT", 1500);
    EXPECT_TRUE(m_dest.CopyItem(&m_source, item, nullptr, 0));
    m_dest.m_pActive = own;
    EXPECT_EQ(g_error.GetCode(), 0u);
    EXPECT_EQ(ReadHost(m_card / "GAMES" / "CHESS" / "OPENING" / "BOOK.DAT"), Bytes(1500));
}

TEST_F(DestFileSysTest, MessageZeroBroadcastsNothingAndNoCounterIsFine) {
    CQpkItem* item = OpenItem("A.DAT", 3000);
    EXPECT_TRUE(m_dest.CopyItem(&m_source, item, nullptr, 0));
    EXPECT_EQ(m_broadcasts, 0);
    EXPECT_EQ(m_pumps, 3); // the pump still runs after every block
    EXPECT_EQ(ReadHost(m_card / "A.DAT"), Bytes(3000));
}

TEST_F(DestFileSysTest, EmptyFileIsWrittenWithoutBlocks) {
    CQpkItem* item = OpenItem("EMPTY.DAT", 0);
    int32_t done = 0;
    EXPECT_TRUE(m_dest.CopyItem(&m_source, item, &done, g_msgUpdateStatus));
    EXPECT_TRUE(fs::exists(m_card / "EMPTY.DAT"));
    EXPECT_EQ(fs::file_size(m_card / "EMPTY.DAT"), 0u);
    EXPECT_EQ(done, 0);
    EXPECT_EQ(m_broadcasts, 0);
}

TEST_F(DestFileSysTest, CancelOnACardDriveRemovesThePartialFile) {
    CQpkItem* item = OpenItem("GAMES\\BIG.DAT", 5000);
    CancelAtPump(2);
    int32_t done = 0;
    EXPECT_TRUE(m_dest.CopyItem(&m_source, item, &done, g_msgUpdateStatus));
    EXPECT_EQ(g_error.GetCode(), 0u);
    EXPECT_TRUE(theApp.IsCancelRequested());
    EXPECT_EQ(done, 2048); // exactly the two blocks written before the cancel was seen
    EXPECT_FALSE(fs::exists(m_card / "GAMES" / "BIG.DAT"));
    EXPECT_TRUE(fs::is_directory(m_card / "GAMES"));
    EXPECT_STREQ(m_dest.GetPathSegment(psFull), "A:\\");
}

TEST_F(DestFileSysTest, CancelledCopyKeepsTheOldFileAsItWas) {
    // The new content goes to a file of its own, which takes the old file's place only when
    // whole: a cancel on a card drive leaves the old file (another title's, perhaps) intact
    // and nothing else beside it.
    WriteHost(m_card / "OLD.DAT", Bytes(100, 9));
    CQpkItem* item = OpenItem("OLD.DAT", 4000);
    CancelAtPump(1);
    EXPECT_TRUE(m_dest.CopyItem(&m_source, item, nullptr, 0));
    EXPECT_EQ(ReadHost(m_card / "OLD.DAT"), Bytes(100, 9));
    EXPECT_EQ(std::distance(fs::directory_iterator(m_card), fs::directory_iterator()), 1);
}

// A package file cut short after it was read: the copy delivers fewer bytes than the item
// holds, which is the package being damaged, not a file installed.
TEST_F(DestFileSysTest, TruncatedPackageRaisesDamagedAndLeavesNoPartialFile) {
    CQpkItem* item = OpenItem("GAMES\\CHESS.DAT", 5000);
    const uintmax_t full = fs::file_size(m_packages / "CHESS.QPK");
    fs::resize_file(m_packages / "CHESS.QPK", full - 3000);
    int32_t done = 0;
    g_error.Clear();
    uint32_t code = 0;
    std::string text1;
    try {
        m_dest.CopyItem(&m_source, item, &done, g_msgUpdateStatus);
    } catch (const CAppException& e) {
        code = e.m_code;
        text1 = e.m_szText1;
    }
    EXPECT_EQ(ErrMessage(code), 71);
    EXPECT_EQ(text1, "CHESS.QPK");
    EXPECT_LT(done, 5000);
    EXPECT_FALSE(fs::exists(m_card / "GAMES" / "CHESS.DAT"));
    EXPECT_STREQ(m_dest.GetPathSegment(psFull), "A:\\");
}

TEST_F(DestFileSysTest, WriteFailureIsRaisedAfterTheCleanUp) {
    // A directory in the way of the file: opening it for writing fails before the copy.
    fs::create_directories(m_card / "GAMES" / "CHESS.DAT");
    CQpkItem* item = OpenItem("GAMES\\CHESS.DAT", 10);
    EXPECT_NE(CodeOf([&] { m_dest.CopyItem(&m_source, item, nullptr, 0); }), 0u);
    EXPECT_TRUE(fs::is_directory(m_card / "GAMES" / "CHESS.DAT"));
}

namespace {
// Answers every primitive with a fixed value and notes which one was called with what.
class RecordingFileSys : public CFileSys {
  public:
    std::vector<std::string> calls;
    void Note(std::string what) { calls.push_back(std::move(what)); }
    bool GetCurrentDir(char* buffer, int size) override {
        Note("GetCurrentDir " + std::to_string(size));
        buffer[0] = '\0';
        return true;
    }
    uint32_t GetDriveFree(char drive) override {
        Note(std::string("GetDriveFree ") + drive);
        return 11;
    }
    uint32_t GetDriveUsed(char drive) override {
        Note(std::string("GetDriveUsed ") + drive);
        return 12;
    }
    bool GetFileInfo(const char* path, int16_t*, int16_t*, int32_t*) override {
        Note(std::string("GetFileInfo ") + path);
        return true;
    }
    int GetDriveCount() override {
        Note("GetDriveCount");
        return 13;
    }
    int CountDirEntries(const char* directory, bool withDirs) override {
        Note(std::string("CountDirEntries ") + directory + (withDirs ? " 1" : " 0"));
        return 14;
    }
    bool FindDirEntry(char* directory, char*, unsigned nameSize, unsigned index,
                      bool withDirs) override {
        Note(std::string("FindDirEntry ") + directory + " " + std::to_string(nameSize) + " " +
             std::to_string(index) + (withDirs ? " 1" : " 0"));
        return true;
    }
    char GetDriveLetter(unsigned index) override {
        Note("GetDriveLetter " + std::to_string(index));
        return 'Q';
    }
    bool RemoveFile(const char* path) override {
        Note(std::string("RemoveFile ") + path);
        return true;
    }
    bool RemoveDir(const char* path) override {
        Note(std::string("RemoveDir ") + path);
        return true;
    }
    bool MakeDir(const char* path) override {
        Note(std::string("MakeDir ") + path);
        return true;
    }
    uint32_t OpenFile(const char* path, bool forWrite, uint32_t size) override {
        Note(std::string("OpenFile ") + path + (forWrite ? " 1 " : " 0 ") + std::to_string(size));
        return 15;
    }
    void CloseFile(uint32_t handle) override { Note("CloseFile " + std::to_string(handle)); }
    uint32_t GetFilePos(uint32_t handle) override {
        Note("GetFilePos " + std::to_string(handle));
        return 16;
    }
    uint32_t SeekFile(uint32_t handle, int32_t offset, int origin) override {
        Note("SeekFile " + std::to_string(handle) + " " + std::to_string(offset) + " " +
             std::to_string(origin));
        return 17;
    }
    uint32_t ReadFile(uint32_t handle, void*, uint32_t count) override {
        Note("ReadFile " + std::to_string(handle) + " " + std::to_string(count));
        return 18;
    }
    uint32_t WriteFile(uint32_t handle, const void*, uint32_t count) override {
        Note("WriteFile " + std::to_string(handle) + " " + std::to_string(count));
        return 19;
    }
};
} // namespace

TEST(DestForwarding, EveryPrimitiveGoesToTheActiveImplementationAsGiven) {
    RecordingFileSys impl;
    CDestFileSys dest;
    dest.m_pActive = &impl;
    char buffer[40], dir[] = "B:\\D";
    std::vector<uint32_t> results;
    results.push_back(dest.GetCurrentDir(buffer, 40));
    results.push_back(dest.GetDriveFree('b'));
    results.push_back(dest.GetDriveUsed('c'));
    results.push_back(dest.GetFileInfo("B:\\F", nullptr, nullptr, nullptr));
    results.push_back(static_cast<uint32_t>(dest.GetDriveCount()));
    results.push_back(static_cast<uint32_t>(dest.CountDirEntries("B:\\D", false)));
    results.push_back(dest.FindDirEntry(dir, buffer, 40, 3, true));
    results.push_back(static_cast<uint32_t>(dest.GetDriveLetter(2)));
    results.push_back(dest.RemoveFile("B:\\F"));
    results.push_back(dest.RemoveDir("B:\\D"));
    results.push_back(dest.MakeDir("B:\\N"));
    results.push_back(dest.OpenFile("B:\\F", true, 99));
    dest.CloseFile(15);
    results.push_back(dest.GetFilePos(15));
    results.push_back(dest.SeekFile(15, -4, soEnd));
    results.push_back(dest.ReadFile(15, buffer, 7));
    results.push_back(dest.WriteFile(15, buffer, 8));
    EXPECT_EQ(impl.calls,
              (std::vector<std::string>{
                  "GetCurrentDir 40", "GetDriveFree b", "GetDriveUsed c", "GetFileInfo B:\\F",
                  "GetDriveCount", "CountDirEntries B:\\D 0", "FindDirEntry B:\\D 40 3 1",
                  "GetDriveLetter 2", "RemoveFile B:\\F", "RemoveDir B:\\D", "MakeDir B:\\N",
                  "OpenFile B:\\F 1 99", "CloseFile 15", "GetFilePos 15", "SeekFile 15 -4 3",
                  "ReadFile 15 7", "WriteFile 15 8"}));
    EXPECT_EQ(results,
              (std::vector<uint32_t>{1, 11, 12, 1, 13, 14, 1, 'Q', 1, 1, 1, 15, 16, 17, 18, 19}));
    dest.m_pActive = nullptr;
}

TEST_F(DestFileSysTest, CreateOverAnExistingImplementationKeepsOnlyTheNewOne) {
    CLocalFileSys* first = m_dest.m_pLocal;
    ASSERT_NE(first, nullptr);
    m_dest.Create(true);
    EXPECT_NE(m_dest.m_pLocal, nullptr);
    EXPECT_EQ(m_dest.m_pActive, m_dest.m_pLocal);
    EXPECT_EQ(m_dest.m_pRemote, nullptr);
}
