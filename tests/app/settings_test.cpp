// The settings file without windows: how numbers and ports are read, and what SaveSettings
// writes for a card in a PC drive.
#include "app/installer_app.h"
#include "app/settings.h"
#include "dest/dest_file_sys.h"
#include "feedback/app_exception.h"
#include "platform/drive_table.h"
#include "platform/res_module.h"
#include "platform/resources.h"
#include "platform/ui_hooks.h"
#include "tests/support/emu_process.h"
#include "tests/support/fresh_run_state.h"

#include <gtest/gtest.h>

#include <climits>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>

namespace fs = std::filesystem;

namespace {

// Without QEVO_BUILD_DIR the path is relative to the working directory, so the test then has to be
// started from the build directory.
std::string ModulePath() {
    const char* build = std::getenv("QEVO_BUILD_DIR");
    return std::string(build ? build : ".") + "/share/qevo/QEVESPAN.DLL";
}

// One temporary directory serves as the configuration directory and, through its card folder, as
// drive E, so the tests touch neither real settings nor real drives.
class SettingsTest : public test_support::FreshRunTest {
  protected:
    void SetUp() override {
        FreshRunTest::SetUp();
        module = res::ResourceModule::Open(ModulePath());
        ASSERT_TRUE(module);
        // Only a plain pointer is handed over; the fixture keeps the module alive and TearDown
        // resets the pointer before the member is destroyed.
        res::SetCurrent(module.get());
        ::setenv("QEVO_CONFIG_DIR", dir.Path().c_str(), 1);
        fs::create_directories(dir.Path() / "card");
        platform::UseFixedDrives({{'E', (dir.Path() / "card").string()}});
        // Messages are recorded and answered with IDOK instead of waiting for a user. The lambda
        // holds this, so TearDown must remove it before the fixture is gone.
        ui::hooks().runMessage = [this](const ui::MessageBoxSpec& spec) {
            shown.push_back(spec.message);
            return ui::IDOK;
        };
    }
    void TearDown() override {
        FreshRunTest::TearDown();
        ui::hooks().runMessage = nullptr;
        platform::ResetDrives();
        ::unsetenv("QEVO_CONFIG_DIR");
        res::SetCurrent(nullptr);
    }
    // The stream is a temporary, closed at the end of the statement, so the whole text is in the
    // file before the code under test reads it. Earlier content is replaced.
    void Write(const std::string& text) { std::ofstream(dir.Path() / "instalr.ini") << text; }
    // A missing file also gives an empty string, so a test that expects no file has to ask
    // fs::exists.
    std::string Read() {
        std::ifstream in(dir.Path() / "instalr.ini");
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }

    qevo::test::TempDir dir;
    std::unique_ptr<res::ResourceModule> module;
    std::vector<uint16_t> shown;
};

TEST(SettingsNumber, ReadsTheLeadingDigits) {
    struct Case {
        const char* text;
        int32_t value;
    } cases[] = {
        {"2", 2},
        {"9600", 9600},
        {"12abc", 12},
        {"abc", 0},
        {"", 0},
        {" 3", 0}, // a leading blank is no digit
        {"-3", 0},
        {"007", 7},
        {"2147483647", INT32_MAX},
        {"99999999999999999999", INT32_MAX}, // too long: saturates, never wraps
    };
    for (const Case& c : cases)
        EXPECT_EQ(SettingsNumber(c.text), c.value) << '"' << c.text << '"';
    // A null pointer counts as no digits, just like the empty text.
    EXPECT_EQ(SettingsNumber(nullptr), 0);
}

// Only 1 to 4 count as configured; everything else gives port 2 with the flag false. The
// leading-digits rule shows here too: "3x" is port 3, but "COM3" starts with a letter, reads as 0
// and is out of range.
TEST_F(SettingsTest, PortIsOneToFourOrTwoUnconfigured) {
    struct Case {
        const char* file;
        int16_t port;
        bool configured;
    } cases[] = {
        {"", 2, false},
        {"[COM PARAMETER]\nPort=1\n", 1, true},
        {"[COM PARAMETER]\nPort=4\n", 4, true},
        {"[COM PARAMETER]\nPort=3x\n", 3, true},
        {"[com parameter]\nport=3\n", 3, true}, // names are looked up ignoring case
        // written by hand: blanks around the name, the '=' and the value are not part of them
        {"[COM PARAMETER]\nPort = 3\n", 3, true},
        {"[ COM PARAMETER ]\n\t Port\t=\t 4 \r\n", 4, true},
        {"[COM PARAMETER]\nPort=0\n", 2, false},
        {"[COM PARAMETER]\nPort=5\n", 2, false},
        {"[COM PARAMETER]\nPort=7\n", 2, false},
        {"[COM PARAMETER]\nPort=COM3\n", 2, false},
        {"[COM PARAMETER]\nPort=\n", 2, false},
    };
    for (const Case& c : cases) {
        Write(c.file);
        // Starts as the opposite of what is expected, so a call that leaves the flag alone fails.
        bool configured = !c.configured;
        EXPECT_EQ(ReadSettingsPort(&configured), c.port) << c.file;
        EXPECT_EQ(configured, c.configured) << c.file;
        // None of the files names a speed, so this is the default.
        EXPECT_EQ(ReadSettingsBaud(), 9600);
    }
}

// Destination must be exactly LOCAL: "local" and "LOCALE" both leave the flag 0. Of Drive only the
// first character counts, and it must be a capital letter: "Zed" gives Z, while "e" and "1" give
// A.
TEST_F(SettingsTest, StartUpReadsTheDestinationAndDrive) {
    struct Case {
        const char* file;
        bool firstRun;
        int16_t local;
        char drive;
    } cases[] = {
        {"", true, 0, 'A'},
        {"[HEADER]\nState=OK\n", false, 0, 'A'},
        {"[DESTINATION]\nDestination=LOCAL\nDrive=E\n", false, 1, 'E'},
        {"[DESTINATION]\nDestination=local\nDrive=e\n", false, 0, 'A'},
        {"[DESTINATION]\nDestination=LOCALE\nDrive=Zed\n", false, 0, 'Z'},
        {"[DESTINATION]\nDrive=1\n", false, 0, 'A'},
    };
    for (const Case& c : cases) {
        Write(std::string(c.firstRun ? "" : "[HEADER]\nState=OK\n") + c.file);
        // Reset for each case, or the E read by one case could show up in the next.
        theApp.m_bDestLocal = 0;
        theApp.m_chDrive = 'A';
        EXPECT_EQ(IsFirstRun(), c.firstRun) << c.file;
        ReadDestinationSettings();
        EXPECT_EQ(theApp.m_bDestLocal, c.local) << c.file;
        EXPECT_EQ(theApp.m_chDrive, c.drive) << c.file;
    }
}

// The existing file is edited in place: the empty State is filled in, the comment line stays where
// it was, REMOTE is replaced and the absent Drive is added to its section.
TEST_F(SettingsTest, SavingACardDriveWritesLocalAndTheLetter) {
    Write("[HEADER]\nState=\n; kept\n[DESTINATION]\nDestination=REMOTE\n");
    theApp.m_pDest = new CDestFileSys;
    theApp.m_pDest->Create(true);
    theApp.m_pDest->SetPath("E:\\");
    theApp.SaveSettings();
    EXPECT_EQ(Read(), "[HEADER]\nState=OK\n; kept\n[DESTINATION]\nDestination=LOCAL\nDrive=E\n");
    EXPECT_EQ(theApp.m_bDestLocal, 1);
    EXPECT_EQ(theApp.m_chDrive, 'E');
    EXPECT_TRUE(shown.empty());
}

// The object exists but Create was not called, so there is no destination to save. The flag is set
// to 1 beforehand to show that saving brings it back to 0.
TEST_F(SettingsTest, WithoutADestinationOnlyTheStateIsWritten) {
    theApp.m_pDest = new CDestFileSys;
    theApp.m_bDestLocal = 1;
    theApp.SaveSettings();
    EXPECT_EQ(Read(), "[HEADER]\nState=OK\n");
    EXPECT_EQ(theApp.m_bDestLocal, 0);
}

TEST_F(SettingsTest, AModuleWithoutTheNamesReportsAndWritesNothing) {
    // The set holds a single unrelated string, so the section and key names cannot be found.
    // Saving must then stop before the file is created and report message 75.
    res::MapResourceSet bare({{1, "no settings names here"}});
    res::SetCurrent(&bare);
    theApp.m_pDest = new CDestFileSys;
    theApp.SaveSettings();
    EXPECT_FALSE(fs::exists(dir.Path() / "instalr.ini"));
    EXPECT_EQ(shown, std::vector<uint16_t>{75});
    EXPECT_EQ(g_error.GetCode(), 0u); // shown once and cleared
}

} // namespace
