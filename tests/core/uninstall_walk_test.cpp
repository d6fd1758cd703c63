// The uninstall walk and run: shared files kept, own files deleted, what cannot be deleted
// asked about, and the title list on the card in step.
#include "core/uninstall_run.h"
#include "tests/core/install_fixture.h"

using namespace core_test;

class UninstallTest : public InstallFixture {
  protected:
    void InstallBoth() {
        m_chess = MakePackage(
            "CHESS.QPK", Spec("Chess", {DirItem("GAMES"), FileItem("GAMES\\CHESS.DAT", "1", 300),
                                        FileItem("SHARED.DAT", "1", 200)}));
        m_checkers =
            MakePackage("CHECKERS.QPK", Spec("Checkers", {FileItem("SHARED.DAT", "1", 200),
                                                          FileItem("CHECKERS.DAT", "1", 100)}));
        ASSERT_EQ(Install(*m_chess), 0u);
        ASSERT_EQ(Install(*m_checkers), 0u);
    }
    std::unique_ptr<CQpkPack> m_chess, m_checkers;
};

TEST_F(UninstallTest, SharedFileStaysUntilTheLastTitleGoes) {
    InstallBoth();
    EXPECT_EQ(Uninstall("Chess"), 0u);
    EXPECT_TRUE(m_asked.empty());
    EXPECT_FALSE(fs::exists(m_card / "GAMES"));
    EXPECT_TRUE(fs::exists(m_card / "SHARED.DAT"));
    EXPECT_EQ(Entry("Chess"), nullptr);
    auto onCard = ListOnCard();
    ASSERT_EQ(onCard->GetPackCount(), 1);
    EXPECT_STREQ(onCard->GetPack(0)->GetTitle(), "Checkers");

    EXPECT_EQ(Uninstall("Checkers"), 0u);
    EXPECT_FALSE(fs::exists(m_card / "SHARED.DAT"));
    EXPECT_FALSE(fs::exists(m_card / "CHECKERS.DAT"));
    EXPECT_EQ(ListText(), "QEVO_ITL\t1\t0\n");
    EXPECT_STREQ(m_dest.GetPathSegment(psFull), "A:\\");
}

TEST_F(UninstallTest, TitleAllOfWhoseFilesAreSharedDeletesNothing) {
    m_chess = MakePackage("CHESS.QPK", Spec("Chess", {FileItem("SHARED.DAT", "1", 200)}));
    m_checkers = MakePackage("CHECKERS.QPK", Spec("Checkers", {FileItem("SHARED.DAT", "1", 200)}));
    ASSERT_EQ(Install(*m_chess), 0u);
    ASSERT_EQ(Install(*m_checkers), 0u);
    EXPECT_EQ(Uninstall("Checkers"), 0u);
    EXPECT_TRUE(fs::exists(m_card / "SHARED.DAT"));
    EXPECT_EQ(Entry("Checkers"), nullptr);
    EXPECT_EQ(m_list.GetPackCount(), 1);
}

struct InUseCase {
    const char* name;
    int answer;
    bool completeAfter;
    int itemsAfter;
    bool ownFileGone;
};

class FileInUse : public UninstallTest, public ::testing::WithParamInterface<InUseCase> {};

// Chess: GAMES, GAMES\CHESS.DAT, SHARED.DAT (shared), LAST.DAT (in use). The walk goes from
// the last item to the first, so LAST.DAT is asked about before anything is deleted.
TEST_P(FileInUse, AsksAndFollowsTheAnswer) {
    const InUseCase& c = GetParam();
    UseFaultyDestination();
    m_chess = MakePackage(
        "CHESS.QPK",
        Spec("Chess", {DirItem("GAMES"), FileItem("GAMES\\CHESS.DAT", "1", 300),
                       FileItem("SHARED.DAT", "1", 200), FileItem("LAST.DAT", "1", 10)}));
    m_checkers = MakePackage("CHECKERS.QPK", Spec("Checkers", {FileItem("SHARED.DAT", "1", 200)}));
    ASSERT_EQ(Install(*m_checkers), 0u);
    ASSERT_EQ(Install(*m_chess), 0u);
    m_faulty.refuseRemove = "A:\\LAST.DAT";
    m_answers = {c.answer};
    theApp.HoldPump(true); // as the uninstall runs: the question lifts the hold while it is up
    int holdDuringQuestion = -1;
    ui::hooks().runMessage = [&](const ui::MessageBoxSpec& spec) {
        m_asked.push_back(spec);
        holdDuringQuestion = theApp.m_nHold;
        return c.answer;
    };
    EXPECT_EQ(Uninstall("Chess"), 0u);
    theApp.HoldPump(false);
    ASSERT_EQ(m_asked.size(), 1u);
    const ui::MessageBoxSpec& q = m_asked[0];
    EXPECT_EQ(q.dialog, 111);
    EXPECT_EQ(q.message, 48);
    EXPECT_EQ(q.caption, 0);
    EXPECT_EQ(q.icon, ui::Icon::Exclamation);
    EXPECT_EQ(q.button1, 64);
    EXPECT_EQ(q.button2, 65);
    EXPECT_EQ(q.button3, 22);
    EXPECT_EQ(q.helpContext, 18);
    EXPECT_EQ(q.text1, "LAST.DAT");
    EXPECT_EQ(holdDuringQuestion, 0);
    EXPECT_EQ(theApp.m_nHold, 0);

    CItlPack* entry = Entry("Chess");
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->IsComplete(), c.completeAfter);
    EXPECT_EQ(entry->GetItemCount(), c.itemsAfter);
    EXPECT_TRUE(fs::exists(m_card / "LAST.DAT"));
    EXPECT_TRUE(fs::exists(m_card / "SHARED.DAT"));
    EXPECT_EQ(!fs::exists(m_card / "GAMES" / "CHESS.DAT"), c.ownFileGone);
    auto onCard = ListOnCard();
    ASSERT_EQ(onCard->GetPackCount(), 2);
    EXPECT_EQ(onCard->GetPack(1)->IsComplete(), c.completeAfter);
    EXPECT_EQ(onCard->GetPack(1)->GetItemCount(), c.itemsAfter);
}

INSTANTIATE_TEST_SUITE_P(Answers, FileInUse,
                         ::testing::Values(InUseCase{"Continue", ui::IDOK, false, 1, true},
                                           InUseCase{"StopAtTheFirst", ui::IDCANCEL, true, 4,
                                                     false}),
                         [](const auto& info) { return std::string(info.param.name); });

// The user keeps files of their own in the title's folders. They are never deleted, and the
// title's own files are gone: each folder is kept, its record goes, the title leaves the list,
// and the run tells once of the outermost folder kept.
TEST_F(UninstallTest, FolderHoldingTheUsersFilesIsKeptAndTheTitleGoes) {
    m_strings.SetString(87, "The folder '%1' was not deleted because it holds other files.");
    m_chess = MakePackage(
        "CHESS.QPK", Spec("Chess", {DirItem("GAMES"), FileItem("GAMES\\CHESS.DAT", "1", 300),
                                    DirItem("GAMES\\SUB"), FileItem("GAMES\\SUB\\X.DAT", "1", 30),
                                    DirItem("EMPTY")}));
    ASSERT_EQ(Install(*m_chess), 0u);
    WriteHost(m_card / "GAMES" / "SUB" / "SAVED.GAM", Bytes(5));
    core::UninstallOutcome outcome;
    EXPECT_EQ(CodeOf([&] { core::RunUninstall(m_dest, m_list, *Entry("Chess"), {}, &outcome); }),
              0u);
    EXPECT_EQ(outcome.keptFolders, (std::vector<std::string>{"GAMES\\SUB", "GAMES"}));
    EXPECT_TRUE(outcome.notRemoved.empty());
    EXPECT_FALSE(outcome.titleLeft);
    ASSERT_EQ(m_asked.size(), 1u);
    const ui::MessageBoxSpec& n = m_asked[0];
    EXPECT_EQ(n.dialog, 112);
    EXPECT_EQ(n.message, 87);
    EXPECT_EQ(n.caption, 20);
    EXPECT_EQ(n.icon, ui::Icon::Information);
    EXPECT_EQ(n.button1, 21);
    EXPECT_EQ(n.text1, "GAMES");
    EXPECT_EQ(theApp.m_nHold, 0);
    EXPECT_EQ(ReadHost(m_card / "GAMES" / "SUB" / "SAVED.GAM"), Bytes(5));
    EXPECT_FALSE(fs::exists(m_card / "GAMES" / "CHESS.DAT"));
    EXPECT_FALSE(fs::exists(m_card / "GAMES" / "SUB" / "X.DAT"));
    EXPECT_FALSE(fs::exists(m_card / "EMPTY"));
    EXPECT_EQ(Entry("Chess"), nullptr);
    EXPECT_EQ(ListText(), "QEVO_ITL\t1\t0\n");
}

// A folder that still holds the title's own file, which could not be deleted, is not the
// user's: question 48 is asked for the file and for the folder, and the title stays partial.
TEST_F(UninstallTest, FolderHoldingTheTitlesUndeletedFileIsAskedAbout) {
    UseFaultyDestination();
    m_chess = MakePackage(
        "CHESS.QPK", Spec("Chess", {DirItem("GAMES"), FileItem("GAMES\\CHESS.DAT", "1", 300)}));
    ASSERT_EQ(Install(*m_chess), 0u);
    m_faulty.refuseRemove = "A:\\GAMES\\CHESS.DAT";
    core::UninstallOutcome outcome;
    EXPECT_EQ(Uninstall("Chess", &outcome), 0u);
    ASSERT_EQ(m_asked.size(), 2u);
    EXPECT_EQ(m_asked[0].text1, "CHESS.DAT");
    EXPECT_EQ(m_asked[1].text1, "GAMES");
    EXPECT_EQ(outcome.notRemoved, (std::vector<std::string>{"GAMES\\CHESS.DAT", "GAMES"}));
    EXPECT_TRUE(outcome.keptFolders.empty());
    EXPECT_TRUE(outcome.titleLeft);
    ASSERT_NE(Entry("Chess"), nullptr);
    EXPECT_EQ(Entry("Chess")->GetItemCount(), 2);
}

// Many titles put files into one folder and usually only one lists the folder. Taken to the
// letter, the folder cannot be removed, question 48 calls it "in use" and the title stays
// partial at every uninstall; the folder is shared, and its record goes like a shared file's.
TEST_F(UninstallTest, FolderHoldingAnotherTitlesFilesIsShared) {
    m_chess = MakePackage(
        "CHESS.QPK", Spec("Chess", {DirItem("GAMES"), FileItem("GAMES\\CHESS.DAT", "1", 300)}));
    m_checkers =
        MakePackage("CHECKERS.QPK", Spec("Checkers", {FileItem("games\\CHECKERS.DAT", "1", 100)}));
    ASSERT_EQ(Install(*m_chess), 0u);
    ASSERT_EQ(Install(*m_checkers), 0u);
    EXPECT_EQ(Uninstall("Chess"), 0u);
    EXPECT_TRUE(m_asked.empty());
    EXPECT_EQ(Entry("Chess"), nullptr);
    EXPECT_FALSE(fs::exists(m_card / "GAMES" / "CHESS.DAT"));
    EXPECT_TRUE(fs::exists(m_card / "GAMES" / "CHECKERS.DAT"));
    EXPECT_EQ(ListOnCard()->GetPackCount(), 1);
}

TEST_F(UninstallTest, RunHoldsThePumpAndReportsAfterTheRefresh) {
    InstallBoth();
    int holdInRefresh = -1;
    int cursor = 0;
    ui::hooks().waitCursor = [&](int delta) { cursor += delta; };
    core::RunUninstall(m_dest, m_list, *Entry("Chess"), [&] { holdInRefresh = theApp.m_nHold; });
    EXPECT_EQ(holdInRefresh, 1);
    EXPECT_EQ(theApp.m_nHold, 0);
    EXPECT_EQ(cursor, 0);

    // A failure inside is raised after the hold is given back.
    EXPECT_EQ(CodeOf([&] {
                  core::RunUninstall(m_dest, m_list, *Entry("Checkers"),
                                     [] { g_error.ThrowError(ErrCode(66, 47)); });
              }),
              ErrCode(66, 47));
    EXPECT_EQ(theApp.m_nHold, 0);
    EXPECT_EQ(cursor, 0);
}

TEST_F(UninstallTest, LostDestinationWhileWritingTheFirstListDeletesNothing) {
    InstallBoth();
    UseFaultyDestination();
    m_faulty.refuseOpenAfter = 0;
    m_faulty.failure = ErrCode(70, 55);
    EXPECT_EQ(Uninstall("Chess"), ErrCode(70, 55));
    EXPECT_TRUE(fs::exists(m_card / "GAMES" / "CHESS.DAT"));
    EXPECT_EQ(Entry("Chess")->GetItemCount(), 3);
}

struct PullCase {
    const char* name;
    int pullCalls;  // calls the pull lasts; -1: the device never answers again
    bool stop;      // the user asks to stop (Ctrl-C) once the device is silent
    int unanswered; // calls the walk waits on from the pull on, at most
};

class CablePulled : public UninstallTest, public ::testing::WithParamInterface<PullCase> {};

// The cable is pulled as BIG.DAT is removed. Only a look that was answered may drop a record:
// BIG.DAT stays recorded, the title stays partial on the card and the walk ends with the
// error. A device that fell silent is asked once more, not three times for every item left,
// and a stop asked for meanwhile costs no further wait at all.
TEST_P(CablePulled, TheWalkEndsWithTheRecordKept) {
    const PullCase& c = GetParam();
    UseFaultyDestination();
    std::vector<qpk::BuildItem> items = {DirItem("DATA")};
    for (int i = 0; i < 12; ++i)
        items.push_back(FileItem("DATA\\F" + std::to_string(i) + ".DAT", "1", 10));
    items.push_back(FileItem("DATA\\BIG.DAT", "1", 4000));
    items.push_back(FileItem("LAST.DAT", "1", 10));
    m_chess = MakePackage("CHESS.QPK", Spec("Chess", items));
    ASSERT_EQ(Install(*m_chess), 0u);
    m_faulty.pullAtRemove = "A:\\DATA\\BIG.DAT";
    m_faulty.pullCalls = c.pullCalls;
    ui::hooks().stopRequested = [&] { return c.stop && m_faulty.pulling != 0; };

    EXPECT_EQ(Uninstall("Chess"), ErrCode(70, 55));
    EXPECT_LE(m_faulty.callsWhilePulled, c.unanswered);
    EXPECT_TRUE(m_asked.empty());
    EXPECT_TRUE(fs::exists(m_card / "DATA" / "BIG.DAT"));
    EXPECT_FALSE(fs::exists(m_card / "LAST.DAT"));
    EXPECT_EQ(Records("DATA\\BIG.DAT"), (std::vector<std::string>{"Chess:1"}));
    ASSERT_NE(Entry("Chess"), nullptr);
    EXPECT_FALSE(Entry("Chess")->IsComplete());

    m_faulty.pullAtRemove.clear();
    m_faulty.pulling = 0;
    ui::hooks().stopRequested = nullptr;
    auto onCard = ListOnCard();
    ASSERT_EQ(onCard->GetPackCount(), 1);
    EXPECT_FALSE(onCard->GetPack(0)->IsComplete());
    EXPECT_NE(onCard->GetPack(0)->FindItem("DATA\\BIG.DAT"), nullptr);
    // A second uninstall with the cable back finishes.
    EXPECT_EQ(Uninstall("Chess"), 0u);
    EXPECT_FALSE(fs::exists(m_card / "DATA"));
    EXPECT_EQ(ListText(), "QEVO_ITL\t1\t0\n");
}

INSTANTIATE_TEST_SUITE_P(Pulls, CablePulled,
                         ::testing::Values(PullCase{"ForTheRemovalAndTheLook", 2, false, 2},
                                           PullCase{"ForGood", -1, false, 2},
                                           PullCase{"ForGoodWithAStop", -1, true, 1}),
                         [](const auto& info) { return std::string(info.param.name); });

// A stop asked for while the device answers ends the walk before its next item, the title
// partial and the card's list in step with what was removed.
TEST_F(UninstallTest, AStopEndsTheWalkAtTheNextItem) {
    InstallBoth();
    int looks = 0;
    ui::hooks().stopRequested = [&] { return ++looks > 1; };
    EXPECT_EQ(Uninstall("Chess"), 0u);
    ASSERT_NE(Entry("Chess"), nullptr);
    EXPECT_FALSE(Entry("Chess")->IsComplete());
    EXPECT_TRUE(fs::exists(m_card / "GAMES" / "CHESS.DAT"));
    auto onCard = ListOnCard();
    ASSERT_EQ(onCard->GetPackCount(), 2);
    EXPECT_FALSE(onCard->GetPack(0)->IsComplete());
    EXPECT_EQ(onCard->GetPack(0)->GetItemCount(), 2); // the shared file's record went
}

// A run killed while it wrote a file to the card leaves its temporary in the title's folder:
// the next uninstall removes it with the folder. A file of the user's by any other name keeps
// the folder, as ever.
TEST_F(UninstallTest, TheProgramsOwnStaleTemporaryGoesWithItsFolder) {
    m_strings.SetString(87, "The folder '%1' was not deleted because it holds other files.");
    struct Case {
        const char* leftover;
        bool folderGoes;
    };
    for (const Case& c : {Case{"~QV1A2B3.TMP", true}, Case{"~qv0f00d.tmp", true},
                          Case{"~QV1A2B3.TXT", false}, Case{"~QVNOTME.TMP", false}}) {
        SCOPED_TRACE(c.leftover);
        m_asked.clear();
        m_chess = MakePackage(
            "CHESS.QPK", Spec("Chess", {DirItem("GAMES"), FileItem("GAMES\\CHESS.DAT", "1", 300)}));
        ASSERT_EQ(Install(*m_chess), 0u);
        WriteHost(m_card / "GAMES" / c.leftover, Bytes(700));
        core::UninstallOutcome outcome;
        EXPECT_EQ(Uninstall("Chess", &outcome), 0u);
        EXPECT_EQ(fs::exists(m_card / "GAMES"), !c.folderGoes);
        EXPECT_EQ(outcome.keptFolders.size(), c.folderGoes ? 0u : 1u);
        EXPECT_TRUE(outcome.notRemoved.empty());
        EXPECT_EQ(Entry("Chess"), nullptr);
        EXPECT_TRUE(m_asked.empty());
        fs::remove_all(m_card / "GAMES");
    }
}

// A package that lists a folder after what it holds: the walk, from the last item, comes to
// the folder first. It is tried again once the title's files inside have gone, and the
// title leaves the list without a question.
TEST_F(UninstallTest, AFolderBeforeItsContentsIsTriedAgainAfterThem) {
    m_chess = MakePackage("CHESS.QPK",
                          Spec("Chess", {FileItem("DATA\\SUB\\A.DAT", "1", 30),
                                         DirItem("DATA\\SUB"), FileItem("DATA\\B.DAT", "1", 30),
                                         DirItem("DATA"), FileItem("LAST.DAT", "1", 10)}));
    ASSERT_EQ(Install(*m_chess), 0u);
    core::UninstallOutcome outcome;
    EXPECT_EQ(Uninstall("Chess", &outcome), 0u);
    EXPECT_TRUE(m_asked.empty());
    EXPECT_TRUE(outcome.notRemoved.empty());
    EXPECT_TRUE(outcome.keptFolders.empty());
    EXPECT_FALSE(outcome.titleLeft);
    EXPECT_FALSE(fs::exists(m_card / "DATA"));
    EXPECT_EQ(ListText(), "QEVO_ITL\t1\t0\n");
}

// A device with less room than the title list's side copy needs refuses it as it refuses a
// write-protected card: the uninstall says the destination is full, deletes nothing and
// leaves the list as it was.
TEST_F(UninstallTest, AFullDestinationIsCalledFull) {
    InstallBoth();
    UseFaultyDestination();
    const std::string before = ListText();
    m_faulty.freeBytes = static_cast<int64_t>(before.size()) - 1;
    EXPECT_EQ(Uninstall("Chess"), ErrCode(63, 70));
    EXPECT_TRUE(fs::exists(m_card / "GAMES" / "CHESS.DAT"));
    EXPECT_EQ(ListText(), before);
    EXPECT_FALSE(fs::exists(m_card / "INSTALL.IT~"));
}
