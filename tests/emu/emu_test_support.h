// A started emulator with a raw client on its pty, for the tests of this folder.
#pragma once

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <memory>
#include <sstream>

#include "tests/emu/raw_client.h"
#include "tests/support/emu_process.h"

namespace emutest {

// The unnamed stream is closed at the end of the statement, so the data is in the file before the
// next line of a test looks at it.
inline void WriteHostFile(const std::filesystem::path& p, const std::string& data) {
    std::ofstream(p, std::ios::binary) << data;
}

inline std::string ReadHostFile(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// Since 31 is odd, i * 31 alone would repeat every 256 bytes; i / 256 shifts each stretch by one.
// Byte 0 is 0, byte 256 is 1 and byte 1024 is 4, so a swapped or repeated block shows.
inline std::string Pattern(size_t n) {
    std::string s;
    for (size_t i = 0; i < n; ++i)
        s.push_back(static_cast<char>((i * 31 + i / 256) & 0xFF));
    return s;
}

class EmuTest : public ::testing::Test {
  protected:
    void Start(std::vector<std::string> extra = {}, bool withCard = true, bool handshake = true) {
        std::vector<std::string> args = drives.Args(withCard);
        args.insert(args.end(), extra.begin(), extra.end());
        emu = std::make_unique<qevo::test::EmuProcess>(args);
        client = std::make_unique<RawClient>(emu->PtyPath());
        ASSERT_TRUE(client->IsOpen());
        if (handshake)
            client->Handshake();
    }
    // Declared first so that it is destroyed last, after the client and the process.
    qevo::test::EmuDrives drives;
    std::unique_ptr<qevo::test::EmuProcess> emu;
    std::unique_ptr<RawClient> client;
};

} // namespace emutest
