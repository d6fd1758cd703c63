// trellan as a new user meets it: commands that only look write nothing, each command has its
// own help, and what is empty or wrong is said in words.
#include "tests/support/emu_process.h"
#include "tests/trellan/trellan_runner.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace qevo::test {
namespace {

namespace fs = std::filesystem;

// Every file and folder under root with its content: what a write would change.
std::map<std::string, std::string> Tree(const fs::path& root) {
    std::map<std::string, std::string> tree;
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        const std::string name = fs::relative(entry.path(), root).string();
        tree[name] = entry.is_directory() ? "<DIR>" : ReadText(entry.path());
    }
    return tree;
}

bool Has(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

class TrellanFirstUseTest : public ::testing::Test {
  protected:
    std::string Chess() {
        const fs::path file = packages.Path() / "chess.qpk";
        WritePackage(file, "Chess",
                     {{"GAMES", "1.0", {}, true}, {"GAMES\\CHESS.EXE", "1.0", Bytes(5000, 1)}});
        return file.string();
    }
    TempDir card;
    TempDir packages;
};

// On a card with no title list, a damaged one or a good one, with or without the side copy
// of a save that broke off, no command that only looks adds, removes or rewrites a file;
// titles says what it found, as the next walk's load would take it.
TEST_F(TrellanFirstUseTest, CommandsThatOnlyLookLeaveTheCardAsItWas) {
    const std::string dir = card.Path().string();
    const std::string chess = Chess();
    const char* const kChessList = "QEVO_ITL\t1\t1\nPACK\tChess\t1\t2\nITEM\tGAMES\t1.0\t1\n"
                                   "ITEM\tGAMES\\CHESS.EXE\t1.0\t0\n";
    const char* const kDamaged = "QEVO_ITL\t1\t2\nPACK\tChess\tx\n";
    const char* const kUnreadable = "Title List on destination is unreadable.\n"
                                    "It was left as it is; the next install replaces it.\n";
    struct ListCase {
        const char* name;
        const char* list; // nullptr: none
        const char* side; // INSTALL.IT~, the side copy; nullptr: none
        int titlesStatus;
        const char* titlesOut;
        const char* titlesErr;
    };
    const ListCase lists[] = {
        {"no list", nullptr, nullptr, 0, "",
         "There is no title list on the destination, so no titles are installed.\n"
         "The next install creates one.\n"},
        {"damaged list", kDamaged, nullptr, 1, "", kUnreadable},
        {"empty list", "QEVO_ITL\t1\t0\n", nullptr, 0, "",
         "No titles are installed on the destination.\n"},
        // A save that broke off while it rewrote the list: the side copy is the list.
        {"list cut in its last line, whole side copy",
         "QEVO_ITL\t1\t1\nPACK\tOld\t1\t1\nITEM\tOLD.EXE\t1.", kChessList, 0, "Chess\n", ""},
        {"damaged list, whole side copy", kDamaged, kChessList, 0, "Chess\n", ""},
        {"no list, whole side copy", nullptr, kChessList, 0, "Chess\n", ""},
        {"whole list, stale side copy", "QEVO_ITL\t1\t1\nPACK\tOld\t1\t0\n", kChessList, 0, "Old\n",
         ""},
        {"damaged list, cut side copy", kDamaged, "QEVO_ITL\t1\t1\nPACK\tChe", 1, "", kUnreadable},
    };
    const std::vector<std::vector<std::string>> looks = {
        {"titles"},
        {"ls"},
        {"drives"},
        {"size", chess},
        {"size", "--title", "Chess"},
        {"verify", "--packages", packages.Path().string()},
    };
    for (const ListCase& c : lists) {
        SCOPED_TRACE(c.name);
        fs::remove_all(card.Path());
        fs::create_directories(card.Path() / "DOCS");
        WriteText(card.Path() / "DOCS" / "MEMO.TXT", "memo\n");
        if (c.list)
            WriteText(card.Path() / "INSTALL.ITL", c.list);
        if (c.side)
            WriteText(card.Path() / "INSTALL.IT~", c.side);
        const auto before = Tree(card.Path());
        for (std::vector<std::string> args : looks) {
            SCOPED_TRACE(args[0] + (args.size() > 1 ? " " + args[1] : ""));
            args.insert(args.begin(), {"--card-dir", dir});
            const TrellanResult r = RunTrellan(args);
            EXPECT_EQ(Tree(card.Path()), before) << r.err;
            if (args[2] == "titles") {
                EXPECT_EQ(r.status, c.titlesStatus);
                EXPECT_EQ(r.out, c.titlesOut);
                EXPECT_EQ(r.err, c.titlesErr);
            }
            // size finds a title where titles lists it.
            if (args[2] == "size" && args[3] == "--title") {
                const bool listed = std::string(c.titlesOut).find("Chess") != std::string::npos;
                EXPECT_EQ(r.status, listed ? 0 : 1) << r.err;
            }
            // verify reads the list as titles does, and says a damaged one is left as it is.
            if (args[2] == "verify" && c.titlesErr == kUnreadable) {
                EXPECT_EQ(r.status, 1);
                EXPECT_EQ(r.err, kUnreadable);
            }
        }
    }
}

// The handheld's write-protected card without a title list: titles lists none instead of
// failing on the list it would have written.
TEST_F(TrellanFirstUseTest, TitlesOnAWriteProtectedCardWithoutAListSaysThereAreNone) {
    EmuDrives drives;
    std::vector<std::string> args = drives.Args();
    args.push_back("--card-write-protected");
    EmuProcess emu(args);
    const TrellanResult r = RunTrellan({"--port", emu.PtyPath(), "--drive", "C", "titles"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(Has(r.err, "There is no title list on the destination")) << r.err;
    EXPECT_FALSE(fs::exists(drives.c / "INSTALL.ITL"));
}

// What a new user types first, and what goes wrong for one, answered in words.
TEST_F(TrellanFirstUseTest, HelpAndMistakesAreAnsweredInWords) {
    const std::string dir = card.Path().string();
    const std::string chess = Chess();
    WriteText(card.Path() / "MEMO.TXT", "memo\n");
    const TempDir empty;
    struct Case {
        std::vector<std::string> args;
        int status;
        std::string out; // a part of standard output
        std::string err; // a part of standard error
    };
    const Case cases[] = {
        {{"titles", "--help"}, 0, "usage: trellan DESTINATION titles\n", ""},
        {{"-h"}, 0, "commands:\n", ""},
        {{"--card-dir", dir, "install", packages.Path().string()},
         1,
         "",
         "'" + packages.Path().string() + "' is a folder, not a package file.\n"},
        {{"--card-dir", dir, "ls", "MEMO.TXT"}, 1, "", "'MEMO.TXT' is a file, not a folder.\n"},
        {{"packages", empty.Path().string()},
         0,
         "",
         "There are no packages (*.qpk) in '" + empty.Path().string() + "'.\n"},
        {{"--card-dir", dir, "install", chess},
         0,
         "Installed 'Chess': 1 file, 1 folder (5000 bytes)\n",
         ""},
        {{"--card-dir", dir, "install", chess},
         3,
         "",
         "already installed.\nWould you like to reinstall its files?\n"
         "(no terminal to ask on: answer with --yes or --no)\n"},
        {{"--card-dir", dir, "uninstall", "Chess", "--yes"},
         0,
         "Uninstalled 'Chess': 1 file, 1 folder removed\n",
         ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.back());
        const TrellanResult r = RunTrellan(c.args);
        EXPECT_EQ(r.status, c.status) << r.err;
        EXPECT_TRUE(Has(r.out, c.out)) << r.out;
        EXPECT_TRUE(Has(r.err, c.err)) << r.err;
    }
    // A command's own help is short: the others are not in it.
    EXPECT_FALSE(Has(RunTrellan({"titles", "--help"}).out, "backup FOLDER"));
}

// A device without room says how much is needed and how much is free; chosen without --drive,
// the drive is named.
TEST_F(TrellanFirstUseTest, NoRoomGivesTheFiguresAndTheChosenDriveIsNamed) {
    EmuDrives drives;
    std::vector<std::string> args = drives.Args(false);
    args.insert(args.end(), {"--size", "b=2048"});
    EmuProcess emu(args);
    const TrellanResult r = RunTrellan({"--port", emu.PtyPath(), "install", Chess()});
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(Has(r.err, "trellan: on B:, main memory (the handheld has no card)\n")) << r.err;
    EXPECT_TRUE(Has(r.err, "There is not enough room to install this")) << r.err;
    // 5000 bytes of files, and the title list with its side copy.
    EXPECT_TRUE(Has(r.err, "It needs 6k and 2k are free.\n")) << r.err;
}

// The drive chosen without --drive is said only where the command uses it: a device path that
// begins with its own drive goes there, and the line would name another.
TEST_F(TrellanFirstUseTest, TheChosenDriveIsSaidOnlyWhereTheCommandUsesIt) {
    EmuDrives drives;
    EmuProcess emu(drives.Args());
    const std::string card = "trellan: on C:, the card (--drive B for main memory)\n";
    const struct {
        std::vector<std::string> args;
        bool said;
    } cases[] = {
        {{"ls"}, true},          {{"ls", "\\"}, true}, {{"ls", "B:\\"}, false},
        {{"ls", "c:\\"}, false}, {{"titles"}, true},
    };
    for (const auto& c : cases) {
        std::vector<std::string> args = {"--port", emu.PtyPath()};
        args.insert(args.end(), c.args.begin(), c.args.end());
        SCOPED_TRACE(args.back());
        const TrellanResult r = RunTrellan(args);
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(Has(r.err, card), c.said) << r.err;
    }
}

} // namespace
} // namespace qevo::test
