// The title list's save on the handheld (trellan-emu) when the link falls silent at offsets
// swept through both transfers, and when blocks are refused: the next read gives the old
// list or the new one, never a shortened one.
#include "format_fixture.h"

#include "app/installer_app.h"

#include "formats/itl_file.h"
#include "formats/itl_item.h"
#include "formats/itl_pack.h"
#include "link/remote_file_sys.h"
#include "tests/support/emu_process.h"

#include <cstdlib>

namespace {

namespace fsys = std::filesystem;

std::string ReadAll(const fsys::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

class ItlDeviceTest : public FormatTest {
  protected:
    void SetUp() override {
        FormatTest::SetUp();
        // The old list: two titles. The new one: those and a third of many items, so that
        // each transfer takes several blocks.
        m_old.AddPack("Chess", true)->AddItem("GAMES\\CHESS.DAT", "1.0", false);
        m_old.AddPack("Go", true)->AddItem("GAMES\\GO.DAT", "3", false);
        for (int i = 0; i < m_old.GetPackCount(); ++i) {
            CItlPack* from = m_old.GetPack(i);
            m_new.AddPack(from->GetTitle(), true)
                ->AddItem(from->GetItem(0)->GetPath(), from->GetItem(0)->GetVersion(), false);
        }
        CItlPack* suite = m_new.AddPack("Suite", false);
        for (int i = 0; i < 90; ++i)
            suite->AddItem(("APP\\DATA\\FILE" + std::to_string(i) + ".DAT").c_str(), "2.5", false);
        m_oldText = TextOf(m_old);
        m_newText = TextOf(m_new);
        ASSERT_GT(m_newText.size(), 2048u);
    }
    void TearDown() override {
        m_fs.reset();
        m_emu.reset();
        ::unsetenv("QEVO_COM2");
        FormatTest::TearDown();
    }

    // The text Save writes, through the scratch card folder T:.
    std::string TextOf(CItlFile& list) {
        CLocalFileSys local;
        local.SetPath("T:\\");
        list.Save(&local);
        return ReadHostText("INSTALL.ITL");
    }

    // The device as after a reset, with these faults; with faults a short wait, so that
    // silence shows fast.
    void StartDevice(std::vector<std::string> options = {}) {
        m_fs.reset();
        m_emu.reset();
        std::vector<std::string> args = m_drives.Args(false);
        args.insert(args.end(), options.begin(), options.end());
        m_emu = std::make_unique<qevo::test::EmuProcess>(args);
        ::setenv("QEVO_COM2", m_emu->PtyPath().c_str(), 1);
        m_fs = std::make_unique<CRemoteFileSys>();
        m_fs->SetPortAndBaud(2, 9600);
        ASSERT_TRUE(m_fs->Connect(nullptr, nullptr));
        if (!options.empty())
            m_fs->Link().SetTimeout(250);
        m_fs->SetPath("B:\\");
        g_error.Clear();
    }
    fsys::path List() const { return m_drives.b / "install.itl"; }
    fsys::path Side() const { return m_drives.b / "install.it~"; }

    // One save under the faults, then a read on the device restarted without them.
    void SaveUnderFaults(std::vector<std::string> options) {
        std::ofstream(List(), std::ios::binary | std::ios::trunc) << m_oldText;
        fsys::remove(Side());
        StartDevice(options);
        try {
            m_new.Save(m_fs.get());
        } catch (const CAppException&) {
        }
        g_error.Clear();
        const std::string cut = ReadAll(List());
        if (cut != m_oldText && cut != m_newText)
            ++m_torn; // the list itself was broken off: only its side copy can save it

        StartDevice();
        CItlFile read;
        EXPECT_NO_THROW(read.Load(m_fs.get()));
        EXPECT_EQ(g_error.GetCode(), 0u);
        const bool isOld = read.IsEqual(&m_old), isNew = read.IsEqual(&m_new);
        EXPECT_TRUE(isOld || isNew);
        isNew ? ++m_gotNew : ++m_gotOld;
        EXPECT_EQ(ReadAll(List()), isNew ? m_newText : m_oldText);
        EXPECT_FALSE(fsys::exists(Side()));
    }

    CItlFile m_old, m_new;
    std::string m_oldText, m_newText;
    qevo::test::EmuDrives m_drives;
    std::unique_ptr<qevo::test::EmuProcess> m_emu;
    std::unique_ptr<CRemoteFileSys> m_fs;
    int m_torn = 0, m_gotOld = 0, m_gotNew = 0;
};

TEST_F(ItlDeviceTest, LinkFallingSilentAnywhereInTheSave) {
    // The handshake is 12 bytes; the save of the new list, twice its length and the
    // framing, and the removal of the side copy. Offsets step through every phase.
    const long end = 12 + 2 * static_cast<long>(m_newText.size()) + 400;
    for (long after = 12; after <= end; after += 229) {
        SCOPED_TRACE(after);
        SaveUnderFaults({"--silent-after", std::to_string(after)});
    }
    EXPECT_GT(m_torn, 0);
    EXPECT_GT(m_gotOld, 0);
    EXPECT_GT(m_gotNew, 0);
    EXPECT_TRUE(m_shown.empty());
}

TEST_F(ItlDeviceTest, BlocksRefusedInTheSave) {
    // Each transfer is a filename block and three data blocks: the K+1st block of the run
    // asked for three times, refused with 0x02, and every block asked for twice.
    std::vector<std::vector<std::string>> cases;
    for (int k = 0; k < 8; ++k)
        cases.push_back({"--nak-after", std::to_string(k), "--nak-blocks", "3"});
    for (int n = 0; n < 4; ++n)
        cases.push_back({"--refuse-blocks", std::to_string(n)});
    cases.push_back({"--nak-each", "2"});
    for (const auto& options : cases) {
        SCOPED_TRACE(options[0] + " " + options[1]);
        SaveUnderFaults(options);
    }
    EXPECT_GT(m_torn, 0);
    EXPECT_GT(m_gotOld, 0);
    EXPECT_GT(m_gotNew, 0);
    EXPECT_TRUE(m_shown.empty());
}

// A cancel still pending when a save starts stops the link's sends early; such a short write
// must fail the save before the list is touched, not pass for a whole one (here beside the
// side copy an earlier broken save left).
TEST_F(ItlDeviceTest, APendingCancelNeverCutsTheList) {
    std::ofstream(List(), std::ios::binary | std::ios::trunc) << m_oldText;
    std::ofstream(Side(), std::ios::binary | std::ios::trunc) << m_oldText.substr(0, 20);
    StartDevice();
    theApp.RequestCancel();
    EXPECT_THROW(m_new.Save(m_fs.get()), CAppException);
    theApp.m_bCancel = 0;
    g_error.Clear();
    EXPECT_EQ(ReadAll(List()), m_oldText);
    CItlFile read;
    EXPECT_NO_THROW(read.Load(m_fs.get()));
    EXPECT_TRUE(read.IsEqual(&m_old));
    EXPECT_FALSE(fsys::exists(Side()));
}

} // namespace
