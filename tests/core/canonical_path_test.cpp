// Item paths in one form: X, .\X and SUB\..\X are one file on the destination, so they are
// one path in the title list and in every comparison.
#include "formats/rel_path.h"
#include "tests/core/install_fixture.h"

using namespace core_test;

TEST(CanonicalRelPath, OneFormForEveryWayOfNamingAPath) {
    const std::pair<const char*, const char*> cases[] = {
        {"X.DAT", "X.DAT"},
        {"C:\\GAMES\\X.DAT", "GAMES\\X.DAT"},
        {"\\\\GAMES\\\\X.DAT", "GAMES\\X.DAT"},
        {"GAMES/X.DAT", "GAMES\\X.DAT"},
        {".\\X.DAT", "X.DAT"},
        {"GAMES\\.\\X.DAT", "GAMES\\X.DAT"},
        {"SUB\\..\\X.DAT", "X.DAT"},
        {"A\\B\\..\\..\\X.DAT", "X.DAT"},
        {"..\\X.DAT", "X.DAT"}, // never above the root
        {"A\\..\\..\\X.DAT", "X.DAT"},
        {"A\\..X.DAT", "X.DAT"}, // a component starting with two dots steps up first
        {"A\\...X", ".X"},
        {"A\\....\\X", "X"},
        {"GAMES\\", "GAMES"},
        {"X.DAT.", "X.DAT."}, // dots inside a name are the name's
        {"..", ""},
        // A drive past the start names nothing on the destination.
        {"\\C:\\x", ""},
        {"/C:/x", ""},
        {"C:C:\\x", ""},
        {"..\\C:\\x", ""},
        {".\\C:\\x", ""},
        {"..C:\\x", ""},
        {"X\\..\\C:\\x", ""},
        {"GAMES\\C:\\tmp\\x\\y", ""},
    };
    for (const auto& [path, canonical] : cases)
        EXPECT_EQ(formats::CanonicalRelPath(path), canonical) << path;
}

TEST(IsSafeItemPath, OnlyPathsInsideTheDestinationRoot) {
    const std::pair<const char*, bool> cases[] = {
        {"X.DAT", true},
        {"C:\\GAMES\\X.DAT", true}, // a leading drive is ignored
        {"\\\\GAMES/X.DAT", true},
        {"SUB\\..\\X.DAT", true},
        {"A\\B\\..\\..\\X.DAT", true},
        {"A\\..X.DAT", true},
        {"X.DAT.", true},
        {"...X", false}, // ".." then ".X": above the root
        {"..\\X.DAT", false},
        {"A\\..\\..\\X.DAT", false},
        {"C:..\\X.DAT", false},
        {"..", false},
        {"\\C:\\x", false},
        {"/C:/x", false},
        {"C:C:\\x", false},
        {"..\\C:\\x", false},
        {".\\C:\\x", false},
        {"..C:\\x", false},
        {"X\\..\\C:\\x", false},
        {"GAMES\\C:\\tmp\\x\\y", false},
        {"GAMES\\A:B", false},
        {"GAMES\\X:", false},
    };
    for (const auto& [path, safe] : cases)
        EXPECT_EQ(formats::IsSafeItemPath(path), safe) << path;
    EXPECT_FALSE(formats::IsSafeItemPath(nullptr));
}

class SharedPaths : public InstallFixture {
  protected:
    std::unique_ptr<CQpkPack> Package(const std::string& file, const std::string& title,
                                      const std::string& path) {
        return MakePackage(
            file, Spec(title, {FileItem(path, "1", 300), FileItem(title + ".DAT", "1", 10)}));
    }
};

// Taken as text, the three paths do not share, and uninstalling the first title deletes the
// file the other two still use.
TEST_F(SharedPaths, DifferentSpellingsOfOneFileShareIt) {
    auto chess = Package("A.QPK", "Chess", "X.DAT");
    auto checkers = Package("B.QPK", "Checkers", ".\\X.DAT");
    auto othello = Package("C.QPK", "Othello", "SUB\\..\\X.DAT");
    for (CQpkPack* pack : {chess.get(), checkers.get(), othello.get()})
        ASSERT_EQ(Install(*pack), 0u);
    EXPECT_EQ(Records("X.DAT"), (std::vector<std::string>{"Chess:1", "Checkers:1", "Othello:1"}));
    EXPECT_FALSE(fs::exists(m_card / "SUB"));

    EXPECT_EQ(Uninstall("Chess"), 0u);
    EXPECT_TRUE(fs::exists(m_card / "X.DAT"));
    EXPECT_EQ(Uninstall("Othello"), 0u);
    EXPECT_TRUE(fs::exists(m_card / "X.DAT"));
    EXPECT_EQ(Uninstall("Checkers"), 0u);
    EXPECT_FALSE(fs::exists(m_card / "X.DAT"));
    EXPECT_EQ(ListText(), "QEVO_ITL\t1\t0\n");
}

// A title list written elsewhere may spell a path another way: it is read into the same form.
TEST_F(SharedPaths, TitleListPathsAreReadInTheSameForm) {
    const std::string text = "QEVO_ITL\t1\t2\n"
                             "PACK\tChess\t1\t1\nITEM\tGAMES\\.\\X.DAT\t1\t0\n"
                             "PACK\tCheckers\t1\t1\nITEM\tGAMES\\SUB\\..\\X.DAT\t1\t0\n";
    WriteHost(m_card / "INSTALL.ITL", std::vector<uint8_t>(text.begin(), text.end()));
    WriteHost(m_card / "GAMES" / "X.DAT", Bytes(5));
    ASSERT_EQ(CodeOf([&] { m_list.Load(&m_dest); }), 0u);
    EXPECT_EQ(Records("GAMES\\X.DAT"), (std::vector<std::string>{"Chess:1", "Checkers:1"}));
    EXPECT_EQ(Uninstall("Chess"), 0u);
    EXPECT_TRUE(fs::exists(m_card / "GAMES" / "X.DAT"));
}
