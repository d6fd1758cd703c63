// The package tool end to end: a package built from a manifest or a folder tree lists and
// extracts byte for byte through the installer's reader, init writes the folder's manifest,
// and check sums up a good package and names a damaged one. And the manifest.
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
#include <vector>

namespace {

namespace fs = std::filesystem;

// Runs the package tool as a child process through the shell and judges it by its exit status, its
// two output streams and the files it leaves. A test plants sources and manifests with Write,
// calls Qpk once per command, and reads packages back through further commands or as raw bytes, so
// later steps depend on files made by earlier ones. MakeTree, HandManifest and TreeListing
// describe one folder tree in three forms and have to change together. The last test does without
// the tool and calls the manifest parser and the package builder in process.
struct ToolRun {
    // The exit code, or -1 when the shell did not exit normally.
    int status;
    std::string out;
    std::string err;
};

class QpkToolTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // The process id and the test's name keep runs side by side out of one another's files. A
        // process id can come round again, so what an earlier run left under the same name is
        // cleared first.
        m_dir = fs::temp_directory_path() /
                ("qevo-qpk-" + std::to_string(::getpid()) + "-" +
                 ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(m_dir);
        fs::create_directories(m_dir / "src");
        // A failed assertion here keeps the test's body from running, so no test goes on with an
        // empty m_tool. Qpk changes folder before it starts the tool, so the path should be
        // absolute.
        const char* tool = std::getenv("QPK_TOOL");
        ASSERT_NE(tool, nullptr);
        m_tool = tool;
    }
    void TearDown() override { fs::remove_all(m_dir); }

    // The stream is a temporary, closed at the end of the statement, so the bytes are on file
    // before the next command runs. A folder within the name has to exist already; SetUp makes
    // just src. An existing file is replaced.
    void Write(const std::string& name, const std::string& bytes) const {
        std::ofstream(m_dir / name, std::ios::binary) << bytes;
    }
    // A file that cannot be opened reads as an empty string, so two missing files would compare
    // equal. Tests that compare whole packages therefore assert first that both builds succeeded.
    std::string ReadFile(const fs::path& path) const {
        std::ifstream in(path, std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }
    // The arguments go to the shell as they are: callers put their own quotes round names with
    // blanks, and may use things like $(printf ...). The output files are overwritten by the next
    // run, so their contents are copied into the result here.
    ToolRun Qpk(const std::string& args) const {
        const std::string out = (m_dir / "stdout").string(), err = (m_dir / "stderr").string();
        const std::string command = "cd '" + m_dir.string() + "' && '" + m_tool + "' " + args +
                                    " >'" + out + "' 2>'" + err + "'";
        // system returns a wait status, not an exit code: exit 3 has to be unpacked with
        // WEXITSTATUS. The tool is the shell's last command, so its code is passed on; a tool
        // killed by a signal usually shows as a code above 128.
        const int raw = std::system(command.c_str());
        return {WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, ReadFile(out), ReadFile(err)};
    }

    fs::path m_dir;
    std::string m_tool;
};

// Repeatable test data. 131 is odd, so the values run through all 256 bytes, zero and line ends
// among them, before they repeat. Bytes(3, 1) gives 1, 132 and 7, the last from 263 % 256.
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
    // The lines mix quoted and bare words, both kinds of slash, a drive letter and an empty
    // version. The slash in GAMES/OPENING.BK has to come back as a backslash in the listing below.
    Write("chess.txt", "# Chess\n"
                       "title Chess\n"
                       "description \"The classic game.\"\n"
                       "dir GAMES 1.0\n"
                       "file GAMES\\CHESS.DAT 1.0 src/chess.dat\n"
                       "file \"GAMES/OPENING.BK\" 1.2 \"src/book one.dat\"\n"
                       "file C:\\GAMES\\EMPTY.DAT \"\" src/empty.dat\n");
    // The empty string leaves the chunk size at its default; 1000 cuts the 5000 bytes into five
    // full chunks and holds the 3-byte file in less than one; 1 gives a chunk to each byte. What
    // is read back must not depend on it.
    for (const char* chunk : {"", "--chunk-size 1000", "--chunk-size 1"}) {
        ToolRun build = Qpk(std::string("build chess.txt -o chess.qpk ") + chunk);
        ASSERT_EQ(build.status, 0) << build.err;
        ToolRun list = Qpk("list chess.qpk");
        ASSERT_EQ(list.status, 0) << list.err;
        // After the title and description come tab-separated kind, path, version and size. A
        // folder has size 0, and an empty version leaves two tabs in a row.
        EXPECT_EQ(list.out, "Chess\nThe classic game.\n"
                            "D\tGAMES\t1.0\t0\n"
                            "F\tGAMES\\CHESS.DAT\t1.0\t5000\n"
                            "F\tGAMES\\OPENING.BK\t1.2\t3\n"
                            "F\tC:\\GAMES\\EMPTY.DAT\t\t0\n");
        // Items are numbered from 1 in manifest order and folders count, so the first file is item
        // 2.
        EXPECT_EQ(Qpk("cat chess.qpk 2").out, big) << chunk;
        EXPECT_EQ(Qpk("cat chess.qpk 3").out, small) << chunk;
        EXPECT_EQ(Qpk("cat chess.qpk 4").out, "") << chunk;
        EXPECT_EQ(Qpk("cat chess.qpk 1").out, "") << chunk;
        EXPECT_EQ(Qpk("check chess.qpk").status, 0) << chunk;
    }
    // The package has four items, so 5 is just past the end and 0 just before the start. Both
    // count as wrong usage, status 2, not as a damaged package.
    EXPECT_EQ(Qpk("cat chess.qpk 5").status, 2);
    EXPECT_EQ(Qpk("cat chess.qpk 0").status, 2);
}

// A large title is streamed from its sources into the package: the tool's memory stays far
// below the package's size (a sparse source, so the test writes no data of its own).
TEST_F(QpkToolTest, BuildOfALargeSourceKeepsItsMemoryBounded) {
    constexpr uintmax_t kSource = 256u << 20;
    Write("src/big.dat", "start");
    // Growing the file leaves a hole after the first five bytes that reads as zeros, so 256 MiB of
    // source takes next to no disk space.
    fs::resize_file(m_dir / "src" / "big.dat", kSource);
    Write("big.txt", "title Big\nfile DATA\\BIG.DAT 1 src/big.dat\nfile SMALL.DAT 1 src/s.dat\n");
    Write("src/s.dat", "tail");
    ToolRun build = Qpk("build big.txt -o big.qpk");
    ASSERT_EQ(build.status, 0) << build.err;
    struct rusage usage {};
    // For children this is the largest resident size of any one waited for so far, not a sum. It
    // has to be read before the check and cat below, or they would count too. The limit of 64 MiB
    // is a quarter of the source, so holding the whole source in memory would fail.
    ASSERT_EQ(::getrusage(RUSAGE_CHILDREN, &usage), 0);
    EXPECT_LT(usage.ru_maxrss, 64 * 1024); // kilobytes
    EXPECT_GT(fs::file_size(m_dir / "big.qpk"), kSource);
    EXPECT_FALSE(fs::exists(m_dir / "big.qpk.part"));
    EXPECT_EQ(Qpk("check big.qpk").status, 0);
    // The small item lies behind the large one, so reading it also proves that the large one's
    // extent was recorded correctly.
    EXPECT_EQ(Qpk("cat big.qpk 2").out, "tail");
}

// What stands under the package's working name (a link planted there, or a part left by a
// run cut off) is never written through: the build makes its part new and the file the
// link names stays as it was.
TEST_F(QpkToolTest, ALinkPlantedAtThePartsNameIsNotWrittenThrough) {
    Write("src/a.dat", "aaaa");
    Write("m.txt", "title A\nfile A.DAT 1 src/a.dat\n");
    Write("victim.txt", "the user's own");
    // The working name is the -o name with .part added; the link has to match it exactly for the
    // test to mean anything.
    fs::create_symlink(m_dir / "victim.txt", m_dir / "out.qpk.part");
    const ToolRun build = Qpk("build m.txt -o out.qpk");
    ASSERT_EQ(build.status, 0) << build.err;
    EXPECT_EQ(ReadFile(m_dir / "victim.txt"), "the user's own");
    // A build that renamed the planted link into place would leave out.qpk as a link to the
    // victim.
    EXPECT_FALSE(fs::is_symlink(m_dir / "out.qpk"));
    // symlink_status looks at the name itself and does not follow it, so a leftover link would be
    // noticed even if its target were gone.
    EXPECT_FALSE(fs::exists(fs::symlink_status(m_dir / "out.qpk.part")));
    EXPECT_EQ(Qpk("cat out.qpk 1").out, "aaaa");
}

TEST_F(QpkToolTest, CheckNamesEachDamagedPackage) {
    Write("src/a.dat", Bytes(3000, 3));
    Write("m.txt", "title A\nfile A.DAT 1 src/a.dat\n");
    // 3000 bytes in chunks of 512 make six chunks, five full ones and one of 440. The offset used
    // for chunk.qpk below depends on that count.
    ASSERT_EQ(Qpk("build m.txt -o good.qpk --chunk-size 512").status, 0);
    const std::string good = ReadFile(m_dir / "good.qpk");
    Write("cut.qpk", good.substr(0, good.size() - 1));
    std::string badHeader = good;
    badHeader[8] = 2; // first format number 2
    Write("format.qpk", badHeader);
    std::string badChunk = good;
    // The 3000 data bytes and six lengths of 4 bytes take up the last 3024 bytes, so the first
    // length starts at size - 3024. Changing the source's size or the chunk size means working
    // this out again.
    badChunk[good.size() - 3000 - 4 * 6 + 0] ^= 1; // first chunk length no longer adds up
    Write("chunk.qpk", badChunk);

    // One run over four packages: a damaged one sets the status to 1 but does not stop the check,
    // so the later ones are still named.
    ToolRun check = Qpk("check good.qpk cut.qpk format.qpk chunk.qpk");
    EXPECT_EQ(check.status, 1);
    EXPECT_NE(check.err.find("The Package file 'cut.qpk' is damaged."), std::string::npos)
        << check.err;
    EXPECT_NE(check.err.find("The Package file 'format.qpk' is damaged."), std::string::npos);
    EXPECT_NE(check.err.find("The Package file 'chunk.qpk' is damaged."), std::string::npos);
    EXPECT_EQ(check.err.find("good.qpk"), std::string::npos);
    EXPECT_EQ(Qpk("check good.qpk").status, 0);
    // list gives 4 for a package it cannot read, damaged or missing, where check gives 1 for both.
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
    // A path that climbs with .. is refused as a manifest error, status 3, and no package is left
    // behind.
    EXPECT_EQ(Qpk("build bad.txt -o bad.qpk").status, 3);
    EXPECT_FALSE(fs::exists(m_dir / "bad.qpk"));
}

// A name the handheld cannot hold or the cable cannot carry: build refuses the item, check
// finds the package damaged and says which item and why. A letter beyond ASCII is a letter.
TEST_F(QpkToolTest, NamesTheCableCannotCarryAreRefusedByBuildAndCheck) {
    Write("src/a.dat", Bytes(10, 3));
    const struct {
        // A \x escape takes in as many hex digits as follow it, so the letter after one must not
        // be A to F: R and Q end it here. The accented letter counts as two of the six bytes.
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
        // Build refuses the bad names, so the package for check is built under a harmless name of
        // the same length and patched afterwards. The stored lengths then still hold, and the name
        // alone is at fault.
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
        // Messages show a control character as '?', so the expected text differs from the real
        // name in that one case.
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
        // A raw escape byte in a message would reach the user's terminal and could act on it.
        EXPECT_EQ(check.err.find('\x1b'), std::string::npos) << "shown as it stands";
    }
}

TEST_F(QpkToolTest, UsageAndManifestErrorsHaveTheirExitCodes) {
    EXPECT_EQ(Qpk("--help").status, 0);
    EXPECT_NE(Qpk("--help").out.find("exit status"), std::string::npos);
    EXPECT_NE(Qpk("--help").out.find("man qpk"), std::string::npos);
    EXPECT_EQ(Qpk("").status, 2);
    EXPECT_EQ(Qpk("frobnicate").status, 2);
    // m.txt does not exist until further down, so status 2 here and on the next line also means
    // that the options are judged before the manifest is opened.
    EXPECT_EQ(Qpk("build m.txt").status, 2);
    EXPECT_EQ(Qpk("build m.txt -o x.qpk --chunk-size 0").status, 2);
    Write("m.txt", "title A\nfile A.DAT 1 src/nothing.dat\n");
    ToolRun missing = Qpk("build m.txt -o x.qpk");
    // 3 stands for a manifest or source that cannot be packed, as opposed to 2 for a wrong command
    // line.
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
    // The target is relative to src, so this link stays within the manifest's folder when the
    // manifest lies in src, and is allowed.
    fs::create_symlink("a.dat", m_dir / "src" / "link-in");
    // Opening a FIFO for reading waits for a writer, and there is none here: a tool that opened
    // first and looked afterwards could hang the test.
    ASSERT_EQ(::mkfifo((m_dir / "src" / "fifo").c_str(), 0600), 0);
    const std::string secret = (m_dir / "outside" / "secret").string();
    struct Case {
        std::string manifest; // the manifest's path, then its source
        // Empty means that no manifest is written, and the manifest path is handed to build as it
        // stands: a folder, a device or a FIFO.
        std::string source;
        std::string options;
        int status;
        std::string message;
    };
    // Sources are resolved from the manifest's folder, not the working folder, which is why
    // link-in goes with src/m.txt. --sources-anywhere lifts the limit to that folder but not the
    // demand for a regular file: the same outside file passes with it, while /dev/zero is still
    // refused.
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
        // A folder is built as a tree, whose links and FIFO are refused.
        {"src", "", "", 3, "src/link-out is a symbolic link"},
        {"/dev/zero", "", "", 3, "the manifest is not a regular file"},
        {"src/fifo", "", "", 3, "the manifest is not a regular file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.manifest + " " + c.source + " " + c.options);
        if (!c.source.empty())
            Write(c.manifest, "title A\nfile A.DAT 1 \"" + c.source + "\"\n");
        // A package from an earlier good case would make the check for no output fail.
        fs::remove(m_dir / "out.qpk");
        const ToolRun r = Qpk("build '" + c.manifest + "' -o out.qpk " + c.options);
        EXPECT_EQ(r.status, c.status) << r.err;
        if (c.status == 0) {
            EXPECT_EQ(Qpk("cat out.qpk 1").out, c.source.find("secret") != std::string::npos
                                                    ? "the builder's own"
                                                    : "packed");
            continue;
        }
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        EXPECT_FALSE(fs::exists(m_dir / "out.qpk"));
    }
}

// A folder tree as a title: each folder and file in it, in name order, each folder before what
// it holds, under the names it has in the tree.
void MakeTree(const fs::path& folder) {
    // LEVELS stays empty on purpose: a folder without files must still become an item of its own.
    fs::create_directories(folder / "GAMES" / "LEVELS");
    std::ofstream(folder / "GAMES" / "CHESS.DAT", std::ios::binary) << Bytes(5000, 7);
    std::ofstream(folder / "README.TXT") << "Read me\n";
    std::ofstream(folder / "CAF\xc3\x89.TXT"); // a letter beyond ASCII is a letter
}

// The same title written out by hand.
std::string HandManifest(const std::string& folder, const std::string& title,
                         const std::string& description, const std::string& version) {
    // Ends inside an open quote that the caller closes after the file's name. With version 1 and
    // folder myapp it is ' "1" "myapp/', and adding 'README.TXT"' completes the line. Nothing is
    // escaped, so the values passed in must not hold a double quote.
    const std::string v = " \"" + version + "\" \"" + folder + "/";
    return "title " + title + "\ndescription \"" + description + "\"\n" + "file CAF\xc3\x89.TXT" +
           v + "CAF\xc3\x89.TXT\"\n" + "dir GAMES \"" + version + "\"\n" + "file GAMES\\CHESS.DAT" +
           v + "GAMES/CHESS.DAT\"\n" + "dir GAMES\\LEVELS \"" + version + "\"\n" +
           "file README.TXT" + v + "README.TXT\"\n";
}

std::string TreeListing(const std::string& title, const std::string& description,
                        const std::string& v) {
    // The sizes follow MakeTree: 5000 for CHESS.DAT, 8 for "Read me" with its line end, and 0 for
    // the empty file and both folders.
    return title + "\n" + description + "\n" + "F\tCAF\xc3\x89.TXT\t" + v + "\t0\n" + "D\tGAMES\t" +
           v + "\t0\n" + "F\tGAMES\\CHESS.DAT\t" + v + "\t5000\n" + "D\tGAMES\\LEVELS\t" + v +
           "\t0\n" + "F\tREADME.TXT\t" + v + "\t8\n";
}

TEST_F(QpkToolTest, BuildOfAFolderGivesThePackageItsManifestWouldGive) {
    // Forty characters, where a title holds 32: the default title is the folder's name cut off
    // there, "A-folder-name-longer-than-a-titl". Without options the version is 1 and the
    // description is empty.
    const std::string longName = "A-folder-name-longer-than-a-title-can-be";
    const struct {
        std::string folder;
        std::string options;
        std::string title, description, version; // as the package holds them
    } cases[] = {
        {"myapp", "", "myapp", "", "1"},
        {"myapp", "--title Chess --version 2.1 --description 'The classic game.'", "Chess",
         "The classic game.", "2.1"},
        {"My App", "--version ''", "My App", "", ""},
        {longName, "", longName.substr(0, 32), "", "1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.folder + " " + c.options);
        fs::remove_all(m_dir / c.folder);
        MakeTree(m_dir / c.folder);
        Write("hand.man", HandManifest(c.folder, c.title, c.description, c.version));
        const ToolRun tree = Qpk("build '" + c.folder + "' -o tree.qpk " + c.options);
        ASSERT_EQ(tree.status, 0) << tree.err;
        ASSERT_EQ(Qpk("build hand.man -o hand.qpk").status, 0);
        const ToolRun list = Qpk("list tree.qpk");
        EXPECT_EQ(list.out, TreeListing(c.title, c.description, c.version));
        EXPECT_EQ(list.out, Qpk("list hand.qpk").out);
        EXPECT_EQ(Qpk("cat tree.qpk 3").out, Bytes(5000, 7));
        EXPECT_EQ(Qpk("cat tree.qpk 5").out, "Read me\n");
        // Stricter than the listings: the packages must match to the byte, so nothing in them may
        // depend on which way they were built.
        EXPECT_EQ(ReadFile(m_dir / "tree.qpk"), ReadFile(m_dir / "hand.qpk"));
    }
}

// init writes the manifest that build FOLDER reads, beside the folder, and says where; it
// never writes over a file unless told to.
TEST_F(QpkToolTest, InitWritesTheManifestThatBuildOfTheFolderUses) {
    // The given folder goes into the command unquoted, so 'My App' brings its own shell quotes.
    // The options are chosen to be hard to write into a manifest: double quotes, leading and
    // trailing blanks, and a # that must not start a comment.
    const struct {
        std::string given; // the folder as the user names it
        std::string manifest;
        std::string options;
    } cases[] = {
        {"myapp", "myapp.man", ""},
        {"./myapp/", "myapp.man", "--version 3"},
        {"src/../myapp", "myapp.man", "--title 'Say \"hi\"' --description ' two  blanks '"},
        {"'My App'", "My App.man", "--description 'with a # inside'"},
        {"sub/deep", "sub/deep.man", ""},
    };
    MakeTree(m_dir / "myapp");
    MakeTree(m_dir / "My App");
    MakeTree(m_dir / "sub" / "deep");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.given + " " + c.options);
        // Three cases share myapp.man, and init refuses to replace a manifest without --force.
        fs::remove(m_dir / c.manifest);
        const ToolRun init = Qpk("init " + c.given + " " + c.options);
        ASSERT_EQ(init.status, 0) << init.err;
        EXPECT_NE(init.out.find("wrote " + c.manifest + ";"), std::string::npos) << init.out;
        ASSERT_TRUE(fs::is_regular_file(m_dir / c.manifest));
        const ToolRun fromManifest = Qpk("build '" + c.manifest + "' -o man.qpk");
        ASSERT_EQ(fromManifest.status, 0) << fromManifest.err;
        ASSERT_EQ(Qpk("build " + c.given + " -o tree.qpk " + c.options).status, 0);
        EXPECT_EQ(ReadFile(m_dir / "man.qpk"), ReadFile(m_dir / "tree.qpk"));
    }
    // man.qpk is still the one from the last round, and its title is the last part of sub/deep
    // alone.
    EXPECT_EQ(Qpk("list man.qpk").out, TreeListing("deep", "", "1"));
    // myapp.man was last written by the third case, so its title and description are expected
    // here, and version 1, not the 3 of the case before it.
    ASSERT_EQ(Qpk("build myapp.man -o man.qpk").status, 0);
    EXPECT_EQ(Qpk("list man.qpk").out, TreeListing("Say \"hi\"", " two  blanks ", "1"));

    // Kept without --force, replaced with it.
    const std::string before = ReadFile(m_dir / "myapp.man");
    const ToolRun again = Qpk("init myapp --title Other");
    EXPECT_EQ(again.status, 4);
    EXPECT_NE(again.err.find("myapp.man exists already; --force replaces it"), std::string::npos)
        << again.err;
    EXPECT_EQ(ReadFile(m_dir / "myapp.man"), before);
    ASSERT_EQ(Qpk("init myapp --title Other --force").status, 0);
    ASSERT_EQ(Qpk("build myapp.man -o man.qpk").status, 0);
    // --force writes the manifest afresh: the earlier description is gone, not carried over.
    EXPECT_EQ(Qpk("list man.qpk").out, TreeListing("Other", "", "1"));
    for (const auto& entry : fs::directory_iterator(m_dir))
        EXPECT_EQ(entry.path().filename().string().find("myapp.man."), std::string::npos)
            << "a temporary is left: " << entry.path();
}

// What the handheld cannot hold or a package cannot carry: build and init refuse the tree,
// naming each file, and write nothing.
TEST_F(QpkToolTest, TreeRefusalsNameTheirFiles) {
    // Three such names and two separators make 3 * 100 + 2 = 302 characters, over the limit of
    // 259, although a single name is not what is refused.
    const std::string hundred(100, 'N');
    // The case with chess.dat beside CHESS.DAT needs a host file system that tells upper from
    // lower case; elsewhere touch would find the existing file and nothing would clash.
    const struct {
        std::string plant; // made inside myapp by the shell
        std::vector<std::string> messages;
    } cases[] = {
        {"touch 'a b.txt'",
         {"myapp/a b.txt: the name 'a b.txt' cannot go to the handheld: it "
          "holds a blank or ';'"}},
        {"touch 'x!y'", {"myapp/x!y: the name 'x!y' cannot go to the handheld: it holds '!'"}},
        {"touch \"$(printf 'e\\033c')\"",
         {"myapp/e?c: the name 'e?c' cannot go to the handheld: it holds a control character"}},
        // A folder of a bad name is named once, not with everything in it.
        {"mkdir 'x;y' && touch 'x;y/A'", {"myapp/x;y: the name 'x;y' cannot go"}},
        {"touch GAMES/chess.dat",
         {"myapp/GAMES/chess.dat: the handheld takes 'chess.dat' and "
          "'CHESS.DAT' as one name"}},
        {"ln -s README.TXT LINK", {"myapp/LINK is a symbolic link"}},
        {"ln -s /etc GAMES/ETC", {"myapp/GAMES/ETC is a symbolic link"}},
        {"mkfifo PIPE", {"myapp/PIPE is not a regular file"}},
        {"mkdir -p " + hundred + "/" + hundred + "/" + hundred,
         {"myapp/" + hundred + "/" + hundred + "/" + hundred +
          ": its path on the handheld would have 302 characters, at most 259"}},
        {"touch 'one two' && ln -s x LINK",
         {"myapp/LINK is a symbolic link", "myapp/one two: the name 'one two'"}},
        {"rm -r GAMES *.TXT", {"myapp is empty"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.plant);
        // The plants add to the tree or delete from it, so each case starts from a new one.
        // Otherwise an earlier refusal would mix with the next.
        fs::remove_all(m_dir / "myapp");
        MakeTree(m_dir / "myapp");
        ASSERT_EQ(std::system(("cd '" + (m_dir / "myapp").string() + "' && " + c.plant).c_str()),
                  0);
        // The same tree goes through both commands, which must agree on the refusal and its
        // wording.
        for (const char* command : {"build myapp -o out.qpk", "init myapp"}) {
            const ToolRun r = Qpk(command);
            EXPECT_EQ(r.status, 3) << command;
            for (const std::string& message : c.messages)
                EXPECT_NE(r.err.find("qpk: " + message), std::string::npos) << command << "\n"
                                                                            << r.err;
            EXPECT_EQ(r.err.find('\x1b'), std::string::npos);
        }
        EXPECT_FALSE(fs::exists(m_dir / "out.qpk"));
        EXPECT_FALSE(fs::exists(m_dir / "myapp.man"));
    }
}

TEST_F(QpkToolTest, OptionsOfAFolderBuildThatCannotStandAreUsageErrors) {
    MakeTree(m_dir / "myapp");
    Write("m.txt", "title A\nfile A.DAT 1 src/a.dat\n");
    Write("src/a.dat", "a");
    // Version 123456 is one character too long, while '1 2' is short enough and is refused for its
    // blank, with the same message. The title has 34 digits, over the limit of 32. An output
    // inside the folder would put the package into the very tree it is made from.
    const struct {
        std::string args;
        std::string message;
    } cases[] = {
        {"build myapp -o x.qpk --version '1 2'", "--version takes at most 5 characters"},
        {"build myapp -o x.qpk --version 123456", "--version takes at most 5 characters"},
        {"init myapp --title 0123456789012345678901234567890123", "--title needs 1 to 32"},
        {"init myapp --description \"$(printf 'two\\nlines')\"", "--description takes"},
        {"build m.txt -o x.qpk --title T",
         "--title, --version and --description are for a package made"},
        {"build myapp -o myapp/GAMES/x.qpk", "build: -o FILE lies inside the FOLDER"},
        {"build myapp", "build needs a MANIFEST or a FOLDER, and -o FILE"},
        {"init", "init needs a FOLDER"},
    };
    for (const auto& c : cases) {
        const ToolRun r = Qpk(c.args);
        EXPECT_EQ(r.status, 2) << c.args;
        EXPECT_NE(r.err.find("qpk: " + c.message), std::string::npos) << c.args << "\n" << r.err;
        EXPECT_NE(r.err.find("man qpk"), std::string::npos) << r.err;
    }
    EXPECT_FALSE(fs::exists(m_dir / "x.qpk"));
    EXPECT_FALSE(fs::exists(m_dir / "myapp" / "GAMES" / "x.qpk"));
    EXPECT_FALSE(fs::exists(m_dir / "myapp.man"));
}

// check says what each good package holds, in one line; a damaged one is told as before.
TEST_F(QpkToolTest, CheckSummarizesEachGoodPackage) {
    MakeTree(m_dir / "myapp");
    ASSERT_EQ(Qpk("build myapp -o tree.qpk --title Chess").status, 0);
    Write("src/a.dat", "a");
    Write("one.txt", "title One\nfile A.DAT 1 src/a.dat\n");
    ASSERT_EQ(Qpk("build one.txt -o one.qpk").status, 0);
    const std::string good = ReadFile(m_dir / "one.qpk");
    Write("cut.qpk", good.substr(0, good.size() - 1));

    const ToolRun both = Qpk("check tree.qpk one.qpk");
    EXPECT_EQ(both.status, 0) << both.err;
    // 5008 is 5000 + 8 + 0 from the three files. The second line pins the wording for one: "1
    // item", "1 file" and "1 byte", but "0 folders".
    EXPECT_EQ(both.out, "tree.qpk: Chess, 5 items (2 folders, 3 files), 5008 bytes\n"
                        "one.qpk: One, 1 item (0 folders, 1 file), 1 byte\n");
    EXPECT_EQ(both.err, "");
    // The damaged package comes first, to show that the good one after it still gets its line on
    // stdout while the status stays 1.
    const ToolRun mixed = Qpk("check cut.qpk one.qpk");
    EXPECT_EQ(mixed.status, 1);
    EXPECT_EQ(mixed.out, "one.qpk: One, 1 item (0 folders, 1 file), 1 byte\n");
    EXPECT_NE(mixed.err.find("The Package file 'cut.qpk' is damaged."), std::string::npos);
}

// Manifest lines that cannot make a package that reads back: refused with the line.
TEST(QpkManifest, RefusesWhatWouldNotReadBack) {
    // Relative sources are resolved from here, so the source "." in the last case is this folder
    // itself.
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
            // Some lines are refused while parsing and others perhaps not before building; both
            // steps share the try, so a case does not say which. Getting past this line without an
            // exception is the failure, and an exception of another type fails the test as well.
            qpk::BuildPackage(qpk::ParseManifest(c.text, base));
            ADD_FAILURE() << c.text;
        } catch (const qpk::BuildError& e) {
            EXPECT_NE(std::string(e.what()).find(c.expect), std::string::npos)
                << c.text << " -> " << e.what();
        }
    }
    // What the parser lets pass: an indented comment, an empty line, a carriage return before the
    // line end, and a description with no text. Blanks round the title are dropped, but the one
    // between its words stays.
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
