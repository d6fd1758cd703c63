#pragma once
// A fixture with drives A:, B: and C: mapped to fresh folders of a temporary directory, so
// that no test sees the PC's own drives. The process's current directory is put back after
// every test.
#include "feedback/app_exception.h"
#include "platform/drive_table.h"
#include "tests/support/error_code.h"
#include "tests/support/fresh_run_state.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

namespace fs = std::filesystem;

class TempDrives : public test_support::FreshRunTest {
  protected:
    void SetUp() override {
        FreshRunTest::SetUp();
        char pattern[] = "/tmp/qevo_fs_XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        m_base = pattern;
        m_a = m_base / "a";
        m_b = m_base / "b";
        m_c = m_base / "c";
        for (const fs::path& p : {m_a, m_b, m_c})
            fs::create_directory(p);
        platform::UseFixedDrives({{'A', m_a}, {'B', m_b}, {'C', m_c}});
        m_savedCwd = fs::current_path();
    }
    void TearDown() override {
        fs::current_path(m_savedCwd);
        platform::ResetDrives();
        std::error_code ignored;
        fs::remove_all(m_base, ignored);
        FreshRunTest::TearDown();
    }

    static void WriteHostFile(const fs::path& path, const std::string& content) {
        fs::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary) << content;
    }
    static std::string ReadHostFile(const fs::path& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    fs::path m_base, m_a, m_b, m_c, m_savedCwd;
};
