// The current path: every rule of SetPath, the segments of a path, and the bound on its length.
#include "filesys/local_file_sys.h"
#include "temp_drives.h"

#include <cstring>
#include <string>

namespace {

struct SetPathCase {
    const char* start; // the current path before (set absolutely), NULL for empty
    const char* input;
    const char* expected;
};

class SetPathTest : public TempDrives, public ::testing::WithParamInterface<SetPathCase> {};

TEST_P(SetPathTest, GivesTheExpectedPath) {
    const SetPathCase& c = GetParam();
    CLocalFileSys fs;
    fs.SetPath(c.start);
    EXPECT_STREQ(fs.SetPath(c.input), c.expected)
        << "from \"" << (c.start ? c.start : "") << "\" with \"" << (c.input ? c.input : "")
        << "\"";
}

INSTANTIATE_TEST_SUITE_P(
    Rules, SetPathTest,
    ::testing::Values(
        // absolute paths: slashes turned, one trailing backslash dropped, X: is the root
        SetPathCase{nullptr, "C:/games/", "C:\\games"}, SetPathCase{nullptr, "c:", "c:\\"},
        SetPathCase{nullptr, "C:\\", "C:\\"}, SetPathCase{"A:\\X", "B:\\Y\\Z", "B:\\Y\\Z"},
        // up one level, and never above the root
        SetPathCase{"C:\\A\\B", "..", "C:\\A"}, SetPathCase{"C:\\A", "..", "C:\\"},
        SetPathCase{"C:\\", "..", "C:\\"}, SetPathCase{"C:\\A\\B", "../../..", "C:\\"},
        SetPathCase{"C:\\A\\B", "..\\X", "C:\\A\\X"},
        // relative components
        SetPathCase{"C:\\", "SUB", "C:\\SUB"}, SetPathCase{"C:\\A", "B/C/", "C:\\A\\B\\C"},
        SetPathCase{"C:\\A", "x\\\\y", "C:\\A\\x\\y"},
        // a leading backslash is still relative
        SetPathCase{"C:\\A", "\\SUB", "C:\\A\\SUB"},
        // two dots are one step up, the rest of the component a new one; one dot stays
        SetPathCase{"C:\\A", "...", "C:\\."}, SetPathCase{"C:\\A\\B", "..X", "C:\\A\\X"},
        SetPathCase{"C:\\A", ".", "C:\\A\\."}, SetPathCase{"C:\\A", "./B", "C:\\A\\.\\B"},
        // empty: above all drives; relative to nothing
        SetPathCase{"C:\\A", "", ""}, SetPathCase{"C:\\A", nullptr, ""},
        SetPathCase{nullptr, "SUB", "\\SUB"}, SetPathCase{nullptr, "..", ""}));

TEST_F(TempDrives, EmptyPathListsTheDrives) {
    CLocalFileSys fs;
    fs.SetPath("C:\\A");
    fs.SetPath("");
    EXPECT_STREQ(fs.GetEntryName(0), "A:");
    EXPECT_STREQ(fs.GetEntryName(2), "C:");
    EXPECT_EQ(fs.GetEntryName(3), nullptr);
    EXPECT_EQ(fs.CountEntries(), 3);
}

TEST_F(TempDrives, ListingARootLeavesTheBareDriveThatRelativeStepsTreatAsTheRoot) {
    fs::create_directory(m_c / "SUB");
    CLocalFileSys fs;
    fs.SetPath("C:\\");
    ASSERT_STREQ(fs.GetEntryName(0), "SUB");
    EXPECT_STREQ(fs.GetPathSegment(psFull), "C:");
    EXPECT_EQ(CodeOf([&] { fs.CreateDir(); }), ErrCode(62, 69));
    fs.SetPath("SUB");
    EXPECT_STREQ(fs.GetPathSegment(psFull), "C:\\SUB");
    fs.SetPath("C:\\");
    fs.GetEntryName(0);
    EXPECT_STREQ(fs.SetPath(".."), "C:\\");
}

TEST_F(TempDrives, CopyAndRestoreKeepThePath) {
    CLocalFileSys fs;
    fs.SetPath("B:\\GAMES\\CHESS");
    char saved[kMaxPath + 1];
    EXPECT_EQ(fs.CopyPath(saved), saved);
    fs.SetPath("..\\..\\X");
    EXPECT_STREQ(fs.GetPathSegment(psFull), "B:\\X");
    EXPECT_STREQ(fs.RestorePath(saved), "B:\\GAMES\\CHESS");
}

// A path that does not fit is refused and the current path stays as it was.
TEST_F(TempDrives, PathLongerThanTheBufferIsRefusedNotCut) {
    CLocalFileSys fs;
    fs.SetPath("C:\\KEEP");

    const std::string exact = "C:\\" + std::string(kMaxPath - 3, 'a');
    EXPECT_EQ(strlen(fs.SetPath(exact.c_str())), static_cast<size_t>(kMaxPath));
    fs.SetPath("C:\\KEEP");

    const std::string tooLong = exact + "b";
    EXPECT_EQ(CodeOf([&] { fs.SetPath(tooLong.c_str()); }), ErrCode(62, 69));
    EXPECT_STREQ(fs.GetPathSegment(psFull), "C:\\KEEP");

    // growing by relative steps past the bound
    const std::string part(100, 'p');
    fs.SetPath(part.c_str());
    fs.SetPath(part.c_str());
    EXPECT_EQ(CodeOf([&] { fs.SetPath(part.c_str()); }), ErrCode(62, 69));
    EXPECT_EQ(strlen(fs.GetPathSegment(psFull)), 7u + 2 * 101);
    // the separator alone may overflow too
    const std::string fill(kMaxPath - 3, 'f');
    fs.SetPath(("C:\\" + fill).c_str());
    EXPECT_EQ(CodeOf([&] { fs.SetPath("x"); }), ErrCode(62, 69));
    EXPECT_EQ(strlen(fs.GetPathSegment(psFull)), static_cast<size_t>(kMaxPath));
    // the primitives take no longer path either
    EXPECT_EQ(CodeOf([&] { fs.GetFileInfo(tooLong.c_str(), nullptr, nullptr, nullptr); }),
              ErrCode(62, 69));
    EXPECT_EQ(CodeOf([&] { fs.MakeDir(tooLong.c_str()); }), ErrCode(62, 69));
}

struct SegmentCase {
    const char* path;
    PathSegment kind;
    const char* expected; // NULL: no segment
};

class SegmentTest : public TempDrives, public ::testing::WithParamInterface<SegmentCase> {};

TEST_P(SegmentTest, GivesTheSegment) {
    const SegmentCase& c = GetParam();
    CLocalFileSys fs;
    fs.SetPath(c.path);
    const char* segment = fs.GetPathSegment(c.kind);
    if (c.expected == nullptr)
        EXPECT_EQ(segment, nullptr) << c.path << " kind " << c.kind;
    else
        EXPECT_STREQ(segment, c.expected) << c.path << " kind " << c.kind;
}

INSTANTIATE_TEST_SUITE_P(
    Segments, SegmentTest,
    ::testing::Values(SegmentCase{"C:\\DIR\\GAME.QPK", psFull, "C:\\DIR\\GAME.QPK"},
                      SegmentCase{"C:\\DIR\\GAME.QPK", psDrive, "C:"},
                      SegmentCase{"C:\\DIR\\GAME.QPK", psName, "GAME.QPK"},
                      SegmentCase{"C:\\DIR\\GAME.QPK", psBaseName, "GAME"},
                      SegmentCase{"C:\\DIR\\GAME.QPK", psExtension, ".QPK"},
                      SegmentCase{"C:\\DIR\\README", psExtension, nullptr},
                      SegmentCase{"C:\\DIR\\README", psBaseName, "README"},
                      SegmentCase{"C:\\DIR\\A.TAR.GZ", psBaseName, "A.TAR"},
                      SegmentCase{"C:\\DIR\\A.TAR.GZ", psExtension, ".GZ"},
                      SegmentCase{"C:\\DIR.X\\README", psExtension, nullptr},
                      SegmentCase{"C:\\DIR.X\\README", psBaseName, "README"},
                      SegmentCase{"C:\\", psName, ""}, SegmentCase{"C:\\", psDrive, "C:"},
                      SegmentCase{"C:\\DIR\\GAME.QPK", static_cast<PathSegment>(2), nullptr},
                      SegmentCase{"", psFull, nullptr}, SegmentCase{"", psDrive, nullptr},
                      SegmentCase{"", psName, nullptr}));

TEST_F(TempDrives, RuntimeClassIsCFileSys) {
    CLocalFileSys fs;
    EXPECT_STREQ(fs.GetRuntimeClassName(), "CFileSys");
}

} // namespace
