// Names the cable gives meaning ('!' ends a command, ESC starts one) or that the device's
// listing could not show back (a blank, ';', control characters), brought in by every way
// trellan has: a package item, a title-list item, a host file put into a folder, a backup's
// entry and a device folder. Each run against trellan-emu leaves the user's own files beside
// them byte for byte.
#include "tests/support/emu_process.h"
#include "tests/trellan/trellan_runner.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <sstream>

namespace qevo::test {
namespace {

namespace fs = std::filesystem;

// Every folder and file under dir, with each file's content.
std::map<std::string, std::vector<uint8_t>> Tree(const fs::path& dir) {
    std::map<std::string, std::vector<uint8_t>> tree;
    for (const auto& entry : fs::recursive_directory_iterator(dir)) {
        const std::string rel = fs::relative(entry.path(), dir).string();
        tree[rel] = entry.is_directory() ? std::vector<uint8_t>{'/'} : ReadAll(entry.path());
    }
    return tree;
}

std::string Lower(std::string s) {
    for (char& c : s)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// The user's own files, named as the hostile names would be cut or split on the cable.
void FillUserFiles(const fs::path& b) {
    fs::create_directories(b / "games");
    WriteAll(b / "games" / "a", Bytes(300, 7));
    WriteAll(b / "games" / "x", Bytes(20, 8));
    WriteAll(b / "games" / "rf", Bytes(10, 9));
    WriteAll(b / "a", Bytes(40, 10));
    WriteAll(b / "readme", {'m', 'i', 'n', 'e', '\n'});
}

struct Hostile {
    const char* name; // as a package or a list records it
    bool held;        // the emulator holds and lists it (only '!' of these)
};

// Each case three bytes, so that it stands in a built file for "QQQ".
constexpr Hostile kHostile[] = {
    {"A!X", true}, {"A\x1bX", false}, {"A X", false}, {"A;X", false}, {"A\x01X", false},
};

std::string Printable(const std::string& s) {
    std::ostringstream out;
    for (unsigned char c : s)
        if (c < 0x20)
            out << "\\x" << std::hex << static_cast<int>(c);
        else
            out << c;
    return out.str();
}

void Replace(const fs::path& file, const std::string& from, const std::string& to) {
    const std::vector<uint8_t> bytes = ReadAll(file);
    std::string text(bytes.begin(), bytes.end());
    const size_t at = text.find(from);
    ASSERT_NE(at, std::string::npos) << file;
    text.replace(at, from.size(), to);
    WriteAll(file, std::vector<uint8_t>(text.begin(), text.end()));
}

class TrellanNamesTest : public ::testing::Test {
  protected:
    void SetUp() override { emu = std::make_unique<EmuProcess>(drives.Args(false)); }
    TrellanResult Trellan(std::vector<std::string> args) {
        args.insert(args.begin(), {"--port", emu->PtyPath(), "--drive", "B"});
        return RunTrellan(args);
    }
    void Reset() {
        for (const auto& entry : fs::directory_iterator(drives.b))
            fs::remove_all(entry.path());
        FillUserFiles(drives.b);
    }

    EmuDrives drives;
    TempDir scratch;
    std::unique_ptr<EmuProcess> emu;
};

TEST_F(TrellanNamesTest, HostileNamesNeverReachTheCableAndTheUsersFilesStay) {
    for (const Hostile& h : kHostile) {
        const std::string name = h.name;
        SCOPED_TRACE(Printable(name));

        // install: the package reader takes the item as damage; nothing is written.
        Reset();
        auto user = Tree(drives.b);
        const fs::path package = scratch.Path() / "evil.qpk";
        WritePackage(package, "Evil",
                     {{"GAMES", "1", {}, true},
                      {"GAMES\\EVIL.DAT", "1", Bytes(50, 3)},
                      {"GAMES\\QQQ", "1", Bytes(60, 4)}});
        Replace(package, "GAMES\\QQQ", "GAMES\\" + name);
        TrellanResult r = Trellan({"install", package.string(), "--yes"});
        EXPECT_EQ(r.status, 1) << r.err;
        EXPECT_NE(r.err.find("is damaged"), std::string::npos) << r.err;
        EXPECT_EQ(Tree(drives.b), user) << "install";

        // uninstall: a title-list item holding the name is never acted on.
        WritePackage(package, "Evil",
                     {{"GAMES", "1", {}, true},
                      {"GAMES\\EVIL.DAT", "1", Bytes(50, 3)},
                      {"GAMES\\QQQ", "1", Bytes(60, 4)}});
        ASSERT_EQ(Trellan({"install", package.string(), "--yes"}).status, 0);
        const fs::path list = drives.b / "install.itl";
        ASSERT_TRUE(fs::exists(list));
        Replace(list, "GAMES\\QQQ", "GAMES\\" + name);
        const fs::path planted = drives.b / "games" / Lower(name);
        fs::rename(drives.b / "games" / "qqq", planted);
        user = Tree(drives.b);
        r = Trellan({"uninstall", "Evil", "--yes"});
        EXPECT_FALSE(fs::exists(drives.b / "games" / "evil.dat")) << r.err;
        auto after = Tree(drives.b);
        after.erase("install.itl");
        user.erase("install.itl");
        user.erase("games/evil.dat");
        EXPECT_EQ(after, user) << "uninstall: " << r.err;

        // put into a folder under the host file's name: refused before anything is sent.
        Reset();
        user = Tree(drives.b);
        const fs::path host = scratch.Path() / "put";
        fs::create_directories(host);
        WriteAll(host / name, Bytes(70, 5));
        r = Trellan({"put", (host / name).string(), "b:\\games"});
        EXPECT_NE(r.status, 0);
        EXPECT_NE(r.err.find("cannot"), std::string::npos) << r.err;
        EXPECT_EQ(Tree(drives.b), user) << "put";
        // Named as the device path: a wrong command line.
        r = Trellan({"put", (host / name).string(), "b:\\games\\" + name});
        EXPECT_EQ(r.status, 2) << r.err;
        EXPECT_EQ(Tree(drives.b), user) << "put to the name";

        // restore of a backup holding such a file.
        const fs::path backup = scratch.Path() / "backup";
        fs::remove_all(backup);
        fs::create_directories(backup / "games");
        WriteAll(backup / "games" / name, Bytes(80, 6));
        WriteText(backup / ".trellan-manifest",
                  "TRELLAN_BACKUP\t1\ngames\t0\t0\t-d----\ngames\\" + name + "\t80\t0\t------\n");
        r = Trellan({"restore", backup.string(), "--yes"});
        EXPECT_NE(r.status, 0);
        EXPECT_EQ(Tree(drives.b), user) << "restore: " << r.err;

        // backup of a drive holding a folder of that name: left out with one line, and the
        // user's files are all in the backup.
        fs::remove_all(backup);
        const fs::path folder = drives.b / Lower(name);
        fs::create_directories(folder);
        WriteAll(folder / "inside", Bytes(5, 11));
        r = Trellan({"backup", backup.string()});
        auto saved = Tree(backup);
        saved.erase(".trellan manifest");
        EXPECT_EQ(saved, user) << "backup: " << r.err;
        if (h.held) {
            EXPECT_EQ(r.status, 1);
            EXPECT_EQ(r.err, "trellan: left out 'B:\\" + Lower(name) +
                                 "': the cable cannot address it: it holds '!', which ends a "
                                 "command on the cable\n");
        } else {
            EXPECT_EQ(r.status, 0) << r.err;
        }
        // ls shows the rest, names the one left out.
        r = Trellan({"ls", "b:\\"});
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_NE(r.out.find("readme"), std::string::npos) << r.out;
        EXPECT_EQ(r.out.find(Lower(name)), std::string::npos) << r.out;
        if (h.held) {
            EXPECT_EQ(r.err, "trellan: left out '" + Lower(name) +
                                 "': the cable cannot address it: it holds '!', which ends a "
                                 "command on the cable\n");
        }
        fs::remove_all(folder);
    }
}

} // namespace
} // namespace qevo::test
