/*
 * Drives the settings reader and writer against real files in a temporary folder of each fixture
 * test, checking the values read back and the text left in the file. A test fills the file through
 * WriteText or the writer under test, then looks at it through Get, which uses the reader under
 * test, or Text, which bypasses it. The tests of ProfilePath need no file; they change environment
 * variables, which the whole process shares.
 */
#include "platform/profile.h"

#include "tests/support/finishes_within.h"

#include <gtest/gtest.h>

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace fs = std::filesystem;

namespace {

class ProfileTest : public ::testing::Test {
  protected:
    // The process id and test name keep tests run side by side out of each other's folder. The
    // folder itself is not created here: tests that begin with WritePrivateProfileString rely on
    // that call to make it.
    void SetUp() override {
        dir = fs::temp_directory_path() /
              ("qevo-profile-" + std::to_string(::getpid()) + "-" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir);
        file = (dir / "instalr.ini").string();
    }
    void TearDown() override { fs::remove_all(dir); }

    // With a null default, a missing key and an empty value both come back as "". The result stops
    // at the first NUL in the buffer.
    std::string Get(const char* section, const char* key, size_t size = 260) {
        std::string buf(size, '\0');
        platform::GetPrivateProfileString(section, key, nullptr, buf.data(), size, file);
        return buf.c_str();
    }
    std::string Text() {
        std::ifstream in(file);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    void WriteText(const std::string& t) {
        fs::create_directories(dir);
        // The stream is a temporary, closed at the end of this statement, so the next call already
        // finds the text in the file.
        std::ofstream(file) << t;
    }
    fs::path dir;
    std::string file;
};

TEST_F(ProfileTest, MissingFileAndMissingKeyReadEmpty) {
    EXPECT_EQ(Get("HEADER", "State"), "");
    WriteText("[HEADER]\nState=OK\n");
    EXPECT_EQ(Get("HEADER", "Other"), "");
    EXPECT_EQ(Get("NOPE", "State"), "");
}

// A settings file that is no regular file (a FIFO, a link to a device) reads as empty without
// waiting, and is never replaced.
TEST_F(ProfileTest, OnlyARegularFileIsRead) {
    using namespace std::chrono_literals;
    fs::create_directories(dir);
    for (const char* kind : {"fifo", "zero"}) {
        // Takes away the FIFO of the round before, as a link cannot be made under a name in use.
        fs::remove(file);
        if (std::string(kind) == "fifo")
            ASSERT_EQ(::mkfifo(file.c_str(), 0600), 0);
        else
            fs::create_symlink("/dev/zero", file);
        // Opening a FIFO can wait for its other end, and /dev/zero never ends, so both calls first
        // run under a time limit. The assertion after them ends the test before the unguarded
        // calls below could hang it.
        const bool finished =
            test_support::FinishesWithin([&] { Get("HEADER", "State"); }, 3s) &&
            test_support::FinishesWithin(
                [&] { platform::WritePrivateProfileString("HEADER", "State", "OK", file); }, 3s);
        ASSERT_TRUE(finished) << kind;
        EXPECT_EQ(Get("HEADER", "State"), "") << kind;
        EXPECT_FALSE(platform::WritePrivateProfileString("HEADER", "State", "OK", file)) << kind;
        // symlink_status does not follow the link, so a regular file put in its place would show.
        EXPECT_EQ(fs::symlink_status(file).type(),
                  std::string(kind) == "fifo" ? fs::file_type::fifo : fs::file_type::symlink);
    }
}

// Read whole for every key, the file is bounded: beyond 1 MiB it reads as empty and is never
// written over; up to the bound it reads as usual.
TEST_F(ProfileTest, ASettingsFileBeyondTheBoundReadsEmptyAndIsKept) {
    const std::string head = "[HEADER]\nState=OK\n";
    // The head is 18 bytes and "; " with the line end 3 more, so a filler of the bound less 21
    // makes the file exactly as long as allowed.
    std::string text =
        head + "; " + std::string(platform::kMaxProfileSize - head.size() - 3, 'x') + "\n";
    ASSERT_EQ(text.size(), platform::kMaxProfileSize);
    WriteText(text);
    EXPECT_EQ(Get("HEADER", "State"), "OK");
    // One byte more crosses the bound. State=OK still stands at the top, so an empty answer means
    // the file is refused whole, not cut off at the bound.
    text += "\n";
    WriteText(text);
    EXPECT_EQ(Get("HEADER", "State"), "");
    EXPECT_FALSE(platform::WritePrivateProfileString("HEADER", "State", "NEW", file));
    EXPECT_EQ(Text(), text);
}

// The new file is made beside the old one; a FIFO or a link planted under that name is not
// written through and does not hold the write.
TEST_F(ProfileTest, APlantedTemporaryIsNotWrittenThrough) {
    using namespace std::chrono_literals;
    WriteText("[HEADER]\nState=\n");
    const fs::path outside = dir / "outside";
    std::ofstream(outside) << "keep";
    fs::create_symlink(outside, file + ".new");
    EXPECT_TRUE(platform::WritePrivateProfileString("HEADER", "State", "OK", file));
    EXPECT_EQ(Get("HEADER", "State"), "OK");
    std::ifstream in(outside);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "keep");
    // This succeeds only if the first write left nothing under the temporary name, since mkfifo
    // fails on an existing one.
    ASSERT_EQ(::mkfifo((file + ".new").c_str(), 0600), 0);
    EXPECT_TRUE(test_support::FinishesWithin(
        [&] { platform::WritePrivateProfileString("HEADER", "State", "OK2", file); }, 3s));
}

TEST_F(ProfileTest, NewSectionsAreAppendedInOrderOfCreation) {
    platform::WritePrivateProfileString("HEADER", "State", "OK", file);
    platform::WritePrivateProfileString("COM PARAMETER", "Port", "2", file);
    platform::WritePrivateProfileString("COM PARAMETER", "Baud rate", "9600", file);
    platform::WritePrivateProfileString("DESTINATION", "Destination", "REMOTE", file);
    EXPECT_EQ(Text(), "[HEADER]\nState=OK\n[COM PARAMETER]\nPort=2\nBaud rate=9600\n"
                      "[DESTINATION]\nDestination=REMOTE\n");
}

TEST_F(ProfileTest, WriteUpdatesInPlaceAndKeepsEveryOtherLine) {
    WriteText("; kept comment\n[HEADER]\nState=\n\n[DRIVES]\nE=/media/card\nX=1\n");
    // The section keeps its spelling in the file, while the replaced line takes the caller's:
    // State= becomes STATE=OK. The new key F goes to the end of its section.
    platform::WritePrivateProfileString("header", "STATE", "OK", file);
    platform::WritePrivateProfileString("DRIVES", "F", "/mnt/f", file);
    EXPECT_EQ(Text(), "; kept comment\n[HEADER]\nSTATE=OK\n\n[DRIVES]\nE=/media/card\nX=1\n"
                      "F=/mnt/f\n");
}

TEST_F(ProfileTest, LookupIgnoresCase) {
    WriteText("[Destination]\nDRIVE=E\n");
    EXPECT_EQ(Get("DESTINATION", "Drive"), "E");
}

TEST_F(ProfileTest, AtMost259CharactersOfAValueAreSeen) {
    // Get's buffer of 260 bytes holds 259 characters and the closing NUL, so 41 of the 300 are not
    // seen.
    platform::WritePrivateProfileString("S", "K", std::string(300, 'v').c_str(), file);
    EXPECT_EQ(Get("S", "K").size(), 259u);
}

TEST_F(ProfileTest, KeysAndValuesWithSpacesSurviveARoundTrip) {
    platform::WritePrivateProfileString("COM PARAMETER", "Baud rate", "96 00 x", file);
    EXPECT_EQ(Get("com parameter", "baud RATE"), "96 00 x");
}

// A hand-edited file: "Port = 3" is the key Port with the value 3, on reading and on writing
// (the line is replaced, not joined by a second Port).
TEST_F(ProfileTest, BlanksAroundTheEqualsSignAreNotPartOfTheKeyOrValue) {
    WriteText("[COM PARAMETER]\nPort = 3\n  Baud rate\t=  9600 \n");
    EXPECT_EQ(Get("COM PARAMETER", "Port"), "3");
    EXPECT_EQ(Get("COM PARAMETER", "Baud rate"), "9600");
    // The replaced line is written without blanks, but the Baud rate line keeps its tab and its
    // spaces, because only the line of the written key changes.
    platform::WritePrivateProfileString("COM PARAMETER", "Port", "4", file);
    EXPECT_EQ(Text(), "[COM PARAMETER]\nPort=4\n  Baud rate\t=  9600 \n");
}

TEST_F(ProfileTest, AnIndependentIniReaderReadsTheFile) {
    platform::WritePrivateProfileString("HEADER", "State", "OK", file);
    platform::WritePrivateProfileString("COM PARAMETER", "Baud rate", "9600", file);
    platform::WritePrivateProfileString("PORTS", "COM2", "/dev/tty USB0", file);
    // configparser lowers key names and expands % signs by default; both are turned off so that
    // the keys are compared as written. A failed assert ends Python with a nonzero status, which
    // std::system passes on.
    std::string script = "import configparser,sys\n"
                         "c=configparser.ConfigParser(interpolation=None)\n"
                         "c.optionxform=str\n"
                         "c.read(sys.argv[1])\n"
                         "assert c['HEADER']['State']=='OK'\n"
                         "assert c['COM PARAMETER']['Baud rate']=='9600'\n"
                         "assert c['PORTS']['COM2']=='/dev/tty USB0'\n";
    std::string py = (dir / "check.py").string();
    std::ofstream(py) << script;
    std::string cmd = "python3 " + py + " " + file;
    EXPECT_EQ(std::system(cmd.c_str()), 0);
}

TEST_F(ProfileTest, ConfigDirectoryComesFromTheEnvironment) {
    ::setenv("QEVO_CONFIG_DIR", dir.c_str(), 1);
    // QEVO_CONFIG_DIR is the settings folder itself, whereas below XDG_CONFIG_HOME a qevo folder
    // is added.
    EXPECT_EQ(platform::ProfilePath("instalr.ini"), file);
    ::unsetenv("QEVO_CONFIG_DIR");
    ::setenv("XDG_CONFIG_HOME", "/x", 1);
    EXPECT_EQ(platform::ProfilePath("instalr.ini"), "/x/qevo/instalr.ini");
    ::unsetenv("XDG_CONFIG_HOME");
}

// The settings never land in the folder the program was started from: without HOME (or with
// a relative one) the home is the password database's, and a relative XDG_CONFIG_HOME is
// ignored.
TEST(ProfileHome, SettingsStayInTheUsersHome) {
    const char* names[] = {"QEVO_CONFIG_DIR", "XDG_CONFIG_HOME", "HOME"};
    // An empty optional marks a variable that was unset, as opposed to set but empty. The values
    // are copied because setenv may invalidate what getenv returned.
    std::vector<std::pair<std::string, std::optional<std::string>>> saved;
    for (const char* name : names) {
        const char* value = std::getenv(name);
        saved.emplace_back(name, value ? std::optional<std::string>(value) : std::nullopt);
    }
    const passwd* entry = ::getpwuid(::getuid());
    ASSERT_NE(entry, nullptr);
    // Built at once, since a later getpwuid call may overwrite the entry.
    const std::string fromDatabase = std::string(entry->pw_dir) + "/.config/qevo/instalr.ini";
    struct Case {
        const char* home; // nullptr: unset
        // As with home, nullptr means unset; "" is set but empty, and is ignored like a relative
        // path.
        const char* xdg;
        std::string expected;
    } cases[] = {
        {nullptr, nullptr, fromDatabase},
        {"", nullptr, fromDatabase},
        {".", nullptr, fromDatabase},
        {"some/where", "", fromDatabase},
        {nullptr, ".config", fromDatabase},
        {"/home/else", nullptr, "/home/else/.config/qevo/instalr.ini"},
        {nullptr, "/x", "/x/qevo/instalr.ini"},
    };
    ::unsetenv("QEVO_CONFIG_DIR");
    // Each row sets or unsets both variables, so nothing carries over from the row before.
    for (const Case& c : cases) {
        if (c.home)
            ::setenv("HOME", c.home, 1);
        else
            ::unsetenv("HOME");
        if (c.xdg)
            ::setenv("XDG_CONFIG_HOME", c.xdg, 1);
        else
            ::unsetenv("XDG_CONFIG_HOME");
        EXPECT_EQ(platform::ProfilePath("instalr.ini"), c.expected)
            << (c.home ? c.home : "(no HOME)") << " " << (c.xdg ? c.xdg : "(no XDG)");
    }
    // The checks above are EXPECTs, so a failing row still gets here and later tests find the
    // environment as it was.
    for (const auto& [name, value] : saved) {
        if (value)
            ::setenv(name.c_str(), value->c_str(), 1);
        else
            ::unsetenv(name.c_str());
    }
}

} // namespace
