// The package tool end to end: a package built from a manifest lists and extracts byte for
// byte through the installer's reader, and check names a damaged one. And the manifest.
#include "formats/qpk_manifest.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

struct ToolRun {
    int status;
    std::string out;
    std::string err;
};

class QpkToolTest : public ::testing::Test {
  protected:
    void SetUp() override {
        m_dir = fs::temp_directory_path() /
                ("qevo-qpk-" + std::to_string(::getpid()) + "-" +
                 ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(m_dir);
        fs::create_directories(m_dir / "src");
        const char* tool = std::getenv("QPK_TOOL");
        ASSERT_NE(tool, nullptr);
        m_tool = tool;
    }
    void TearDown() override { fs::remove_all(m_dir); }

    void Write(const std::string& name, const std::string& bytes) const {
        std::ofstream(m_dir / name, std::ios::binary) << bytes;
    }
    std::string ReadFile(const fs::path& path) const {
        std::ifstream in(path, std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }
    ToolRun Qpk(const std::string& args) const {
        const std::string out = (m_dir / "stdout").string(), err = (m_dir / "stderr").string();
        const std::string command = "cd '" + m_dir.string() + "' && '" + m_tool + "' " + args +
                                    " >'" + out + "' 2>'" + err + "'";
        const int raw = std::system(command.c_str());
        return {WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, ReadFile(out), ReadFile(err)};
    }

    fs::path m_dir;
    std::string m_tool;
};

std::string Bytes(size_t size, unsigned seed) {
    std::string s;
    for (size_t i = 0; i < size; ++i)
        s += static_cast<char>((i * 131 + seed) % 256);
    return s;
}

TEST_F(QpkToolTest, BuildListCatReadBackByteForByte) {
    const std::string big = Bytes(5000, 7), small = Bytes(3, 1);
    Write("src/chess.dat", big);
    Write("src/book one.dat", small);
    Write("src/empty.dat", "");
    Write("chess.txt", "# Chess\n"
                       "title Chess\n"
                       "description \"The classic game.\"\n"
                       "dir GAMES 1.0\n"
                       "file GAMES\\CHESS.DAT 1.0 src/chess.dat\n"
                       "file \"GAMES/OPENING.BK\" 1.2 \"src/book one.dat\"\n"
                       "file C:\\GAMES\\EMPTY.DAT \"\" src/empty.dat\n");
    for (const char* chunk : {"", "--chunk-size 1000", "--chunk-size 1"}) {
        ToolRun build = Qpk(std::string("build chess.txt -o chess.qpk ") + chunk);
        ASSERT_EQ(build.status, 0) << build.err;
        ToolRun list = Qpk("list chess.qpk");
        ASSERT_EQ(list.status, 0) << list.err;
        EXPECT_EQ(list.out, "Chess\nThe classic game.\n"
                            "D\tGAMES\t1.0\t0\n"
                            "F\tGAMES\\CHESS.DAT\t1.0\t5000\n"
                            "F\tGAMES\\OPENING.BK\t1.2\t3\n"
                            "F\tC:\\GAMES\\EMPTY.DAT\t\t0\n");
        EXPECT_EQ(Qpk("cat chess.qpk 2").out, big) << chunk;
        EXPECT_EQ(Qpk("cat chess.qpk 3").out, small) << chunk;
        EXPECT_EQ(Qpk("cat chess.qpk 4").out, "") << chunk;
        EXPECT_EQ(Qpk("cat chess.qpk 1").out, "") << chunk;
        EXPECT_EQ(Qpk("check chess.qpk").status, 0) << chunk;
    }
    EXPECT_EQ(Qpk("cat chess.qpk 5").status, 2);
    EXPECT_EQ(Qpk("cat chess.qpk 0").status, 2);
}

// A large title is streamed from its sources into the package: the tool's memory stays far
// below the package's size (a sparse source, so the test writes no data of its own).
TEST_F(QpkToolTest, BuildOfALargeSourceKeepsItsMemoryBounded) {
    constexpr uintmax_t kSource = 256u << 20;
    Write("src/big.dat", "start");
    fs::resize_file(m_dir / "src" / "big.dat", kSource);
    Write("big.txt", "title Big\nfile DATA\\BIG.DAT 1 src/big.dat\nfile SMALL.DAT 1 src/s.dat\n");
    Write("src/s.dat", "tail");
    ToolRun build = Qpk("build big.txt -o big.qpk");
    ASSERT_EQ(build.status, 0) << build.err;
    struct rusage usage {};
    ASSERT_EQ(::getrusage(RUSAGE_CHILDREN, &usage), 0);
    EXPECT_LT(usage.ru_maxrss, 64 * 1024); // kilobytes
    EXPECT_GT(fs::file_size(m_dir / "big.qpk"), kSource);
    EXPECT_FALSE(fs::exists(m_dir / "big.qpk.part"));
    EXPECT_EQ(Qpk("check big.qpk").status, 0);
    EXPECT_EQ(Qpk("cat big.qpk 2").out, "tail");
}

TEST_F(QpkToolTest, CheckNamesEachDamagedPackage) {
    Write("src/a.dat", Bytes(3000, 3));
    Write("m.txt", "title A\nfile A.DAT 1 src/a.dat\n");
    ASSERT_EQ(Qpk("build m.txt -o good.qpk --chunk-size 512").status, 0);
    const std::string good = ReadFile(m_dir / "good.qpk");
    Write("cut.qpk", good.substr(0, good.size() - 1));
    std::string badHeader = good;
    badHeader[8] = 2; // first format number 2
    Write("format.qpk", badHeader);
    std::string badChunk = good;
    badChunk[good.size() - 3000 - 4 * 6 + 0] ^= 1; // first chunk length no longer adds up
    Write("chunk.qpk", badChunk);

    ToolRun check = Qpk("check good.qpk cut.qpk format.qpk chunk.qpk");
    EXPECT_EQ(check.status, 1);
    EXPECT_NE(check.err.find("The Package file 'cut.qpk' is damaged."), std::string::npos)
        << check.err;
    EXPECT_NE(check.err.find("The Package file 'format.qpk' is damaged."), std::string::npos);
    EXPECT_NE(check.err.find("The Package file 'chunk.qpk' is damaged."), std::string::npos);
    EXPECT_EQ(check.err.find("good.qpk"), std::string::npos);
    EXPECT_EQ(Qpk("check good.qpk").status, 0);
    EXPECT_EQ(Qpk("list cut.qpk").status, 4);
    EXPECT_EQ(Qpk("list missing.qpk").status, 4);
    EXPECT_EQ(Qpk("check missing.qpk").status, 1);
}

// check reads every item path the way the installer does: one that leaves the destination is
// damage. The tool will not build one.
TEST_F(QpkToolTest, CheckReportsItemPathsLeavingTheDestination) {
    Write("src/a.dat", Bytes(10, 3));
    Write("m.txt", "title A\nfile QQQQQQ 1 src/a.dat\n");
    ASSERT_EQ(Qpk("build m.txt -o good.qpk").status, 0);
    std::string evil = ReadFile(m_dir / "good.qpk");
    const size_t at = evil.find("QQQQQQ");
    ASSERT_NE(at, std::string::npos);
    evil.replace(at, 6, "\\C:\\x");
    Write("evil.qpk", evil);
    ToolRun check = Qpk("check evil.qpk");
    EXPECT_EQ(check.status, 1);
    EXPECT_NE(check.err.find("The Package file 'evil.qpk' is damaged."), std::string::npos)
        << check.err;
    Write("bad.txt", "title A\nfile ..\\A.DAT 1 src/a.dat\n");
    EXPECT_EQ(Qpk("build bad.txt -o bad.qpk").status, 3);
    EXPECT_FALSE(fs::exists(m_dir / "bad.qpk"));
}

// A name the handheld cannot hold or the cable cannot carry: build refuses the item, check
// finds the package damaged and says which item and why. A letter beyond ASCII is a letter.
TEST_F(QpkToolTest, NamesTheCableCannotCarryAreRefusedByBuildAndCheck) {
    Write("src/a.dat", Bytes(10, 3));
    const struct {
        std::string name; // six bytes, to stand in a built package for QQQQQQ
        const char* why;  // empty: a good name
    } cases[] = {
        {"A!XQQQ", "it holds '!', which ends a command on the cable"},
        {"A\x1bRFQQ", "it holds a control character"},
        {"A QQQQ", "it holds a blank or ';'"},
        {"A;QQQQ", "it holds a blank or ';'"},
        {"CAF\xc3\x89Q", ""},
    };
    for (const auto& c : cases) {
        Write("m.txt", "title A\nfile \"GAMES\\" + c.name + "\" 1 src/a.dat\n");
        const ToolRun build = Qpk("build m.txt -o built.qpk");
        Write("q.txt", "title A\nfile GAMES\\QQQQQQ 1 src/a.dat\n");
        ASSERT_EQ(Qpk("build q.txt -o q.qpk").status, 0);
        std::string planted = ReadFile(m_dir / "q.qpk");
        planted.replace(planted.find("QQQQQQ"), 6, c.name);
        Write("planted.qpk", planted);
        const ToolRun check = Qpk("check planted.qpk");
        fs::remove(m_dir / "built.qpk");
        if (c.why[0] == '\0') {
            EXPECT_EQ(build.status, 0) << c.name << build.err;
            EXPECT_EQ(check.status, 0) << c.name << check.err;
            continue;
        }
        const std::string shown = c.name[1] == '\x1b' ? "A?RFQQ" : c.name;
        EXPECT_EQ(build.status, 3) << c.name;
        EXPECT_NE(build.err.find("item 1 (GAMES\\" + shown + "): the name '" + shown +
                                 "' cannot go to the handheld: " + c.why),
                  std::string::npos)
            << build.err;
        EXPECT_EQ(check.status, 1) << c.name;
        EXPECT_NE(check.err.find("The Package file 'planted.qpk' is damaged."), std::string::npos)
            << check.err;
        EXPECT_NE(check.err.find("planted.qpk: item 'GAMES\\" + shown + "': the name '" + shown +
                                 "' cannot go to the handheld: " + c.why),
                  std::string::npos)
            << check.err;
        EXPECT_EQ(check.err.find('\x1b'), std::string::npos) << "shown as it stands";
    }
}

TEST_F(QpkToolTest, UsageAndManifestErrorsHaveTheirExitCodes) {
    EXPECT_EQ(Qpk("--help").status, 0);
    EXPECT_NE(Qpk("--help").out.find("exit status"), std::string::npos);
    EXPECT_EQ(Qpk("").status, 2);
    EXPECT_EQ(Qpk("frobnicate").status, 2);
    EXPECT_EQ(Qpk("build m.txt").status, 2);
    EXPECT_EQ(Qpk("build m.txt -o x.qpk --chunk-size 0").status, 2);
    Write("m.txt", "title A\nfile A.DAT 1 src/nothing.dat\n");
    ToolRun missing = Qpk("build m.txt -o x.qpk");
    EXPECT_EQ(missing.status, 3);
    EXPECT_NE(missing.err.find("line 2"), std::string::npos) << missing.err;
    EXPECT_FALSE(fs::exists(m_dir / "x.qpk"));
}

// A manifest names host files to pack: only regular files inside its own folder, unless the
// user says otherwise; what is no file is refused with a message, never read.
TEST_F(QpkToolTest, SourcesStayInsideTheManifestsFolderAndAreRegularFiles) {
    fs::create_directories(m_dir / "outside");
    Write("outside/secret", "the builder's own");
    Write("src/a.dat", "packed");
    fs::create_symlink(m_dir / "outside" / "secret", m_dir / "src" / "link-out");
    fs::create_symlink("a.dat", m_dir / "src" / "link-in");
    ASSERT_EQ(::mkfifo((m_dir / "src" / "fifo").c_str(), 0600), 0);
    const std::string secret = (m_dir / "outside" / "secret").string();
    struct Case {
        std::string manifest; // the manifest's path, then its source
        std::string source;
        std::string options;
        int status;
        std::string message;
    };
    const std::vector<Case> cases = {
        {"m.txt", "src/a.dat", "", 0, ""},
        {"src/m.txt", "link-in", "", 0, ""},
        {"src/m.txt", "../outside/secret", "", 3, "climbs out"},
        {"m.txt", secret, "", 3, "an absolute path"},
        {"src/m.txt", "link-out", "", 3, "a link leads out"},
        {"m.txt", "/dev/zero", "", 3, "an absolute path"},
        {"src/m.txt", "../outside/secret", "--sources-anywhere", 0, ""},
        {"m.txt", "/dev/zero", "--sources-anywhere", 3, "/dev/zero is not a regular file"},
        {"m.txt", "src/fifo", "", 3, "src/fifo is not a regular file"},
        {"m.txt", "src", "", 3, "src is a folder, not a file"},
        {"src", "", "", 3, "the manifest is a folder, not a file"},
        {"/dev/zero", "", "", 3, "the manifest is not a regular file"},
        {"src/fifo", "", "", 3, "the manifest is not a regular file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.manifest + " " + c.source + " " + c.options);
        if (!c.source.empty())
            Write(c.manifest, "title A\nfile A.DAT 1 \"" + c.source + "\"\n");
        fs::remove(m_dir / "out.qpk");
        const ToolRun r = Qpk("build '" + c.manifest + "' -o out.qpk " + c.options);
        EXPECT_EQ(r.status, c.status) << r.err;
        if (c.status == 0) {
            EXPECT_EQ(Qpk("cat out.qpk 1").out,
                      c.source.find("secret") != std::string::npos ? "the builder's own"
                                                                   : "packed");
            continue;
        }
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        EXPECT_FALSE(fs::exists(m_dir / "out.qpk"));
    }
}

// Manifest lines that cannot make a package that reads back: refused with the line.
TEST(QpkManifest, RefusesWhatWouldNotReadBack) {
    const fs::path base = fs::temp_directory_path();
    struct Case {
        const char* text;
        const char* expect; // part of the message
    };
    const std::vector<Case> cases = {
        {"dir A 1\n", "no title"},
        {"title T\n", "names no dir or file"},
        {"title T\ntitle U\ndir A 1\n", "line 2"},
        {"title T\ndir A\n", "line 2: dir needs PATH VERSION"},
        {"title T\ndir A 1 extra\n", "line 2"},
        {"title T\nfile A 1\n", "line 2: file needs PATH VERSION SOURCE"},
        {"title T\ndir \"A 1\n", "line 2: a quote is not closed"},
        {"title T\nfolder A 1\n", "unknown keyword 'folder'"},
        {"title T\ndir A 123456\n", "version"},
        {"title T\ndir C:\\ 1\n", "path"},
        {"title 0123456789012345678901234567890123\ndir A 1\n", "title"},
        {"title \"\"\ndir A 1\n", "title"},
        {"title T\nfile A 1 .\n", "is a folder, not a file"}, // the folder itself
    };
    for (const Case& c : cases) {
        try {
            qpk::BuildPackage(qpk::ParseManifest(c.text, base));
            ADD_FAILURE() << c.text;
        } catch (const qpk::BuildError& e) {
            EXPECT_NE(std::string(e.what()).find(c.expect), std::string::npos)
                << c.text << " -> " << e.what();
        }
    }
    const qpk::BuildSpec spec =
        qpk::ParseManifest("  # c\n\ntitle   Two words  \r\ndescription\ndir \"A B\" \"\"\n", base);
    EXPECT_EQ(spec.title, "Two words");
    EXPECT_EQ(spec.description, "");
    ASSERT_EQ(spec.items.size(), 1u);
    EXPECT_EQ(spec.items[0].path, "A B");
    EXPECT_EQ(spec.items[0].version, "");
    EXPECT_TRUE(spec.items[0].isDir);
}

} // namespace
