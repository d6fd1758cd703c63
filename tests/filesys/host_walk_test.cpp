// How the card folder's file system finds names and writes files: a look-up ignoring case
// matches whole names only and folds every letter, a folder changed behind the program is
// read again, and a written file takes the old one's place only when whole (so a hard link
// to a file elsewhere is replaced, never written through).
#include "filesys/local_file_sys.h"
#include "temp_drives.h"
#include "tests/support/finishes_within.h"

#include <csignal>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <vector>

namespace {

class HostWalkTest : public TempDrives {
  protected:
    // Writes text to path through the file system, announcing size bytes; the code raised.
    static uint32_t Put(const char* path, const std::string& text, uint32_t size) {
        return CodeOf([&] {
            CLocalFileSys fs;
            fs.SetPath(path);
            fs.Open(true, size);
            fs.Write(text.data(), static_cast<uint32_t>(text.size()));
            fs.Close();
        });
    }
    static std::string Get(const char* path) {
        std::string out;
        CodeOf([&] {
            CLocalFileSys fs;
            fs.SetPath(path);
            if (!fs.Open(false, kReadSize))
                return;
            char buffer[64];
            for (uint32_t n; (n = fs.Read(buffer, sizeof buffer)) > 0;)
                out.append(buffer, n);
            fs.Close();
        });
        return out;
    }
    std::vector<std::string> Names(const fs::path& folder) const {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(folder))
            names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }
};

// A name that is only the start of an entry is another name: README never takes README.TXT,
// so a write makes README and a delete of README leaves README.TXT alone.
TEST_F(HostWalkTest, ANameIsMatchedWholeNeverByItsStart) {
    WriteHostFile(m_c / "README.TXT", "keep");
    WriteHostFile(m_c / "GAMES" / "CHESS.DAT", "keep");
    CLocalFileSys fs;
    for (const char* path : {"C:\\README", "C:\\readme", "C:\\README.T", "C:\\GAME\\CHESS.DAT",
                             "C:\\GAMES\\CHESS", "C:\\READ"}) {
        fs.SetPath(path);
        EXPECT_FALSE(fs.Exists(false)) << path;
        EXPECT_FALSE(fs.Delete(false, false)) << path;
    }
    EXPECT_EQ(Put("C:\\readme", "new", 3), 0u);
    EXPECT_EQ(ReadHostFile(m_c / "README.TXT"), "keep");
    EXPECT_EQ(ReadHostFile(m_c / "readme"), "new");
    EXPECT_EQ(ReadHostFile(m_c / "GAMES" / "CHESS.DAT"), "keep");
}

// Every letter folds, A and Z as well as a and z; nothing else does.
TEST_F(HostWalkTest, EveryLetterFoldsAndNothingElse) {
    WriteHostFile(m_c / "abcdefghijklm" / "nopqrstuvwxyz.az", "lower");
    WriteHostFile(m_c / "ZEBRA" / "AZ.ZA", "upper");
    WriteHostFile(m_c / "x@[`{" / "\xc3\xa9.txt", "other");
    EXPECT_EQ(Get("C:\\ABCDEFGHIJKLM\\NOPQRSTUVWXYZ.AZ"), "lower");
    EXPECT_EQ(Get("C:\\zebra\\az.za"), "upper");
    EXPECT_EQ(Get("C:\\Zebra\\aZ.zA"), "upper");
    EXPECT_EQ(Get("C:\\x@[`{\\\xc3\xa9.TXT"), "other");
    // '@' '[' '`' '{' sit next to the letters: they are not letters
    EXPECT_EQ(Get("C:\\x`{@[\\\xc3\xa9.txt"), "");
    EXPECT_EQ(Get("C:\\X@[`{\\\xc3\x89.txt"), ""); // only A-Z fold
}

// The names of a folder are kept once read, and read again once the folder changed behind
// the program's back.
TEST_F(HostWalkTest, AFolderChangedBehindTheProgramIsReadAgain) {
    WriteHostFile(m_c / "DIR" / "ONE.TXT", "1");
    EXPECT_EQ(Get("C:\\dir\\one.txt"), "1");
    EXPECT_EQ(Get("C:\\dir\\two.txt"), "");
    WriteHostFile(m_c / "DIR" / "TWO.TXT", "2");
    EXPECT_EQ(Get("C:\\dir\\two.txt"), "2");
    fs::rename(m_c / "DIR" / "ONE.TXT", m_c / "DIR" / "Three.txt");
    EXPECT_EQ(Get("C:\\dir\\one.txt"), "");
    EXPECT_EQ(Get("C:\\DIR\\THREE.TXT"), "1");
    // and the program's own changes are kept in step
    EXPECT_EQ(Put("C:\\dir\\FOUR.TXT", "4", 1), 0u);
    EXPECT_EQ(Get("C:\\DIR\\four.txt"), "4");
    CLocalFileSys fs;
    fs.SetPath("C:\\dir\\four.txt");
    EXPECT_TRUE(fs.Delete(false, true));
    EXPECT_EQ(Get("C:\\DIR\\FOUR.TXT"), "");
}

// Writing never goes into the file that is there: a hard link to a file outside the drive
// is replaced by the new file, the outside file keeps its content.
TEST_F(HostWalkTest, AHardLinkIsReplacedNeverWrittenThrough) {
    const fs::path outside = m_base / "victim.txt";
    WriteHostFile(outside, "TOPSECRET");
    fs::create_hard_link(outside, m_c / "LINKED.DAT");
    EXPECT_EQ(Put("C:\\LINKED.DAT", "new", 3), 0u);
    EXPECT_EQ(ReadHostFile(outside), "TOPSECRET");
    EXPECT_EQ(ReadHostFile(m_c / "LINKED.DAT"), "new");
    EXPECT_EQ(fs::hard_link_count(outside), 1u);
}

// A file takes the old one's place only when every announced byte was written; otherwise the
// old file stays as it was and nothing is left beside it.
TEST_F(HostWalkTest, AnUnfinishedFileLeavesTheOldOneAsItWas) {
    WriteHostFile(m_c / "LIST.ITL", "old list");
    EXPECT_EQ(Put("C:\\LIST.ITL", "new", 10), 0u);
    EXPECT_EQ(ReadHostFile(m_c / "LIST.ITL"), "old list");
    EXPECT_EQ(Put("C:\\NEW.ITL", "new", 10), 0u);
    EXPECT_EQ(Names(m_c), (std::vector<std::string>{"LIST.ITL"}));
    EXPECT_EQ(Put("C:\\LIST.ITL", "new list", 8), 0u);
    EXPECT_EQ(ReadHostFile(m_c / "LIST.ITL"), "new list");
    EXPECT_EQ(Names(m_c), (std::vector<std::string>{"LIST.ITL"}));
}

// A write that fails half-way (here the file-size limit stands in for a full card) leaves
// the old file, a title list say, as it was.
TEST_F(HostWalkTest, AWriteFailingHalfWayKeepsTheOldFile) {
    using namespace std::chrono_literals;
    WriteHostFile(m_c / "INSTALL.ITL", "old list");
    const std::string big(100000, 'x');
    ASSERT_TRUE(test_support::FinishesWithin(
        [&] {
            ::signal(SIGXFSZ, SIG_IGN);
            const rlimit limit{20000, 20000};
            ::setrlimit(RLIMIT_FSIZE, &limit);
            if (Put("C:\\INSTALL.ITL", big, static_cast<uint32_t>(big.size())) == 0)
                ::_exit(1); // the failure must be raised
        },
        10s));
    EXPECT_TRUE(ReadHostFile(m_c / "INSTALL.ITL") == "old list"); // (not a page of x)
    EXPECT_EQ(Names(m_c), (std::vector<std::string>{"INSTALL.ITL"}));
}

// A folder, a FIFO or a read-only file where a file is to be written is refused as write
// protected (61, #46), at once and untouched.
TEST_F(HostWalkTest, OnlyARegularFileIsReplaced) {
    using namespace std::chrono_literals;
    fs::create_directory(m_c / "DIR");
    ASSERT_EQ(::mkfifo((m_c / "FIFO").c_str(), 0600), 0);
    ASSERT_TRUE(test_support::FinishesWithin(
        [&] {
            Put("C:\\FIFO", "x", 1);
            Get("C:\\FIFO");
        },
        3s));
    EXPECT_EQ(Put("C:\\DIR", "x", 1), ErrCode(61, 46));
    EXPECT_EQ(Put("C:\\FIFO", "x", 1), ErrCode(61, 46));
    EXPECT_EQ(fs::symlink_status(m_c / "FIFO").type(), fs::file_type::fifo);
    if (::geteuid() != 0) { // root may write anything
        WriteHostFile(m_c / "RO.DAT", "keep");
        fs::permissions(m_c / "RO.DAT", fs::perms::owner_read);
        EXPECT_EQ(Put("C:\\RO.DAT", "x", 1), ErrCode(61, 46));
        EXPECT_EQ(ReadHostFile(m_c / "RO.DAT"), "keep");
    }
    std::vector<std::string> expected = {"DIR", "FIFO"};
    if (fs::exists(m_c / "RO.DAT"))
        expected.push_back("RO.DAT");
    EXPECT_EQ(Names(m_c), expected);
}

} // namespace
