#pragma once
// The destination as the handheld: trellan-emu on a pty reached as COM2, its card (c:) and
// main memory (b:) served from folders of the test. The emulator can be restarted on the
// same folders with other options, as a device that was reset.
#include "link/remote_file_sys.h"
#include "tests/core/install_fixture.h"
#include "tests/support/emu_process.h"

#include <cctype>
#include <cstdlib>

namespace core_test {

class EmuFixture : public InstallFixture {
  protected:
    void SetUp() override {
        InstallFixture::SetUp();
        m_b = m_base / "device_b";
        m_c = m_base / "device_c";
        fs::create_directories(m_b);
        fs::create_directories(m_c);
    }
    void TearDown() override {
        m_dest.Drop();
        m_emu.reset();
        ::unsetenv("QEVO_COM2");
        InstallFixture::TearDown();
    }

    // Starts the emulator with these options and connects the destination to its card.
    void StartDevice(std::vector<std::string> options = {}) {
        m_dest.Drop();
        m_emu.reset();
        std::vector<std::string> args = {"--drive", "b=" + m_b.string(), "--drive",
                                         "c=" + m_c.string()};
        args.insert(args.end(), options.begin(), options.end());
        m_emu = std::make_unique<qevo::test::EmuProcess>(args);
        ::setenv("QEVO_COM2", m_emu->PtyPath().c_str(), 1);
        m_dest.Create(false);
        ASSERT_TRUE(m_dest.IsRemote());
        m_dest.GetRemote()->SetPortAndBaud(2, 9600);
        ASSERT_TRUE(m_dest.GetRemote()->Connect(nullptr, nullptr));
        g_error.Clear();
        m_dest.SetPath("C:\\");
    }

    // The device keeps its names in lower case.
    fs::path OnDevice(std::string rel) const {
        for (char& c : rel)
            c = c == '\\' ? '/' : static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        return m_c / rel;
    }

    fs::path m_b, m_c;
    std::unique_ptr<qevo::test::EmuProcess> m_emu;
};

} // namespace core_test
