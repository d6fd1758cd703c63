// The install walk and the install run: what ends up on the card and in its title list,
// the per-file decision between titles, cancel, faults and the device's write refusal.
#include "core/install_run.h"
#include "core/size_walk.h"
#include "tests/core/install_fixture.h"

using namespace core_test;

class InstallTest : public InstallFixture {
  protected:
    // Runs the install as the progress dialog does; the status texts seen at each broadcast.
    int Run(CQpkPack& pack) {
        m_statuses.clear();
        ui::hooks().broadcast = [this](unsigned message) {
            if (message != g_msgUpdateStatus)
                return;
            ++m_broadcasts;
            if (m_fields.status) {
                m_statuses.push_back(m_fields.status);
                m_fields.status = nullptr; // taken, as the progress dialog takes it
            }
        };
        ui::hooks().waitCursor = [this](int delta) { m_cursor += delta; };
        core::ProgressSink sink = m_fields.Sink();
        sink.hold = [this](uint32_t ms) { m_held += ms; };
        return core::RunInstall(m_dest, m_source, m_list, pack, sink);
    }

    core::ProgressFields m_fields;
    std::vector<std::string> m_statuses;
    uint32_t m_held = 0;
    int m_cursor = 0; // wait cursors begun and not ended
};

TEST_F(InstallTest, FirstInstallWritesTheFilesAndTheTitleList) {
    auto pack = MakePackage(
        "CHESS.QPK", Spec("Chess", {DirItem("GAMES"), FileItem("C:\\GAMES\\CHESS.DAT", "1.0", 3000),
                                    FileItem("GAMES/EMPTY.DAT", "2", 0),
                                    FileItem("README.TXT", "1.5", 1500, 9)}));
    EXPECT_EQ(Run(*pack), ui::IDOK);
    EXPECT_EQ(g_error.GetCode(), 0u);
    EXPECT_TRUE(m_asked.empty());
    EXPECT_EQ(ListText(), "QEVO_ITL\t1\t1\n"
                          "PACK\tChess\t1\t4\n"
                          "ITEM\tGAMES\t1\t1\n"
                          "ITEM\tGAMES\\CHESS.DAT\t1.0\t0\n"
                          "ITEM\tGAMES\\EMPTY.DAT\t2\t0\n"
                          "ITEM\tREADME.TXT\t1.5\t0\n");
    EXPECT_EQ(ReadHost(m_card / "GAMES" / "CHESS.DAT"), Bytes(3000));
    EXPECT_EQ(ReadHost(m_card / "README.TXT"), Bytes(1500, 9));
    EXPECT_TRUE(fs::exists(m_card / "GAMES" / "EMPTY.DAT"));
    // Progress: sizing first, then the install; the bar ends full and is held.
    ASSERT_GE(m_statuses.size(), 2u);
    EXPECT_EQ(m_statuses[0], "Calculating Sizes...");
    EXPECT_EQ(m_statuses[1], "Installing 'Chess'");
    EXPECT_EQ(m_fields.total, 4500 / 100 + 4500 + 1);
    EXPECT_EQ(m_fields.done, m_fields.total);
    EXPECT_EQ(m_held, 500u);
    EXPECT_EQ(m_cursor, 0);
    EXPECT_STREQ(m_dest.GetPathSegment(psFull), "A:\\");
    EXPECT_STREQ(m_source.GetPathSegment(psFull), "S:\\");
    EXPECT_FALSE(m_source.IsOpen());
}

TEST_F(InstallTest, DoneCounterGrowsByTheBytesCopied) {
    auto pack =
        MakePackage("P.QPK", Spec("P", {FileItem("A.DAT", "1", 2500), FileItem("B.DAT", "1", 10)}));
    int32_t done = 0;
    EXPECT_EQ(Install(*pack, &done), 0u);
    EXPECT_EQ(done, 2510);
}

TEST_F(InstallTest, ZeroBytePackageRunsTheBarFromNothingToFull) {
    auto pack = MakePackage("P.QPK", Spec("P", {DirItem("EMPTYDIR")}));
    EXPECT_EQ(Run(*pack), ui::IDOK);
    EXPECT_EQ(m_fields.total, 1);
    EXPECT_EQ(m_fields.done, 1);
}

TEST_F(InstallTest, ReinstallOfAnUnchangedTitleAsksAndUpdates) {
    auto pack =
        MakePackage("CHESS.QPK", Spec("Chess", {FileItem("GAMES\\CHESS.DAT", "1.0", 3000)}));
    ASSERT_EQ(Install(*pack), 0u);
    // Same size, other content: a rewrite puts the package's content back.
    WriteHost(m_card / "GAMES" / "CHESS.DAT", Bytes(3000, 77));

    m_answers = {ui::IDCANCEL};
    EXPECT_EQ(Run(*pack), ui::IDOK);
    ASSERT_EQ(m_asked.size(), 1u);
    const ui::MessageBoxSpec& q = m_asked[0];
    EXPECT_EQ(q.dialog, 110);
    EXPECT_EQ(q.message, 83);
    EXPECT_EQ(q.icon, ui::Icon::Question);
    EXPECT_EQ(q.button1, 25);
    EXPECT_EQ(q.button2, 26);
    EXPECT_EQ(q.helpContext, 0);
    EXPECT_EQ(q.text1, "Chess");
    EXPECT_EQ(ReadHost(m_card / "GAMES" / "CHESS.DAT"), Bytes(3000, 77)); // No: nothing written

    m_asked.clear();
    m_answers = {ui::IDOK};
    EXPECT_EQ(Run(*pack), ui::IDOK);
    EXPECT_EQ(m_asked.size(), 1u);
    ASSERT_GE(m_statuses.size(), 2u);
    EXPECT_EQ(m_statuses[1], "Updating 'Chess'");
    EXPECT_EQ(ReadHost(m_card / "GAMES" / "CHESS.DAT"), Bytes(3000));
    ASSERT_NE(Entry("Chess"), nullptr);
    EXPECT_TRUE(Entry("Chess")->IsComplete());
    EXPECT_EQ(m_list.GetPackCount(), 1);
}

struct VersionCase {
    const char* name;
    const char* installedVersion;
    const char* newVersion;
    bool overwritten;
    const char* recordedAfter;
};

class SharedFileVersions : public InstallTest, public ::testing::WithParamInterface<VersionCase> {};

// Checkers put SHARED.DAT on the card; Chess brings its own version of it.
TEST_P(SharedFileVersions, DecideByTheVersionOnTheDestination) {
    const VersionCase& c = GetParam();
    auto checkers = MakePackage(
        "CHECKERS.QPK", Spec("Checkers", {FileItem("SHARED.DAT", c.installedVersion, 800, 1),
                                          FileItem("CHECKERS.DAT", "1", 100)}));
    ASSERT_EQ(Install(*checkers), 0u);
    auto chess =
        MakePackage("CHESS.QPK", Spec("Chess", {FileItem("SHARED.DAT", c.newVersion, 900, 2),
                                                FileItem("CHESS.DAT", "1", 100)}));
    const core::InstallFigures figures = core::MeasureInstall(m_dest, m_list, *chess);
    EXPECT_EQ(figures.needed, c.overwritten ? 1000 : 100);
    EXPECT_EQ(figures.replaced, c.overwritten ? 800 : 0);

    ASSERT_EQ(Install(*chess), 0u);
    EXPECT_EQ(ReadHost(m_card / "SHARED.DAT"), c.overwritten ? Bytes(900, 2) : Bytes(800, 1));
    const std::string v = c.recordedAfter;
    EXPECT_EQ(Records("SHARED.DAT"), (std::vector<std::string>{"Checkers:" + v, "Chess:" + v}));
    // The card's list says the same.
    auto onCard = ListOnCard();
    for (int i = 0; i < 2; ++i)
        EXPECT_STREQ(onCard->GetPack(i)->FindItem("SHARED.DAT")->GetVersion(), c.recordedAfter);
}

INSTANTIATE_TEST_SUITE_P(
    Versions, SharedFileVersions,
    ::testing::Values(VersionCase{"NewerOnCardLeftAlone", "2.0", "1.5", false, "2.0"},
                      VersionCase{"OlderOnCardOverwritten", "1.0", "2.0", true, "2.0"},
                      VersionCase{"EqualWrittenAgain", "1.0", "1", true, "1"},
                      VersionCase{"NumbersNotText", "1.10", "1.9", true, "1.9"}),
    [](const auto& info) { return std::string(info.param.name); });

// A reinstall adds the package's new items to the entry it found, with the package's
// versions. Judged against those fresh records, NEW.DAT 1.0 would overwrite Checkers' 2.0.
TEST_F(InstallTest, ReinstallJudgesFilesByTheRecordsFromBeforeTheInstall) {
    auto chess = MakePackage("CHESS.QPK", Spec("Chess", {FileItem("A.DAT", "1", 100)}));
    ASSERT_EQ(Install(*chess), 0u);
    auto checkers =
        MakePackage("CHECKERS.QPK", Spec("Checkers", {FileItem("NEW.DAT", "2.0", 500, 1)}));
    ASSERT_EQ(Install(*checkers), 0u);
    auto chess2 = MakePackage("CHESS2.QPK", Spec("Chess", {FileItem("A.DAT", "1", 100),
                                                           FileItem("NEW.DAT", "1.0", 400, 2)}));
    ASSERT_EQ(Install(*chess2), 0u);
    EXPECT_EQ(ReadHost(m_card / "NEW.DAT"), Bytes(500, 1));
    EXPECT_EQ(Records("NEW.DAT"), (std::vector<std::string>{"Chess:2.0", "Checkers:2.0"}));
    EXPECT_EQ(m_list.GetPackCount(), 2);
}

struct TwiceCase {
    const char* name;
    const char* secondVersion; // of x.dat, after X.DAT 2 in the same package
    bool secondWritten;
    const char* recordedAfter;
};

class SamePathTwice : public InstallTest, public ::testing::WithParamInterface<TwiceCase> {};

// Other put X.DAT 1 on the card; Suite names X.DAT 2 and then x.dat again. The second file is
// judged against the first one's copy, not only against Other's record from before.
TEST_P(SamePathTwice, TheSecondFileIsJudgedAgainstTheFirst) {
    const TwiceCase& c = GetParam();
    auto other = MakePackage("OTHER.QPK", Spec("Other", {FileItem("X.DAT", "1", 100, 1)}));
    ASSERT_EQ(Install(*other), 0u);
    auto suite =
        MakePackage("SUITE.QPK", Spec("Suite", {FileItem("X.DAT", "2", 200, 2),
                                                FileItem("x.dat", c.secondVersion, 150, 5)}));
    const core::InstallFigures figures = core::MeasureInstall(m_dest, m_list, *suite);
    EXPECT_EQ(figures.needed, c.secondWritten ? 350 : 200);
    EXPECT_EQ(figures.replaced, c.secondWritten ? 300 : 100);

    ASSERT_EQ(Install(*suite), 0u);
    EXPECT_EQ(ReadHost(m_card / "X.DAT"), c.secondWritten ? Bytes(150, 5) : Bytes(200, 2));
    const std::string v = c.recordedAfter;
    EXPECT_EQ(Records("X.DAT"), (std::vector<std::string>{"Other:" + v, "Suite:" + v}));
    auto onCard = ListOnCard();
    ASSERT_EQ(onCard->GetPackCount(), 2);
    for (int i = 0; i < 2; ++i) {
        EXPECT_TRUE(onCard->GetPack(i)->IsComplete());
        EXPECT_STREQ(onCard->GetPack(i)->FindItem("X.DAT")->GetVersion(), c.recordedAfter);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, SamePathTwice,
                         ::testing::Values(TwiceCase{"OlderSecondLeftAlone", "1.5", false, "2"},
                                           TwiceCase{"EqualSecondWrittenAgain", "2", true, "2"},
                                           TwiceCase{"NewerSecondWritten", "3", true, "3"}),
                         [](const auto& info) { return std::string(info.param.name); });

// The list records Other's X.DAT 2, but the file has gone from the card: an older package's
// copy is written, or the titles would be complete with the file missing.
TEST_F(InstallTest, RecordedFileThatHasGoneIsWrittenAgainByAnOlderVersion) {
    auto other = MakePackage("OTHER.QPK", Spec("Other", {FileItem("X.DAT", "2", 100, 1)}));
    ASSERT_EQ(Install(*other), 0u);
    fs::remove(m_card / "X.DAT");
    auto suite = MakePackage("SUITE.QPK", Spec("Suite", {FileItem("X.DAT", "1", 300, 2)}));
    const core::InstallFigures figures = core::MeasureInstall(m_dest, m_list, *suite);
    EXPECT_EQ(figures.needed, 300);
    EXPECT_EQ(figures.replaced, 0);
    ASSERT_EQ(Install(*suite), 0u);
    EXPECT_EQ(ReadHost(m_card / "X.DAT"), Bytes(300, 2));
    EXPECT_EQ(Records("X.DAT"), (std::vector<std::string>{"Other:1", "Suite:1"}));
}

TEST_F(InstallTest, SamePathsOfAnotherTitleMakeASecondEntry) {
    auto a = MakePackage("A.QPK", Spec("Chess", {FileItem("A.DAT", "1", 10)}));
    ASSERT_EQ(Install(*a), 0u);
    auto b = MakePackage("B.QPK", Spec("Chess", {FileItem("B.DAT", "1", 10)}));
    ASSERT_EQ(Install(*b), 0u);
    EXPECT_EQ(m_list.GetPackCount(), 2);
}

TEST_F(InstallTest, CancelDuringTheCopyLeavesThePartialEntryAndNoPartialFile) {
    auto pack = MakePackage(
        "CHESS.QPK", Spec("Chess", {FileItem("FIRST.DAT", "1", 100), FileItem("BIG.DAT", "1", 6000),
                                    FileItem("LAST.DAT", "1", 100)}));
    // Pump passes: sizing 1 + 3 items; install 1 + item 1 + its block, item 2, block 1 ...
    int pumpsBeforeCopy = 0;
    // The file being written is a temporary beside its name until it is whole.
    auto writing = [&] {
        for (const auto& entry : fs::directory_iterator(m_card))
            if (entry.path().extension() == ".TMP" && entry.file_size() >= 2048)
                return true;
        return false;
    };
    m_onPump = [&] {
        if (fs::exists(m_card / "FIRST.DAT") && writing() && !theApp.IsCancelRequested()) {
            pumpsBeforeCopy = m_pumps;
            theApp.RequestCancel();
        }
    };
    EXPECT_EQ(Run(*pack), ui::IDCANCEL);
    EXPECT_NE(pumpsBeforeCopy, 0);
    EXPECT_EQ(g_error.GetCode(), 0u);
    EXPECT_TRUE(fs::exists(m_card / "FIRST.DAT"));
    EXPECT_FALSE(fs::exists(m_card / "BIG.DAT"));
    EXPECT_FALSE(fs::exists(m_card / "LAST.DAT"));
    EXPECT_FALSE(writing());
    auto onCard = ListOnCard();
    ASSERT_EQ(onCard->GetPackCount(), 1);
    EXPECT_FALSE(onCard->GetPack(0)->IsComplete());
    EXPECT_EQ(onCard->GetPack(0)->GetItemCount(), 3);
}

TEST_F(InstallTest, CancelWhileSizingWritesNothing) {
    auto pack = MakePackage("CHESS.QPK", Spec("Chess", {FileItem("A.DAT", "1", 100)}));
    CancelAtPump(1);
    EXPECT_EQ(Run(*pack), ui::IDCANCEL);
    EXPECT_TRUE(m_asked.empty());
    EXPECT_FALSE(fs::exists(m_card / "INSTALL.ITL"));
    EXPECT_FALSE(fs::exists(m_card / "A.DAT"));
}

// The title list is written before the first file, so its growth counts towards the room:
// a card with room for the files but not for the longer list is refused before anything is
// written, and the figure is exactly what the list grows by.
TEST_F(InstallTest, NotEnoughRoomRaises58BeforeAnythingIsWritten) {
    UseFaultyDestination();
    ASSERT_EQ(CodeOf([&] { m_list.Load(&m_dest); }), 0u); // the empty list the program makes
    const int64_t listBefore = static_cast<int64_t>(fs::file_size(m_card / "INSTALL.ITL"));
    auto pack = MakePackage("CHESS.QPK", Spec("Chess", {FileItem("A.DAT", "1", 3000)}));
    const core::InstallFigures figures = core::MeasureInstall(m_dest, m_list, *pack);
    ASSERT_GT(figures.listGrowth, 0);
    // The saves also write the longer list whole as a side copy beside the list.
    ASSERT_GT(figures.listCopy, figures.listGrowth);
    const int64_t room = 3000 + figures.listGrowth + figures.listCopy;
    for (int64_t free : {int64_t{2999}, room - 1}) {
        SCOPED_TRACE(free);
        g_error.Clear();
        m_faulty.freeBytes = free;
        EXPECT_EQ(Run(*pack), ui::IDOK);
        EXPECT_EQ(g_error.GetCode(), ErrCode(58, 59));
        EXPECT_EQ(m_cursor, 0);
        EXPECT_EQ(fs::file_size(m_card / "INSTALL.ITL"), static_cast<uint64_t>(listBefore));
        EXPECT_FALSE(fs::exists(m_card / "A.DAT"));
    }

    g_error.Clear();
    m_faulty.freeBytes = room; // exactly enough
    EXPECT_EQ(Run(*pack), ui::IDOK);
    EXPECT_EQ(g_error.GetCode(), 0u);
    EXPECT_TRUE(fs::exists(m_card / "A.DAT"));
    EXPECT_EQ(static_cast<int64_t>(fs::file_size(m_card / "INSTALL.ITL")) - listBefore,
              figures.listGrowth);
}

struct RefusalCase {
    const char* name;
    int opensAllowed; // each save of the title list opens two files: its side copy, the list
    uint32_t code;
    const char* text1;
    bool listOnCard;
};

class WriteRefusal : public InstallTest, public ::testing::WithParamInterface<RefusalCase> {};

TEST_P(WriteRefusal, BecomesTheMessageOfWhatWasWritten) {
    const RefusalCase& c = GetParam();
    UseFaultyDestination();
    m_faulty.refuseOpenAfter = c.opensAllowed;
    auto pack = MakePackage(
        "CHESS.QPK", Spec("Chess", {DirItem("GAMES"), FileItem("C:\\GAMES\\CHESS.DAT", "1", 100),
                                    FileItem("GAMES\\MORE.DAT", "1", 100)}));
    EXPECT_EQ(Run(*pack), ui::IDOK);
    EXPECT_EQ(g_error.GetCode(), c.code);
    EXPECT_EQ(g_error.m_helpContext, 17);
    EXPECT_STREQ(g_error.m_szText1, c.text1);
    EXPECT_EQ(fs::exists(m_card / "INSTALL.ITL"), c.listOnCard);
    if (c.listOnCard) {
        EXPECT_FALSE(ListOnCard()->GetPack(0)->IsComplete());
    }
    EXPECT_FALSE(m_source.IsOpen());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, WriteRefusal,
    ::testing::Values(RefusalCase{"BeforeAnything", 0, ErrCode(85, 66), "", false},
                      RefusalCase{"AtTheFirstList", 1, ErrCode(85, 66), "", false},
                      RefusalCase{"AtTheFirstFile", 2, ErrCode(84, 65), "CHESS.DAT", true},
                      RefusalCase{"AtTheSecondFile", 3, ErrCode(84, 65), "MORE.DAT", true},
                      RefusalCase{"AtTheFinalSideCopy", 4, ErrCode(84, 65), "INSTALL.ITL", true},
                      RefusalCase{"AtTheFinalList", 5, ErrCode(84, 65), "INSTALL.ITL", true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(InstallTest, RefusedReinstallOfACompleteUnchangedTitleStaysComplete) {
    auto pack = MakePackage("CHESS.QPK", Spec("Chess", {FileItem("A.DAT", "1", 100)}));
    ASSERT_EQ(Install(*pack), 0u);
    UseFaultyDestination();
    m_faulty.refuseOpenAfter = 2; // the partial list goes out, the file is refused
    EXPECT_EQ(Install(*pack), ErrCode(84, 65));
    EXPECT_TRUE(Entry("Chess")->IsComplete());
}

TEST_F(InstallTest, LinkFallingSilentMidFileLeavesItPartialAndAReinstallCompletes) {
    UseFaultyDestination();
    auto pack = MakePackage(
        "CHESS.QPK", Spec("Chess", {FileItem("A.DAT", "1", 3000), FileItem("B.DAT", "1", 100)}));
    // Let the title list through, then cut the link 1500 bytes into A.DAT.
    m_faulty.silentAfterBytes = -1;
    m_onPump = [&] {
        if (m_faulty.writeOpens == 2 && m_faulty.silentAfterBytes < 0) // side copy, list
            m_faulty.silentAfterBytes = m_faulty.written + 1500;
    };
    EXPECT_EQ(Install(*pack), ErrCode(70, 55));
    // The device keeps what it received (see the emulator's tests); this stand-in is a card
    // folder, where a file lands only whole.
    EXPECT_FALSE(fs::exists(m_card / "A.DAT"));
    EXPECT_FALSE(fs::exists(m_card / "B.DAT"));
    EXPECT_FALSE(ListOnCard()->GetPack(0)->IsComplete());

    m_onPump = nullptr;
    m_faulty.silentAfterBytes = -1;
    EXPECT_EQ(Install(*pack), 0u);
    EXPECT_EQ(ReadHost(m_card / "A.DAT"), Bytes(3000));
    EXPECT_EQ(ReadHost(m_card / "B.DAT"), Bytes(100));
    auto onCard = ListOnCard();
    ASSERT_EQ(onCard->GetPackCount(), 1);
    EXPECT_TRUE(onCard->GetPack(0)->IsComplete());
}

// A package file cut short after it was listed: the copy comes up short, which is the
// package being damaged; the title must stay partial rather than be recorded complete.
TEST_F(InstallTest, TruncatedPackageRaises71AndTheTitleStaysPartial) {
    auto pack = MakePackage("CHESS.QPK", Spec("Chess", {FileItem("A.DAT", "1", 5000)}));
    fs::resize_file(m_packages / "CHESS.QPK", fs::file_size(m_packages / "CHESS.QPK") - 2000);
    EXPECT_EQ(Run(*pack), ui::IDOK);
    EXPECT_EQ(ErrMessage(g_error.GetCode()), 71);
    EXPECT_STREQ(g_error.m_szText1, "CHESS.QPK");
    EXPECT_FALSE(fs::exists(m_card / "A.DAT"));
    auto onCard = ListOnCard();
    ASSERT_EQ(onCard->GetPackCount(), 1);
    EXPECT_FALSE(onCard->GetPack(0)->IsComplete());
}

struct OverwriteCase {
    const char* name;
    bool device;     // a destination that is not a PC drive, where the link falls silent; else
                     // a cancel on the card
    bool alphaFirst; // which title is reinstalled first to repair it
};

class BrokenOverwrite : public InstallTest, public ::testing::WithParamInterface<OverwriteCase> {
  protected:
    uint32_t InstallInto(CItlFile& list, CQpkPack& pack) {
        return CodeOf(
            [&] { core::InstallTitle(m_dest, m_source, list, pack, g_msgUpdateStatus, nullptr); });
    }
};

// Suite overwrites Alpha's older SHARED.DAT and the copy breaks off half-way. On a PC drive
// the old copy stays whole (the new one replaces it only when complete) and Alpha stays
// complete; on the device, which keeps a cut file (tested against trellan-emu), Alpha is
// recorded partial, with a note naming Suite and the file. Reinstalling either title repairs
// it, and after both every title is complete with its files whole.
TEST_P(BrokenOverwrite, LeavesEveryCompleteTitleWhole) {
    const OverwriteCase& c = GetParam();
    if (c.device)
        UseFaultyDestination();
    auto alpha = MakePackage("ALPHA.QPK", Spec("Alpha", {FileItem("SHARED.DAT", "1", 800, 1),
                                                         FileItem("ALPHA.DAT", "1", 100)}));
    auto suite = MakePackage("SUITE.QPK", Spec("Suite", {FileItem("SUITE.DAT", "1", 100),
                                                         FileItem("SHARED.DAT", "2", 3000, 2)}));
    ASSERT_EQ(Install(*alpha), 0u);
    // Suite writes its list, SUITE.DAT and then SHARED.DAT: break off after its first block.
    int32_t done = 0;
    m_onPump = [&] {
        if (done < 100 + 1024) // SUITE.DAT and SHARED.DAT's first block
            return;
        if (!c.device)
            theApp.RequestCancel();
        else if (m_faulty.silentAfterBytes < 0)
            m_faulty.silentAfterBytes = m_faulty.written + 500;
    };
    EXPECT_EQ(Install(*suite, &done), c.device ? ErrCode(70, 55) : 0u);
    m_onPump = nullptr;
    theApp.m_bCancel = 0;
    m_faulty.silentAfterBytes = -1;
    EXPECT_EQ(ReadHost(m_card / "SHARED.DAT"), Bytes(800, 1)); // the old copy, whole
    auto list = ListOnCard();
    ASSERT_EQ(list->GetPackCount(), 2);
    EXPECT_EQ(list->GetPack(0)->IsComplete(), !c.device);
    EXPECT_FALSE(list->GetPack(1)->IsComplete());
    // The list says what the destination holds until the new copy is whole.
    EXPECT_STREQ(list->GetPack(1)->FindItem("SHARED.DAT")->GetVersion(), "1");

    // Only the device notes why Alpha is partial; a card folder has nothing to note.
    EXPECT_EQ(fs::exists(m_card / "INSTALL.IT_"), c.device);

    // Either reinstall repairs the title whose file was cut: Alpha's puts its own copy back,
    // Suite's, which noted Alpha, writes its copy whole and sets Alpha complete again.
    CQpkPack* first = c.alphaFirst ? alpha.get() : suite.get();
    CQpkPack* second = c.alphaFirst ? suite.get() : alpha.get();
    ASSERT_EQ(InstallInto(*list, *first), 0u);
    EXPECT_EQ(ReadHost(m_card / "SHARED.DAT"), c.alphaFirst ? Bytes(800, 1) : Bytes(3000, 2));
    list = ListOnCard();
    EXPECT_TRUE(list->GetPack(0)->IsComplete());
    EXPECT_EQ(list->GetPack(1)->IsComplete(), !c.alphaFirst);
    EXPECT_FALSE(fs::exists(m_card / "INSTALL.IT_"));
    ASSERT_EQ(InstallInto(*list, *second), 0u);
    list = ListOnCard();
    EXPECT_EQ(ReadHost(m_card / "SHARED.DAT"), Bytes(3000, 2));
    EXPECT_EQ(ReadHost(m_card / "ALPHA.DAT"), Bytes(100));
    EXPECT_TRUE(list->GetPack(0)->IsComplete());
    EXPECT_TRUE(list->GetPack(1)->IsComplete());
}

INSTANTIATE_TEST_SUITE_P(Cases, BrokenOverwrite,
                         ::testing::Values(OverwriteCase{"DeviceReinstallAlpha", true, true},
                                           OverwriteCase{"DeviceReinstallSuite", true, false},
                                           OverwriteCase{"CardCancelReinstallAlpha", false, true},
                                           OverwriteCase{"CardCancelReinstallSuite", false, false}),
                         [](const auto& info) { return std::string(info.param.name); });

// While the overwrite runs on the device the list there calls Alpha partial; once it is whole,
// Alpha is complete again, and a title whose files were not touched never changes.
TEST_F(InstallTest, WholeOverwriteSetsTheOtherTitleBack) {
    auto alpha = MakePackage("ALPHA.QPK", Spec("Alpha", {FileItem("SHARED.DAT", "1", 800, 1)}));
    auto beta = MakePackage("BETA.QPK", Spec("Beta", {FileItem("BETA.DAT", "1", 100)}));
    auto suite = MakePackage("SUITE.QPK", Spec("Suite", {FileItem("SHARED.DAT", "2", 3000, 2)}));
    UseFaultyDestination();
    ASSERT_EQ(Install(*alpha), 0u);
    ASSERT_EQ(Install(*beta), 0u);
    std::string during;
    int32_t done = 0;
    m_onPump = [&] {
        if (during.empty() && done > 0)
            during = ListText();
    };
    ASSERT_EQ(Install(*suite, &done), 0u);
    EXPECT_EQ(during, "QEVO_ITL\t1\t3\n"
                      "PACK\tAlpha\t0\t1\nITEM\tSHARED.DAT\t1\t0\n"
                      "PACK\tBeta\t1\t1\nITEM\tBETA.DAT\t1\t0\n"
                      "PACK\tSuite\t0\t1\nITEM\tSHARED.DAT\t1\t0\n");
    EXPECT_EQ(ListText(), "QEVO_ITL\t1\t3\n"
                          "PACK\tAlpha\t1\t1\nITEM\tSHARED.DAT\t2\t0\n"
                          "PACK\tBeta\t1\t1\nITEM\tBETA.DAT\t1\t0\n"
                          "PACK\tSuite\t1\t1\nITEM\tSHARED.DAT\t2\t0\n");
}

// The note Suite's broken install leaves beside the list names Suite and Alpha's SHARED.DAT,
// and the room check counts it. Suite's whole reinstall sets Alpha complete only by a note
// that reads whole and names a title still in the list; any other note is removed unused.
TEST_F(InstallTest, OverwriteNoteIsTrustedOnlyWhole) {
    struct NoteCase {
        const char* name;
        std::function<void(const fs::path&)> tamper;
        bool alphaComplete;
    };
    const std::vector<NoteCase> cases = {
        {"Whole", [](const fs::path&) {}, true},
        {"CutShort", [](const fs::path& note) { fs::resize_file(note, fs::file_size(note) - 1); },
         false},
        {"NamesAGoneTitle",
         [](const fs::path& note) {
             std::string text = ReadHostText(note);
             text.replace(text.find("Suite"), 5, "Gamma");
             WriteHost(note, std::vector<uint8_t>(text.begin(), text.end()));
         },
         false},
    };
    auto alpha = MakePackage("ALPHA.QPK", Spec("Alpha", {FileItem("SHARED.DAT", "1", 800, 1),
                                                         FileItem("ALPHA.DAT", "1", 100)}));
    auto suite = MakePackage("SUITE.QPK", Spec("Suite", {FileItem("SUITE.DAT", "1", 100),
                                                         FileItem("SHARED.DAT", "2", 3000, 2)}));
    UseFaultyDestination();
    for (const NoteCase& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(m_card);
        fs::create_directories(m_card);
        CItlFile fresh;
        ASSERT_EQ(CodeOf([&] { fresh.Load(&m_dest); }), 0u);
        ASSERT_EQ(CodeOf([&] {
                      core::InstallTitle(m_dest, m_source, fresh, *alpha, g_msgUpdateStatus,
                                         nullptr);
                  }),
                  0u);
        const core::InstallFigures figures = core::MeasureInstall(m_dest, fresh, *suite);
        int32_t done = 0;
        m_onPump = [&] {
            if (done >= 100 + 1024 && m_faulty.silentAfterBytes < 0)
                m_faulty.silentAfterBytes = m_faulty.written + 500;
        };
        EXPECT_NE(CodeOf([&] {
                      core::InstallTitle(m_dest, m_source, fresh, *suite, g_msgUpdateStatus, &done);
                  }),
                  0u);
        m_onPump = nullptr;
        m_faulty.silentAfterBytes = -1;
        const fs::path note = m_card / "INSTALL.IT_";
        ASSERT_TRUE(fs::exists(note));
        EXPECT_EQ(ReadHostText(note), "QEVO_ITL\t1\t2\n"
                                      "PACK\tSuite\t0\t0\n"
                                      "PACK\tAlpha\t0\t1\nITEM\tSHARED.DAT\t1\t0\n");
        EXPECT_EQ(static_cast<int64_t>(fs::file_size(note)), figures.note);
        c.tamper(note);

        auto list = ListOnCard();
        ASSERT_EQ(CodeOf([&] {
                      core::InstallTitle(m_dest, m_source, *list, *suite, g_msgUpdateStatus,
                                         nullptr);
                  }),
                  0u);
        list = ListOnCard();
        EXPECT_EQ(list->GetPack(0)->IsComplete(), c.alphaComplete);
        EXPECT_TRUE(list->GetPack(1)->IsComplete());
        EXPECT_EQ(ReadHost(m_card / "SHARED.DAT"), Bytes(3000, 2));
        EXPECT_FALSE(fs::exists(note));
    }
}

// Suite's broken install noted Alpha's SHARED.DAT; then Gamma's install breaks off in another
// file of Alpha's. Suite's whole reinstall makes SHARED.DAT whole but not Gamma's cut: Alpha
// stays partial.
TEST_F(InstallTest, NotedTitleCutByAnotherInstallStaysPartial) {
    auto alpha = MakePackage("ALPHA.QPK", Spec("Alpha", {FileItem("SHARED.DAT", "1", 800, 1),
                                                         FileItem("OTHER.DAT", "1", 800, 3)}));
    auto suite = MakePackage("SUITE.QPK", Spec("Suite", {FileItem("SUITE.DAT", "1", 100),
                                                         FileItem("SHARED.DAT", "2", 3000, 2)}));
    auto gamma = MakePackage("GAMMA.QPK", Spec("Gamma", {FileItem("OTHER.DAT", "2", 3000, 4)}));
    UseFaultyDestination();
    ASSERT_EQ(Install(*alpha), 0u);
    // Each broken install falls silent after the first block of the file it writes over.
    const auto breakAfter = [&](CQpkPack& pack, int32_t bytes) {
        auto list = ListOnCard();
        int32_t done = 0;
        m_onPump = [&] {
            if (done >= bytes && m_faulty.silentAfterBytes < 0)
                m_faulty.silentAfterBytes = m_faulty.written + 500;
        };
        EXPECT_NE(CodeOf([&] {
                      core::InstallTitle(m_dest, m_source, *list, pack, g_msgUpdateStatus, &done);
                  }),
                  0u);
        m_onPump = nullptr;
        m_faulty.silentAfterBytes = -1;
    };
    breakAfter(*suite, 100 + 1024);
    ASSERT_TRUE(fs::exists(m_card / "INSTALL.IT_"));
    breakAfter(*gamma, 1024);
    EXPECT_NE(ReadHost(m_card / "OTHER.DAT"), Bytes(3000, 4));
    auto list = ListOnCard();
    ASSERT_EQ(CodeOf([&] {
                  core::InstallTitle(m_dest, m_source, *list, *suite, g_msgUpdateStatus, nullptr);
              }),
              0u);
    list = ListOnCard();
    ASSERT_EQ(list->GetPackCount(), 3);
    EXPECT_FALSE(list->GetPack(0)->IsComplete()) << "Alpha is called complete";
    EXPECT_TRUE(list->GetPack(1)->IsComplete());
    EXPECT_EQ(ReadHost(m_card / "SHARED.DAT"), Bytes(3000, 2));
}

// Alpha, noted by Suite's broken install, is uninstalled and the link is lost at the
// uninstall's last save: the list still records Alpha's removed files. Suite's whole
// reinstall leaves Alpha partial, since its uninstall took it out of the note.
TEST_F(InstallTest, NotedTitleWhoseUninstallBrokeOffStaysPartial) {
    auto alpha = MakePackage("ALPHA.QPK", Spec("Alpha", {FileItem("SHARED.DAT", "1", 800, 1),
                                                         FileItem("OTHER.DAT", "1", 800, 3)}));
    auto suite = MakePackage("SUITE.QPK", Spec("Suite", {FileItem("SUITE.DAT", "1", 100),
                                                         FileItem("SHARED.DAT", "2", 3000, 2)}));
    UseFaultyDestination();
    ASSERT_EQ(Install(*alpha), 0u);
    auto list = ListOnCard();
    int32_t done = 0;
    m_onPump = [&] {
        if (done >= 100 + 1024 && m_faulty.silentAfterBytes < 0)
            m_faulty.silentAfterBytes = m_faulty.written + 500;
    };
    EXPECT_NE(CodeOf([&] {
                  core::InstallTitle(m_dest, m_source, *list, *suite, g_msgUpdateStatus, &done);
              }),
              0u);
    m_faulty.silentAfterBytes = -1;
    ASSERT_TRUE(fs::exists(m_card / "INSTALL.IT_"));

    list = ListOnCard();
    m_onPump = nullptr;
    // The first save (side copy and list) goes; the last is refused as the link is lost.
    m_faulty.refuseOpenAfter = m_faulty.writeOpens + 2;
    m_faulty.failure = ErrCode(70, 55);
    CodeOf([&] { core::UninstallTitle(m_dest, *list, *list->GetPack(0), nullptr); });
    m_faulty.refuseOpenAfter = -1;
    EXPECT_FALSE(fs::exists(m_card / "OTHER.DAT"));
    list = ListOnCard();
    ASSERT_EQ(list->GetPackCount(), 2);
    ASSERT_NE(list->GetPack(0)->FindItem("OTHER.DAT"), nullptr);

    ASSERT_EQ(CodeOf([&] {
                  core::InstallTitle(m_dest, m_source, *list, *suite, g_msgUpdateStatus, nullptr);
              }),
              0u);
    list = ListOnCard();
    EXPECT_FALSE(list->GetPack(0)->IsComplete()) << "Alpha is called complete";
    EXPECT_TRUE(list->GetPack(1)->IsComplete());
}

// Suite's broken install noted Alpha; Alpha then loses OTHER.DAT. Suite's whole reinstall
// must leave Alpha partial: by hand, or by an uninstall of Alpha that broke off after the
// note outlived Suite's earlier whole reinstall (the device silent at the note's removal,
// which fails that run).
TEST_F(InstallTest, ANoteSetsATitleCompleteOnlyWithEveryFileThere) {
    struct Case {
        const char* name;
        bool noteOutlivesAReinstall;
    };
    for (const Case& c : {Case{"FileRemovedByHand", false}, Case{"DormantNote", true}}) {
        SCOPED_TRACE(c.name);
        fs::remove_all(m_card);
        fs::create_directories(m_card);
        UseFaultyDestination();
        auto alpha = MakePackage("ALPHA.QPK", Spec("Alpha", {FileItem("SHARED.DAT", "1", 800, 1),
                                                             FileItem("OTHER.DAT", "1", 800, 3)}));
        auto suite = MakePackage(
            "SUITE.QPK",
            Spec("Suite", {FileItem("SUITE.DAT", "1", 100), FileItem("SHARED.DAT", "2", 3000, 2)}));
        auto list = ListOnCard();
        const auto install = [&](CQpkPack& pack, int32_t* pDone) {
            return CodeOf([&] {
                core::InstallTitle(m_dest, m_source, *list, pack, g_msgUpdateStatus, pDone);
            });
        };
        ASSERT_EQ(install(*alpha, nullptr), 0u);
        int32_t done = 0;
        m_onPump = [&] {
            if (done >= 100 + 1024 && m_faulty.silentAfterBytes < 0)
                m_faulty.silentAfterBytes = m_faulty.written + 500;
        };
        EXPECT_NE(install(*suite, &done), 0u);
        m_onPump = nullptr;
        m_faulty.silentAfterBytes = -1;
        ASSERT_TRUE(fs::exists(m_card / "INSTALL.IT_"));
        list = ListOnCard();

        if (c.noteOutlivesAReinstall) {
            m_faulty.pullAtRemove = "A:\\INSTALL.IT_";
            m_faulty.pullCalls = 1;
            EXPECT_EQ(install(*suite, nullptr), ErrCode(70, 55));
            m_faulty.pullAtRemove.clear();
            ASSERT_TRUE(fs::exists(m_card / "INSTALL.IT_"));
            list = ListOnCard();
            ASSERT_TRUE(list->GetPack(0)->IsComplete());
            // Alpha's uninstall removes OTHER.DAT; its last save is refused, the link lost.
            m_faulty.refuseOpenAfter = m_faulty.writeOpens + 2;
            m_faulty.failure = ErrCode(70, 55);
            CodeOf([&] { core::UninstallTitle(m_dest, *list, *list->GetPack(0), nullptr); });
            m_faulty.refuseOpenAfter = -1;
            list = ListOnCard();
        } else {
            fs::remove(m_card / "OTHER.DAT");
        }
        ASSERT_FALSE(fs::exists(m_card / "OTHER.DAT"));
        ASSERT_NE(list->GetPack(0)->FindItem("OTHER.DAT"), nullptr);

        ASSERT_EQ(install(*suite, nullptr), 0u);
        list = ListOnCard();
        EXPECT_FALSE(list->GetPack(0)->IsComplete()) << "Alpha is called complete";
        EXPECT_TRUE(list->GetPack(1)->IsComplete());
        EXPECT_FALSE(fs::exists(m_card / "INSTALL.IT_"));
    }
}

// A note names a file of Alpha's that Suite's package no longer holds: Suite's whole install
// writes nothing over it, and Alpha stays partial.
TEST_F(InstallTest, ANotedFileTheInstallDoesNotWriteKeepsTheTitlePartial) {
    UseFaultyDestination();
    auto alpha = MakePackage("ALPHA.QPK", Spec("Alpha", {FileItem("SHARED.DAT", "1", 800, 1),
                                                         FileItem("ALPHA.DAT", "1", 100)}));
    auto suite = MakePackage("SUITE.QPK", Spec("Suite", {FileItem("SUITE.DAT", "1", 100),
                                                         FileItem("SHARED.DAT", "2", 3000, 2)}));
    auto smaller = MakePackage("SUITE2.QPK", Spec("Suite", {FileItem("SUITE.DAT", "1", 100)}));
    ASSERT_EQ(Install(*alpha), 0u);
    int32_t done = 0;
    m_onPump = [&] {
        if (done >= 100 + 1024 && m_faulty.silentAfterBytes < 0)
            m_faulty.silentAfterBytes = m_faulty.written + 500;
    };
    EXPECT_NE(Install(*suite, &done), 0u);
    m_onPump = nullptr;
    m_faulty.silentAfterBytes = -1;
    ASSERT_TRUE(fs::exists(m_card / "INSTALL.IT_"));
    auto list = ListOnCard();
    ASSERT_EQ(CodeOf([&] {
                  core::InstallTitle(m_dest, m_source, *list, *smaller, g_msgUpdateStatus, nullptr);
              }),
              0u);
    list = ListOnCard();
    ASSERT_EQ(list->GetPackCount(), 2);
    EXPECT_FALSE(list->GetPack(0)->IsComplete()) << "Alpha is called complete";
    EXPECT_TRUE(list->GetPack(1)->IsComplete());
}
