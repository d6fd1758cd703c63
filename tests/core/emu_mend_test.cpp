// The walks' mended rules over the cable: each of these loses or misreports data on the
// device when the rules are taken to the letter.
#include "core/install_run.h"
#include "core/size_walk.h"
#include "tests/core/emu_fixture.h"

using namespace core_test;

class EmuMend : public EmuFixture {
  protected:
    void SetUp() override {
        EmuFixture::SetUp();
        StartDevice();
    }
    std::unique_ptr<CItlFile> ListOnDevice() {
        auto list = std::make_unique<CItlFile>();
        EXPECT_EQ(CodeOf([&] { list->Load(&m_dest); }), 0u);
        return list;
    }
    // A run of its own, as the user starts it: the list read from the device, then the
    // install; options, when given, start a device that fails so.
    uint32_t InstallAgain(CQpkPack& pack, std::vector<std::string> options = {}) {
        StartDevice(std::move(options));
        auto list = ListOnDevice();
        return CodeOf(
            [&] { core::InstallTitle(m_dest, m_source, *list, pack, g_msgUpdateStatus, nullptr); });
    }
};

TEST_F(EmuMend, ReinstallKeepsAnotherTitlesNewerFile) {
    auto chess = MakePackage("CHESS.QPK", Spec("Chess", {FileItem("A.DAT", "1", 100)}));
    auto checkers =
        MakePackage("CHECKERS.QPK", Spec("Checkers", {FileItem("NEW.DAT", "2.0", 500, 1)}));
    auto chess2 = MakePackage("CHESS2.QPK", Spec("Chess", {FileItem("A.DAT", "1", 100),
                                                           FileItem("NEW.DAT", "1.0", 400, 2)}));
    for (CQpkPack* pack : {chess.get(), checkers.get(), chess2.get()})
        ASSERT_EQ(Install(*pack), 0u);
    EXPECT_EQ(ReadHost(OnDevice("NEW.DAT")), Bytes(500, 1));
    auto list = ListOnDevice();
    ASSERT_EQ(list->GetPackCount(), 2);
    for (int i = 0; i < 2; ++i)
        EXPECT_STREQ(list->GetPack(i)->FindItem("NEW.DAT")->GetVersion(), "2.0");
}

TEST_F(EmuMend, TruncatedPackageLeavesTheTitlePartial) {
    auto pack = MakePackage("CHESS.QPK", Spec("Chess", {FileItem("A.DAT", "1", 5000)}));
    fs::resize_file(m_packages / "CHESS.QPK", fs::file_size(m_packages / "CHESS.QPK") - 2000);
    const uint32_t code = Install(*pack);
    EXPECT_EQ(ErrMessage(code), 71);
    auto list = ListOnDevice();
    ASSERT_EQ(list->GetPackCount(), 1);
    EXPECT_FALSE(list->GetPack(0)->IsComplete());
}

TEST_F(EmuMend, FolderOfAnotherTitlesFilesGoesWithoutAQuestion) {
    auto chess = MakePackage(
        "CHESS.QPK", Spec("Chess", {DirItem("GAMES"), FileItem("GAMES\\CHESS.DAT", "1", 300)}));
    auto checkers =
        MakePackage("CHECKERS.QPK", Spec("Checkers", {FileItem("GAMES\\CHECKERS.DAT", "1", 100)}));
    ASSERT_EQ(Install(*chess), 0u);
    ASSERT_EQ(Install(*checkers), 0u);
    EXPECT_EQ(Uninstall("Chess"), 0u);
    EXPECT_TRUE(m_asked.empty());
    EXPECT_FALSE(fs::exists(OnDevice("GAMES\\CHESS.DAT")));
    EXPECT_TRUE(fs::exists(OnDevice("GAMES\\CHECKERS.DAT")));
    auto list = ListOnDevice();
    ASSERT_EQ(list->GetPackCount(), 1);
    EXPECT_STREQ(list->GetPack(0)->GetTitle(), "Checkers");
}

// A folder holding a file no title records cannot be removed on the device either: it is
// kept with the user's file, its record goes and the title leaves the list.
TEST_F(EmuMend, FolderHoldingTheUsersFileIsKeptOnTheDevice) {
    auto chess = MakePackage(
        "CHESS.QPK", Spec("Chess", {DirItem("GAMES"), FileItem("GAMES\\CHESS.DAT", "1", 300)}));
    ASSERT_EQ(Install(*chess), 0u);
    WriteHost(OnDevice("GAMES\\SAVED.GAM"), Bytes(5));
    core::UninstallOutcome outcome;
    EXPECT_EQ(Uninstall("Chess", &outcome), 0u);
    EXPECT_TRUE(m_asked.empty());
    EXPECT_EQ(outcome.keptFolders, std::vector<std::string>{"GAMES"});
    EXPECT_FALSE(outcome.titleLeft);
    EXPECT_EQ(ReadHost(OnDevice("GAMES\\SAVED.GAM")), Bytes(5));
    EXPECT_FALSE(fs::exists(OnDevice("GAMES\\CHESS.DAT")));
    EXPECT_EQ(ReadHostText(OnDevice("INSTALL.ITL")), "QEVO_ITL\t1\t0\n");
}

// A read-only file the device will not delete is still asked about, and named.
TEST_F(EmuMend, FileTheDeviceCannotDeleteIsAskedAbout) {
    auto chess = MakePackage("CHESS.QPK", Spec("Chess", {FileItem("A.DAT", "1", 30),
                                                         FileItem("B.DAT", "1", 30)}));
    ASSERT_EQ(Install(*chess), 0u);
    fs::permissions(OnDevice("B.DAT"), fs::perms::owner_read);
    core::UninstallOutcome outcome;
    EXPECT_EQ(Uninstall("Chess", &outcome), 0u);
    ASSERT_EQ(m_asked.size(), 1u);
    EXPECT_EQ(m_asked[0].message, 48);
    EXPECT_EQ(m_asked[0].text1, "B.DAT");
    EXPECT_EQ(outcome.notRemoved, std::vector<std::string>{"B.DAT"});
    EXPECT_TRUE(outcome.titleLeft);
    auto list = ListOnDevice();
    ASSERT_EQ(list->GetPackCount(), 1);
    EXPECT_FALSE(list->GetPack(0)->IsComplete());
    EXPECT_EQ(list->GetPack(0)->GetItemCount(), 1);
}

TEST_F(EmuMend, DifferentSpellingsOfOneFileShareItOnTheDevice) {
    auto chess = MakePackage("A.QPK", Spec("Chess", {FileItem("X.DAT", "1", 300)}));
    auto checkers = MakePackage("B.QPK", Spec("Checkers", {FileItem(".\\X.DAT", "1", 300)}));
    auto othello = MakePackage("C.QPK", Spec("Othello", {FileItem("SUB\\..\\X.DAT", "1", 300)}));
    for (CQpkPack* pack : {chess.get(), checkers.get(), othello.get()})
        ASSERT_EQ(Install(*pack), 0u);
    EXPECT_FALSE(fs::exists(OnDevice("SUB")));
    EXPECT_EQ(Uninstall("Chess"), 0u);
    EXPECT_EQ(Uninstall("Othello"), 0u);
    EXPECT_TRUE(fs::exists(OnDevice("X.DAT")));
    EXPECT_EQ(Uninstall("Checkers"), 0u);
    EXPECT_FALSE(fs::exists(OnDevice("X.DAT")));
    EXPECT_EQ(ReadHostText(OnDevice("INSTALL.ITL")), "QEVO_ITL\t1\t0\n");
}

// Other put X.DAT 1 on the device; Suite names X.DAT 2 and then x.dat 1.5: the second file is
// judged against the first one's copy and left alone.
TEST_F(EmuMend, SamePathTwiceInOnePackageKeepsTheNewerCopy) {
    auto other = MakePackage("OTHER.QPK", Spec("Other", {FileItem("X.DAT", "1", 100, 1)}));
    auto suite = MakePackage("SUITE.QPK", Spec("Suite", {FileItem("X.DAT", "2", 200, 2),
                                                         FileItem("x.dat", "1.5", 150, 5)}));
    ASSERT_EQ(Install(*other), 0u);
    ASSERT_EQ(Install(*suite), 0u);
    EXPECT_EQ(ReadHost(OnDevice("X.DAT")), Bytes(200, 2));
    auto list = ListOnDevice();
    ASSERT_EQ(list->GetPackCount(), 2);
    for (int i = 0; i < 2; ++i)
        EXPECT_STREQ(list->GetPack(i)->FindItem("X.DAT")->GetVersion(), "2");
}

TEST_F(EmuMend, RecordedFileThatHasGoneIsWrittenAgainByAnOlderVersion) {
    auto other = MakePackage("OTHER.QPK", Spec("Other", {FileItem("X.DAT", "2", 100, 1)}));
    auto suite = MakePackage("SUITE.QPK", Spec("Suite", {FileItem("X.DAT", "1", 300, 2)}));
    ASSERT_EQ(Install(*other), 0u);
    fs::remove(OnDevice("X.DAT"));
    StartDevice(); // a device whose card was changed behind the program's back
    ASSERT_EQ(Install(*suite), 0u);
    EXPECT_EQ(ReadHost(OnDevice("X.DAT")), Bytes(300, 2));
    auto list = ListOnDevice();
    for (int i = 0; i < 2; ++i)
        EXPECT_STREQ(list->GetPack(i)->FindItem("X.DAT")->GetVersion(), "1");
}

// Room for the file but not for the title list's growth: refused with 58 before anything is
// written, where the device would refuse the file half-way.
TEST_F(EmuMend, NotEnoughRoomCountsTheTitleListsGrowth) {
    ASSERT_EQ(CodeOf([&] { m_list.Load(&m_dest); }), 0u);
    const uint64_t used = fs::file_size(OnDevice("INSTALL.ITL"));
    auto pack = MakePackage("CHESS.QPK", Spec("Chess", {FileItem("BIG.DAT", "1", 5000)}));
    const core::InstallFigures figures = core::MeasureInstall(m_dest, m_list, *pack);
    ASSERT_GT(figures.listGrowth, 0);
    // The file, the list's growth and the side copy of the longer list each save writes.
    const uint64_t room = used + static_cast<uint64_t>(core::RoomNeeded(figures));
    for (uint64_t size : {room - 1, room}) {
        SCOPED_TRACE(size);
        StartDevice({"--size", "c=" + std::to_string(size)});
        core::ProgressFields fields;
        core::ProgressSink sink = fields.Sink();
        sink.hold = [](uint32_t) {};
        g_error.Clear();
        EXPECT_EQ(core::RunInstall(m_dest, m_source, m_list, *pack, sink), ui::IDOK);
        if (size < room) {
            EXPECT_EQ(g_error.GetCode(), ErrCode(58, 59));
            EXPECT_EQ(fs::file_size(OnDevice("INSTALL.ITL")), used);
            EXPECT_FALSE(fs::exists(OnDevice("BIG.DAT")));
        } else {
            EXPECT_EQ(g_error.GetCode(), 0u);
            EXPECT_EQ(ReadHost(OnDevice("BIG.DAT")), Bytes(5000));
            EXPECT_TRUE(ListOnDevice()->GetPack(0)->IsComplete());
        }
    }
}

// Suite overwrites Alpha's older SHARED.DAT and the device falls silent in the middle of it:
// Alpha is partial on the device until it is reinstalled, and after both reinstalls every
// title is complete with its files whole.
TEST_F(EmuMend, BrokenOverwriteOfAnotherTitlesFileLeavesItPartial) {
    auto alpha = MakePackage("ALPHA.QPK", Spec("Alpha", {FileItem("SHARED.DAT", "1", 800, 1),
                                                         FileItem("ALPHA.DAT", "1", 100)}));
    auto suite = MakePackage("SUITE.QPK", Spec("Suite", {FileItem("SUITE.DAT", "1", 100),
                                                         FileItem("SHARED.DAT", "2", 20000, 2)}));
    ASSERT_EQ(Install(*alpha), 0u);
    // The handshake, the commands, the title list and SUITE.DAT take far less than 8000 bytes.
    StartDevice({"--silent-after", "8000"});
    EXPECT_NE(Install(*suite), 0u);

    StartDevice();
    const auto cut = ReadHost(OnDevice("SHARED.DAT")); // the device keeps what arrived
    EXPECT_GT(cut.size(), 0u);
    EXPECT_LT(cut.size(), 20000u);
    EXPECT_NE(cut, Bytes(800, 1));
    auto list = ListOnDevice();
    ASSERT_EQ(list->GetPackCount(), 2);
    EXPECT_FALSE(list->GetPack(0)->IsComplete()) << "Alpha is called complete";
    EXPECT_FALSE(list->GetPack(1)->IsComplete());
    // Alpha's reinstall puts its whole copy back; Suite's then its newer one.
    for (CQpkPack* pack : {alpha.get(), suite.get()}) {
        EXPECT_EQ(CodeOf([&] {
                      core::InstallTitle(m_dest, m_source, *list, *pack, g_msgUpdateStatus,
                                         nullptr);
                  }),
                  0u);
        list = ListOnDevice();
        if (pack == alpha.get()) {
            EXPECT_EQ(ReadHost(OnDevice("SHARED.DAT")), Bytes(800, 1));
            EXPECT_TRUE(list->GetPack(0)->IsComplete());
            EXPECT_FALSE(list->GetPack(1)->IsComplete());
        }
    }
    EXPECT_EQ(ReadHost(OnDevice("SHARED.DAT")), Bytes(20000, 2));
    EXPECT_EQ(ReadHost(OnDevice("ALPHA.DAT")), Bytes(100));
    EXPECT_TRUE(list->GetPack(0)->IsComplete());
    EXPECT_TRUE(list->GetPack(1)->IsComplete());
}

// Suite's install breaks off in the middle of Alpha's SHARED.DAT and the user runs it again:
// the second, whole run leaves both titles complete with every file whole, and no note.
TEST_F(EmuMend, SecondWholeInstallOfTheOverwritingTitleRepairsTheOther) {
    auto alpha = MakePackage("ALPHA.QPK", Spec("Alpha", {FileItem("SHARED.DAT", "1", 800, 1),
                                                         FileItem("ALPHA.DAT", "1", 100)}));
    auto suite = MakePackage("SUITE.QPK", Spec("Suite", {FileItem("SUITE.DAT", "1", 100),
                                                         FileItem("SHARED.DAT", "2", 20000, 2)}));
    ASSERT_EQ(Install(*alpha), 0u);
    EXPECT_NE(InstallAgain(*suite, {"--silent-after", "8000"}), 0u);
    ASSERT_EQ(InstallAgain(*suite), 0u);
    auto list = ListOnDevice();
    ASSERT_EQ(list->GetPackCount(), 2);
    EXPECT_TRUE(list->GetPack(0)->IsComplete()) << "Alpha stays partial";
    EXPECT_TRUE(list->GetPack(1)->IsComplete());
    EXPECT_EQ(ReadHost(OnDevice("SHARED.DAT")), Bytes(20000, 2));
    EXPECT_EQ(ReadHost(OnDevice("ALPHA.DAT")), Bytes(100));
    EXPECT_EQ(ReadHost(OnDevice("SUITE.DAT")), Bytes(100));
    EXPECT_FALSE(fs::exists(OnDevice("INSTALL.IT_")));
    EXPECT_FALSE(fs::exists(OnDevice("INSTALL.IT~")));
}

// Alpha partial for its own reasons (its own install or reinstall broke off in ALPHA.DAT,
// before Suite's install or after Suite's broke off) is never set complete by Suite's whole
// install: ALPHA.DAT is still cut.
TEST_F(EmuMend, TitlePartialForItsOwnReasonsStaysPartial) {
    auto alpha = MakePackage("ALPHA.QPK", Spec("Alpha", {FileItem("SHARED.DAT", "1", 800, 1),
                                                         FileItem("ALPHA.DAT", "1", 20000)}));
    auto suite = MakePackage("SUITE.QPK", Spec("Suite", {FileItem("SUITE.DAT", "1", 100),
                                                         FileItem("SHARED.DAT", "2", 20000, 2)}));
    for (bool suiteBrokeFirst : {false, true}) {
        SCOPED_TRACE(suiteBrokeFirst ? "Alpha's reinstall broke after Suite's install"
                                     : "Alpha's install broke before Suite's");
        fs::remove_all(m_c);
        fs::create_directories(m_c);
        if (suiteBrokeFirst) {
            ASSERT_EQ(InstallAgain(*alpha), 0u);
            EXPECT_NE(InstallAgain(*suite, {"--silent-after", "8000"}), 0u);
        }
        // SHARED.DAT goes whole, ALPHA.DAT is cut.
        EXPECT_NE(InstallAgain(*alpha, {"--silent-after", "8000"}), 0u);
        ASSERT_EQ(InstallAgain(*suite), 0u);
        auto list = ListOnDevice();
        ASSERT_EQ(list->GetPackCount(), 2);
        EXPECT_FALSE(list->GetPack(0)->IsComplete()) << "Alpha is called complete";
        EXPECT_TRUE(list->GetPack(1)->IsComplete());
        EXPECT_LT(fs::file_size(OnDevice("ALPHA.DAT")), 20000u);
        EXPECT_EQ(ReadHost(OnDevice("SHARED.DAT")), Bytes(20000, 2));
        // Alpha's own reinstall still repairs it.
        ASSERT_EQ(InstallAgain(*alpha), 0u);
        list = ListOnDevice();
        EXPECT_TRUE(list->GetPack(0)->IsComplete());
        EXPECT_TRUE(list->GetPack(1)->IsComplete());
        EXPECT_EQ(ReadHost(OnDevice("ALPHA.DAT")), Bytes(20000));
    }
}
