#pragma once
// What the format tests share: a temporary folder as drive T:, the strings the formats load,
// and a record of every message shown.
#include "feedback/app_exception.h"
#include "filesys/local_file_sys.h"
#include "formats/qpk_writer.h"
#include "platform/drive_table.h"
#include "platform/resources.h"
#include "platform/ui_hooks.h"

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

class FormatTest : public ::testing::Test {
  protected:
    void SetUp() override {
        g_error.Clear();
        m_dir = std::filesystem::temp_directory_path() /
                ("qevo-formats-" + std::to_string(::getpid()) + "-" +
                 ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(m_dir);
        std::filesystem::create_directories(m_dir);
        platform::UseFixedDrives({{'T', m_dir.string()}});
        m_strings.SetString(34, "INSTALL.ITL");
        m_strings.SetString(71, "The Package file '%1' is damaged.");
        m_strings.SetString(
            72, "Title List on destination is unreadable.\n\nA new one will be created.");
        res::SetCurrent(&m_strings);
        ui::hooks().runMessage = [this](const ui::MessageBoxSpec& spec) {
            m_shown.push_back({spec.message, g_error.m_severity, spec.helpContext,
                               ErrNumber(g_error.GetCode()), spec.text1});
            return ui::IDOK;
        };
    }
    void TearDown() override {
        ui::hooks().runMessage = nullptr;
        res::SetCurrent(nullptr);
        platform::ResetDrives();
        g_error.Clear();
        std::error_code ec;
        std::filesystem::remove_all(m_dir, ec);
    }

    std::filesystem::path Host(const std::string& name) const { return m_dir / name; }
    void WriteHostFile(const std::string& name, const std::vector<uint8_t>& bytes) const {
        std::filesystem::create_directories(Host(name).parent_path());
        std::ofstream out(Host(name), std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()),
                  static_cast<std::streamsize>(bytes.size()));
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
    qpk::BuildSpec spec;
    spec.title = title;
    spec.description = "The classic game.";
    spec.items.push_back({"GAMES", "1.0", true, "", {}, {}});
    qpk::BuildItem file{"C:\\GAMES\\CHESS.DAT", "1.0", false, "chess.dat", {}, {}};
    for (size_t i = 0; i < size; ++i)
        file.content.push_back(static_cast<uint8_t>(i * 7 + 3));
    spec.items.push_back(file);
    spec.items.push_back({"GAMES/EMPTY.DAT", "2", false, "empty.dat", {}, {}});
    return spec;
}

inline void PutU32(std::vector<uint8_t>& bytes, size_t at, uint32_t value) {
    for (int i = 0; i < 4; ++i)
        bytes[at + i] = static_cast<uint8_t>(value >> (8 * i));
}
inline uint32_t GetU32(const std::vector<uint8_t>& bytes, size_t at) {
    return bytes[at] | (bytes[at + 1] << 8) | (bytes[at + 2] << 16) |
           (static_cast<uint32_t>(bytes[at + 3]) << 24);
}
