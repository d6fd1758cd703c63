/*
 * Runs a format test against a host folder of its own and replaces the program's global hooks for
 * the length of that test. SetUp maps the folder as a drive, then installs the strings and a
 * message hook that records into m_shown and answers OK. A test plants and inspects files through
 * the host helpers while the code under test reaches them through m_fs. TearDown undoes the
 * globals before the fixture's members die.
 */
#pragma once
// What the format tests share: a temporary folder as drive T:, the strings the formats load,
// and a record of every message shown.
#include "feedback/app_exception.h"
#include "filesys/local_file_sys.h"
#include "formats/qpk_writer.h"
#include "platform/drive_table.h"
#include "platform/resources.h"
#include "platform/ui_hooks.h"
#include "tests/support/fresh_run_state.h"
#include "tests/support/package_builder.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

struct ShownMessage {
    uint16_t message;
    int16_t severity;
    uint16_t helpContext;
    uint16_t number;
    std::string text1;
};

class FormatTest : public test_support::FreshRunTest {
  protected:
    void SetUp() override {
        FreshRunTest::SetUp();
        m_dir = std::filesystem::temp_directory_path() /
                ("qevo-formats-" + std::to_string(::getpid()) + "-" +
                 ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // A process id can come round again, so a folder left by an earlier run is emptied first.
        std::filesystem::remove_all(m_dir);
        std::filesystem::create_directories(m_dir);
        platform::UseFixedDrives({{'T', m_dir.string()}});
        m_strings.SetString(34, "INSTALL.ITL");
        m_strings.SetString(71, "The Package file '%1' is damaged.");
        m_strings.SetString(
            72, "Title List on destination is unreadable.\n\nA new one will be created.");
        res::SetCurrent(&m_strings);
        // The hook captures this, so it must be gone before the fixture is destroyed.
        ui::hooks().runMessage = [this](const ui::MessageBoxSpec& spec) {
            // Severity and number come from g_error at the moment of showing, since later code may
            // clear it.
            m_shown.push_back({spec.message, g_error.m_severity, spec.helpContext,
                               ErrNumber(g_error.GetCode()), spec.text1});
            return ui::IDOK;
        };
    }
    void TearDown() override {
        ui::hooks().runMessage = nullptr;
        res::SetCurrent(nullptr);
        platform::ResetDrives();
        FreshRunTest::TearDown();
        std::error_code ec;
        // The error_code overload keeps a failed removal from throwing out of TearDown.
        std::filesystem::remove_all(m_dir, ec);
    }

    std::filesystem::path Host(const std::string& name) const { return m_dir / name; }
    void WriteHostFile(const std::string& name, const std::vector<uint8_t>& bytes) const {
        test_support::WriteHostBytes(Host(name), bytes);
    }
    void WriteHostText(const std::string& name, const std::string& text) const {
        WriteHostFile(name, std::vector<uint8_t>(text.begin(), text.end()));
    }
    std::string ReadHostText(const std::string& name) const {
        std::ifstream in(Host(name), std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }

    CLocalFileSys m_fs;
    res::MapResourceSet m_strings;
    std::vector<ShownMessage> m_shown;
    std::filesystem::path m_dir;
};

// A small package: a directory, a file of `size` bytes and an empty file.
inline qpk::BuildSpec SampleSpec(const std::string& title = "Chess", size_t size = 3000) {
    using namespace test_support;
    // The two files spell their paths differently, one with a drive and backslashes, one relative
    // with a slash.
    return PackageSpec(
        title,
        {DirItem("GAMES", "1.0"),
         FileItem("C:\\GAMES\\CHESS.DAT", "1.0", PatternBytes(size, 3, 7), "chess.dat"),
         FileItem("GAMES/EMPTY.DAT", "2", {}, "empty.dat")},
        "The classic game.");
}

using test_support::GetU32;
using test_support::PutU32;
