// Finding language modules: the name and identity tests, the order of the list, the default
// first, symbolic links and the depth bound, and damaged files.
#include "app/module_scan.h"
#include "resources/compiler/module_writer.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// Checks the search for modules on small files built with the module writer and laid out in a
// folder of the test's own. ModuleBytes makes the content, Put and Module place it, and Scan walks
// the folder from an empty list; tests then compare the names in order, because the order decides
// what the user is offered first. The tests outside the fixture cover the rules that need no
// files, namely names and the choice of folder, and the lookup of the real build tree.
class ModuleScan : public ::testing::Test {
  protected:
    void SetUp() override {
        // The process id keeps test programs running at the same time apart; anything left behind
        // under the same id is removed first.
        root = fs::temp_directory_path() / ("qevo_scan_test_" + std::to_string(::getpid()));
        fs::remove_all(root);
        fs::create_directories(root);
    }
    void TearDown() override { fs::remove_all(root); }

    static std::vector<uint8_t> ModuleBytes(bool identity) {
        rc::ModuleContent c;
        // The two kinds of module differ in string 17 alone, so a difference in the result can
        // only come from the identity test.
        c.strings[17] = identity ? "QEVO LANGUAGE DLL ID" : "QEVO DATA";
        c.strings[29] = "QEVESPAN.HLP";
        std::vector<uint8_t> bytes;
        std::string why;
        EXPECT_TRUE(rc::WriteModule(c, bytes, why)) << why;
        return bytes;
    }
    fs::path Put(const fs::path& rel, const std::vector<uint8_t>& bytes) {
        fs::path p = root / rel;
        fs::create_directories(p.parent_path());
        // The stream is a temporary that closes at the end of this statement, so the file is
        // complete before a scan can open it.
        std::ofstream(p, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        return p;
    }
    fs::path Module(const fs::path& rel) { return Put(rel, ModuleBytes(true)); }

    // count is passed by reference and added to, not set, so callers start it at 0.
    ModuleList Scan(int& count) { return ScanResourceModules({}, root.string(), count); }
    static std::vector<std::string> Names(const ModuleList& list) {
        std::vector<std::string> n;
        for (const auto& e : list)
            n.push_back(e.name);
        return n;
    }

    fs::path root;
};

// A name must begin with "qev" and end in ".dll" in any letter case, with no other dot: "qev.dll"
// passes with nothing in between, while "qevo.tar.dll" fails on its second dot.
TEST(ModuleName, FollowsTheNameRule) {
    const std::pair<const char*, bool> cases[] = {
        {"QEVESPAN.DLL", true},  {"qevespan.dll", true},  {"QevX.Dll", true},
        {"qev.dll", true},       {"qevo.dll.bak", false}, {"qevo.tar.dll", false},
        {"qevespan.dl", false},  {"qevespan", false},     {"espan.dll", false},
        {"RIDAZOVO.DLL", false}, {"qe.dll", false},       {".qev.dll", false},
    };
    for (const auto& [name, ok] : cases)
        EXPECT_EQ(IsModuleFileName(name), ok) << name;
    // The default name is also compared without regard to case.
    EXPECT_TRUE(IsDefaultModuleName("qevRidazovo.dll"));
    EXPECT_FALSE(IsDefaultModuleName("QEVESPAN.DLL"));
}

TEST_F(ModuleScan, FindsOneModuleTwoLevelsDown) {
    Module("a/b/QEVESPAN.DLL");
    int count = 0;
    ModuleList list = Scan(count);
    ASSERT_EQ(count, 1);
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].name, "QEVESPAN.DLL");
    // The folder is kept apart from the name and has no closing slash; Path() joins the two.
    EXPECT_EQ(list[0].directory, (root / "a" / "b").string());
    EXPECT_EQ(list[0].Path(), (root / "a" / "b" / "QEVESPAN.DLL").string());
}

TEST_F(ModuleScan, ListsInReverseOfDiscoveryAndAddsToTheCount) {
    for (int i = 1; i <= 7; ++i)
        Module("qev" + std::to_string(i) + ".dll");
    int count = 2; // the count goes on from what the caller had
    // Each module found goes in front of the list: qev1 before "earlier", then qev2 before qev1,
    // up to qev7. The count becomes 2 + 7 = 9 though the list holds 8 entries, so it is not taken
    // from the list's size.
    ModuleList list = ScanResourceModules({ModuleEntry{"earlier.dll", "/x"}}, root.string(), count);
    EXPECT_EQ(count, 9);
    EXPECT_EQ(Names(list),
              (std::vector<std::string>{"qev7.dll", "qev6.dll", "qev5.dll", "qev4.dll", "qev3.dll",
                                        "qev2.dll", "qev1.dll", "earlier.dll"}));
}

TEST_F(ModuleScan, WalksDepthFirstInNameOrder) {
    // The files are made in an order unlike the expected one, so the result cannot come from the
    // order of creation.
    Module("b/qevb.dll");
    Module("a/z/qevaz.dll");
    Module("qevroot.dll");
    Module("a/qeva.dll");
    int count = 0;
    // Found: a/qeva, a/z/qevaz, b/qevb, qevroot ("a" < "b" < "qevroot.dll").
    EXPECT_EQ(Names(Scan(count)),
              (std::vector<std::string>{"qevroot.dll", "qevb.dll", "qevaz.dll", "qeva.dll"}));
}

TEST_F(ModuleScan, PutsTheDefaultModuleFirst) {
    Module("qevridazovo.dll");
    // "qevridazovo.dll" sorts before "zz" and is found first, so the reversed list puts it last
    // and there is something to move.
    Module("zz/QEVESPAN.DLL");
    int count = 0;
    ModuleList list = Scan(count);
    ASSERT_EQ(Names(list), (std::vector<std::string>{"QEVESPAN.DLL", "qevridazovo.dll"}));
    PutDefaultModuleFirst(list);
    EXPECT_EQ(Names(list), (std::vector<std::string>{"qevridazovo.dll", "QEVESPAN.DLL"}));
    PutDefaultModuleFirst(list); // already there: nothing moves
    EXPECT_EQ(Names(list), (std::vector<std::string>{"qevridazovo.dll", "QEVESPAN.DLL"}));
}

TEST_F(ModuleScan, DefaultFirstKeepsTheOthersInOrderAndNeedsAValidModule) {
    // Built by hand, since a scan would never list an entry whose file is missing.
    ModuleList list = {{"qevc.dll", root.string()},
                       {"qevRIDAZOVO.dll", (root / "gone").string()}, // cannot be loaded
                       {"qevb.dll", root.string()},
                       {"qevridazovo2.dll", root.string()},
                       {"qeva.dll", root.string()}};
    // The only file that exists. The earlier entry with the default name cannot be loaded and is
    // passed over, and this one counts as the default despite the 2 after the name.
    Module("qevridazovo2.dll");
    PutDefaultModuleFirst(list);
    // The entry is taken out and put in front, while the rest close up. A plain swap would have
    // sent qevc.dll to the fourth place.
    EXPECT_EQ(Names(list), (std::vector<std::string>{"qevridazovo2.dll", "qevc.dll",
                                                     "qevRIDAZOVO.dll", "qevb.dll", "qeva.dll"}));
}

TEST_F(ModuleScan, SkipsFilesWithoutTheIdentityOrTheName) {
    // The right name on a well-formed module, refused because of string 17 alone.
    Put("qevdata.dll", ModuleBytes(false));
    Module("espan.dll"); // identity, but not a qev* name
    Module("qevespan.txt");
    Module("qevok.dll");
    int count = 0;
    EXPECT_EQ(Names(Scan(count)), (std::vector<std::string>{"qevok.dll"}));
    EXPECT_EQ(count, 1);
}

TEST_F(ModuleScan, RefusesDamagedModulesWithoutACrash) {
    auto bytes = ModuleBytes(true);
    Put("qevhalf.dll", std::vector<uint8_t>(bytes.begin(), bytes.begin() + bytes.size() / 2));
    auto bad = bytes;
    // Joins two bytes, low one first: 0x40 and 0x01 would give 0x140, or 320. The shift binds
    // tighter than the or, so no brackets are needed.
    const size_t strings = bad[16] | bad[17] << 8; // the string section's offset
    // All four bytes set make the count 4294967295, far more strings than the file can hold; the
    // reader must check it against the section before using it.
    bad[strings] = bad[strings + 1] = bad[strings + 2] = bad[strings + 3] = 0xFF; // its count
    Put("qevbad.dll", bad);
    auto outside = bytes;
    outside[20] = 0xF0; // the string section's size runs past the end of the file
    Put("qevoutside.dll", outside);
    Put("qevempty.dll", {});
    Put("qevjunk.dll", std::vector<uint8_t>(5000, 0xAB));
    // The name test must not make the scan open a folder as a file, nor keep it from looking
    // inside.
    fs::create_directories(root / "qevdir.dll"); // a folder with a module's name
    Module("qevdir.dll/qevinside.dll");
    Module("qevgood.dll");
    int count = 0;
    // The folder "qevdir.dll" sorts before "qevgood.dll", so its module is found first and listed
    // last.
    EXPECT_EQ(Names(Scan(count)), (std::vector<std::string>{"qevgood.dll", "qevinside.dll"}));
}

TEST_F(ModuleScan, NeverFollowsSymbolicLinks) {
    // Lies beside the root, so only a link can lead to it. TearDown does not cover it, which is
    // why the test removes it itself.
    const fs::path outside = root.string() + "_outside";
    fs::create_directories(outside);
    {
        // The inner block closes the stream, so the module is whole on disk before the scan.
        std::ofstream out(outside / "qevfar.dll", std::ios::binary);
        auto b = ModuleBytes(true);
        out.write(reinterpret_cast<const char*>(b.data()), std::streamsize(b.size()));
    }
    fs::create_directory_symlink(outside, root / "linked");
    // Links to files are tested as well as links to folders: this one has a valid name and points
    // at a valid module, and is still left out.
    fs::create_symlink(outside / "qevfar.dll", root / "qevlink.dll");
    fs::create_directories(root / "sub");
    fs::create_directory_symlink(root, root / "sub" / "loop"); // would never end if followed
    Module("sub/qevreal.dll");
    int count = 0;
    EXPECT_EQ(Names(Scan(count)), (std::vector<std::string>{"qevreal.dll"}));
    fs::remove_all(outside);
}

TEST_F(ModuleScan, StopsAtTheDepthBound) {
    fs::path deep, deeper;
    // Makes a path of exactly kMaxScanDepth folders. Were the bound 3, d/d/d would still be
    // searched and d/d/d/d would not.
    for (int i = 0; i < kMaxScanDepth; ++i)
        deep /= "d";
    deeper = deep / "d";
    Module(deep / "qevdeep.dll");
    Module(deeper / "qevtoodeep.dll");
    int count = 0;
    EXPECT_EQ(Names(Scan(count)), (std::vector<std::string>{"qevdeep.dll"}));
}

TEST_F(ModuleScan, AMissingFolderHoldsNoModules) {
    int count = 0;
    // A folder that does not exist is no error: the list stays empty and the count stays as it
    // was.
    EXPECT_TRUE(ScanResourceModules({}, (root / "none").string(), count).empty());
    EXPECT_EQ(count, 0);
}

TEST(ModuleFolder, FollowsTheOverrideTheBuildTreeOrThePrefix) {
    struct Case {
        const char* override;
        const char* exe;
        const char* want;
    } cases[] = {
        {"/srv/modules", "/b/build/app/install", "/srv/modules"},
        {"", "/b/build/app/install", "/b/build/share/qevo"},
        {nullptr, "/b/build/install", "/b/build/share/qevo"},
        {nullptr, "/b/buildother/install", "/usr/local/share/qevo"},
        {nullptr, "/opt/qevo/libexec/qevo/install", "/opt/qevo/share/qevo"},
        {nullptr, "/usr/libexec/qevo/install", "/usr/share/qevo"},
        {nullptr, "", "/usr/local/share/qevo"},
    };
    // A non-empty override wins, and an empty one counts as none. Next comes a program inside the
    // build tree, matched by whole folder names, so "/b/buildother" is not in "/b/build". Then the
    // part before "libexec/qevo" serves as the prefix, and the built-in prefix is used when
    // nothing else fits.
    for (const auto& c : cases)
        EXPECT_EQ(ModuleFolderFor(c.override, c.exe, "/b/build", "/usr/local"), c.want) << c.exe;
}

TEST(ModuleFolder, OfThisTestIsTheBuildTreesOwn) {
    // Whoever starts the test must set this variable; without it the test stops here.
    const char* build = std::getenv("QEVO_BUILD_DIR");
    ASSERT_TRUE(build);
    ::unsetenv("QEVO_MODULE_DIR");
    EXPECT_EQ(fs::path(ModuleFolder()), fs::weakly_canonical(build) / "share" / "qevo");
    ::setenv("QEVO_MODULE_DIR", "/tmp/mods", 1);
    EXPECT_EQ(ModuleFolder(), "/tmp/mods");
    ::unsetenv("QEVO_MODULE_DIR");
    // The shipped module is found there.
    int count = 0;
    // The override has been removed again, so this scans the build tree's own folder.
    ModuleList list = ScanResourceModules({}, ModuleFolder(), count);
    // Stops the test if the count is wrong, because the next line reads the first entry.
    ASSERT_EQ(count, 1);
    EXPECT_EQ(list[0].name, "QEVESPAN.DLL");
}

} // namespace
