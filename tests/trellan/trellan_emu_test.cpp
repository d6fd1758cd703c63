// trellan against trellan-emu over a real pseudo-terminal: every command, the questions, the
// destination's drive, a missing port, a silent device and a cancel by Ctrl-C.
#include "tests/support/emu_process.h"
#include "tests/trellan/trellan_runner.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <thread>
#include <unistd.h>

namespace qevo::test {
namespace {

namespace fs = std::filesystem;

// The emulator keeps names in the case the program sends (lower case); find them either way.
fs::path Find(const fs::path& dir, const std::string& name) {
    // With the error code the iterator of a missing or unreadable folder starts at its end instead
    // of throwing, so a lookup in a folder that is gone falls through to the return at the bottom.
    // That lets calls nest, as in Find(Find(drives.b, "games"), "chess.exe").
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(dir, ec)) {
        std::string a = entry.path().filename().string(), b = name;
        // The cast to unsigned char matters: tolower is undefined for a negative value other than
        // EOF, which a plain char above 127 can be.
        for (char& c : a)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        for (char& c : b)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        if (a == b)
            return entry.path();
    }
    // No match still gives a usable path, one that does not exist, so
    // EXPECT_FALSE(fs::exists(Find(...))) works as a test of absence.
    return dir / name;
}

// Gives a test two drive folders, a folder for packages and host files, and one emulator over
// those drives. A test lays out the drives, calls Start, runs the program through Trellan and then
// looks at the drive folders directly. The folders outlive the emulator, so a test can restart it
// with other flags and go on with what the first run left behind.
class TrellanEmuTest : public ::testing::Test {
  protected:
    // The extra flags go after the drive arguments. Assigning to emu builds the new process before
    // the old one is destroyed, so a test that restarts calls emu.reset() first; otherwise two
    // emulators would serve the same folders for a moment.
    void Start(std::vector<std::string> extra = {}, bool withCard = true) {
        std::vector<std::string> args = drives.Args(withCard);
        args.insert(args.end(), extra.begin(), extra.end());
        emu = std::make_unique<EmuProcess>(args);
    }
    // trellan with --port to the emulator, then the rest.
    TrellanResult Trellan(std::vector<std::string> args, const TrellanEnv& env = {}) {
        // The port goes in front of the caller's options and command. emu is dereferenced here, so
        // Start must have run; tests without an emulator call RunTrellan themselves.
        args.insert(args.begin(), {"--port", emu->PtyPath()});
        return RunTrellan(args, env);
    }
    // Returns the path as a string, ready to be a command line argument. The name fixes the path,
    // so repeated calls of Chess() all lead to the same chess.qpk.
    std::string Package(const std::string& name, const std::string& title,
                        const std::vector<PackageFile>& items) {
        const fs::path file = packages.Path() / name;
        WritePackage(file, title, items);
        return file.string();
    }
    // Chess: a folder with a game of 5000 bytes and a 6-byte note.
    std::string Chess(const std::string& version = "1.0") {
        // The folder entry, marked by the last true, stands before the files in it. The files come
        // to 5006 bytes, which the size test expects to see as 5k. The item names use the device's
        // backslash, not the host's separator.
        return Package("chess.qpk", "Chess",
                       {{"GAMES", version, {}, true},
                        {"GAMES\\CHESS.EXE", version, Bytes(5000, 1)},
                        {"GAMES\\README.TXT", version, {'h', 'e', 'l', 'l', 'o', '\n'}}});
    }

    // Members are destroyed in reverse order, so emu goes before the folders it works on. Keep it
    // declared last.
    EmuDrives drives;
    TempDir packages;
    std::unique_ptr<EmuProcess> emu;
};

TEST_F(TrellanEmuTest, InstallToMainMemoryThenTitlesPrintsTheTitleAndTheListReadsAsItsFormat) {
    Start();
    const std::string chess = Chess();
    TrellanResult r = Trellan({"--drive", "B", "install", chess, "--yes"});
    ASSERT_EQ(r.status, 0) << r.err;
    r = Trellan({"--drive", "B", "titles"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "Chess\n");
    // The last number of the first line counts the titles. PACK carries the title, 1 for complete
    // or 0 for partial, and its number of items: here 3, the folder and two files. ITEM carries
    // path, version and 1 for a folder, 0 for a file.
    EXPECT_EQ(ReadText(Find(drives.b, "INSTALL.ITL")), "QEVO_ITL\t1\t1\n"
                                                       "PACK\tChess\t1\t3\n"
                                                       "ITEM\tGAMES\t1.0\t1\n"
                                                       "ITEM\tGAMES\\CHESS.EXE\t1.0\t0\n"
                                                       "ITEM\tGAMES\\README.TXT\t1.0\t0\n");
    EXPECT_EQ(ReadAll(Find(Find(drives.b, "games"), "chess.exe")), Bytes(5000, 1));
    EXPECT_FALSE(fs::exists(Find(drives.c, "INSTALL.ITL"))) << "the card was left alone";
}

TEST_F(TrellanEmuTest, WithoutDriveTheCardIsChosenWhenThereIsOneElseMainMemory) {
    Start();
    ASSERT_EQ(Trellan({"install", Chess(), "--yes"}).status, 0);
    EXPECT_TRUE(fs::exists(Find(drives.c, "INSTALL.ITL")));
    // Besides showing that the card was chosen, this makes sure main memory has no list yet, so
    // the one found there after the second install must come from that install.
    EXPECT_FALSE(fs::exists(Find(drives.b, "INSTALL.ITL")));

    emu.reset();
    // withCard keeps its default, so it is the --no-card flag, placed after the drive arguments,
    // that takes the card away. The card folder still holds the list of the first install, which
    // must not draw the second one there.
    Start({"--no-card"});
    ASSERT_EQ(Trellan({"install", Chess(), "--yes"}).status, 0);
    EXPECT_TRUE(fs::exists(Find(drives.b, "INSTALL.ITL")));
    // Asked for the card by name, a device without one says so.
    const TrellanResult r = Trellan({"--drive", "C", "titles"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("Cannot access the PCMCIA card on your Trellan."), std::string::npos)
        << r.err;
}

TEST_F(TrellanEmuTest, ReinstallAsksAndTheAnswerDecides) {
    Start();
    const std::string chess = Chess();
    ASSERT_EQ(Trellan({"--drive", "B", "install", chess}).status, 0) << "nothing to ask yet";
    // The path is looked up once and reused, so the change below hits the very file the device
    // wrote and does not create a second one whose name differs in case.
    const fs::path game = Find(Find(drives.b, "games"), "chess.exe");
    // Changed on the device behind the title list's back, at the same size: the title still
    // reads as installed unchanged, so only the answer decides whether it is written again.
    WriteAll(game, Bytes(5000, 77));

    // The order counts: both refusals come first, while the file still holds the changed bytes.
    // Once --yes has run, the file has the package's bytes again and a refusal could no longer be
    // told from a rewrite.
    struct Case {
        std::vector<std::string> answer;
        int status;
        bool rewritten;
    } cases[] = {
        {{"--no"}, 3, false},
        {{}, 3, false}, // no terminal to ask: stop rather than guess
        {{"--yes"}, 0, true},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args = {"--drive", "B", "install", chess};
        args.insert(args.end(), c.answer.begin(), c.answer.end());
        const TrellanResult r = Trellan(args);
        EXPECT_EQ(r.status, c.status) << r.err;
        // Fill value 1 is what the package holds and 77 what the test wrote over it, so the
        // content alone tells whether the file was copied again.
        EXPECT_EQ(ReadAll(game), Bytes(5000, c.rewritten ? 1 : 77));
        if (c.answer.empty()) {
            EXPECT_NE(r.err.find("Package 'Chess' is already installed."), std::string::npos)
                << r.err;
        }
    }
    // One line, not two: installing again replaces the title's entry and does not add another.
    EXPECT_EQ(Trellan({"--drive", "B", "titles"}).out, "Chess\n");
}

TEST_F(TrellanEmuTest, SizeShowsTheSizeReportsOwnText) {
    Start();
    const std::string chess = Chess();
    TrellanResult r = Trellan({"--drive", "B", "size", chess});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "Installing 'Chess' will require 5k.\n");
    ASSERT_EQ(Trellan({"--drive", "B", "install", chess, "--yes"}).status, 0);
    r = Trellan({"--drive", "B", "size", chess});
    // The same command as before the install, with a different answer: size reads the
    // destination's title list as well as the package.
    EXPECT_EQ(r.out, "The package 'Chess' requires 5k\nbut is already installed.\n");
    r = Trellan({"--drive", "B", "size", "--title", "Chess"});
    EXPECT_EQ(r.out, "'Chess' is using 5k.\n");
    r = Trellan({"--drive", "B", "size", "--title", "Go"});
    // Go is not in the list, and a title that is not found is a failure, not a size of zero.
    EXPECT_EQ(r.status, 1);
    // Without a destination a package needs all of its bytes.
    r = RunTrellan({"size", chess});
    EXPECT_EQ(r.status, 0) << r.err;
    // Chess is still installed on B:, yet the text is the one for a package not yet installed.
    // With no port and no drive given there is no title list to compare with.
    EXPECT_EQ(r.out, "Installing 'Chess' will require 5k.\n");
}

TEST_F(TrellanEmuTest, TitlesShowsAPartialEntryAsTheDestinationListDoes) {
    // Written before the emulator starts and in lower case, the form it keeps names in. Go has 0
    // in its third field and no items, which makes it a partial title; Chess has 1 and is
    // complete.
    WriteText(drives.b / "install.itl", "QEVO_ITL\t1\t2\nPACK\tChess\t1\t1\n"
                                        "ITEM\tCHESS.EXE\t1\t0\nPACK\tGo\t0\t0\n");
    // Without a card the command below, which names no drive, reads main memory, where the list
    // was put.
    Start({}, false);
    const TrellanResult r = Trellan({"titles"});
    ASSERT_EQ(r.status, 0) << r.err;
    // The space after the second dash belongs to the expected text.
    EXPECT_EQ(r.out, "Chess\nGo -Partial- \n");
}

// A save that broke off while it rewrote the list leaves the list cut and its side copy whole:
// titles reads what the next walk's load takes, the side copy, and writes nothing; that walk
// then finds the same titles.
TEST_F(TrellanEmuTest, TitlesOfAListCutBesideItsWholeSideCopyAreTheSideCopys) {
    // The list promises one title with one item, but its last line stops inside the version, with
    // no folder field and no line end. It names Old, while the side copy names Chess and Go, so
    // the output shows which of the two was read.
    WriteText(drives.b / "install.itl", "QEVO_ITL\t1\t1\nPACK\tOld\t1\t1\nITEM\tOLD.EXE\t1.");
    WriteText(drives.b / "install.it~", "QEVO_ITL\t1\t2\nPACK\tChess\t1\t1\n"
                                        "ITEM\tCHESS.EXE\t1\t0\nPACK\tGo\t0\t0\n");
    WriteText(drives.b / "chess.exe", "chess");
    Start({}, false);
    // The second round would differ if the first had repaired, removed or rewritten either file.
    for (const char* twice : {"first", "second"}) {
        SCOPED_TRACE(twice);
        const TrellanResult r = Trellan({"--drive", "B", "titles"});
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out, "Chess\nGo -Partial- \n");
        EXPECT_EQ(r.err, "");
    }
    // Go stands in the side copy and not in the cut list, so success here shows that size picks
    // the same source as titles.
    EXPECT_EQ(Trellan({"--drive", "B", "size", "--title", "Go"}).status, 0);
    // Compared to the last byte, with the cut in place: neither titles nor size has mended the
    // list.
    EXPECT_EQ(ReadText(drives.b / "install.itl"),
              "QEVO_ITL\t1\t1\nPACK\tOld\t1\t1\nITEM\tOLD.EXE\t1.");
    EXPECT_TRUE(fs::exists(drives.b / "install.it~"));

    // Uninstall is the first command here that writes. It can find Go only by loading the side
    // copy, and saving the new list must then leave no side copy behind, or a later load could
    // meet the old titles again.
    ASSERT_EQ(Trellan({"--drive", "B", "uninstall", "Go", "--yes"}).status, 0);
    EXPECT_EQ(Trellan({"--drive", "B", "titles"}).out, "Chess\n");
    EXPECT_FALSE(fs::exists(drives.b / "install.it~"));
}

TEST_F(TrellanEmuTest, UninstallKeepsTheFilesAnotherTitleRecords) {
    Start();
    // Both packages carry SHARED.DLL with the same bytes and version, so two titles record one
    // file on the drive.
    const std::vector<uint8_t> shared = Bytes(700, 9);
    const std::string a =
        Package("a.qpk", "Alpha", {{"ALPHA.EXE", "1", Bytes(300, 2)}, {"SHARED.DLL", "1", shared}});
    const std::string b =
        Package("b.qpk", "Beta", {{"BETA.EXE", "1", Bytes(400, 3)}, {"SHARED.DLL", "1", shared}});
    ASSERT_EQ(Trellan({"--drive", "B", "install", a, b, "--yes"}).status, 0);
    ASSERT_EQ(Trellan({"--drive", "B", "titles"}).out, "Alpha\nBeta\n");

    // Not confirmed (--no, or nobody to ask): nothing goes.
    for (const std::vector<std::string>& answer :
         {std::vector<std::string>{"--no"}, std::vector<std::string>{}}) {
        // Both ways of not confirming must end alike: status 3, which sets a refusal apart from
        // status 1 for a failure, and the files still in place.
        std::vector<std::string> args = {"--drive", "B", "uninstall", "Alpha"};
        args.insert(args.end(), answer.begin(), answer.end());
        EXPECT_EQ(Trellan(args).status, 3);
        EXPECT_TRUE(fs::exists(Find(drives.b, "alpha.exe")));
    }

    TrellanResult r = Trellan({"--drive", "B", "uninstall", "Alpha", "--yes"});
    ASSERT_EQ(r.status, 0) << r.err;
    // Alpha records two files. ALPHA.EXE is removed and SHARED.DLL stays because Beta records it
    // too, hence one removed and one kept.
    EXPECT_EQ(r.out, "Uninstalled 'Alpha': 1 file, 0 folders removed; 1 file kept for the other "
                     "titles\n");
    EXPECT_FALSE(fs::exists(Find(drives.b, "alpha.exe")));
    EXPECT_EQ(ReadAll(Find(drives.b, "shared.dll")), shared);
    EXPECT_EQ(Trellan({"--drive", "B", "titles"}).out, "Beta\n");

    r = Trellan({"--drive", "B", "uninstall", "beta", "--yes"}); // titles match in any case
    ASSERT_EQ(r.status, 0) << r.err;
    // Beta is now the last title that records SHARED.DLL, so this time both of its files go. The
    // message has the title's own spelling, not the one typed.
    EXPECT_EQ(r.out, "Uninstalled 'Beta': 2 files, 0 folders removed\n");
    EXPECT_FALSE(fs::exists(Find(drives.b, "shared.dll")));
    EXPECT_FALSE(fs::exists(Find(drives.b, "beta.exe")));
    EXPECT_EQ(Trellan({"--drive", "B", "titles"}).out, "");
    EXPECT_EQ(Trellan({"--drive", "B", "uninstall", "Beta", "--yes"}).status, 1);
}

TEST_F(TrellanEmuTest, AFileThatCannotBeDeletedAsksToContinueOrStop) {
    Start();
    ASSERT_EQ(Trellan({"--drive", "B", "install", Chess(), "--yes"}).status, 0);
    const fs::path games = Find(drives.b, "games");
    const fs::path readme = Find(games, "readme.txt");
    // This replaces the whole mode, which drops the write permission. On the host, deleting a file
    // depends on its folder's permissions and not on the file's own, so the refusal expected below
    // comes from how the emulator treats a read-only file.
    fs::permissions(readme, fs::perms::owner_read | fs::perms::group_read); // read-only

    // --no refuses the confirmation already; Stop at the file is asked on a terminal
    // (trellan_tty_test).
    TrellanResult r = Trellan({"--drive", "B", "uninstall", "Chess", "--no"});
    EXPECT_EQ(r.status, 3) << r.err;
    EXPECT_TRUE(fs::exists(Find(games, "chess.exe")));

    // Continue: the rest goes, the file and its folder stay, the title is partial; each is
    // named and the run fails.
    r = Trellan({"--drive", "B", "uninstall", "Chess", "--yes"});
    EXPECT_EQ(r.status, 1) << r.err;
    // Two lines for one cause: the file stays, so its folder is not empty and cannot go either.
    // The file is reported first, as a folder can be removed only after what is in it.
    EXPECT_EQ(r.err, "trellan: 'GAMES\\README.TXT' could not be removed\n"
                     "trellan: 'GAMES' could not be removed\n");
    EXPECT_FALSE(fs::exists(Find(games, "chess.exe")));
    EXPECT_TRUE(fs::exists(readme));
    EXPECT_EQ(Trellan({"--drive", "B", "titles"}).out, "Chess -Partial- \n");
    // The entry now describes what is left: 0 for partial, and 2 items instead of 3 because
    // CHESS.EXE is gone. Keeping the leftovers listed means a later uninstall can still find them.
    EXPECT_EQ(ReadText(Find(drives.b, "INSTALL.ITL")),
              "QEVO_ITL\t1\t1\nPACK\tChess\t0\t2\nITEM\tGAMES\t1.0\t1\n"
              "ITEM\tGAMES\\README.TXT\t1.0\t0\n");
}

// The user's own file in the title's folder: the folder stays, the title goes, one line says
// which folder was kept, and the uninstall has done its work.
TEST_F(TrellanEmuTest, AFolderHoldingTheUsersFilesIsKeptAndSaidOnce) {
    Start();
    ASSERT_EQ(Trellan({"--drive", "B", "install", Chess(), "--yes"}).status, 0);
    const fs::path games = Find(drives.b, "games");
    // This file is in no title's items, so the uninstall must neither delete it nor take the
    // folder from under it.
    WriteAll(games / "mygame.sav", Bytes(10, 1));
    TrellanResult r = Trellan({"--drive", "B", "uninstall", "Chess", "--yes"});
    // In the test above a folder that stayed meant status 1 and a partial title. Here everything
    // the title recorded as a file is gone, so the run succeeds and the entry goes too.
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "The folder 'GAMES' was not deleted because it holds other files.\n");
    EXPECT_EQ(ReadAll(games / "mygame.sav"), Bytes(10, 1));
    EXPECT_FALSE(fs::exists(Find(games, "chess.exe")));
    EXPECT_EQ(Trellan({"--drive", "B", "titles"}).out, "");
    // With the last title gone the list itself remains, as a first line that counts 0 titles.
    EXPECT_EQ(ReadText(Find(drives.b, "INSTALL.ITL")), "QEVO_ITL\t1\t0\n");
}

TEST_F(TrellanEmuTest, PutAndGetRoundTripOneFile) {
    Start();
    const std::vector<uint8_t> data = Bytes(3000, 4);
    // An empty file, a single byte, exactly 1024 bytes, and 3000, which is not a multiple of 1024.
    // From the second round on both copies exist already, so put and get must also replace an
    // older file.
    for (size_t size : {size_t{0}, size_t{1}, size_t{1024}, data.size()}) {
        SCOPED_TRACE(size);
        const fs::path in = packages.Path() / "in.bin", out = packages.Path() / "out.bin";
        const std::vector<uint8_t> bytes(data.begin(), data.begin() + static_cast<long>(size));
        WriteAll(in, bytes);
        // Put names the target with its drive and get below without one; with --drive B both must
        // reach the same file.
        TrellanResult r = Trellan({"--drive", "B", "put", in.string(), "B:\\DATA.BIN"});
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(ReadAll(Find(drives.b, "data.bin")), bytes);
        r = Trellan({"--drive", "B", "get", "DATA.BIN", out.string()});
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(ReadAll(out), bytes);
    }
    // A missing file: the device's message, and no empty copy left behind.
    const fs::path none = packages.Path() / "none.bin";
    const TrellanResult r = Trellan({"--drive", "B", "get", "NOPE.BIN", none.string()});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "Specified Path 'NOPE.BIN' does not exist.\n"); // named as typed
    EXPECT_FALSE(fs::exists(none));
    // Nor a host file that is not there.
    const TrellanResult put = Trellan({"--drive", "B", "put", none.string(), "X.BIN"});
    EXPECT_EQ(put.status, 1);
    EXPECT_EQ(put.err, "Specified Path '" + none.string() + "' does not exist.\n");
}

// A put into a folder the handheld does not have: said before anything is sent, the folder
// named as typed, and nothing left on the drive.
TEST_F(TrellanEmuTest, PutIntoAMissingFolderSaysWhichFolderIsMissing) {
    Start();
    WriteText(drives.b / "memo.txt", "memo");
    const fs::path in = packages.Path() / "hello.txt";
    WriteText(in, "hello");
    // Where the target ends in a backslash, the path before it is itself the folder, and the
    // message names it without that backslash. Otherwise the folder is the part before the last
    // name.
    struct Case {
        const char* target;
        const char* err;
    };
    const Case cases[] = {
        {"B:\\nofolder\\hello.txt", "The folder 'B:\\nofolder' does not exist on the Trellan.\n"},
        {"nofolder\\deeper\\hello.txt",
         "The folder 'nofolder\\deeper' does not exist on the Trellan.\n"},
        {"B:\\memo.txt\\hello.txt", "'B:\\memo.txt' is a file, not a folder.\n"},
        {"B:\\nofolder\\", "The folder 'B:\\nofolder' does not exist on the Trellan.\n"},
        {"B:\\memo.txt\\", "'B:\\memo.txt' is a file, not a folder.\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.target);
        const TrellanResult r = Trellan({"--drive", "B", "put", in.string(), c.target});
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err, c.err);
        // The missing folder must not be created on the way, and memo.txt, used as a folder in two
        // of the cases, must keep its content.
        EXPECT_FALSE(fs::exists(Find(drives.b, "nofolder")));
        EXPECT_EQ(ReadText(drives.b / "memo.txt"), "memo");
    }
}

// What stands at FILE before a get; make is false where this machine cannot make it.
struct GetTarget {
    // The functions are plain pointers, which works because the lambdas below capture nothing.
    // What they need comes in as file, the path the get writes to, and outside, a second folder
    // for anything that must not stand beside it.
    const char* what;
    bool (*make)(const fs::path& file, const fs::path& outside);
    bool (*asItWas)(const fs::path& file, const fs::path& outside);
};

const GetTarget kGetTargets[] = {
    {"a document",
     [](const fs::path& file, const fs::path&) {
         WriteText(file, "my own notes");
         return true;
     },
     [](const fs::path& file, const fs::path&) { return ReadText(file) == "my own notes"; }},
    {"a symbolic link to a document",
     [](const fs::path& file, const fs::path& outside) {
         // The link's target lives in the other folder because the test counts what is beside FILE
         // and expects a single entry.
         WriteText(outside / "linked.txt", "linked notes");
         fs::create_symlink(outside / "linked.txt", file);
         return true;
     },
     [](const fs::path& file, const fs::path& outside) {
         // Both halves are needed: a get that replaced the link would fail the first checks, and
         // one that wrote through the link would change the text behind it.
         return fs::is_symlink(file) && fs::read_symlink(file) == outside / "linked.txt" &&
                ReadText(outside / "linked.txt") == "linked notes";
     }},
    {"a device node",
     [](const fs::path& file, const fs::path&) {
         // Making a device node takes a privilege that ordinary users lack on Linux. The call then
         // fails, make returns false and the test leaves this case out.
         return ::mknod(file.c_str(), S_IFCHR | 0666, ::makedev(1, 3)) == 0;
     },
     [](const fs::path& file, const fs::path&) {
         struct stat st {};
         // lstat looks at the name itself and follows no link. The device number is compared too,
         // so another node put in its place would be noticed.
         return ::lstat(file.c_str(), &st) == 0 && S_ISCHR(st.st_mode) &&
                st.st_rdev == ::makedev(1, 3);
     }},
};

TEST_F(TrellanEmuTest, AGetThatBreaksOffLeavesWhatStoodAtTheFileAsItWas) {
    WriteAll(drives.b / "data.bin", Bytes(20000, 5));
    // Where the download is under way: two blocks answered after its opening.
    Start();
    // A first, complete get is traced to learn how many bytes the program has sent when the
    // download begins. The runs below ask for the same file in the same way, so the same count
    // marks the same moment in them.
    const fs::path linkTrace = packages.Path() / "link.trace";
    ASSERT_EQ(Trellan({"--drive", "B", "--trace", linkTrace.string(), "get", "DATA.BIN",
                       (packages.Path() / "probe.bin").string()})
                  .status,
              0);
    // The name is searched for in lower case, as the program sends it, and with its closing zero
    // byte.
    const long long cut = SentOffsetAfter(linkTrace, std::string("data.bin") + '\0', 1) + 2;
    // Above 2 means that the offset itself is positive. Otherwise the device would fall silent
    // before any download began, and the checks below would say nothing about one that broke off.
    ASSERT_GT(cut, 2);
    for (const GetTarget& t : kGetTargets) {
        SCOPED_TRACE(t.what);
        // New folders for each kind of target, so nothing from the case before is counted or
        // compared.
        const TempDir folder, outside;
        const fs::path file = folder.Path() / "notes.txt";
        if (!t.make(file, outside.Path())) {
            std::fprintf(stderr, "left out %s: this machine cannot make one\n", t.what);
            continue;
        }
        emu.reset();
        Start({"--silent-after", std::to_string(cut)});
        const TrellanResult r = Trellan({"--drive", "B", "get", "DATA.BIN", file.string()});
        EXPECT_EQ(r.status, 1);
        EXPECT_FALSE(r.err.empty());
        EXPECT_TRUE(t.asItWas(file, outside.Path())) << r.err;
        // Nothing else is left beside it.
        EXPECT_EQ(std::distance(fs::directory_iterator(folder.Path()), fs::directory_iterator()),
                  1);
    }
}

TEST_F(TrellanEmuTest, GetIntoAFolderTakesTheFilesNameAndReplacesOnlyAPlainFile) {
    Start();
    const std::vector<uint8_t> data = Bytes(3000, 4);
    WriteAll(drives.b / "data.bin", data);
    const fs::path into = packages.Path() / "into";
    fs::create_directory(into);
    fs::create_directory_symlink(into, packages.Path() / "link-to-into");
    // Three spellings of one folder: plain, with a closing slash, and through a symbolic link. The
    // older copy is written anew each round, so each must replace it.
    for (const fs::path& spelt :
         {into, fs::path(into.string() + "/"), packages.Path() / "link-to-into"}) {
        SCOPED_TRACE(spelt);
        WriteText(into / "DATA.BIN", "an older copy");
        const TrellanResult r = Trellan({"--drive", "B", "get", "DATA.BIN", spelt.string()});
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(ReadAll(into / "DATA.BIN"), data);
        // One entry means that the older copy was replaced, with no second file under data.bin,
        // the name's spelling on the drive, and no temporary file.
        EXPECT_EQ(std::distance(fs::directory_iterator(into), fs::directory_iterator()), 1);
    }
    // A folder of the file's name is no file to replace.
    fs::remove(into / "DATA.BIN");
    // The plain file of the last round has to go first, since a folder cannot be made under a name
    // that is taken.
    fs::create_directory(into / "DATA.BIN");
    const TrellanResult r = Trellan({"--drive", "B", "get", "DATA.BIN", into.string()});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "'" + (into / "DATA.BIN").string() +
                         "' is not a plain file; it was left as it is.\n");
    EXPECT_TRUE(fs::is_directory(into / "DATA.BIN"));
}

TEST_F(TrellanEmuTest, LsAndDrivesShowTheDestination) {
    Start();
    ASSERT_EQ(Trellan({"--drive", "B", "install", Chess(), "--yes"}).status, 0);
    TrellanResult r = Trellan({"--drive", "B", "ls"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("<DIR>"), std::string::npos) << r.out;
    r = Trellan({"--drive", "B", "ls", "GAMES"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("5000"), std::string::npos) << r.out;
    // Lower case although the package says README.TXT: the emulator keeps the name as the program
    // sent it.
    EXPECT_NE(r.out.find("readme.txt"), std::string::npos) << r.out;
    r = Trellan({"drives"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("B:\t"), std::string::npos) << r.out;
    // The card's figure can be given exactly because the install went to B: and left the card
    // untouched. For B: only the start of the line is checked.
    EXPECT_NE(r.out.find("C:\t8192k free"), std::string::npos) << r.out;
}

TEST_F(TrellanEmuTest, AnInstallTheDeviceCannotTakeFailsWithTheInstallersMessage) {
    struct Case {
        std::vector<std::string> emuArgs;
        const char* drive;
        const char* message;
    } cases[] = {
        {{"--size", "b=1000"}, "B", "There is not enough room to install this"},
        {{"--card-write-protected"}, "C", "Cannot install to Memory Card; it is write-protected."},
    };
    // The card has a title list already: reading it writes nothing.
    WriteText(drives.c / "install.itl", "QEVO_ITL\t1\t0\n");
    // Each case needs a device with its own flags, so the emulator is started inside the loop and
    // reset at its end. In the first, 1000 bytes of room face 5006 bytes of files.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        Start(c.emuArgs);
        const TrellanResult r = Trellan({"--drive", c.drive, "install", Chess(), "--yes"});
        EXPECT_EQ(r.status, 1);
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        // Both drives are checked in both cases: the refusal must come before the GAMES folder is
        // made, and nothing may land on the other drive instead.
        EXPECT_FALSE(fs::exists(Find(drives.b, "games")));
        EXPECT_FALSE(fs::exists(Find(drives.c, "games")));
        emu.reset();
    }
}

TEST_F(TrellanEmuTest, PortsTellsWhatEachNameReachesAndWhetherItIsFree) {
    Start();
    // This emulator is here for its port alone; it shares the first one's drives, and no command
    // is sent to it.
    EmuProcess other(drives.Args(false));
    // Another program holds the second emulator's line.
    const int held = open(other.PtyPath().c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(held, 0);
    // The lock belongs to this open descriptor and lasts until it is closed, so held must stay
    // open while ports runs. LOCK_NB makes a lock that cannot be had fail the test at once instead
    // of hanging it.
    ASSERT_EQ(flock(held, LOCK_EX | LOCK_NB), 0);
    TrellanEnv env;
    env.vars = {{"QEVO_COM1", emu->PtyPath()},
                {"QEVO_COM2", "/dev/no-such-port"},
                {"QEVO_COM3", other.PtyPath()},
                {"QEVO_COM4", "/dev/no-such-port-either"}};
    const TrellanResult r = RunTrellan({"ports"}, env);
    close(held);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "COM1\t" + emu->PtyPath() + "\tfree\n" + "COM2\t/dev/no-such-port\tmissing\n" +
                         "COM3\t" + other.PtyPath() + "\tin use\n" +
                         "COM4\t/dev/no-such-port-either\tmissing\n");
    // A free port was only looked at: it still connects.
    EXPECT_EQ(RunTrellan({"--serial", "COM1", "--drive", "B", "titles"}, env).status, 0);
}

TEST_F(TrellanEmuTest, AMissingPortFailsWithItsMessage) {
    // No emulator is started, so this goes through RunTrellan; the fixture's Trellan would need
    // one for its port.
    const TrellanResult r = RunTrellan({"--port", "/dev/no-such-port", "titles"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("The selected port '/dev/no-such-port' does not exist."),
              std::string::npos)
        << r.err;
    // The same through a port name: the message names the device it stands for.
    TrellanEnv env;
    env.vars = {{"QEVO_COM3", "/dev/no-such-port"}};
    const TrellanResult named = RunTrellan({"--serial", "COM3", "titles"}, env);
    EXPECT_EQ(named.status, 1);
    EXPECT_NE(named.err.find("The selected port '/dev/no-such-port' does not exist."),
              std::string::npos)
        << named.err;
}

TEST_F(TrellanEmuTest, ASilentDeviceFailsWithTheConnectionOrTheNotRespondingMessage) {
    // With 0 the device never answers; with 12 the exchange can begin before it goes quiet. How
    // far the program gets decides which message it gives, so either is accepted, but both runs
    // must end with status 1.
    for (const char* after : {"0", "12"}) {
        SCOPED_TRACE(after);
        Start({"--silent-after", after});
        const TrellanResult r = Trellan({"--drive", "B", "titles"});
        EXPECT_EQ(r.status, 1);
        EXPECT_TRUE(r.err.find("Trellan not responding.") != std::string::npos ||
                    r.err.find("Could not connect to Trellan") != std::string::npos)
            << r.err;
        emu.reset();
    }
}

TEST_F(TrellanEmuTest, CtrlCDuringTheCopyCancelsAndLeavesThePartialEntry) {
    // The slow line keeps the copy going long enough to be interrupted. At ten bits a byte, 19200
    // baud carries about 1900 bytes a second, so the 100000 bytes below would take over 50
    // seconds.
    Start({"--baud", "19200"});
    const std::vector<uint8_t> content = Bytes(100000, 5);
    const std::string big = Package("big.qpk", "Big", {{"BIG.BIN", "1", content}});
    // Runs beside the test instead of being waited for, so that it can be sent a signal in the
    // middle of its work. The port is passed by hand because the fixture's Trellan returns only
    // after the program has ended.
    TrellanProcess process({"--port", emu->PtyPath(), "--drive", "B", "install", big, "--yes"});
    // The title list marked partial goes to the device just before the first file: interrupt
    // once it is there.
    const fs::path list = drives.b / "install.itl";
    // The deadline keeps a program that never writes the list from hanging the test: the wait then
    // simply ends and the checks below decide.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (ReadText(list).find("PACK\tBig\t0") == std::string::npos &&
           std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    // The list is written before the first file, so this pause lets the file's own blocks start to
    // flow before the interrupt.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    process.Signal(SIGINT);
    const TrellanResult r = process.Wait();
    EXPECT_EQ(r.status, 3) << r.err;
    // The device keeps the blocks that came before the cancel.
    if (fs::exists(Find(drives.b, "big.bin"))) {
        // A cancel that comes before the file was created leaves none, which is fine too. What is
        // there must be a true beginning of the content: shorter than the whole and the same byte
        // for byte.
        const std::vector<uint8_t> kept = ReadAll(Find(drives.b, "big.bin"));
        EXPECT_LT(kept.size(), content.size());
        EXPECT_TRUE(std::equal(kept.begin(), kept.end(), content.begin()));
    }
    // The item stays listed although its file is incomplete, and the 0 after the title marks it
    // partial.
    EXPECT_EQ(ReadText(Find(drives.b, "INSTALL.ITL")),
              "QEVO_ITL\t1\t1\nPACK\tBig\t0\t1\nITEM\tBIG.BIN\t1\t0\n");

    // The partial title shows as such, and installs again to the end (now at full speed).
    emu.reset();
    // Same drives, new emulator without --baud: the partial list and any partial file are what the
    // second install starts from.
    Start();
    EXPECT_EQ(Trellan({"--drive", "B", "titles"}).out, "Big -Partial- \n");
    ASSERT_EQ(Trellan({"--drive", "B", "install", big, "--yes"}).status, 0);
    EXPECT_EQ(Trellan({"--drive", "B", "titles"}).out, "Big\n");
    // The whole content, so nothing of the broken copy is left in the file.
    EXPECT_EQ(ReadAll(Find(drives.b, "big.bin")), content);
}

TEST_F(TrellanEmuTest, TraceHoldsEveryByteBothWays) {
    Start();
    const fs::path trace = packages.Path() / "link.trace";
    const TrellanResult r = Trellan({"--drive", "B", "--trace", trace.string(), "titles"});
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string text = ReadText(trace);
    // The mark > stands before what the program sends and < before what it receives. The bytes are
    // written in hexadecimal, and readable text appears again between bars, as the next check
    // shows.
    EXPECT_NE(text.find("> 1b 41 4b 6f 6e"), std::string::npos) << text; // ESC "AKon"
    EXPECT_NE(text.find("|Acknowledge = on|"), std::string::npos) << text;
    EXPECT_NE(text.find(" < "), std::string::npos) << text;
}

TEST_F(TrellanEmuTest, PackagesListsTitlesAndReportsTheDamagedOne) {
    // Called for the file it writes into the folder; the returned path is not needed. No emulator
    // is started, as packages reads a host folder.
    Chess();
    Package("go.qpk", "Go", {{"GO.EXE", "2", Bytes(10, 6)}});
    // Eight bytes and nothing after them, so there is no title to read. The name ends in .qpk, so
    // the listing has to deal with it.
    WriteAll(packages.Path() / "broken.qpk", {'Q', 'E', 'V', 'O', '_', 'Q', 'P', 'X'});
    const TrellanResult r = RunTrellan({"packages", packages.Path().string()});
    // One damaged file does not fail the listing: the two good packages are printed, and the bad
    // one is named on standard error and kept out of standard output.
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("Chess\tchess.qpk\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("Go\tgo.qpk\n"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("broken"), std::string::npos) << r.out;
    EXPECT_NE(r.err.find("The Package file 'broken.qpk' is damaged."), std::string::npos) << r.err;
}

} // namespace
} // namespace qevo::test
