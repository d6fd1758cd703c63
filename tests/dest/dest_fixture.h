/*
 * Builds a throwaway host directory with two folders behind drive letters and routes the user
 * interface hooks into the test object's own queues and counters. SetUp puts drives, strings and
 * hooks in place before it creates the destination, and TearDown drops the destination while they
 * are still there. Packages are written straight to the host and read back through m_source, which
 * returns to its drive's root after each read. A test queues answers or a pump callback first,
 * runs the walk, then looks at the recorded dialogs, the counters and the card's host files.
 */
#pragma once
// What the destination and installer tests share: a card folder mapped as drive A:, a package
// folder as drive S:, the strings the walks load, scripted answers to every message dialog, a
// count of the update broadcasts and a hook on every pump pass.
#include "app/installer_app.h"
#include "dest/dest_file_sys.h"
#include "feedback/app_exception.h"
#include "filesys/local_file_sys.h"
#include "formats/qpk_pack.h"
#include "platform/drive_table.h"
#include "platform/resources.h"
#include "platform/ui_hooks.h"
#include "tests/support/error_code.h"
#include "tests/support/fresh_run_state.h"
#include "tests/support/package_builder.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

namespace dest_test {

namespace fs = std::filesystem;

inline std::vector<uint8_t> Bytes(size_t size, uint8_t seed = 3) {
    return test_support::PatternBytes(size, seed, 7);
}

// The contents come from Bytes, so a test can compare an installed file with Bytes(size, seed) for
// the same two values.
inline qpk::BuildItem FileItem(const std::string& path, const std::string& version, size_t size,
                               uint8_t seed = 3) {
    return test_support::FileItem(path, version, Bytes(size, seed));
}
using test_support::DirItem;
inline qpk::BuildSpec Spec(const std::string& title, std::vector<qpk::BuildItem> items) {
    return test_support::PackageSpec(title, std::move(items));
}

class DestFixture : public test_support::FreshRunTest {
  protected:
    void SetUp() override {
        FreshRunTest::SetUp();
        // mkdtemp writes the chosen name over the X's, so this has to be a writable array and not
        // a pointer to a literal.
        char pattern[] = "/tmp/qevo_dest_XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        m_base = pattern;
        m_card = m_base / "card";
        m_packages = m_base / "packages";
        fs::create_directories(m_card);
        fs::create_directories(m_packages);
        platform::UseFixedDrives({{'A', m_card.string()}, {'S', m_packages.string()}});
        // Two placeholder styles are mixed here: printf's %s, %lu and %c, which depend on the
        // order and type of the arguments, and the numbered %1. An edited text must keep the style
        // and order of its entry.
        const std::pair<uint16_t, const char*> strings[] = {
            {1, "Installing '%s'"},
            {2, "Installing '%s' will require %lu%c."},
            {3, "'%s' is using %lu%c."},
            {16, "The package '%s' requires %lu%c\nbut is already installed."},
            {27, "k"},
            {34, "INSTALL.ITL"},
            {35, "Calculating Sizes..."},
            {43, "Updating '%s'"},
            {44, "Installing '%s' requires no additional memory because\nall of its files are "
                 "already contained on the device."},
            {48, "The file '%1' is currently in use and cannot be deleted.\nClick Continue to "
                 "skip this file or Stop to abort the uninstall."},
            {58, "There is not enough room to install this\npackage on the selected target "
                 "device."},
            {71, "The Package file '%1' is damaged."},
            {72, "Title List on destination is unreadable.\n\nA new one will be created."},
            {80, "Installing '%s' will actually free %lu%c of memory because it\ncontains newer "
                 "files which are smaller."},
            {81, "Installing '%s' will require %lu%c after replacing\nolder versions of some of "
                 "its files."},
            {82, "All files associated with '%s' are in use by other packages.\nUninstalling "
                 "this package will not free any memory."},
            {83, "Package '%1' is already installed.\nWould you like to reinstall its files?"},
            {84, "Cannot install '%1'.\nReset your Trellan and reinstall."},
            {85, "Cannot install to Memory Card; it is write-protected.\nSwitch off write "
                 "protection on card before trying again."},
        };
        for (const auto& [id, text] : strings)
            m_strings.SetString(id, text);
        // Only a pointer to the member is handed over, which is why TearDown sets it back to null
        // before the fixture goes away.
        res::SetCurrent(&m_strings);
        // The dialog is recorded before an answer is chosen, so m_asked also holds those that fall
        // back to IDOK. With one queued answer and two dialogs, the first gets the answer and the
        // second gets IDOK.
        ui::hooks().runMessage = [this](const ui::MessageBoxSpec& spec) {
            m_asked.push_back(spec);
            if (m_answers.empty())
                return ui::IDOK;
            const int answer = m_answers.front();
            m_answers.pop_front();
            return answer;
        };
        // The message id is read at each call and not captured, so the hook compares with the
        // value the global holds at that moment.
        ui::hooks().broadcast = [this](unsigned message) {
            if (message == g_msgUpdateStatus)
                ++m_broadcasts;
        };
        // The count goes up before the callback runs, so the callback sees 1 on the first pass;
        // CancelAtPump relies on this.
        ui::hooks().pumpEvents = [this] {
            ++m_pumps;
            if (m_onPump)
                m_onPump();
        };
        RegisterAppMessages();
        m_dest.Create(true);
        m_dest.SetPath("A:\\");
        m_source.SetPath("S:\\");
    }
    void TearDown() override {
        m_dest.Drop();
        // The installed lambdas hold this fixture's address, so fresh hooks must replace them
        // before it is destroyed.
        ui::hooks() = ui::Hooks{};
        res::SetCurrent(nullptr);
        platform::ResetDrives();
        FreshRunTest::TearDown();
        std::error_code ignored;
        // The error_code overload does not throw on a failed delete, so leftovers in the temporary
        // directory do not fail a test.
        fs::remove_all(m_base, ignored);
    }

    // Writes the package file under the package folder and reads it; the source is left at
    // the package folder with no file open, as the installer finds it.
    std::unique_ptr<CQpkPack> MakePackage(const std::string& file, const qpk::BuildSpec& spec) {
        test_support::WritePackage(m_packages / file, spec);
        return ReadPackage(file);
    }
    std::unique_ptr<CQpkPack> ReadPackage(const std::string& file) {
        auto pack = std::make_unique<CQpkPack>();
        EXPECT_TRUE(TryReadPackage(file, *pack));
        return pack;
    }
    // The same for a package that may be damaged: what its reader says.
    bool TryReadPackage(const std::string& file, CQpkPack& pack) {
        // A damaged package may fail in Read, but the file itself must exist and open. The result
        // is kept in a variable because the source has to be closed and set back to the root on
        // either outcome.
        m_source.SetPath(("S:\\" + file).c_str());
        pack.SetPath(m_source.GetPathSegment(psFull));
        EXPECT_TRUE(m_source.Open(false, kReadSize));
        const bool read = pack.Read(&m_source);
        m_source.Close();
        m_source.SetPath("S:\\");
        return read;
    }

    static void WriteHost(const fs::path& path, const std::vector<uint8_t>& bytes) {
        test_support::WriteHostBytes(path, bytes);
    }
    // A missing file gives an empty vector, just as an empty file does; a test that cares about
    // the difference must check for existence too.
    static std::vector<uint8_t> ReadHost(const fs::path& path) {
        std::ifstream in(path, std::ios::binary);
        return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
    }
    static std::string ReadHostText(const fs::path& path) {
        const auto bytes = ReadHost(path);
        return std::string(bytes.begin(), bytes.end());
    }
    // The card folder's host path of a relative item path (backslashes).
    fs::path OnCard(std::string rel) const {
        // "games\chess.dat" becomes games/chess.dat under m_card. The path must not start with a
        // backslash: it would turn into an absolute path, and the / operator would then discard
        // m_card.
        for (char& c : rel)
            if (c == '\\')
                c = '/';
        return m_card / rel;
    }

    // Requests a cancel at pump pass n (1-based).
    void CancelAtPump(int n) {
        // Passes are counted from SetUp on, and the test is for equality: if 3 passes have already
        // run, n = 3 no longer fires. This also replaces any callback set before.
        m_onPump = [this, n] {
            if (m_pumps == n)
                theApp.RequestCancel();
        };
    }

    fs::path m_base, m_card, m_packages;
    res::MapResourceSet m_strings;
    CDestFileSys m_dest;
    CLocalFileSys m_source;
    std::vector<ui::MessageBoxSpec> m_asked;
    std::deque<int> m_answers;
    int m_broadcasts = 0;
    int m_pumps = 0;
    std::function<void()> m_onPump;
};

} // namespace dest_test
