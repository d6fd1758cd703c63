// A drive is its folder and nothing more: no path, however written, and no symbolic link in
// the folder reads, writes, creates or removes anything outside it.
#include "filesys/host_path.h"
#include "filesys/local_file_sys.h"
#include "temp_drives.h"

#include <map>
#include <string>
#include <vector>

namespace {

class ConfinementTest : public TempDrives {
  protected:
    void SetUp() override {
        TempDrives::SetUp();
        platform::UseFixedDrives({{'C', m_c}});
        m_out = m_base / "outside";
        WriteHostFile(m_out / "secret.txt", "TOPSECRET");
        fs::create_directories(m_out / "victim");
        WriteHostFile(m_out / "full" / "keep", "TOPSECRET");
        WriteHostFile(m_c / "real" / "x.txt", "inside");
        fs::create_directory_symlink(m_out, m_c / "link");
        fs::create_symlink(m_out / "secret.txt", m_c / "flink");
        fs::create_directory_symlink(m_out / "victim", m_c / "vlink");
        fs::create_symlink(m_out / "new.txt", m_c / "dangle");
        fs::create_directory_symlink("../outside", m_c / "rel");
        fs::create_directory_symlink("../../outside", m_c / "real" / "up");
        fs::create_directory_symlink(m_c / "real", m_c / "inner");
        // A folder beside the drive's folder whose name starts with it is outside too.
        m_sibling = m_c.string() + "2";
        WriteHostFile(m_sibling / "secret.txt", "TOPSECRET");
        fs::create_directory_symlink(m_sibling, m_c / "sib");
        fs::create_symlink(m_sibling / "secret.txt", m_c / "sibfile");
        fs::create_directory_symlink("../c2", m_c / "sibrel");
    }

    // Everything below the outside folder: names with their content.
    std::map<std::string, std::string> Outside() const {
        std::map<std::string, std::string> tree;
        for (const fs::path& root : {m_out, m_sibling})
            for (const auto& entry : fs::recursive_directory_iterator(root))
                tree[entry.path().string()] =
                    entry.is_directory() ? "<dir>" : ReadHostFile(entry.path());
        return tree;
    }

    fs::path m_out, m_sibling;
};

// Paths that lead out, set from C:\real: by symbolic links (absolute, relative, dangling, in
// any case), by "..", and by relative walks that stop at the root.
const std::vector<const char*> kPaths = {
    "C:\\link\\secret.txt",
    "C:\\LINK\\SECRET.TXT",
    "C:\\Link\\victim",
    "C:\\link",
    "C:\\link\\new.txt",
    "C:\\flink",
    "C:\\vlink",
    "C:\\dangle",
    "C:\\dangle\\x",
    "C:\\rel\\secret.txt",
    "C:\\real\\up\\secret.txt",
    "C:\\inner\\up\\victim",
    "C:\\..\\outside\\secret.txt",
    "C:\\real\\..\\..\\outside\\secret.txt",
    "C:..\\outside\\secret.txt",
    "C:/../outside/victim",
    "C:\\.\\..\\outside",
    "..\\..\\..\\outside\\secret.txt",
    "up\\secret.txt",
    "up\\full",
    "..\\link\\full\\keep",
    "C:\\sib\\secret.txt",
    "C:\\sib",
    "C:\\SIB\\new.txt",
    "C:\\sibfile",
    "C:\\sibrel\\secret.txt",
    "C:\\sibrel",
};

TEST_F(ConfinementTest, NoOperationReachesOutsideTheDrive) {
    const auto before = Outside();
    std::vector<std::string> readBack;

    for (const char* path : kPaths) {
        // each operation runs on a fresh object whose path was set from C:\real
        auto run = [&](auto&& operation) {
            CLocalFileSys fs;
            fs.SetPath("C:\\real");
            fs.SetPath(path);
            CodeOf([&] { operation(fs); });
            fs.Close();
        };
        run([](CFileSys& fs) { fs.Exists(false); });
        run([](CFileSys& fs) { fs.IsFile(); });
        run([](CFileSys& fs) { fs.GetSize(false); });
        run([](CFileSys& fs) { fs.CountEntries(); });
        run([&](CFileSys& fs) {
            for (int i = 0; const char* name = fs.GetEntryName(i); ++i)
                readBack.emplace_back(name);
        });
        run([&](CFileSys& fs) {
            fs.Open(false, kReadSize);
            char text[32] = {};
            fs.Read(text, sizeof text - 1);
            readBack.emplace_back(text);
        });
        run([](CFileSys& fs) {
            fs.Open(true, 5);
            fs.Write("PWNED", 5);
        });
        run([](CFileSys& fs) { fs.CreateDir(); });
        run([](CFileSys& fs) { fs.Delete(false, false); });
        run([](CFileSys& fs) {
            fs.SetPath("made");
            fs.CreateDir();
        });
        run([](CFileSys& fs) {
            fs.SetPath("new.txt");
            fs.Open(true, 5);
            fs.Write("PWNED", 5);
        });
        run([](CFileSys& fs) {
            fs.SetPath("keep");
            fs.Delete(false, false);
        });
        // the primitives themselves, on the path as given
        CLocalFileSys fs;
        CodeOf([&] { fs.RemoveFile(path); });
        CodeOf([&] { fs.RemoveDir(path); });
        CodeOf([&] { fs.MakeDir(path); });
        CodeOf([&] { fs.GetFileInfo(path, nullptr, nullptr, nullptr); });
        CodeOf([&] { fs.CountDirEntries(path, true); });
        CodeOf([&] {
            fs.OpenFile(path, true, 0);
            fs.CloseFile(1);
        });
    }

    EXPECT_EQ(Outside(), before);
    EXPECT_FALSE(fs::exists(m_out / "new.txt"));
    for (const std::string& text : readBack) {
        EXPECT_EQ(text.find("TOPSECRET"), std::string::npos);
        EXPECT_NE(text, "secret.txt");
        EXPECT_NE(text, "victim");
    }
    // what was written went inside the drive, where the walk stopped at its root
    EXPECT_FALSE(fs::exists(m_base / "made"));
    EXPECT_FALSE(fs::exists(m_base / "new.txt"));
}

TEST_F(ConfinementTest, LinksThatLeadOutAreRefusedAsMissingPaths) {
    CLocalFileSys fs;
    fs.SetPath("C:\\link\\secret.txt");
    EXPECT_EQ(CodeOf([&] { fs.Exists(true); }), ErrCode(62, 69));
    fs.SetPath("C:\\..\\outside");
    EXPECT_EQ(CodeOf([&] { fs.CountEntries(); }), ErrCode(62, 69));
    EXPECT_EQ(CodeOf([&] { fs.GetEntryName(0); }), ErrCode(62, 69));
    fs.SetPath("C:\\dangle");
    EXPECT_EQ(CodeOf([&] { fs.Open(true, 1); }), ErrCode(62, 69));
}

// A browsed folder beside the drive's folder, its name starting with the drive's, is no path
// of that drive: /x/c2/y is not C:\2\y.
TEST_F(ConfinementTest, AFolderBesideTheDriveIsNoPathOfIt) {
    char drivePath[kMaxPath + 1] = {};
    fs::create_directories(m_sibling / "y");
    EXPECT_FALSE(HostToDrivePath((m_sibling / "y").string(), drivePath, sizeof drivePath))
        << drivePath;
    ASSERT_TRUE(HostToDrivePath((m_c / "real").string(), drivePath, sizeof drivePath));
    EXPECT_STREQ(drivePath, "C:\\real");
    CLocalFileSys fs;
    fs.SetPath("C:\\sib\\secret.txt");
    EXPECT_EQ(CodeOf([&] { fs.Exists(true); }), ErrCode(62, 69));
}

TEST_F(ConfinementTest, LinksThatStayInsideAreFollowed) {
    CLocalFileSys fs;
    fs.SetPath("C:\\INNER\\X.TXT");
    ASSERT_TRUE(fs.Open(false, kReadSize));
    char text[8] = {};
    fs.Read(text, 6);
    fs.Close();
    EXPECT_STREQ(text, "inside");
    fs.SetPath("C:\\inner");
    EXPECT_STREQ(fs.GetEntryName(0), "up");
    EXPECT_STREQ(fs.GetEntryName(1), "x.txt");
    // a new file through the link lands in the folder it names
    fs.SetPath("C:\\inner\\NEW.TXT");
    ASSERT_TRUE(fs.Open(true, 3));
    fs.Write("new", 3);
    fs.Close();
    EXPECT_EQ(ReadHostFile(m_c / "real" / "NEW.TXT"), "new");
    EXPECT_TRUE(fs::is_symlink(m_c / "inner"));
}

// A link inside the drive that names nothing there is no way to make a file or a folder: what
// it names stays missing, and the link stays a link.
TEST_F(ConfinementTest, ADanglingLinkInsideTheDriveMakesNothing) {
    const struct {
        const char* link;
        fs::path target; // as the link holds it
        fs::path named;  // the entry it would make
    } links[] = {
        {"gone1", "missing.dat", m_c / "missing.dat"},
        {"gone2", "real/missing.dat", m_c / "real" / "missing.dat"},
        {"gone3", m_c / "real" / "absent", m_c / "real" / "absent"},
    };
    for (const auto& l : links) {
        SCOPED_TRACE(l.link);
        fs::create_symlink(l.target, m_c / l.link);
        const std::string path = std::string("C:\\") + l.link;
        CLocalFileSys fs;
        fs.SetPath(path.c_str());
        EXPECT_NE(CodeOf([&] {
                      fs.Open(true, 3);
                      fs.Write("new", 3);
                  }),
                  0u);
        fs.Close();
        EXPECT_NE(CodeOf([&] { fs.CreateDir(); }), 0u);
        EXPECT_NE(CodeOf([&] { fs.MakeDir(path.c_str()); }), 0u);
        EXPECT_FALSE(fs::exists(fs::symlink_status(l.named)));
        EXPECT_TRUE(fs::is_symlink(m_c / l.link));
    }
}

} // namespace
