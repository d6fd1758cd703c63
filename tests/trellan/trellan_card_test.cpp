// trellan on a card in a PC drive, given as a folder (--card-dir) or as a drive letter.
#include "tests/support/emu_process.h"
#include "tests/trellan/trellan_runner.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fcntl.h>
#include <filesystem>
#include <map>
#include <sys/file.h>
#include <sys/statvfs.h>
#include <thread>
#include <unistd.h>

namespace qevo::test {
namespace {

namespace fs = std::filesystem;

// Runs trellan against temporary folders that take the place of a card, and checks its exit
// status, its printed text and the files left behind. Packages are built in a second folder, so
// the card holds only what trellan or the test put there. The card is reached either through
// --card-dir or through a drive letter that the QEVO_DRIVE_K variable maps to the folder.
// Googletest builds a new fixture for each test, but the runs inside one test share the card, so
// their order matters. The expected statuses are 0 for done, 1 for failed, 2 for a wrong command
// line and 3 for a question not agreed to.
class TrellanCardTest : public ::testing::Test {
  protected:
    // The folder entry comes before the files inside it, and the title list expected below keeps
    // that order. The two files hold 5000 and 3 bytes.
    std::string Chess() {
        const fs::path file = packages.Path() / "chess.qpk";
        WritePackage(file, "Chess",
                     {{"GAMES", "1.0", {}, true},
                      {"GAMES\\CHESS.EXE", "1.0", Bytes(5000, 1)},
                      {"GAMES\\README.TXT", "1.0", {'h', 'i', '\n'}}});
        return file.string();
    }
    TempDir card;
    TempDir packages;
};

TEST_F(TrellanCardTest, InstallTitlesAndUninstallOnACardFolder) {
    const std::string dir = card.Path().string();
    const std::string chess = Chess();
    TrellanResult r = RunTrellan({"--card-dir", dir, "install", chess});
    ASSERT_EQ(r.status, 0) << r.err;
    // Bytes is called again with the same arguments as in Chess(), so this compares the whole
    // content and not just the size.
    EXPECT_EQ(ReadAll(card.Path() / "GAMES" / "CHESS.EXE"), Bytes(5000, 1));
    // The last number of the first line is the count of PACK lines, and the last number of PACK is
    // the count of its ITEM lines, here 3. The number after the title is 1 for a whole title and 0
    // for a partial one. An ITEM line ends in 1 for a folder and 0 for a file.
    EXPECT_EQ(ReadText(card.Path() / "INSTALL.ITL"), "QEVO_ITL\t1\t1\n"
                                                     "PACK\tChess\t1\t3\n"
                                                     "ITEM\tGAMES\t1.0\t1\n"
                                                     "ITEM\tGAMES\\CHESS.EXE\t1.0\t0\n"
                                                     "ITEM\tGAMES\\README.TXT\t1.0\t0\n");
    r = RunTrellan({"--card-dir", dir, "titles"});
    EXPECT_EQ(r.out, "Chess\n");
    // 5000 + 3 = 5003 bytes, about 4.9k, which is shown as 5k.
    r = RunTrellan({"--card-dir", dir, "size", "--title", "Chess"});
    EXPECT_EQ(r.out, "'Chess' is using 5k.\n");
    // The title is installed by now, so a second install raises a question and --no declines it.
    // The uninstall below needs the title to be still there.
    r = RunTrellan({"--card-dir", dir, "install", chess, "--no"});
    EXPECT_EQ(r.status, 3);
    r = RunTrellan({"--card-dir", dir, "uninstall", "Chess", "--yes"});
    ASSERT_EQ(r.status, 0) << r.err;
    // With both of its files gone the folder is empty, and it must go as well.
    EXPECT_FALSE(fs::exists(card.Path() / "GAMES"));
    EXPECT_EQ(RunTrellan({"--card-dir", dir, "titles"}).out, "");
}

// On a card: a folder holding the user's own file is kept and said once, and the title goes;
// what cannot be deleted (here a folder of the user's where the title's file was) is named
// after Continue, and the run fails with the title partial.
TEST_F(TrellanCardTest, UninstallTellsWhatItKeptAndNamesWhatItCouldNotRemove) {
    const std::string dir = card.Path().string();
    const std::string chess = Chess();
    ASSERT_EQ(RunTrellan({"--card-dir", dir, "install", chess}).status, 0);
    // Written directly into the folder, so the title list knows nothing of this file.
    WriteAll(card.Path() / "GAMES" / "MY.SAV", Bytes(10, 2));
    TrellanResult r = RunTrellan({"--card-dir", dir, "uninstall", "Chess", "--yes"});
    EXPECT_EQ(r.status, 0) << r.err;
    // The whole error output is compared, so a second mention of the folder would fail the test.
    EXPECT_EQ(r.err, "The folder 'GAMES' was not deleted because it holds other files.\n");
    EXPECT_EQ(ReadAll(card.Path() / "GAMES" / "MY.SAV"), Bytes(10, 2));
    EXPECT_EQ(RunTrellan({"--card-dir", dir, "titles"}).out, "");

    // The title is gone, so this install runs without a question, into the GAMES folder that still
    // holds MY.SAV.
    ASSERT_EQ(RunTrellan({"--card-dir", dir, "install", chess}).status, 0);
    // The file must go first, because a directory cannot be created under a name a file has. NOTE
    // then keeps the new directory from being empty, so removing it as an empty folder fails too.
    fs::remove(card.Path() / "GAMES" / "README.TXT");
    fs::create_directory(card.Path() / "GAMES" / "README.TXT");
    WriteAll(card.Path() / "GAMES" / "README.TXT" / "NOTE", Bytes(3, 3));
    r = RunTrellan({"--card-dir", dir, "uninstall", "Chess", "--yes"});
    EXPECT_EQ(r.status, 1) << r.err;
    // The item is named before the folder that contains it. GAMES now counts as a failure, not as
    // a folder kept for the user's files as in the first half.
    EXPECT_EQ(r.err, "trellan: 'GAMES\\README.TXT' could not be removed\n"
                     "trellan: 'GAMES' could not be removed\n");
    EXPECT_FALSE(fs::exists(card.Path() / "GAMES" / "CHESS.EXE"));
    // The partial mark is printed with a space before the line end.
    EXPECT_EQ(RunTrellan({"--card-dir", dir, "titles"}).out, "Chess -Partial- \n");
}

// Another program's walk on the card (here the test holding the lock file beside the list,
// and changing the list meanwhile as that walk would) is waited for: the install reads the
// list once the other has finished, and neither title is lost.
TEST_F(TrellanCardTest, AnInstallWaitsForAnotherProgramOnTheSameCard) {
    const std::string dir = card.Path().string();
    const std::string chess = Chess();
    const fs::path go = packages.Path() / "go.qpk";
    WritePackage(go, "Go", {{"GO.DAT", "1", Bytes(700, 4)}});
    TempDir other;
    ASSERT_EQ(RunTrellan({"--card-dir", other.Path().string(), "install", go.string()}).status, 0);

    const fs::path lockFile = card.Path() / "QEVO.LCK";
    const int fd = ::open(lockFile.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::flock(fd, LOCK_EX), 0);
    TrellanProcess install({"--card-dir", dir, "install", chess});
    std::this_thread::sleep_for(std::chrono::seconds(1));
    // The other walk's end: Go installed and in the list.
    fs::copy(other.Path(), card.Path(),
             fs::copy_options::recursive | fs::copy_options::overwrite_existing);
    ::close(fd); // the other program lets go
    const TrellanResult r = install.Wait();
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "trellan: waiting for another program to finish on this card\n");
    EXPECT_EQ(RunTrellan({"--card-dir", dir, "titles"}).out, "Go\nChess\n");
    EXPECT_EQ(ReadAll(card.Path() / "GO.DAT"), Bytes(700, 4));
    EXPECT_EQ(ReadAll(card.Path() / "GAMES" / "CHESS.EXE"), Bytes(5000, 1));
    EXPECT_FALSE(fs::exists(lockFile));
}

// restore rewrites files and the title list: it waits for a walk of another program too,
// and puts the backup back over what that walk left.
TEST_F(TrellanCardTest, ARestoreWaitsForAnotherProgramOnTheSameCard) {
    const std::string dir = card.Path().string();
    ASSERT_EQ(RunTrellan({"--card-dir", dir, "install", Chess()}).status, 0);
    TempDir backup;
    ASSERT_EQ(RunTrellan({"--card-dir", dir, "backup", backup.Path().string()}).status, 0);

    const fs::path lockFile = card.Path() / "QEVO.LCK";
    const int fd = ::open(lockFile.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::flock(fd, LOCK_EX), 0);
    TrellanProcess restore({"--card-dir", dir, "restore", backup.Path().string(), "--yes"});
    std::this_thread::sleep_for(std::chrono::seconds(1));
    // The other walk cuts a file of Chess short.
    const fs::path exe = card.Path() / "GAMES" / "CHESS.EXE";
    fs::resize_file(exe, 10);
    ::close(fd); // the other program lets go
    const TrellanResult r = restore.Wait();
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find("trellan: waiting for another program to finish on this card\n"),
              std::string::npos)
        << r.err;
    EXPECT_EQ(ReadAll(exe), Bytes(5000, 1));
    EXPECT_FALSE(fs::exists(lockFile));
}

TEST_F(TrellanCardTest, ADriveLetterOfTheDriveTableIsACard) {
    TrellanEnv env;
    env.vars = {{"QEVO_DRIVE_K", card.Path().string()}};
    const TrellanResult r = RunTrellan({"--card", "K:", "install", Chess()}, env);
    ASSERT_EQ(r.status, 0) << r.err;
    // The title list turning up in this folder shows that K: led to it.
    EXPECT_TRUE(fs::exists(card.Path() / "INSTALL.ITL"));
}

// `drives` shows a PC drive's free space as the host tells it, beyond 2 GB too (between two
// readings, since the disk is in use meanwhile).
TEST_F(TrellanCardTest, DrivesShowsTheFreeSpaceOfAPcDriveInFull) {
    // Rounds up to whole kilobytes: 512 free bytes give (512 + 1023) / 1024 = 1. The block count
    // is widened to 64 bits before the multiplication, so a large disk cannot overflow it. The
    // check is an EXPECT because an ASSERT cannot be used in a function that returns a value.
    auto hostKilobytes = [&] {
        struct statvfs st {};
        EXPECT_EQ(::statvfs(card.Path().c_str(), &st), 0);
        return (uint64_t{st.f_bavail} * st.f_frsize + 1023) / 1024;
    };
    const uint64_t before = hostKilobytes();
    // 0x7FFFFFFF / 1024 is 2097151, and one more makes 2097152k, exactly 2 GB. With no more free
    // than that, a figure cut off at 31 bits would look the same as the full one, so the test
    // would prove nothing.
    if (before <= 0x7FFFFFFF / 1024 + 1)
        GTEST_SKIP() << "the disk of " << card.Path() << " has no more than 2 GB free";
    TrellanEnv env;
    env.vars = {{"QEVO_DRIVE_K", card.Path().string()}};
    const TrellanResult r = RunTrellan({"--card", "K:", "drives"}, env);
    const uint64_t after = hostKilobytes();
    ASSERT_EQ(r.status, 0) << r.err;
    const size_t line = r.out.find("K:\t");
    ASSERT_NE(line, std::string::npos) << r.out;
    // The 3 skips "K:" and the tab, and stoull stops at the "k" after the digits.
    const uint64_t shown = std::stoull(r.out.substr(line + 3));
    EXPECT_NE(r.out.find("k free\n", line), std::string::npos) << r.out;
    // Give or take the few blocks the run itself writes (its settings and title list).
    EXPECT_GE(shown + 1024, std::min(before, after)) << r.out;
    // Free space may move either way during the run, hence the larger reading here and the smaller
    // one above, each with 1024k of slack. The slack is added on both checks, since subtracting
    // from an unsigned number could wrap round.
    EXPECT_LE(shown, std::max(before, after) + 1024) << r.out;
}

TEST_F(TrellanCardTest, ACardThatIsNotThereCannotBeAccessed) {
    TrellanEnv env;
    // This folder is never created, so both the drive letter and --card-dir point at nothing.
    env.vars = {{"QEVO_DRIVE_K", (card.Path() / "gone").string()}};
    TrellanResult r = RunTrellan({"--card", "K:", "titles"}, env);
    EXPECT_EQ(r.status, 1);
    EXPECT_FALSE(r.err.empty());
    r = RunTrellan({"--card-dir", (card.Path() / "gone").string(), "titles"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("Cannot access '"), std::string::npos) << r.err;
}

TEST_F(TrellanCardTest, ADamagedOrMissingPackageFails) {
    WriteText(packages.Path() / "bad.qpk", "QEVO_QPX but nothing more");
    TrellanResult r = RunTrellan(
        {"--card-dir", card.Path().string(), "install", (packages.Path() / "bad.qpk").string()});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("is damaged."), std::string::npos) << r.err;
    // A package has to be found damaged before anything is written to the card.
    EXPECT_FALSE(fs::exists(card.Path() / "INSTALL.ITL")) << "nothing written for it";
    r = RunTrellan(
        {"--card-dir", card.Path().string(), "install", (packages.Path() / "none.qpk").string()});
    EXPECT_EQ(r.status, 1);
    EXPECT_FALSE(r.err.empty());
}

// Titles, package titles and file names come from files anyone may have written: what a
// terminal would obey in them is shown as '?', and each entry stays on its own line.
TEST_F(TrellanCardTest, TextFromOutsideReachesTheTerminalDefused) {
    const std::string dir = card.Path().string();
    WriteText(card.Path() / "INSTALL.ITL", "QEVO_ITL\t1\t1\n"
                                           "PACK\tChess\x1b]0;owned\x07\x1b[2J\t1\t1\n"
                                           "ITEM\tCHESS.EXE\t1.0\t0\n");
    WriteAll(card.Path() / "CHESS.EXE", Bytes(10, 1));
    WriteAll(card.Path() / "NOTE\xc2\x9b"
                           "2J",
             Bytes(3, 2)); // a C1 CSI, in UTF-8
    WritePackage(packages.Path() / "go.qpk", "Go\x1b[H\x1b[2KGone",
                 {{"GO.EXE", "1.0", Bytes(5, 3)}});
    const struct {
        std::vector<std::string> args;
        std::string out;
    } cases[] = {
        {{"--card-dir", dir, "titles"}, "Chess?]0;owned??[2J\n"},
        {{"--card-dir", dir, "ls"},
         "CHESS.EXE                    10\nINSTALL.ITL                  63\nNOTE?2J                "
         "       3\n"},
        {{"packages", packages.Path().string()}, "Go?[H?[2KGone\tgo.qpk\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args[c.args.size() - 1]);
        const TrellanResult r = RunTrellan(c.args);
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out, c.out);
    }
}

// "Specified Path '%1' does not exist." names the path the user typed that is not there.
TEST_F(TrellanCardTest, AMissingPathIsNamed) {
    const std::string dir = card.Path().string();
    const std::string qpk = (packages.Path() / "none.qpk").string();
    const std::string folder = (packages.Path() / "no-folder").string();
    const std::string file = (packages.Path() / "no-file.bin").string();
    // Each case pairs a command line with the one path the message must name. For get that is the
    // path on the card and for put the host file, although both commands take two paths.
    const struct {
        std::vector<std::string> args;
        std::string named;
    } cases[] = {
        {{"--card-dir", dir, "install", qpk}, qpk},
        {{"--card-dir", dir, "size", qpk}, qpk},
        {{"packages", folder}, folder},
        {{"--card-dir", dir, "ls", "NOPE"}, "NOPE"},
        {{"--card-dir", dir, "get", "NOPE.BIN", file}, "NOPE.BIN"},
        {{"--card-dir", dir, "put", file, "X.BIN"}, file},
    };
    for (const auto& c : cases) {
        // Labels a failure with the last argument but one, such as "install" or "NOPE.BIN". This
        // needs at least two arguments in each case; the shortest, packages with its folder, has
        // exactly two.
        SCOPED_TRACE(c.args[c.args.size() - 2]);
        const TrellanResult r = RunTrellan(c.args);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err, "Specified Path '" + c.named + "' does not exist.\n");
    }
}

// A put into a folder the card lacks: said before anything is written, as typed, and no
// folder or file made; a file where the folder should be is said as such.
TEST_F(TrellanCardTest, PutIntoAMissingFolderSaysWhichFolderIsMissing) {
    const std::string dir = card.Path().string();
    WriteText(card.Path() / "MINE.TXT", "mine");
    const fs::path in = packages.Path() / "hello.txt";
    WriteText(in, "hello");
    const struct {
        const char* target;
        const char* err;
    } cases[] = {
        {"NOFOLDER\\HELLO.TXT", "The folder 'NOFOLDER' does not exist on the memory card.\n"},
        {"nofolder/deeper/hello.txt",
         "The folder 'nofolder/deeper' does not exist on the memory card.\n"},
        {"MINE.TXT\\HELLO.TXT", "'MINE.TXT' is a file, not a folder.\n"},
        {"NOFOLDER/", "The folder 'NOFOLDER' does not exist on the memory card.\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.target);
        const TrellanResult r = RunTrellan({"--card-dir", dir, "put", in.string(), c.target});
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err, c.err);
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(card.Path()))
            names.push_back(entry.path().filename().string());
        EXPECT_EQ(names, std::vector<std::string>{"MINE.TXT"});
        EXPECT_EQ(ReadText(card.Path() / "MINE.TXT"), "mine");
    }
}

// A host path as a path of drive C:, the host's whole file system by default.
std::string OnDriveC(const fs::path& host) {
    std::string path = "C:" + host.string();
    std::replace(path.begin(), path.end(), '/', '\\');
    return path;
}

// Every file under dir with its content.
std::map<std::string, std::string> Files(const fs::path& dir) {
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(dir))
        files[fs::relative(entry.path(), dir).string()] =
            entry.is_regular_file() ? ReadText(entry.path()) : "<dir>";
    return files;
}

TEST_F(TrellanCardTest, EveryDevicePathStaysOnTheCard) {
    const std::string dir = card.Path().string();
    WriteText(card.Path() / "MINE.TXT", "on the card");
    const TempDir pc;
    WriteText(pc.Path() / "secret.txt", "the PC's own");
    WriteText(pc.Path() / "upload.txt", "to the card");
    const fs::path got = pc.Path() / "got.txt";
    const struct {
        std::vector<std::string> args;
        std::string refused;
    } cases[] = {
        {{"get", OnDriveC(pc.Path() / "secret.txt"), got.string()},
         OnDriveC(pc.Path() / "secret.txt")},
        {{"put", (pc.Path() / "upload.txt").string(), OnDriveC(pc.Path() / "PUT.TXT")},
         OnDriveC(pc.Path() / "PUT.TXT")},
        {{"put", (pc.Path() / "upload.txt").string(), OnDriveC(pc.Path())}, OnDriveC(pc.Path())},
        {{"ls", "C:\\"}, "C:\\"},
    };
    const auto before = Files(pc.Path());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args[0] + " " + c.args[1]);
        std::vector<std::string> args = {"--card-dir", dir};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const TrellanResult r = RunTrellan(args);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, "'" + c.refused + "' is not on the memory card.\n");
        EXPECT_EQ(Files(pc.Path()), before);
    }
    // The card's own paths, relative or on its drive, work as before.
    TrellanResult r = RunTrellan({"--card-dir", dir, "get", "\\MINE.TXT", got.string()});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(ReadText(got), "on the card");
    r = RunTrellan({"--card-dir", dir, "ls"});
    EXPECT_NE(r.out.find("MINE.TXT"), std::string::npos) << r.out;
    TrellanEnv env;
    env.vars = {{"QEVO_DRIVE_K", dir}};
    r = RunTrellan({"--card", "K:", "put", (pc.Path() / "upload.txt").string(), "K:\\UP.TXT"}, env);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(ReadText(card.Path() / "UP.TXT"), "to the card");
}

TEST_F(TrellanCardTest, TheWholeFileSystemIsNeverACard) {
    TrellanEnv env;
    env.vars = {{"QEVO_DRIVE_R", "/"}};
    const struct {
        std::vector<std::string> dest;
        std::string named;
        TrellanEnv env;
    } cases[] = {
        {{"--card", "C:"}, "C:", {}},
        {{"--card", "r:"}, "r:", env},
        {{"--card-dir", "/"}, "/", {}},
        {{"--card-dir", "/tmp/.."}, "/tmp/..", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.named);
        std::vector<std::string> args = c.dest;
        args.push_back("drives");
        const TrellanResult r = RunTrellan(args, c.env);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err,
                  "'" + c.named + "' is this computer's whole file system, not a memory card.\n");
    }
}

// The name a file takes in a device folder is its own: one name the handheld can hold, never a
// path of the PC or one that climbs out of the folder.
TEST_F(TrellanCardTest, PutRefusesAHostFileWhoseNameIsNoDeviceName) {
    const std::string dir = card.Path().string();
    fs::create_directories(card.Path() / "GAMES" / "SUB");
    const TempDir pc;
    const std::string escaped = OnDriveC(pc.Path()) + "\\ESCAPED.TXT";
    const struct {
        std::string hostName;
        std::string devicePath;
    } cases[] = {
        {escaped, "GAMES"},
        {escaped, "\\"},
        {"..\\..\\UP.TXT", "GAMES\\SUB"},
        {"..\\..\\UP.TXT", "GAMES\\SUB\\"},
        {"A!B.TXT", "GAMES"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.hostName + " into " + c.devicePath);
        const fs::path host = pc.Path() / c.hostName;
        WriteText(host, "escaping");
        const auto cardBefore = Files(card.Path());
        const TrellanResult r = RunTrellan({"--card-dir", dir, "put", host.string(), c.devicePath});
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(
            r.err.rfind("'" + c.hostName + "' cannot be a file name on the Trellan: it holds ", 0),
            0u)
            << r.err;
        EXPECT_EQ(Files(card.Path()), cardBefore);
        fs::remove(host);
        EXPECT_TRUE(fs::is_empty(pc.Path())) << "nothing written on the PC";
    }
    // Under a name of its own choosing any host file goes.
    WriteText(pc.Path() / "A!B.TXT", "renamed");
    const TrellanResult r =
        RunTrellan({"--card-dir", dir, "put", (pc.Path() / "A!B.TXT").string(), "GAMES\\AB.TXT"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(ReadText(card.Path() / "GAMES" / "AB.TXT"), "renamed");
}

TEST_F(TrellanCardTest, TheTextsComeFromTheNamedModuleOrTheSearch) {
    const std::string dir = card.Path().string();
    const std::string module = QEVO_MODULE_FILE;
    TrellanResult r = RunTrellan({"--card-dir", dir, "--module", module, "titles"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "There is no title list on the destination, so no titles are installed.\n"
                     "The next install creates one.\n");
    // A module that is not there is a warning, and the search finds one instead.
    r = RunTrellan({"--card-dir", dir, "--module", "/no/QEVXX.DLL", "titles"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find("The '/no/QEVXX.DLL' localization file was not found."), std::string::npos)
        << r.err;
    // No module at all: nothing can be said in the user's language.
    const TempDir empty;
    TrellanEnv env;
    env.vars = {{"QEVO_MODULE_DIR", empty.Path().string()}};
    r = RunTrellan({"--card-dir", dir, "titles"}, env);
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("No localization files found"), std::string::npos) << r.err;
}

TEST_F(TrellanCardTest, WrongCommandLinesExitWithStatusTwo) {
    // Besides unknown words and options, these cover a get without its second path, a drive letter
    // without its colon, a port name outside COM1 to COM4, --drive or --port combined with a card,
    // and --yes together with --no.
    const std::vector<std::vector<std::string>> lines = {
        {},
        {"frobnicate"},
        {"titles"}, // no destination
        {"--card-dir", card.Path().string(), "get", "ONE"},
        {"--card", "K", "titles"},
        {"--serial", "COM5", "titles"},
        {"--card-dir", card.Path().string(), "--drive", "B", "titles"},
        {"--card-dir", card.Path().string(), "titles", "--yes", "--no"},
        {"--port", "/dev/x", "--card", "K:", "titles"},
        {"--card-dir", card.Path().string(), "titles", "--bogus"},
    };
    for (const auto& line : lines) {
        const TrellanResult r = RunTrellan(line);
        EXPECT_EQ(r.status, 2) << testing::PrintToString(line) << r.err;
        EXPECT_NE(r.err.find("trellan --help"), std::string::npos);
    }
    // Asking for help is no mistake: the usage goes to standard output with status 0.
    const TrellanResult help = RunTrellan({"--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_NE(help.out.find("usage: trellan"), std::string::npos);
}

} // namespace
} // namespace qevo::test
