// The destination and the walks against trellan-emu: the same install, uninstall and copy
// over the cable, with the device's own faults.
#include "core/install_run.h"
#include "core/size_walk.h"
#include "formats/qpk_item.h"
#include "tests/core/emu_fixture.h"

using namespace core_test;

// Runs installs, uninstalls, single copies and size figures through a connected destination, then
// judges them by the files left in the host folder that stands for the card. Each test calls
// StartDevice first, since the fixture's SetUp only makes the folders; its options choose the
// fault. Packages are built on the host and read through m_source, the destination sends them on,
// and OnDevice maps a DOS path to the lower-case host file. Because the card is a folder, its
// contents outlive an emulator restart, which lets a test break an install and finish it on a
// fresh device.
class EmuInstall : public EmuFixture {};

TEST_F(EmuInstall, ProbeChecksTheLinkAndThePath) {
    StartDevice();
    EXPECT_TRUE(m_dest.Probe(true, false));
    m_dest.SetPath("C:\\NOWHERE");
    EXPECT_FALSE(m_dest.Probe(true, false));
    m_dest.SetPath("C:\\");
    // Once dropped, the destination is no longer remote, and Probe must fail even though the path
    // is the one that passed at the start.
    m_dest.Drop();
    EXPECT_FALSE(m_dest.IsRemote());
    EXPECT_FALSE(m_dest.Probe(true, false));
}

TEST_F(EmuInstall, CopyItemMakesTheDirectoriesOnTheDevice) {
    StartDevice();
    // Only the outer folder exists beforehand, so the copy has to accept GAMES as it is and create
    // CHESS inside it.
    fs::create_directories(m_c / "games");
    auto pack =
        MakePackage("CHESS.QPK", Spec("Chess", {FileItem("GAMES\\CHESS\\CHESS.DAT", "1", 2500)}));
    m_source.SetPath("S:\\CHESS.QPK");
    ASSERT_TRUE(m_source.Open(false, kReadSize));
    int32_t done = 0;
    EXPECT_TRUE(m_dest.CopyItem(&m_source, pack->GetItem(0), &done, g_msgUpdateStatus));
    m_source.Close();
    EXPECT_EQ(g_error.GetCode(), 0u);
    EXPECT_EQ(done, 2500);
    // Three updates for 2500 bytes fit pieces of 1024, 1024 and 452.
    EXPECT_EQ(m_broadcasts, 3);
    EXPECT_EQ(ReadHost(OnDevice("GAMES\\CHESS\\CHESS.DAT")), Bytes(2500));
    // Making directories must not leave the destination's own path moved; later relative names
    // depend on it.
    EXPECT_STREQ(m_dest.GetPathSegment(psFull), "C:\\");
}

// On the device nothing is deleted after a cancel: what the device kept of the file, the
// blocks that came before the cancel, stays in place of the earlier file.
TEST_F(EmuInstall, CancelOnTheDeviceDeletesNothing) {
    StartDevice();
    WriteHost(OnDevice("BIG.DAT"), Bytes(100, 9));
    auto pack = MakePackage("CHESS.QPK", Spec("Chess", {FileItem("BIG.DAT", "1", 5000)}));
    m_source.SetPath("S:\\CHESS.QPK");
    ASSERT_TRUE(m_source.Open(false, kReadSize));
    int32_t done = 0;
    // The hook reads the live count that CopyItem advances, so the cancel falls between blocks
    // once 2048 of the 5000 bytes are counted.
    m_onPump = [&] {
        if (done >= 2048)
            theApp.RequestCancel();
    };
    // A cancelled copy still returns true and sets no error; only the short count shows that the
    // file is incomplete.
    EXPECT_TRUE(m_dest.CopyItem(&m_source, pack->GetItem(0), &done, 0));
    m_source.Close();
    EXPECT_EQ(g_error.GetCode(), 0u);
    EXPECT_EQ(done, 2048);
    const auto whole = Bytes(5000);
    EXPECT_EQ(ReadHost(OnDevice("BIG.DAT")), decltype(whole)(whole.begin(), whole.begin() + 2048));
    EXPECT_STREQ(m_dest.GetPathSegment(psFull), "C:\\");
    // The link is still good.
    theApp.m_bCancel = 0;
    EXPECT_TRUE(m_dest.Probe(true, false));
}

TEST_F(EmuInstall, FirstInstallAndUninstallOverTheCable) {
    StartDevice();
    auto pack = MakePackage(
        "CHESS.QPK", Spec("Chess", {DirItem("GAMES"), FileItem("GAMES\\CHESS.DAT", "1.0", 3000),
                                    FileItem("README.TXT", "2", 700, 5)}));
    EXPECT_EQ(Install(*pack), 0u);
    // The PACK line carries the complete flag and the item count, here 1 and 3; an ITEM line ends
    // in 1 for a folder and 0 for a file.
    EXPECT_EQ(ReadHostText(OnDevice("INSTALL.ITL")), "QEVO_ITL\t1\t1\n"
                                                     "PACK\tChess\t1\t3\n"
                                                     "ITEM\tGAMES\t1\t1\n"
                                                     "ITEM\tGAMES\\CHESS.DAT\t1.0\t0\n"
                                                     "ITEM\tREADME.TXT\t2\t0\n");
    EXPECT_EQ(ReadHost(OnDevice("GAMES\\CHESS.DAT")), Bytes(3000));
    EXPECT_EQ(ReadHost(OnDevice("README.TXT")), Bytes(700, 5));

    // Sizing over the cable: installed from the same package, needed equals replaced.
    const core::InstallFigures f = core::MeasureInstall(m_dest, m_list, *pack);
    // 3000 + 700 = 3700: the folder adds nothing to the figures.
    EXPECT_EQ(f.needed, 3700);
    EXPECT_EQ(f.replaced, 3700);
    EXPECT_EQ(core::MeasureUninstall(m_dest, m_list, *Entry("Chess")), 3700);

    EXPECT_EQ(Uninstall("Chess"), 0u);
    EXPECT_FALSE(fs::exists(OnDevice("GAMES")));
    EXPECT_FALSE(fs::exists(OnDevice("README.TXT")));
    // Uninstalling the last title keeps the list file, with a title count of 0.
    EXPECT_EQ(ReadHostText(OnDevice("INSTALL.ITL")), "QEVO_ITL\t1\t0\n");
}

TEST_F(EmuInstall, WriteProtectedCardGives85BeforeAnythingIsWritten) {
    StartDevice({"--card-write-protected"});
    auto pack = MakePackage("CHESS.QPK", Spec("Chess", {FileItem("A.DAT", "1", 100)}));
    EXPECT_EQ(Install(*pack), ErrCode(85, 66));
    EXPECT_FALSE(fs::exists(OnDevice("INSTALL.ITL")));
    EXPECT_FALSE(fs::exists(OnDevice("A.DAT")));
}

TEST_F(EmuInstall, RefusalAfterTheTitleListGives84NamingTheFile) {
    // Every upload may pass its filename block and one data block: the title list does, the
    // 3000-byte file is refused at its second block.
    StartDevice({"--refuse-blocks", "2"});
    // The item names its drive and folder in full, yet the error text checked below holds only the
    // last part of the path.
    auto pack =
        MakePackage("CHESS.QPK", Spec("Chess", {FileItem("C:\\GAMES\\CHESS.DAT", "1", 3000)}));
    g_error.Clear();
    std::string text1;
    uint16_t help = 0;
    uint32_t code = 0;
    // InstallTitle is called directly because the exception's text and help context are checked as
    // well as its code.
    try {
        core::InstallTitle(m_dest, m_source, m_list, *pack, g_msgUpdateStatus, nullptr);
    } catch (const CAppException& e) {
        code = e.m_code;
        text1 = e.m_szText1;
        help = e.m_helpContext;
    }
    g_error.Clear();
    EXPECT_EQ(code, ErrCode(84, 65));
    EXPECT_EQ(text1, "CHESS.DAT");
    EXPECT_EQ(help, 17);
    EXPECT_TRUE(fs::exists(OnDevice("INSTALL.ITL")));
}

TEST_F(EmuInstall, DeviceFallingSilentMidFileLeavesThePartialTitleAndAReinstallCompletesIt) {
    // The handshake, the commands and the title list take far less than 8000 bytes.
    StartDevice({"--silent-after", "8000"});
    // The order matters: 20000 bytes run past the 8000 limit, so the break falls inside BIG.DAT
    // and LAST.DAT is never reached.
    auto pack = MakePackage("CHESS.QPK", Spec("Chess", {FileItem("BIG.DAT", "1", 20000),
                                                        FileItem("LAST.DAT", "1", 10)}));
    const uint32_t code = Install(*pack);
    EXPECT_NE(code, 0u);
    // Message 84 is for a device that refuses a file; a device that stops answering must be
    // reported differently.
    EXPECT_NE(ErrMessage(code), 84);
    EXPECT_FALSE(fs::exists(OnDevice("LAST.DAT")));
    EXPECT_TRUE(fs::exists(OnDevice("INSTALL.ITL")));

    // The device is reset and connected again: its title list shows the title partial.
    StartDevice();
    // A fresh list is loaded so that the check and the reinstall rest on what the card records,
    // not on what the broken run left in m_list.
    CItlFile onDevice;
    ASSERT_EQ(CodeOf([&] { onDevice.Load(&m_dest); }), 0u);
    ASSERT_EQ(onDevice.GetPackCount(), 1);
    EXPECT_FALSE(onDevice.GetPack(0)->IsComplete());
    EXPECT_EQ(CodeOf([&] {
                  core::InstallTitle(m_dest, m_source, onDevice, *pack, g_msgUpdateStatus, nullptr);
              }),
              0u);
    // The cut BIG.DAT has the same version as the package's, so an equal version in a partial
    // title must not cause it to be skipped.
    EXPECT_EQ(ReadHost(OnDevice("BIG.DAT")), Bytes(20000));
    EXPECT_EQ(ReadHost(OnDevice("LAST.DAT")), Bytes(10));
    // Loading once more proves that the complete flag was saved to the card and not just set in
    // memory.
    CItlFile after;
    ASSERT_EQ(CodeOf([&] { after.Load(&m_dest); }), 0u);
    ASSERT_EQ(after.GetPackCount(), 1);
    EXPECT_TRUE(after.GetPack(0)->IsComplete());
}

TEST_F(EmuInstall, NotEnoughRoomOnTheCardGives58WithNothingWritten) {
    StartDevice({"--size", "c=2000"});
    auto pack = MakePackage("CHESS.QPK", Spec("Chess", {FileItem("A.DAT", "1", 3000)}));
    core::ProgressFields fields;
    core::ProgressSink sink = fields.Sink();
    sink.hold = [](uint32_t) {};
    // RunInstall returns IDOK even when it refuses the install, so the outcome has to be read from
    // g_error.
    EXPECT_EQ(core::RunInstall(m_dest, m_source, m_list, *pack, sink), ui::IDOK);
    EXPECT_EQ(g_error.GetCode(), ErrCode(58, 59));
    EXPECT_FALSE(fs::exists(OnDevice("INSTALL.ITL")));
    EXPECT_FALSE(fs::exists(OnDevice("A.DAT")));
}
