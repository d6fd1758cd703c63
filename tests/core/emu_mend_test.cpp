// The walks' mended rules over the cable: each of these loses or misreports data on the
// device when the rules are taken to the letter.
#include "tests/core/emu_fixture.h"

using namespace core_test;

namespace {
qpk::BuildSpec Spec(const std::string& title, std::vector<qpk::BuildItem> items) {
    qpk::BuildSpec spec;
    spec.title = title;
    spec.items = std::move(items);
    return spec;
}
} // namespace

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

TEST_F(EmuMend, FileInUseOnTheDeviceIsAskedAbout) {
    // A folder holding a file no title records cannot be removed on the device either.
    auto chess = MakePackage(
        "CHESS.QPK", Spec("Chess", {DirItem("GAMES"), FileItem("GAMES\\CHESS.DAT", "1", 300)}));
    ASSERT_EQ(Install(*chess), 0u);
    WriteHost(OnDevice("GAMES\\SAVED.GAM"), Bytes(5));
    m_answers = {ui::IDCANCEL};
    EXPECT_EQ(Uninstall("Chess"), 0u);
    ASSERT_EQ(m_asked.size(), 1u);
    EXPECT_EQ(m_asked[0].message, 48);
    EXPECT_EQ(m_asked[0].text1, "GAMES");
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
