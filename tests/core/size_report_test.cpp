// The Size command's figures: the message table, kilobytes, the text, and the rows reached
// from real walks on a card.
#include "core/message_text.h"
#include "core/size_command.h"
#include "core/size_report.h"
#include "core/size_walk.h"
#include "core/version_number.h"
#include "formats/qpk_item.h"
#include "tests/core/install_fixture.h"

using namespace core_test;

// Rows are brace-initialised by position, so the field order must match the values listed below.
// The first three fields form the figures passed to ReportInstallSize; installed goes in as a
// separate argument.
struct TableCase {
    int32_t needed, replaced;
    bool newer, installed;
    uint16_t message;
    // Only the row with nothing needed or replaced on an installed title draws on that total:
    // 10000 / 1024 is 9.8, expected as 10.
    int32_t kilobytes; // with a package total of 10000 bytes
};

class SizeTable : public DestFixture, public ::testing::WithParamInterface<TableCase> {};

TEST_P(SizeTable, ChoosesMessageAndValue) {
    const TableCase& c = GetParam();
    const core::SizeReport report =
        core::ReportInstallSize({c.needed, c.replaced, c.newer}, c.installed, 10000, "Chess");
    EXPECT_EQ(report.message, c.message);
    EXPECT_EQ(report.kilobytes, c.kilobytes);
}

// With a newer file or unequal sizes, the sign of needed - replaced picks the row: 5000 - 2000
// gives 81 with 3k, 2000 - 5000 gives 80 with 3k, so the figure is shown without a sign. Equal
// sizes need the flags: newer gives 81 with 0k, otherwise installed gives 16 with the needed size
// (4000 is 4k), and neither gives 44 with 0k.
INSTANTIATE_TEST_SUITE_P(Rows, SizeTable,
                         ::testing::Values(TableCase{0, 0, false, true, 16, 10},
                                           TableCase{0, 0, false, false, 44, 0},
                                           TableCase{0, 3000, false, false, 80, 3},
                                           TableCase{2049, 0, false, false, 2, 3},
                                           TableCase{5000, 2000, false, true, 81, 3},
                                           TableCase{2000, 5000, true, true, 80, 3},
                                           TableCase{4000, 4000, true, true, 81, 0},
                                           TableCase{4000, 4000, false, true, 16, 4},
                                           TableCase{4000, 4000, false, false, 44, 0}));

TEST(Kilobytes, RoundUpToWholeKilobytes) {
    // One byte past a whole kilobyte takes the next one, so 1025 gives 2. INT32_MAX must give 2^31
    // / 1024 = 2097152; adding 1023 in 32-bit arithmetic before dividing would overflow there.
    const std::pair<int32_t, int32_t> cases[] = {
        {0, 0}, {1, 1}, {1024, 1}, {1025, 2}, {INT32_MAX, 2097152}};
    for (const auto& [bytes, kilobytes] : cases)
        EXPECT_EQ(core::Kilobytes(bytes), kilobytes) << bytes;
}

TEST_F(DestFixture, SizeTextsTakeTitleKilobytesAndUnit) {
    EXPECT_EQ(core::ReportInstallSize({1, 0, false}, false, 1, "Chess").text,
              "Installing 'Chess' will require 1k.");
    EXPECT_EQ(core::ReportUninstallSize(1025, "Chess").text, "'Chess' is using 2k.");
    // Zero bytes to free switches to another message altogether rather than reporting 0k.
    const core::SizeReport shared = core::ReportUninstallSize(0, "Chess");
    EXPECT_EQ(shared.message, 82);
    // rfind with position 0 can match only at the start, so this checks the prefix and leaves the
    // rest of the sentence open.
    EXPECT_EQ(shared.text.rfind("All files associated with 'Chess' are in use", 0), 0u);
    // String 27 supplies the unit, and only its first character reaches the text: "KB" shows as
    // 2K, not 2KB.
    m_strings.SetString(27, "KB");
    EXPECT_EQ(core::ReportInstallSize({2048, 0, false}, false, 1, "X").text,
              "Installing 'X' will require 2K.");
}

// Each pattern gets the same three arguments: a text, a number and a letter. The argument's own
// type decides how it prints, not the conversion letter, so %d given a text prints T. Once the
// arguments run out, further conversions print nothing.
TEST(MessageText, ConversionsNeverReadPastTheArguments) {
    using core::TextArg;
    const struct {
        const char* pattern;
        const char* expected;
    } cases[] = {
        {"'%s' is using %lu%c.", "'T' is using 12k."},
        {"%s%s%s%s%s", "T12k"},         // more conversions than arguments
        {"%d %c %s", "T 12 k"},         // other conversions: each takes the next argument
        {"100%% of %5lu", "100% of T"}, // widths dropped
        {"%n %x %", "%n %x %"},         // not conversions
        {"no arguments", "no arguments"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(core::FormatText(c.pattern,
                                   {TextArg::Text("T"), TextArg::Number(12), TextArg::Letter('k')}),
                  c.expected)
            << c.pattern;
    // Eight bytes hold seven characters and the terminator, so the title is cut after "a long "
    // and the result is still a valid string.
    char small[8];
    core::FormatTextInto(small, sizeof small, "%s", {TextArg::Text("a long title")});
    EXPECT_STREQ(small, "a long ");
}

// The version is read as one decimal number, not as dotted parts, so 1.10 equals 1.1 and ranks
// below 1.9. Text without a leading number gives 0. Unlike strtod, inf and nan also count as 0,
// and an exponent without digits is dropped: "1e" is 1.
TEST(VersionNumber, ReadsTheLeadingDecimalNumber) {
    const std::pair<const char*, double> cases[] = {
        {"1.9", 1.9}, {"1.10", 1.1}, {"2", 2},   {"2.0", 2}, {" 3x", 3}, {"-1", -1},
        {"1e1", 10},  {"1e", 1},     {"abc", 0}, {"", 0},    {"inf", 0}, {"nan", 0},
        {"0x10", 0},  {".5", 0.5},   {"+4", 4},  {"5.", 5},  {".", 0}};
    for (const auto& [text, value] : cases)
        EXPECT_DOUBLE_EQ(core::VersionValue(text), value) << text;
    EXPECT_GT(core::VersionValue("1.9"), core::VersionValue("1.10"));
}

class SizeWalk : public InstallFixture {
  protected:
    // Measures against the fixture's current card and list, so the answer for one package changes
    // with what a test has installed before the call.
    core::SizeReport SizeOf(CQpkPack& pack) { return core::SizeSourceTitle(m_dest, m_list, pack); }
};

// The steps build on each other: Chess is installed once, and the later packages are only
// measured, so each of them is compared with the same 3001 bytes on the card.
TEST_F(SizeWalk, EachReachableRowOfTheTable) {
    // 2: all files new; directories add nothing; a 1-byte file shows 1k.
    auto chess = MakePackage("CHESS.QPK",
                             Spec("Chess", {DirItem("GAMES"), FileItem("GAMES\\A.DAT", "1.0", 3000),
                                            FileItem("ONE.DAT", "1", 1)}));
    auto r = SizeOf(*chess);
    EXPECT_EQ(r.message, 2);
    EXPECT_EQ(r.kilobytes, 3); // 3001 bytes

    // 16: installed from the same package: needed equals replaced.
    ASSERT_EQ(Install(*chess), 0u);
    r = SizeOf(*chess);
    EXPECT_EQ(r.message, 16);
    EXPECT_EQ(r.kilobytes, 3);

    // 80: only one file differs, newer and smaller.
    auto smaller = MakePackage("SMALL.QPK", Spec("Chess", {FileItem("GAMES\\A.DAT", "2.0", 1000),
                                                           FileItem("ONE.DAT", "1", 1)}));
    r = SizeOf(*smaller);
    EXPECT_EQ(r.message, 80);
    EXPECT_EQ(r.kilobytes, 2); // 3001 replaced - 1001 needed

    // 81: a newer file of the same size and a new one.
    auto bigger = MakePackage("BIG.QPK", Spec("Chess", {FileItem("GAMES\\A.DAT", "2.0", 3000),
                                                        FileItem("NEW.DAT", "1", 2048)}));
    // A.DAT cancels out at 3000 bytes each way, leaving NEW.DAT's 2048, which is exactly 2k.
    r = SizeOf(*bigger);
    EXPECT_EQ(r.message, 81);
    EXPECT_EQ(r.kilobytes, 2);

    // 44: another title whose files the card holds only in newer versions.
    auto older =
        MakePackage("OLD.QPK", Spec("Chess Classic", {FileItem("GAMES\\A.DAT", "0.5", 3000)}));
    // Version 0.5 is below the recorded 1.0, so the file counts neither as needed nor as replaced.
    // The title has no entry of its own, which makes this 44 and not 16.
    r = SizeOf(*older);
    EXPECT_EQ(r.message, 44);
    EXPECT_EQ(r.kilobytes, 0);
}

TEST_F(SizeWalk, RecordedButMissingFileCountsFullyAndNoDestinationCountsAll) {
    auto chess = MakePackage("CHESS.QPK", Spec("Chess", {FileItem("A.DAT", "1", 5000)}));
    ASSERT_EQ(Install(*chess), 0u);
    // The list still records A.DAT at the same version, but there is nothing on the card to
    // replace: needed stays 5000 and replaced is 0, giving message 2 with 5k.
    fs::remove(m_card / "A.DAT");
    auto r = SizeOf(*chess);
    EXPECT_EQ(r.message, 2);
    EXPECT_EQ(r.kilobytes, 5);

    // A default-constructed destination and an empty list must still yield figures, with the whole
    // package counted as needed.
    CItlFile empty;
    CDestFileSys none;
    const core::InstallFigures f = core::MeasureInstall(none, empty, *chess);
    EXPECT_EQ(f.needed, 5000);
    EXPECT_EQ(f.replaced, 0);
}

TEST_F(SizeWalk, UninstallFreesWhatNoOtherTitleRecords) {
    auto chess = MakePackage(
        "CHESS.QPK", Spec("Chess", {DirItem("GAMES"), FileItem("GAMES\\CHESS.DAT", "1", 3000),
                                    FileItem("SHARED.DAT", "1", 2000)}));
    auto checkers =
        MakePackage("CHECKERS.QPK", Spec("Checkers", {FileItem("SHARED.DAT", "1", 2000)}));
    ASSERT_EQ(Install(*chess), 0u);
    ASSERT_EQ(Install(*checkers), 0u);
    // SHARED.DAT's 2000 bytes are left out because Checkers records it too, and the folder adds
    // nothing, so only CHESS.DAT's 3000 remain.
    auto freed = core::MeasureUninstall(m_dest, m_list, *Entry("Chess"));
    EXPECT_EQ(freed, 3000);
    EXPECT_EQ(core::ReportUninstallSize(freed, "Chess").message, 3);
    // Everything Checkers has, Chess records too: 82.
    const core::SizeReport shared = core::SizeInstalledTitle(m_dest, m_list, *Entry("Checkers"));
    EXPECT_EQ(shared.message, 82);
    EXPECT_EQ(shared.kilobytes, 0);
    // The measuring must leave the destination's current path at the root, although one of the
    // files measured lies in GAMES.
    EXPECT_STREQ(m_dest.GetPathSegment(psFull), "A:\\");
}

TEST_F(DestFixture, SizeMessageShowsTheTextInTheSizeDialog) {
    const ui::MessageBoxSpec spec =
        core::SizeMessage(core::ReportInstallSize({1, 0, false}, false, 1, "Chess"));
    EXPECT_EQ(spec.dialog, 110);
    EXPECT_EQ(spec.caption, 19);
    EXPECT_EQ(spec.icon, ui::Icon::Information);
    EXPECT_EQ(spec.button1, 21);
    EXPECT_EQ(spec.button2, 22);
    EXPECT_EQ(spec.helpContext, 13);
    // The finished sentence travels in text1, and message stays 0 instead of carrying the report's
    // own number.
    EXPECT_EQ(spec.message, 0);
    EXPECT_EQ(spec.text1, "Installing 'Chess' will require 1k.");
}

// The list's lengths at the install's two saves, worked out without a copy, against the
// lengths of a copy changed as the install changes the list and then written.
TEST_F(SizeWalk, ListLengthsAtEachSaveMatchTheListWritten) {
    using Entries =
        std::vector<std::pair<std::string, std::vector<std::pair<std::string, std::string>>>>;
    // Builds an entry with paths GAMES\A0.DAT up to count - 1. Nine records for Chess plus the two
    // new paths make eleven, taking the record count from one digit to two.
    auto numbered = [](const std::string& title, int count, const std::string& version) {
        std::vector<std::pair<std::string, std::string>> items;
        for (int i = 0; i < count; ++i)
            items.emplace_back("GAMES\\A" + std::to_string(i) + ".DAT", version);
        return std::make_pair(title, items);
    };
    // Nine entries, so that the package's new title becomes the tenth and the entry count also
    // gains a digit.
    Entries nine;
    for (int e = 0; e < 9; ++e)
        nine.push_back(
            {"Title " + std::to_string(e), {{"T" + std::to_string(e) + ".DAT", "12345"}}});
    const struct {
        const char* what;
        Entries list;
        qpk::BuildSpec package;
        // Holds one value per package item, in package order. A value may differ from the
        // package's version, as 55555 does against 4444, so the last length must follow the
        // decisions and not the package.
        std::vector<std::string> plan; // the version each file's decision gives; "-": a folder
    } cases[] = {
        {"a fresh list",
         {},
         Spec("Chess",
              {DirItem("GAMES"), FileItem("GAMES\\A.DAT", "1.0", 10), FileItem("ONE.DAT", "", 1)}),
         {"-", "1.0", ""}},
        {"a tenth entry over a recorded file",
         nine,
         Spec("A title of thirty-two characters", {FileItem("t3.dat", "2", 5)}),
         {"2"}},
        {"a reinstall adding two records, one path twice",
         {numbered("Chess", 9, "1"), numbered("Other", 3, "22")},
         Spec("Chess", {FileItem("GAMES\\A0.DAT", "1.25", 1), FileItem("GAMES\\A9.DAT", "7", 1),
                        FileItem("games\\a9.dat", "8", 1), FileItem("GAMES\\A10.DAT", "", 1)}),
         {"1.25", "7", "8", "0"}},
        {"a path three entries record",
         {{"One", {{"SHARED.DAT", "1"}}},
          {"Two", {{"shared.dat", "22"}}},
          {"Three", {{"Shared.Dat", "333"}, {"X.DAT", "4"}}}},
         Spec("Four", {FileItem("SHARED.DAT", "4444", 1), FileItem("X.DAT", "9", 1)}),
         {"55555", "4"}},
    };
    for (const auto& c : cases) {
        // Both lists are filled identically. Only copy is changed afterwards, while list stays as
        // the input to the measurement.
        CItlFile list, copy;
        for (const auto& [title, items] : c.list) {
            CItlPack* a = list.AddPack(title.c_str(), true);
            CItlPack* b = copy.AddPack(title.c_str(), true);
            for (const auto& [path, version] : items) {
                a->AddItem(path.c_str(), version.c_str(), false);
                b->AddItem(path.c_str(), version.c_str(), false);
            }
        }
        auto package = MakePackage("P.QPK", c.package);
        ASSERT_TRUE(package) << c.what;
        core::PriorRecords recorded;
        recorded.Take(list, *package);
        std::vector<core::FileDecision> plan(c.plan.size());
        for (size_t i = 0; i < plan.size(); ++i) {
            plan[i].file = c.plan[i] != "-";
            plan[i].version = plan[i].file ? c.plan[i] : "";
        }
        auto bytes = [](const CItlFile& l) {
            int32_t size = 0;
            // With a null output, Write serves only to obtain the length through size.
            l.Write(nullptr, &size);
            return int64_t{size};
        };
        const core::ListSizes sizes = core::MeasureListSizes(list, *package, recorded, plan);
        EXPECT_EQ(sizes.before, bytes(copy)) << c.what;
        bool found = false;
        // The first save's length is compared after these two calls and before any SetVersion;
        // moving the check would compare a different state of the list.
        copy.AddPackage(package.get(), &found);
        core::KeepRecordedVersions(copy, *package, recorded);
        EXPECT_EQ(sizes.first, bytes(copy)) << c.what;
        // Decisions are applied in package order, so for GAMES\A9.DAT, listed twice in different
        // case, 8 is set after 7. Folders are skipped.
        for (size_t i = 0; i < plan.size(); ++i)
            if (plan[i].file)
                copy.SetVersion(package->GetItem(static_cast<int>(i))->GetRelPath(),
                                plan[i].version.c_str());
        EXPECT_EQ(sizes.last, bytes(copy)) << c.what;
        // The list must end up longer even where a decided version is shorter than the recorded
        // one, such as 2 against 12345.
        EXPECT_GT(sizes.last, sizes.before) << c.what;
    }
}
