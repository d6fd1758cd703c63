// backup, restore and verify: against trellan-emu over a real pseudo-terminal and on card
// folders. What the device was asked is counted on the emulator's trace.
#include "tests/support/emu_process.h"
#include "tests/trellan/trellan_runner.h"
#include "transfer/backup_manifest.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <map>
#include <sstream>
#include <thread>

namespace qevo::test {
namespace {

namespace fs = std::filesystem;
using transfer::kManifestName;

// Every folder and file under dir (names as they stand), with each file's content; the
// backup's own manifest is not part of the tree.
std::map<std::string, std::vector<uint8_t>> Tree(const fs::path& dir) {
    std::map<std::string, std::vector<uint8_t>> tree;
    for (const auto& entry : fs::recursive_directory_iterator(dir)) {
        const std::string rel = fs::relative(entry.path(), dir).string();
        if (rel == kManifestName)
            continue;
        tree[rel] = entry.is_directory() ? std::vector<uint8_t>{'/'} : ReadAll(entry.path());
    }
    return tree;
}

// The commands the emulator received, one "NAME ARGUMENT" a line, from its trace.
std::vector<std::string> Commands(const fs::path& trace) {
    std::vector<std::string> commands;
    std::istringstream in(ReadText(trace));
    std::string line;
    while (std::getline(in, line)) {
        const size_t at = line.find("   command ");
        if (at != std::string::npos)
            commands.push_back(line.substr(at + 11));
    }
    return commands;
}

size_t Count(const std::vector<std::string>& commands, const std::string& prefix) {
    return static_cast<size_t>(
        std::count_if(commands.begin(), commands.end(),
                      [&](const std::string& c) { return c.rfind(prefix, 0) == 0; }));
}

// A drive of three folders (one empty) and four files.
void FillDrive(const fs::path& b) {
    fs::create_directories(b / "games" / "sub");
    fs::create_directories(b / "empty");
    WriteAll(b / "games" / "chess.exe", Bytes(5000, 1));
    WriteAll(b / "games" / "sub" / "board.dat", Bytes(1500, 2));
    WriteAll(b / "readme.txt", {'h', 'i', '\n'});
    WriteAll(b / "zero.dat", {});
}

class BackupEmuTest : public ::testing::Test {
  protected:
    void Start(std::vector<std::string> extra = {}) {
        emu.reset();
        std::vector<std::string> args = drives.Args(false);
        args.insert(args.end(), {"--trace", trace.string()});
        args.insert(args.end(), extra.begin(), extra.end());
        emu = std::make_unique<EmuProcess>(args);
    }
    TrellanResult Trellan(std::vector<std::string> args) {
        args.insert(args.begin(), {"--port", emu->PtyPath(), "--drive", "B"});
        return RunTrellan(args);
    }
    // The commands of the last run alone: the emulator is restarted for each count.
    std::vector<std::string> Run(std::vector<std::string> args, int status = 0) {
        Start();
        const TrellanResult r = Trellan(args);
        EXPECT_EQ(r.status, status) << r.err;
        emu.reset();
        return Commands(trace);
    }

    EmuDrives drives;
    TempDir scratch;
    fs::path trace = scratch.Path() / "emu.trace";
    fs::path backup = scratch.Path() / "backup";
    std::unique_ptr<EmuProcess> emu;
};

TEST_F(BackupEmuTest, ABackupMirrorsTheDriveAndASecondOneOnlyListsEachFolder) {
    FillDrive(drives.b);
    fs::permissions(drives.b / "readme.txt", fs::perms::owner_read | fs::perms::group_read);
    const auto drive = Tree(drives.b);
    std::vector<std::string> sent = Run({"backup", backup.string()});
    EXPECT_EQ(Tree(backup), drive);
    EXPECT_EQ(Tree(drives.b), drive) << "nothing on the drive changed";
    EXPECT_EQ(Count(sent, "XF"), 4u) << "every file read once";
    EXPECT_EQ(Count(sent, "LM"), 4u) << "the root and three folders";
    for (const char* change : {"MD", "RD", "RF"})
        EXPECT_EQ(Count(sent, change), 0u) << change;

    // The manifest: one line a folder or file, each folder before what it holds.
    const std::string manifest = ReadText(backup / kManifestName);
    std::vector<transfer::ManifestEntry> entries;
    std::string problem;
    ASSERT_TRUE(transfer::ParseManifest(manifest, entries, problem)) << problem;
    ASSERT_EQ(entries.size(), 7u) << manifest;
    std::map<std::string, transfer::ManifestEntry> byPath;
    for (const auto& e : entries)
        byPath[e.path] = e;
    EXPECT_EQ(byPath["games\\chess.exe"].size, 5000u);
    EXPECT_EQ(byPath["games\\chess.exe"].attributes, "------");
    EXPECT_EQ(byPath["readme.txt"].attributes, "-----r");
    EXPECT_EQ(byPath["games\\sub"].attributes, "-d----");
    EXPECT_EQ(byPath["zero.dat"].size, 0u);

    // Unchanged: one listing per folder, no transfer, the same manifest.
    sent = Run({"backup", backup.string()});
    EXPECT_EQ(Count(sent, "LM"), 4u);
    EXPECT_EQ(Count(sent, "XF"), 0u);
    EXPECT_EQ(ReadText(backup / kManifestName), manifest);

    // One file changed (its size and its time): the only one read again. One removed: it
    // leaves the backup.
    WriteAll(drives.b / "games" / "sub" / "board.dat", Bytes(1600, 3));
    fs::last_write_time(drives.b / "games" / "sub" / "board.dat",
                        fs::last_write_time(drives.b / "readme.txt") + std::chrono::hours(2));
    fs::remove(drives.b / "zero.dat");
    sent = Run({"backup", backup.string()});
    EXPECT_EQ(Count(sent, "XF"), 1u);
    EXPECT_EQ(Count(sent, "XF b:\\games\\sub\\board.dat"), 1u);
    EXPECT_EQ(Tree(backup), Tree(drives.b));
    EXPECT_FALSE(fs::exists(backup / transfer::kStagingName));
}

TEST_F(BackupEmuTest, ARestoreOntoAnEmptyDriveGivesTheSameTree) {
    FillDrive(drives.b);
    Run({"backup", backup.string()});
    const auto before = Tree(drives.b);
    fs::remove_all(drives.b);
    fs::create_directory(drives.b);
    const std::vector<std::string> sent = Run({"restore", backup.string()});
    EXPECT_EQ(Tree(drives.b), before);
    EXPECT_EQ(Count(sent, "MD"), 3u);
    EXPECT_EQ(Count(sent, "RF") + Count(sent, "RD"), 0u) << "a restore deletes nothing";
}

TEST_F(BackupEmuTest, ARestoreDeletesNothingAndAsksBeforeOverwritingANewerFile) {
    FillDrive(drives.b);
    Run({"backup", backup.string()});
    // On the drive since: a new file, a lost one, a changed one written later.
    WriteAll(drives.b / "mine.txt", {'m'});
    fs::remove(drives.b / "games" / "chess.exe");
    const fs::path readme = drives.b / "readme.txt";
    WriteAll(readme, {'n', 'e', 'w', ' ', 'o', 'n', 'e'});
    fs::last_write_time(readme, fs::last_write_time(readme) + std::chrono::hours(3));

    // Not confirmed (--no, or nobody to ask): the newer file stays, the lost one comes back.
    for (const std::vector<std::string>& answer :
         {std::vector<std::string>{"--no"}, std::vector<std::string>{}}) {
        std::vector<std::string> args = {"restore", backup.string()};
        args.insert(args.end(), answer.begin(), answer.end());
        Run(args, 3);
        EXPECT_EQ(ReadAll(readme), (std::vector<uint8_t>{'n', 'e', 'w', ' ', 'o', 'n', 'e'}));
        EXPECT_EQ(ReadAll(drives.b / "games" / "chess.exe"), Bytes(5000, 1));
    }
    // Nobody to ask: the question in the module's words, naming the file, and how to answer.
    Start();
    const TrellanResult asked = Trellan({"restore", backup.string()});
    emu.reset();
    EXPECT_EQ(asked.status, 3);
    const std::string said = asked.out + asked.err;
    EXPECT_NE(said.find("The file 'B:\\readme.txt' is newer on the destination than in the "
                        "backup.\nOverwrite it?"),
              std::string::npos)
        << said;
    EXPECT_NE(said.find("answer with --yes or --no"), std::string::npos) << said;
    Run({"restore", backup.string(), "--yes"});
    EXPECT_EQ(ReadAll(readme), (std::vector<uint8_t>{'h', 'i', '\n'}));
    EXPECT_EQ(ReadAll(drives.b / "mine.txt"), std::vector<uint8_t>{'m'});
}

TEST_F(BackupEmuTest, ALinkLostInTheMiddleLeavesThePreviousBackupAndASecondRunFinishesIt) {
    FillDrive(drives.b);
    Run({"backup", backup.string()});
    const auto previous = Tree(backup);
    const std::string manifest = ReadText(backup / kManifestName);
    // Two files change; the run that is cut reads the first of them whole.
    const auto later = fs::last_write_time(drives.b / "readme.txt") + std::chrono::hours(1);
    for (const char* name : {"readme.txt", "zero.dat"}) {
        WriteAll(drives.b / name, Bytes(3000, 9));
        fs::last_write_time(drives.b / name, later);
    }
    // A run on a copy, to learn where the second download begins.
    const fs::path probe = scratch.Path() / "probe";
    fs::copy(backup, probe, fs::copy_options::recursive);
    const fs::path linkTrace = scratch.Path() / "link.trace";
    Run({"backup", probe.string(), "--trace", linkTrace.string()});
    // The emulator falls silent at the second download's opening.
    const long long cut = SentOffsetAfter(linkTrace,
                                          "\x1b"
                                          "XF",
                                          2);
    ASSERT_GT(cut, 0);

    Start({"--silent-after", std::to_string(cut)});
    const TrellanResult broken = Trellan({"backup", backup.string()});
    emu.reset();
    EXPECT_EQ(broken.status, 1);
    EXPECT_NE(broken.err.find("Trellan not responding."), std::string::npos) << broken.err;
    // The previous backup as it was: manifest, tree and content.
    EXPECT_EQ(ReadText(backup / kManifestName), manifest);
    auto now = Tree(backup);
    for (auto it = now.begin(); it != now.end();)
        it = it->first.rfind(transfer::kStagingName, 0) == 0 ? now.erase(it) : std::next(it);
    EXPECT_EQ(now, previous);

    // The next run reads only the file the broken one did not get.
    const std::vector<std::string> sent = Run({"backup", backup.string()});
    EXPECT_EQ(Count(sent, "XF"), 1u);
    EXPECT_EQ(Count(sent, "XF b:\\zero.dat"), 1u);
    EXPECT_EQ(Tree(backup), Tree(drives.b));
    EXPECT_FALSE(fs::exists(backup / transfer::kStagingName));
}

// Files of the drive under the names earlier backups gave their own files.
TEST_F(BackupEmuTest, TheBackupsOwnFilesNeverMeetTheDrivesFiles) {
    FillDrive(drives.b);
    for (const char* name :
         {".trellan-manifest", ".trellan-incoming", ".trellan-manifest.tmp", "journal", "download"})
        WriteText(drives.b / name, std::string("the user's ") + name);
    const auto drive = Tree(drives.b);
    Run({"backup", backup.string()});
    EXPECT_EQ(Tree(backup), drive);
    fs::remove_all(drives.b);
    fs::create_directory(drives.b);
    Run({"restore", backup.string()});
    EXPECT_EQ(Tree(drives.b), drive);
}

// A restore of an installed title onto an emptied drive, cut where the link falls silent.
// Whatever the cut leaves, the title list (if any) records only files that are back whole,
// and the user guide's rerun (--no) finishes the restore.
TEST_F(BackupEmuTest, ARestoreCutAnywhereNeverLeavesAListAheadOfItsFiles) {
    const fs::path packages = scratch.Path() / "packages";
    fs::create_directory(packages);
    WritePackage(packages / "chess.qpk", "Chess",
                 {{"GAMES", "1.0", {}, true},
                  {"GAMES\\CHESS.EXE", "1.0", Bytes(5000, 1)},
                  {"GAMES\\BOARD.DAT", "1.0", Bytes(3000, 4)}});
    Start();
    ASSERT_EQ(Trellan({"install", (packages / "chess.qpk").string(), "--yes"}).status, 0);
    emu.reset();
    WriteAll(drives.b / "mine.txt", Bytes(2500, 3));
    Run({"backup", backup.string()});
    const auto whole = Tree(drives.b);
    const auto empty = [&] {
        fs::remove_all(drives.b);
        fs::create_directory(drives.b);
    };
    // Where a clean restore sends what.
    empty();
    const fs::path linkTrace = scratch.Path() / "link.trace";
    Run({"restore", backup.string(), "--trace", linkTrace.string()});
    ASSERT_EQ(Tree(drives.b), whole);
    const auto inUpload = [&](const std::string& name, long long into) {
        const long long at = SentOffsetAfter(linkTrace, "XF\x01" + name, 1);
        return at < 0 ? -1 : at + into;
    };
    const struct {
        const char* where;
        long long cut;
        const char* partLeft; // the file whose part the dead link keeps on the drive
    } cases[] = {
        {"inside the first data file", inUpload("b:\\games\\board.dat", 700),
         "B:\\games\\board.dat"},
        {"inside the last data file", inUpload("b:\\mine.txt", 700), "B:\\mine.txt"},
        {"inside the list's side copy", inUpload("b:\\install.it~", 30), nullptr},
        {"inside the list", inUpload("b:\\install.itl", 30), nullptr},
        {"at the side copy's removal", SentOffsetAfter(linkTrace, "RFb:\\install.it~", 1) - 2,
         nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.where);
        ASSERT_GT(c.cut, 0);
        empty();
        Start({"--silent-after", std::to_string(c.cut)});
        const TrellanResult cut = Trellan({"restore", backup.string()});
        emu.reset();
        EXPECT_EQ(cut.status, 1) << cut.out;
        if (c.partLeft) {
            EXPECT_NE(cut.err.find(std::string("trellan: ") + c.partLeft +
                                   ": the part that arrived may still be on the drive"),
                      std::string::npos)
                << cut.err;
        }
        Start();
        const TrellanResult check = Trellan({"verify", "--packages", packages.string()});
        EXPECT_EQ(check.status, 0) << check.out << check.err;
        // Files put back before the cut read as newer: left as they are (exit 3).
        const TrellanResult again = Trellan({"restore", backup.string(), "--no"});
        EXPECT_NE(again.status, 1) << again.err;
        emu.reset();
        auto now = Tree(drives.b);
        EXPECT_EQ(now, whole);
    }
}

TEST_F(BackupEmuTest, CtrlCStopsTheBackupAndLeavesThePreviousOne) {
    FillDrive(drives.b);
    Run({"backup", backup.string()});
    const std::string manifest = ReadText(backup / kManifestName);
    WriteAll(drives.b / "big.bin", Bytes(30000, 8));
    Start({"--baud", "19200"});
    TrellanProcess process({"--port", emu->PtyPath(), "--drive", "B", "backup", backup.string()});
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (Count(Commands(trace), "XF b:\\big.bin") == 0 &&
           std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    process.Signal(SIGINT);
    const TrellanResult r = process.Wait();
    EXPECT_EQ(r.status, 3) << r.err;
    EXPECT_EQ(ReadText(backup / kManifestName), manifest);
    EXPECT_FALSE(fs::exists(backup / "big.bin"));
    emu.reset();
    Run({"backup", backup.string()});
    EXPECT_EQ(Tree(backup), Tree(drives.b));
}

TEST_F(BackupEmuTest, VerifyComparesWhatIsInstalledWithThePackage) {
    const fs::path packages = scratch.Path() / "packages";
    fs::create_directory(packages);
    WritePackage(packages / "chess.qpk", "Chess",
                 {{"GAMES", "1.0", {}, true},
                  {"GAMES\\CHESS.EXE", "1.0", Bytes(5000, 1)},
                  {"GAMES\\README.TXT", "1.0", {'h', 'i', '\n'}},
                  {"GAMES\\BOARD.DAT", "1.0", Bytes(2000, 4)}});
    Start();
    ASSERT_EQ(Trellan({"install", (packages / "chess.qpk").string(), "--yes"}).status, 0);
    TrellanResult r = Trellan({"verify", "--packages", packages.string()});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "Chess: 3 files compared, 0 differ, 0 missing\n");

    // Behind the program's back: one byte changed at the same size, one file gone.
    std::vector<uint8_t> changed = Bytes(5000, 1);
    changed[4321] ^= 0x20;
    WriteAll(drives.b / "games" / "chess.exe", changed);
    fs::remove(drives.b / "games" / "readme.txt");
    emu.reset();
    Start();
    r = Trellan({"verify", "Chess", "--packages", packages.string()});
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_EQ(r.out, "Chess: GAMES\\CHESS.EXE differs\n"
                     "Chess: GAMES\\README.TXT missing\n"
                     "Chess: 3 files compared, 1 differs, 1 missing\n");
    emu.reset();
    const std::vector<std::string> sent = Commands(trace);
    for (const char* change : {"MD", "RD", "RF"})
        EXPECT_EQ(Count(sent, change), 0u) << change;
    EXPECT_EQ(Count(sent, "XF"), 3u) << "the title list and the two files there, read";
}

class BackupCardTest : public ::testing::Test {
  protected:
    TrellanResult Trellan(const fs::path& card, std::vector<std::string> args) {
        args.insert(args.begin(), {"--card-dir", card.string()});
        return RunTrellan(args);
    }
    TempDir card;
    TempDir scratch;
    fs::path backup = scratch.Path() / "backup";
};

TEST_F(BackupCardTest, BackupAndRestoreOfACardFolder) {
    FillDrive(card.Path());
    TrellanResult r = Trellan(card.Path(), {"backup", backup.string()});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(Tree(backup), Tree(card.Path()));
    EXPECT_NE(r.out.find("4 files, 3 folders; 4 files read (6503 bytes)"), std::string::npos)
        << r.out;
    r = Trellan(card.Path(), {"backup", backup.string()});
    EXPECT_NE(r.out.find("4 files, 3 folders; 0 files read (0 bytes)"), std::string::npos) << r.out;

    const fs::path empty = scratch.Path() / "empty-card";
    fs::create_directory(empty);
    r = Trellan(empty, {"restore", backup.string()});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(Tree(empty), Tree(card.Path()));
}

TEST_F(BackupCardTest, VerifyOnACardReadsTheFilesAndWritesNothing) {
    const fs::path packages = scratch.Path() / "packages";
    fs::create_directory(packages);
    // Nothing installed, no title list: nothing to compare, and no list is made.
    TrellanResult r = Trellan(card.Path(), {"verify", "--packages", packages.string()});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "");
    EXPECT_FALSE(fs::exists(card.Path() / "INSTALL.ITL"));

    WritePackage(packages / "notes.qpk", "Notes",
                 {{"NOTES.EXE", "2.0", Bytes(3000, 5)}, {"SHARED.DLL", "1.0", Bytes(800, 6)}});
    ASSERT_EQ(Trellan(card.Path(), {"install", (packages / "notes.qpk").string()}).status, 0);
    // Another title's newer copy of the shared file: not the package's version, left out.
    std::string list = ReadText(card.Path() / "INSTALL.ITL");
    list.replace(list.find("SHARED.DLL\t1.0"), 14, "SHARED.DLL\t3.0");
    WriteText(card.Path() / "INSTALL.ITL", list);
    WriteAll(card.Path() / "SHARED.DLL", Bytes(900, 7));
    r = Trellan(card.Path(), {"verify", "--packages", packages.string()});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out,
              "Notes: 1 file compared, 0 differ, 0 missing, 1 of another version left out\n");

    WriteAll(card.Path() / "NOTES.EXE", Bytes(2999, 5)); // one byte short
    r = Trellan(card.Path(), {"verify", "Notes", "--packages", packages.string()});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out,
              "Notes: NOTES.EXE differs\n"
              "Notes: 1 file compared, 1 differs, 0 missing, 1 of another version left out\n");
    r = Trellan(card.Path(), {"verify", "Chess", "--packages", packages.string()});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("'Chess' is not installed"), std::string::npos) << r.err;
}

// The expected text with '@' as the letter the card folder was given for the run, which
// begins the output.
std::string OnDrive(std::string expected, const std::string& out) {
    if (!out.empty())
        std::replace(expected.begin(), expected.end(), '@', out[0]);
    return expected;
}

// Each count of a summary names one thing in the singular: the same runs with one of each and
// with two of each.
TEST_F(BackupCardTest, EveryCountReadsRightInTheSingular) {
    const struct {
        int n;
        const char* backup;
        const char* restore;
        const char* differ;
        const char* missing;
    } cases[] = {
        {1, "@: 1 file, 1 folder; 1 file read (1 byte)\n",
         "@:\\k0.dat: kept, newer on the drive than in the backup\n"
         "@: 1 file put back (1 byte), 1 folder made, 1 file as it was, 1 newer file kept\n",
         "Notes: N0.EXE differs\nNotes: 1 file compared, 1 differs, 0 missing\n",
         "Notes: N0.EXE missing\nNotes: 1 file compared, 0 differ, 1 missing\n"},
        {2, "@: 2 files, 2 folders; 2 files read (2 bytes)\n",
         "@:\\k0.dat: kept, newer on the drive than in the backup\n"
         "@:\\k1.dat: kept, newer on the drive than in the backup\n"
         "@: 2 files put back (2 bytes), 2 folders made, 2 files as they were, 2 newer files "
         "kept\n",
         "Notes: N0.EXE differs\nNotes: N1.EXE differs\nNotes: 2 files compared, 2 differ, 0 "
         "missing\n",
         "Notes: N0.EXE missing\nNotes: N1.EXE missing\nNotes: 2 files compared, 0 differ, 2 "
         "missing\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.n);
        const TempDir drive, saved, packages;
        const fs::path into = saved.Path() / "backup";
        for (int i = 0; i < c.n; ++i) {
            fs::create_directory(drive.Path() / ("p" + std::to_string(i)));
            WriteText(drive.Path() / ("p" + std::to_string(i)) / "f.dat", "f");
        }
        TrellanResult r = Trellan(drive.Path(), {"backup", into.string()});
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out, OnDrive(c.backup, r.out));

        // Folders with their files to put back, files that stand as they were, and files
        // newer on the drive, kept with --no.
        for (int i = 0; i < c.n; ++i) {
            WriteText(drive.Path() / ("s" + std::to_string(i) + ".dat"), "s");
            WriteText(drive.Path() / ("k" + std::to_string(i) + ".dat"), "k");
        }
        ASSERT_EQ(Trellan(drive.Path(), {"backup", into.string()}).status, 0);
        for (int i = 0; i < c.n; ++i) {
            fs::remove_all(drive.Path() / ("p" + std::to_string(i)));
            const fs::path newer = drive.Path() / ("k" + std::to_string(i) + ".dat");
            const auto was = fs::last_write_time(newer);
            WriteText(newer, "kk");
            fs::last_write_time(newer, was + std::chrono::hours(1));
        }
        r = Trellan(drive.Path(), {"restore", into.string(), "--no"});
        EXPECT_EQ(r.status, 3) << r.err;
        EXPECT_EQ(r.out, OnDrive(c.restore, r.out));
        EXPECT_EQ(ReadText(drive.Path() / "k0.dat"), "kk");

        std::vector<PackageFile> files;
        for (int i = 0; i < c.n; ++i)
            files.push_back({"N" + std::to_string(i) + ".EXE", "1.0", Bytes(10, 5)});
        WritePackage(packages.Path() / "notes.qpk", "Notes", files);
        const TempDir card;
        ASSERT_EQ(
            Trellan(card.Path(), {"install", (packages.Path() / "notes.qpk").string()}).status, 0);
        for (const PackageFile& f : files)
            WriteAll(card.Path() / f.path, Bytes(11, 5));
        r = Trellan(card.Path(), {"verify", "--packages", packages.Path().string()});
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out, c.differ);
        fs::remove(card.Path() / "N0.EXE");
        if (c.n == 2)
            fs::remove(card.Path() / "N1.EXE");
        r = Trellan(card.Path(), {"verify", "--packages", packages.Path().string()});
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out, c.missing);
    }
}

// A file is the backup's only at its size and its time: the same size at another time is
// another file, which backup reads again and restore puts back.
TEST_F(BackupCardTest, TheSameSizeAtAnotherTimeIsAnotherFile) {
    FillDrive(card.Path());
    const fs::path chess = card.Path() / "games" / "chess.exe";
    const auto stamped = fs::last_write_time(chess);
    WriteAll(chess, Bytes(5000, 21));
    fs::last_write_time(chess, stamped);
    ASSERT_EQ(Trellan(card.Path(), {"backup", backup.string()}).status, 0);
    WriteAll(chess, Bytes(5000, 22));
    fs::last_write_time(chess, stamped + std::chrono::hours(1));
    TrellanResult r = Trellan(card.Path(), {"backup", backup.string()});
    EXPECT_NE(r.out.find("; 1 file read (5000 bytes)"), std::string::npos) << r.out;
    EXPECT_EQ(ReadAll(backup / "games" / "chess.exe"), Bytes(5000, 22));

    const struct {
        std::chrono::hours shift;
        std::vector<std::string> answer;
    } cases[] = {
        {std::chrono::hours(-3), {}},       // older on the drive: put back unasked
        {std::chrono::hours(3), {"--yes"}}, // newer: put back once the user says so
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.shift.count());
        WriteAll(chess, Bytes(5000, 23));
        fs::last_write_time(chess, stamped + std::chrono::hours(1) + c.shift);
        std::vector<std::string> args = {"restore", backup.string()};
        args.insert(args.end(), c.answer.begin(), c.answer.end());
        r = Trellan(card.Path(), args);
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(ReadAll(chess), Bytes(5000, 22));
    }
}

TEST_F(BackupCardTest, VerifyWithOneRecordedFileMissingAndNothingElseFails) {
    const fs::path packages = scratch.Path() / "packages";
    fs::create_directory(packages);
    WritePackage(packages / "notes.qpk", "Notes",
                 {{"NOTES.EXE", "2.0", Bytes(3000, 5)}, {"NOTES.HLP", "2.0", Bytes(800, 6)}});
    ASSERT_EQ(Trellan(card.Path(), {"install", (packages / "notes.qpk").string()}).status, 0);
    fs::remove(card.Path() / "NOTES.HLP");
    const TrellanResult r = Trellan(card.Path(), {"verify", "--packages", packages.string()});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "Notes: NOTES.HLP missing\nNotes: 2 files compared, 0 differ, 1 missing\n");
}

TEST_F(BackupCardTest, NamesFromTheDriveNeverLeadOutOfTheBackupFolder) {
    FillDrive(card.Path());
    // A name that cannot be a host name of a backup is left out, and the run says so.
    WriteAll(card.Path() / "bad\x01name", {'x'});
    TrellanResult r = Trellan(card.Path(), {"backup", backup.string()});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("left out"), std::string::npos) << r.err;
    EXPECT_FALSE(fs::exists(backup / "bad\x01name"));
    EXPECT_TRUE(fs::exists(backup / "games" / "chess.exe"));
    fs::remove(card.Path() / "bad\x01name");

    // A symbolic link planted in the backup is never followed.
    const fs::path outside = scratch.Path() / "outside";
    fs::create_directory(outside);
    fs::remove_all(backup / "games");
    fs::create_directory_symlink(outside, backup / "games");
    r = Trellan(card.Path(), {"backup", backup.string()});
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(fs::is_empty(outside));
}

// Files outside the backup given a second name inside it, where the backup writes its own
// files or replaces the tree's: a backup never writes through one, a restore never reads one.
TEST_F(BackupCardTest, HardLinksPlantedInTheBackupReachNoOutsideFile) {
    FillDrive(card.Path());
    ASSERT_EQ(Trellan(card.Path(), {"backup", backup.string()}).status, 0);
    // A run cut off leaves a journal; the next run's files grow under these names.
    const fs::path incoming = backup / transfer::kStagingName;
    fs::create_directory(incoming);
    const fs::path outside = scratch.Path() / "outside";
    fs::create_directory(outside);
    const std::vector<fs::path> planted = {incoming / "journal", incoming / "journal.new",
                                           incoming / "download", backup / transfer::kManifestTemp,
                                           backup / "games" / "chess.exe"};
    std::map<fs::path, std::string> kept;
    for (size_t i = 0; i < planted.size(); ++i) {
        const fs::path file = outside / ("file" + std::to_string(i));
        kept[file] = "outside file " + std::to_string(i) + "\n";
        WriteText(file, kept[file]);
        fs::remove(planted[i]);
        fs::create_hard_link(file, planted[i]);
    }
    // Both changed on the card since: the backup reads them again.
    const auto later = fs::last_write_time(card.Path() / "readme.txt") + std::chrono::hours(1);
    for (const fs::path& changed :
         {card.Path() / "readme.txt", card.Path() / "games" / "chess.exe"}) {
        WriteAll(changed, Bytes(700, 11));
        fs::last_write_time(changed, later);
    }
    const TrellanResult r = Trellan(card.Path(), {"backup", backup.string()});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(Tree(backup), Tree(card.Path()));
    for (const auto& [file, text] : kept)
        EXPECT_EQ(ReadText(file), text) << file;

    // A backed-up file that is also another one's name is not put back; the rest is.
    const fs::path board = backup / "games" / "sub" / "board.dat";
    fs::create_hard_link(board, outside / "board-too");
    const fs::path empty = scratch.Path() / "empty-card";
    fs::create_directory(empty);
    const TrellanResult restore = Trellan(empty, {"restore", backup.string()});
    EXPECT_EQ(restore.status, 1);
    EXPECT_NE(restore.err.find("'games\\sub\\board.dat' has more than one name on this computer"),
              std::string::npos)
        << restore.err;
    EXPECT_FALSE(fs::exists(empty / "games" / "sub" / "board.dat"));
    EXPECT_EQ(ReadAll(empty / "games" / "chess.exe"), Bytes(700, 11));
}

// The handheld's names ignore letter case: two of them a backup could never put back.
TEST_F(BackupCardTest, TwoEntriesOfOneNameAreRefusedAtBackupTime) {
    const struct {
        const char* first;
        const char* second;
        bool secondIsFolder;
    } cases[] = {
        {"NOTES.TXT", "notes.txt", false},
        {"GAMES", "games", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.second);
        const TempDir drive, folder;
        FillDrive(drive.Path());
        const fs::path into = folder.Path() / "backup";
        ASSERT_EQ(Trellan(drive.Path(), {"backup", into.string()}).status, 0);
        const auto previous = Tree(into);
        WriteText(drive.Path() / c.first, "one");
        if (c.secondIsFolder)
            fs::create_directory(drive.Path() / c.second);
        else
            WriteText(drive.Path() / c.second, "two");
        const TrellanResult r = Trellan(drive.Path(), {"backup", into.string()});
        EXPECT_EQ(r.status, 1);
        EXPECT_NE(r.err.find("lists both '"), std::string::npos) << r.err;
        EXPECT_NE(r.err.find(c.first), std::string::npos) << r.err;
        EXPECT_NE(r.err.find(c.second), std::string::npos) << r.err;
        auto now = Tree(into);
        now.erase(transfer::kStagingName);
        now.erase(std::string(transfer::kStagingName) + "/journal");
        EXPECT_EQ(now, previous);
    }
}

TEST_F(BackupCardTest, ARestoreRefusesAManifestPathThatLeavesTheDrive) {
    TrellanResult none = Trellan(card.Path(), {"restore", backup.string()});
    EXPECT_EQ(none.status, 1);
    EXPECT_EQ(none.err, "Specified Path '" + backup.string() + "' does not exist.\n");
    fs::create_directories(backup);
    none = Trellan(card.Path(), {"restore", backup.string()});
    EXPECT_EQ(none.status, 1);
    EXPECT_NE(none.err.find("holds no backup"), std::string::npos) << none.err;
    WriteAll(scratch.Path() / "evil.txt", {'e'});
    for (const char* path : {"..\\evil.txt", "a\\..\\..\\evil.txt", "\\evil.txt", "a/../evil.txt",
                             "b:\\evil.txt", "x\\c:evil"}) {
        SCOPED_TRACE(path);
        WriteText(backup / kManifestName,
                  std::string("TRELLAN_BACKUP\t1\n") + path + "\t1\t0\t------\n");
        const TrellanResult r = Trellan(card.Path(), {"restore", backup.string()});
        EXPECT_EQ(r.status, 1);
        EXPECT_NE(r.err.find("line 2 is damaged"), std::string::npos) << r.err;
        EXPECT_TRUE(fs::is_empty(card.Path()));
    }
}

TEST(BackupManifestTest, ALineIsReadBackAsWrittenAndDamageIsRefused) {
    const std::vector<transfer::ManifestEntry> entries = {
        {"games", 0, 1000, "-d----"}, {"games\\chess.exe", 5000, 2000, "*----r"}};
    std::vector<transfer::ManifestEntry> read;
    std::string problem;
    ASSERT_TRUE(transfer::ParseManifest(transfer::FormatManifest(entries), read, problem))
        << problem;
    ASSERT_EQ(read.size(), 2u);
    EXPECT_EQ(read[1].path, "games\\chess.exe");
    EXPECT_EQ(read[1].size, 5000u);
    EXPECT_EQ(read[1].time, 2000);
    EXPECT_EQ(read[1].attributes, "*----r");

    const std::string head = "TRELLAN_BACKUP\t1\n";
    const char* damaged[] = {
        "X\t1\t0\t------",                  // no header
        "a\\\\b\t1\t0\t------",             // an empty component
        "a\\b\t1\t0\t------",               // inside a folder not listed before
        "a\tb\t0\t------",                  // size not a number
        "a\t4294967296\t0\t------",         // size beyond 31 bits
        "a\t1\t0\t---x--",                  // an attribute the device has not
        "a\t5\t0\t-d----",                  // a folder with a size
        "a\x7f\t1\t0\t------",              // a control character
        "a\t1\t0",                          // a field missing
        "a\t1\t0\t------\na\t1\t0\t------", // twice
    };
    for (const char* line : damaged) {
        SCOPED_TRACE(line);
        const std::string text =
            std::string(line).rfind("X\t", 0) == 0 ? std::string(line) + "\n" : head + line + "\n";
        EXPECT_FALSE(transfer::ParseManifest(text, read, problem));
    }
    EXPECT_FALSE(transfer::ParseManifest(head + "a\t1\t0\t------", read, problem)) << "cut short";
}

} // namespace
} // namespace qevo::test
