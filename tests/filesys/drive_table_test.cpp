// How the drive letters are filled: defaults, the settings file, the environment, and the
// removable media.
#include "platform/drive_table.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace fs = std::filesystem;

namespace {

// Each test runs against its own temporary folder: the configuration and media folders lie inside
// it, and the table learns of them through environment variables set here.
class DriveTableTest : public ::testing::Test {
  protected:
    void SetUp() override {
        char pattern[] = "/tmp/qevo_drives_XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        m_base = pattern;
        fs::create_directories(m_base / "config");
        fs::create_directories(m_base / "media");
        setenv("QEVO_CONFIG_DIR", (m_base / "config").c_str(), 1);
        setenv("QEVO_MEDIA_DIR", (m_base / "media").c_str(), 1);
        // A letter variable inherited from the shell would override a default or a medium, so all
        // 26 are cleared first.
        for (char letter = 'A'; letter <= 'Z'; ++letter)
            unsetenv((std::string("QEVO_DRIVE_") + letter).c_str());
        // The reset comes once the variables are in place. It also ends a table fixed by an
        // earlier test, which a refresh would leave standing.
        platform::ResetDrives();
    }
    void TearDown() override {
        unsetenv("QEVO_CONFIG_DIR");
        unsetenv("QEVO_MEDIA_DIR");
        for (char letter = 'A'; letter <= 'Z'; ++letter)
            unsetenv((std::string("QEVO_DRIVE_") + letter).c_str());
        platform::ResetDrives();
        fs::remove_all(m_base);
    }
    // The temporary stream is closed at the end of its statement, so the text is on disk before
    // the refresh reads it.
    void Settings(const std::string& text) {
        std::ofstream(m_base / "config" / "instalr.ini") << text;
        platform::RefreshDrives();
    }
    // Makes the folder only; the caller has to refresh before the medium can get a letter.
    fs::path Medium(const char* name) {
        fs::create_directories(m_base / "media" / name);
        return m_base / "media" / name;
    }

    fs::path m_base;
};

TEST_F(DriveTableTest, ByDefaultCIsTheRootAndNothingElse) {
    EXPECT_EQ(platform::DriveFolder('C'), "/");
    EXPECT_EQ(platform::DriveFolder('c'), "/");
    EXPECT_EQ(platform::DriveFolder('A'), "");
    EXPECT_EQ(platform::DriveFolder('D'), "");
    EXPECT_EQ(platform::DriveFolder('1'), "");
    EXPECT_EQ(platform::DriveList().size(), 1u);
}

TEST_F(DriveTableTest, MediaTakeTheFreeLettersFromD) {
    // Made in reverse order of name: D is still expected to go to ACARD, so the names decide and
    // not the creation order.
    const fs::path second = Medium("ZCARD");
    const fs::path first = Medium("ACARD");
    std::ofstream(m_base / "media" / "not-a-folder");
    // E is taken here, so the second medium moves on to F. The plain file gets no letter, which
    // leaves G empty.
    setenv("QEVO_DRIVE_E", "/srv", 1);
    platform::RefreshDrives();
    EXPECT_EQ(platform::DriveFolder('D'), first.string());
    EXPECT_EQ(platform::DriveFolder('E'), "/srv");
    EXPECT_EQ(platform::DriveFolder('F'), second.string());
    EXPECT_EQ(platform::DriveFolder('G'), "");
}

TEST_F(DriveTableTest, SettingsThenEnvironmentOverride) {
    const fs::path card = Medium("CARD");
    Settings("[HEADER]\nx=1\n[drives]\nA=/opt\nc=/home\nD=" + card.string() + "\n");
    EXPECT_EQ(platform::DriveFolder('A'), "/opt");
    EXPECT_EQ(platform::DriveFolder('C'), "/home");
    EXPECT_EQ(platform::DriveFolder('D'), card.string());
    EXPECT_EQ(platform::DriveFolder('E'), "") << "a medium already named keeps its letter";

    setenv("QEVO_DRIVE_A", "/var", 1);
    // An empty value is not the same as an unset variable: C falls back neither to /home from the
    // settings nor to the default root.
    setenv("QEVO_DRIVE_C", "", 1); // takes the letter away
    platform::RefreshDrives();
    EXPECT_EQ(platform::DriveFolder('A'), "/var");
    EXPECT_EQ(platform::DriveFolder('C'), "");
}

TEST_F(DriveTableTest, AFixedTableIgnoresRefreshes) {
    // The letter is given in lower case and found as B. The fixed table replaces the defaults too,
    // so C is empty until the reset.
    platform::UseFixedDrives({{'b', "/tmp"}});
    setenv("QEVO_DRIVE_A", "/var", 1);
    platform::RefreshDrives();
    EXPECT_EQ(platform::DriveFolder('A'), "");
    EXPECT_EQ(platform::DriveFolder('B'), "/tmp");
    EXPECT_EQ(platform::DriveFolder('C'), "");
    platform::ResetDrives();
    EXPECT_EQ(platform::DriveFolder('A'), "/var");
    EXPECT_EQ(platform::DriveFolder('C'), "/");
}

} // namespace
