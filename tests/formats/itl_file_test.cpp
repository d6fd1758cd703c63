// The title list's text format and its Load and Save on a destination.
#include "format_fixture.h"
#include "memory_file_sys.h"

#include "formats/itl_file.h"
#include "formats/itl_item.h"
#include "formats/itl_pack.h"
#include "formats/itl_reader.h"
#include "formats/itl_text.h"

#include <algorithm>
#include <cstdio>
#include <malloc.h>
#include <random>

namespace {

// The header carries the format and the number of packs; a PACK line the title, the complete flag
// and the item count; an ITEM line the path, version and directory flag. The lines are 13, 15, 17
// and 27 bytes long, 72 in all.
const std::string kExample = "QEVO_ITL\t1\t1\n"
                             "PACK\tChess\t1\t2\n"
                             "ITEM\tGAMES\t1.0\t1\n"
                             "ITEM\tGAMES\\CHESS.DAT\t1.0\t0\n";

// Cutting this text before "PACK\tGo" leaves two good packs under a header that still counts
// three, which the damage cases build on.
const std::string kThree = "QEVO_ITL\t1\t3\n"
                           "PACK\tChess\t1\t1\nITEM\tGAMES\\CHESS.DAT\t1.0\t0\n"
                           "PACK\tCheckers\t0\t1\nITEM\tGAMES\\CHECK.DAT\t2\t0\n"
                           "PACK\tGo\t1\t1\nITEM\tGAMES\\GO.DAT\t3\t0\n";

class ItlFileTest : public FormatTest {
  protected:
    // The base SetUp must come first, because it maps T: before the path is set to it.
    void SetUp() override {
        FormatTest::SetUp();
        m_fs.SetPath("T:\\");
    }
    // Loads T:\INSTALL.ITL into a new list.
    std::unique_ptr<CItlFile> LoadList() {
        auto list = std::make_unique<CItlFile>();
        // Load must succeed even where the list is missing or damaged, put the path back to the
        // root and leave no file open. These are EXPECT checks because ASSERT can't be used in a
        // function that returns a value.
        EXPECT_TRUE(list->Load(&m_fs));
        EXPECT_EQ(g_error.GetCode(), 0u);
        EXPECT_STREQ(m_fs.GetPathSegment(psFull), "T:\\");
        EXPECT_FALSE(m_fs.IsOpen());
        return list;
    }
};

TEST_F(ItlFileTest, ReadsTheExample) {
    WriteHostText("INSTALL.ITL", kExample);
    auto list = LoadList();
    EXPECT_TRUE(m_shown.empty());
    ASSERT_EQ(list->GetPackCount(), 1);
    CItlPack* pack = list->GetPack(0);
    EXPECT_STREQ(pack->GetTitle(), "Chess");
    EXPECT_TRUE(pack->IsComplete());
    ASSERT_EQ(pack->GetItemCount(), 2);
    EXPECT_STREQ(pack->GetItem(0)->GetPath(), "GAMES");
    EXPECT_TRUE(pack->GetItem(0)->IsDir());
    EXPECT_STREQ(pack->GetItem(1)->GetPath(), "GAMES\\CHESS.DAT");
    EXPECT_STREQ(pack->GetItem(1)->GetVersion(), "1.0");
    EXPECT_FALSE(pack->GetItem(1)->IsDir());
    EXPECT_EQ(ReadHostText("INSTALL.ITL"), kExample); // a good list is not rewritten
}

// A list that records paths outside the destination is no damaged list: it is kept as read,
// but no look-up finds those items, so nothing acts on them.
TEST_F(ItlFileTest, ItemsLeavingTheDestinationAreKeptButNeverFound) {
    // Three ways out of the destination: a drive behind a leading backslash, a step up, and a
    // drive in the middle of a path. The fourth item is an ordinary one, to show that its
    // neighbours don't spoil it.
    const std::string text = "QEVO_ITL\t1\t1\n"
                             "PACK\tEvil\t1\t4\n"
                             "ITEM\t\\C:\\x\t1\t0\n"
                             "ITEM\t..\\X.DAT\t1\t0\n"
                             "ITEM\tGAMES\\C:\\tmp\t1\t1\n"
                             "ITEM\tX.DAT\t1\t0\n";
    WriteHostText("INSTALL.ITL", text);
    auto list = LoadList();
    EXPECT_TRUE(m_shown.empty());
    ASSERT_EQ(list->GetPackCount(), 1);
    CItlPack* pack = list->GetPack(0);
    ASSERT_EQ(pack->GetItemCount(), 4);
    EXPECT_FALSE(pack->GetItem(0)->IsSafe());
    EXPECT_FALSE(pack->GetItem(1)->IsSafe());
    EXPECT_FALSE(pack->GetItem(2)->IsSafe());
    EXPECT_TRUE(pack->GetItem(3)->IsSafe());
    // "..\X.DAT" reads as X.DAT once canonical, yet only the real X.DAT is found.
    EXPECT_EQ(list->FindNextItem("X.DAT", nullptr, nullptr), pack->GetItem(3));
    EXPECT_EQ(pack->FindItem("X.DAT"), pack->GetItem(3));
    EXPECT_EQ(list->FindNextItem("", nullptr, nullptr), nullptr);
    EXPECT_EQ(ReadHostText("INSTALL.ITL"), text); // not rewritten
    // Save writes the unsafe items too. Dropping them here would silently change what the list
    // records.
    EXPECT_TRUE(list->Save(&m_fs));
    EXPECT_EQ(ReadHostText("INSTALL.ITL"), text); // and written back as read
}

TEST_F(ItlFileTest, CountingFormGivesTheExactLength) {
    WriteHostText("INSTALL.ITL", kExample);
    auto list = LoadList();
    int32_t size = 0;
    // Given a counter, Write adds up the bytes and needs no open file: LoadList has just checked
    // that m_fs is closed. The 72 is the length of kExample.
    EXPECT_TRUE(list->Write(&m_fs, &size));
    EXPECT_EQ(size, 72);
    int32_t more = 10;
    // The counter isn't reset, so a start of 10 gives 10 + 72 = 82. A caller that wants the plain
    // length must start from 0.
    list->Write(&m_fs, &more);
    EXPECT_EQ(more, 82); // adds to the counter
    EXPECT_TRUE(list->Save(&m_fs));
    EXPECT_EQ(ReadHostText("INSTALL.ITL"), kExample);
    EXPECT_STREQ(m_fs.GetPathSegment(psFull), "T:\\");
}

TEST_F(ItlFileTest, SeparatorsOfAnyMixReadTheSame) {
    std::string crlf;
    for (char c : kExample)
        crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
    // Blank lines at the start, a doubled tab and a lone carriage return all act as single breaks
    // between fields. "1junk" reads as the number 1, the slash in the path becomes a backslash,
    // and the last field ends with the file instead of a newline.
    const std::string mixed =
        "\n\nQEVO_ITL\t\t1\r1\nPACK\tChess\t1\t2\r\n\r\nITEM\tGAMES\t1.0\t1junk\n"
        "ITEM\tGAMES/CHESS.DAT\t1.0\t0";
    for (const std::string& text : {crlf, mixed}) {
        WriteHostText("INSTALL.ITL", text);
        auto list = LoadList();
        EXPECT_TRUE(m_shown.empty());
        // The expected list is built through the API, not parsed, so a fault in the reader can't
        // hide on both sides of the comparison.
        CItlFile expected;
        CItlPack* pack = expected.AddPack("Chess", true);
        pack->AddItem("GAMES", "1.0", true);
        pack->AddItem("GAMES\\CHESS.DAT", "1.0", false);
        EXPECT_TRUE(list->IsEqual(&expected));
    }
}

TEST_F(ItlFileTest, AMissingListIsCreatedSilently) {
    auto list = LoadList();
    EXPECT_EQ(list->GetPackCount(), 0);
    EXPECT_TRUE(m_shown.empty());
    // Load itself writes the new file, a header with a count of 0, without waiting for a Save.
    EXPECT_EQ(ReadHostText("INSTALL.ITL"), "QEVO_ITL\t1\t0\n");
}

// A list read whole and found damaged: one warning, then it is rewritten from what was read.
TEST_F(ItlFileTest, ADamagedListIsReplacedAfterOneWarning) {
    struct Case {
        const char* what;
        std::string text;
        uint16_t number;
        int survivors;
    };
    // The header of this prefix still says 3, so the reader goes looking for a third entry after
    // the two good ones.
    const std::string twoGood = kThree.substr(0, kThree.find("PACK\tGo"));
    // The number tells where reading failed: 76 at the header tag, 77 at the format, 78 at a pack
    // entry, 79 at an item. When an item of the third pack is bad, the whole pack is dropped,
    // which is why two survive there as well.
    const std::vector<Case> cases = {
        {"header tag", "QEVO_ITX\t1\t0\n", 76, 0},
        {"empty file", "", 76, 0},
        {"format 2", "QEVO_ITL\t2\t0\n", 77, 0},
        {"third entry tag", twoGood + "PAKC\tGo\t1\t0\n", 78, 2},
        {"third entry cut after its tag", twoGood + "PACK", 78, 2},
        {"fewer entries than counted", twoGood, 78, 2},
        {"item tag of the third entry", twoGood + "PACK\tGo\t1\t1\nITEN\tX\t1\t0\n", 79, 2},
        {"item cut after its tag", twoGood + "PACK\tGo\t1\t1\nITEM\n", 79, 2},
    };
    for (const Case& c : cases) {
        m_shown.clear();
        WriteHostText("INSTALL.ITL", c.text);
        auto list = LoadList();
        // ASSERT, because the checks below index m_shown[0].
        ASSERT_EQ(m_shown.size(), 1u) << c.what;
        EXPECT_EQ(m_shown[0].message, 72) << c.what;
        EXPECT_EQ(m_shown[0].number, c.number) << c.what;
        EXPECT_EQ(m_shown[0].severity, sevWarning) << c.what;
        EXPECT_EQ(m_shown[0].helpContext, 20) << c.what;
        ASSERT_EQ(list->GetPackCount(), c.survivors) << c.what;
        // The file now holds exactly what survived, and reads back without a warning.
        std::string expected = "QEVO_ITL\t1\t" + std::to_string(c.survivors) + "\n";
        // The old header line is cut off, as it counts 3 while the rewritten one counts 2. With no
        // survivors the file is the header alone.
        if (c.survivors == 2)
            expected += twoGood.substr(twoGood.find('\n') + 1);
        EXPECT_EQ(ReadHostText("INSTALL.ITL"), expected) << c.what;
        // Cleared so that the second load is judged only by its own messages.
        m_shown.clear();
        auto again = LoadList();
        EXPECT_TRUE(m_shown.empty()) << c.what;
        EXPECT_TRUE(again->IsEqual(list.get())) << c.what;
    }
}

// What is written reads back as written: an empty version is recorded as "0"; a list cut
// inside an item's version keeps the item with version "0".
TEST_F(ItlFileTest, EveryWrittenListReadsBackAsWritten) {
    CItlFile list;
    CItlPack* pack = list.AddPack("Chess", false);
    // A run of separators reads as one, so an empty version would vanish from the line and the
    // directory flag would be read in its place. Storing "0" keeps the fields in step.
    pack->AddItem("GAMES\\CHESS.DAT", "", false);
    pack->AddItem("GAMES", "1.0", true);
    pack->GetItem(1)->Set(nullptr, "", true);
    EXPECT_STREQ(pack->GetItem(0)->GetVersion(), "0");
    EXPECT_STREQ(pack->GetItem(1)->GetVersion(), "0");
    EXPECT_TRUE(list.Save(&m_fs));
    auto loaded = LoadList();
    EXPECT_TRUE(m_shown.empty());
    EXPECT_TRUE(loaded->IsEqual(&list));

    // The file ends right after the path, with neither version nor flag. The item still counts,
    // and saving the list then gives a complete line that reads back equal.
    WriteHostText("INSTALL.ITL", "QEVO_ITL\t1\t1\nPACK\tChess\t1\t1\nITEM\tGAMES\\CHESS.DAT");
    loaded = LoadList();
    ASSERT_EQ(loaded->GetPackCount(), 1);
    EXPECT_STREQ(loaded->GetPack(0)->GetItem(0)->GetVersion(), "0");
    loaded->Save(&m_fs);
    auto again = LoadList();
    EXPECT_TRUE(again->IsEqual(loaded.get()));
}

TEST_F(ItlFileTest, CountsAbove32767ReadBack) {
    CItlFile list;
    CItlPack* pack = list.AddPack("Big", true);
    // 33000 kept in a signed 16-bit count would turn into -32536, so the item count must stay
    // wider both when written and when read.
    for (int i = 0; i < 33000; ++i)
        pack->AddItem(("F" + std::to_string(i)).c_str(), "1", false);
    EXPECT_TRUE(list.Save(&m_fs));
    auto loaded = LoadList();
    EXPECT_TRUE(m_shown.empty());
    EXPECT_TRUE(loaded->IsEqual(&list));
}

// The module names the list, but only a plain 8.3 name in the destination's root is taken:
// a path would send every install's list elsewhere, and a name the cable cannot carry
// would act on other files.
TEST_F(ItlFileTest, AListNameThatIsNoPlainFileNameGivesTheShippedName) {
    const std::pair<const char*, const char*> cases[] = {
        {"MYLIST.ITL", "MYLIST.ITL"},
        {"TITLES", "TITLES"},
        {"..\\OUT.ITL", "INSTALL.ITL"},
        {"../OUT.ITL", "INSTALL.ITL"},
        {"SUB\\L.ITL", "INSTALL.ITL"},
        {"C:\\L.ITL", "INSTALL.ITL"},
        {"C:L.ITL", "INSTALL.ITL"},
        {"/tmp/L.ITL", "INSTALL.ITL"},
        {"..", "INSTALL.ITL"},
        {"LONGNAME1.ITL", "INSTALL.ITL"},
        {"L.ITLX", "INSTALL.ITL"},
        {"L.", "INSTALL.ITL"},
        {"A.B.C", "INSTALL.ITL"},
        {"L IST.ITL", "INSTALL.ITL"},
        // 8.3 names the cable gives meaning: every save would remove README, or send a
        // second command.
        {"README!.TXT", "INSTALL.ITL"},
        {"L\x1b"
         "RF.ITL",
         "INSTALL.ITL"},
        {"L\x7f.ITL", "INSTALL.ITL"},
        {"L;1.ITL", "INSTALL.ITL"},
    };
    WriteHostText("SUB/keep", "x");
    for (const auto& [name, used] : cases) {
        m_strings.SetString(34, name);
        CItlFile list;
        list.AddPack("Chess", true);
        EXPECT_TRUE(list.Save(&m_fs)) << name;
        EXPECT_STREQ(m_fs.GetPathSegment(psFull), "T:\\") << name;
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(m_dir))
            names.push_back(std::filesystem::relative(entry.path(), m_dir).string());
        std::sort(names.begin(), names.end());
        std::vector<std::string> expected = {used, "SUB", "SUB/keep"};
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(names, expected) << name;
        EXPECT_NE(ReadHostText(used).find("Chess"), std::string::npos) << name;
        std::filesystem::remove(Host(used));
    }
    EXPECT_FALSE(std::filesystem::exists(m_dir.parent_path() / "OUT.ITL"));
    EXPECT_FALSE(std::filesystem::exists("/tmp/L.ITL"));
}

TEST_F(ItlFileTest, AnEmptyListNameIsAResourceError) {
    m_strings.SetString(34, "");
    CItlFile list;
    EXPECT_THROW(list.Load(&m_fs), CAppException);
    EXPECT_EQ(g_error.GetCode(), ErrCode(76, 133));
    // Cleared so that the second check proves Save raised the code itself, and not that Load's was
    // still there.
    g_error.Clear();
    EXPECT_THROW(list.Save(&m_fs), CAppException);
    EXPECT_EQ(g_error.GetCode(), ErrCode(76, 133));
    EXPECT_STREQ(m_fs.GetPathSegment(psFull), "T:\\");
    EXPECT_FALSE(std::filesystem::exists(Host("INSTALL.ITL")));
}

// A list that could not be read to its end is never replaced: a link that breaks half-way
// through the download, or a destination that refuses the open, is raised and the list on
// the destination stays as it was.
using ItlLoadFailure = test_support::FreshRunTest;
// This test stands on the plain base fixture and an in-memory file system, which can be told to
// fail. It therefore installs its own strings and message hook.
TEST_F(ItlLoadFailure, AFailedReadLeavesTheListUntouched) {
    res::MapResourceSet strings({{34, "INSTALL.ITL"}});
    res::SetCurrent(&strings);
    std::vector<uint32_t> shown;
    // Records the code current at the time of showing, which tells the real failure from a damage
    // warning.
    ui::hooks().runMessage = [&](const ui::MessageBoxSpec&) {
        shown.push_back(g_error.GetCode());
        return ui::IDOK;
    };
    struct Case {
        const char* what;
        long failReadAfter;
        uint32_t failOpen;
    };
    // Each case arms one failure: the first two in the reads, with no open code, the last two in
    // the open, with -1 for the reads.
    for (const Case& c : {Case{"link lost at once", 0, 0}, Case{"link lost mid-list", 40, 0},
                          Case{"open refused", -1, ErrCode(61, 46)},
                          Case{"open lost the link", -1, ErrCode(70, 55)}}) {
        g_error.Clear();
        shown.clear();
        CMemoryFileSys fs;
        fs.m_files["B:\\INSTALL.ITL"] = kThree;
        fs.m_failReadAfter = c.failReadAfter;
        fs.m_failOpenCode = c.failOpen;
        CItlFile list;
        EXPECT_THROW(list.Load(&fs), CAppException) << c.what;
        // A broken read surfaces as (70, 55), while a failed open keeps the code it was given.
        const uint32_t expected = c.failOpen ? c.failOpen : ErrCode(70, 55);
        EXPECT_EQ(g_error.GetCode(), expected) << c.what;
        EXPECT_EQ(shown, std::vector<uint32_t>{expected}) << c.what; // shown once, as itself
        // A warning is what a damaged list gives, and that leads to a rewrite. A failed read must
        // not take that path.
        EXPECT_NE(g_error.m_severity, sevWarning) << c.what;
        EXPECT_EQ(fs.m_files["B:\\INSTALL.ITL"], kThree) << c.what;
        EXPECT_EQ(fs.m_opens, 1) << c.what; // never opened for writing
        EXPECT_FALSE(fs.IsOpen()) << c.what;
        EXPECT_STREQ(fs.GetPathSegment(psFull), "B:\\") << c.what;
    }
    // The hook refers to the local vector and the resources to the local string set, so both are
    // detached before the locals go.
    ui::hooks().runMessage = nullptr;
    res::SetCurrent(nullptr);
}

// A list of `entries` entries of 100 items each (3000 bytes an entry), headed as holding
// `counted` entries.
std::string ListOfEntries(int entries, int counted) {
    std::string text = "QEVO_ITL\t1\t" + std::to_string(counted) + "\n";
    char line[64];
    for (int e = 0; e < entries; ++e) {
        std::snprintf(line, sizeof line, "PACK\tTitle %06d\t1\t100\n", e);
        text += line;
        for (int i = 0; i < 100; ++i) {
            std::snprintf(line, sizeof line, "ITEM\tDIR%06d\\F%04d.DAT\t1.0\t0\n", e, i);
            text += line;
        }
    }
    return text;
}

// A list whose entries run on past 8 MiB is damaged: it is read no further than the bound,
// the entries read whole before it survive, and the list is rewritten with them. A list just
// inside the bound reads as it is.
TEST_F(ItlFileTest, AListPastItsBoundIsDamagedAndReadNoFurther) {
    const std::string one = ListOfEntries(1, 1);
    const size_t perEntry = one.size() - one.find('\n') - 1;
    const int inside = static_cast<int>((itl::kMaxListBytes - 64) / perEntry);
    ASSERT_LT(ListOfEntries(inside, inside).size(), size_t(itl::kMaxListBytes));

    WriteHostText("INSTALL.ITL", ListOfEntries(inside, inside));
    EXPECT_EQ(LoadList()->GetPackCount(), inside);
    EXPECT_TRUE(m_shown.empty());

    const int past = 2 * inside; // 16 MiB
    WriteHostText("INSTALL.ITL", ListOfEntries(past, past));
    auto cut = LoadList();
    ASSERT_EQ(m_shown.size(), 1u);
    EXPECT_EQ(m_shown[0].message, 72);
    EXPECT_EQ(m_shown[0].number, 113);
    EXPECT_EQ(m_shown[0].severity, sevWarning);
    EXPECT_GT(cut->GetPackCount(), inside - 2);
    EXPECT_LE(cut->GetPackCount(), inside + 1);
    m_shown.clear();
    EXPECT_TRUE(LoadList()->IsEqual(cut.get()));
    EXPECT_TRUE(m_shown.empty());

    // Over the cable: a download that would break past 9 MiB is never read that far.
    CMemoryFileSys fs;
    fs.m_files["B:\\INSTALL.ITL"] = ListOfEntries(past, past);
    fs.m_failReadAfter = 9l << 20;
    m_shown.clear();
    CItlFile overCable;
    EXPECT_TRUE(overCable.Load(&fs));
    ASSERT_EQ(m_shown.size(), 1u);
    EXPECT_EQ(m_shown[0].number, 113);
    EXPECT_EQ(overCable.GetPackCount(), cut->GetPackCount());
}

// A list just inside its bound, of many items with short paths, holds less than sixteen times
// its own size in memory once read (a path buffer of full length in each item took 26 times).
TEST_F(ItlFileTest, AListInsideItsBoundTakesAFewTimesItsSizeInMemory) {
    CMemoryFileSys fs;
    std::string text;
    for (int e = 0; text.size() < itl::kMaxListBytes - (2u << 20); ++e) {
        char line[64];
        std::snprintf(line, sizeof line, "PACK\tTitle %06d\t1\t1000\n", e);
        text += line;
        for (int i = 0; i < 1000; ++i) {
            std::snprintf(line, sizeof line, "ITEM\tD%d\\F%d\t1\t0\n", e, i);
            text += line;
        }
    }
    const int entries = static_cast<int>(std::count(text.begin(), text.end(), 'P'));
    fs.m_files["B:\\INSTALL.ITL"] = "QEVO_ITL\t1\t" + std::to_string(entries) + "\n" + text;
    const size_t before = mallinfo2().uordblks;
    CItlFile list;
    ASSERT_TRUE(list.Load(&fs));
    const size_t held = mallinfo2().uordblks - before;
    ASSERT_EQ(list.GetPackCount(), entries);
    EXPECT_LT(held, 16 * text.size()) << held << " bytes for a list of " << text.size();
}

// What the heap holds, the blocks mapped apart from its arena (a long table, a long array)
// counted too.
size_t HeapHeld() {
    const struct mallinfo2 info = mallinfo2();
    return info.uordblks + info.hblkhd;
}

// A list just inside its bound, of many short items: at most 150 bytes an item once read,
// its index with it (a heap string for each path and a node of the index for each item took
// 245).
TEST_F(ItlFileTest, AListOfManyShortItemsHoldsAtMost150BytesAnItem) {
    const std::string one = ListOfEntries(1, 1);
    const int entries =
        static_cast<int>((itl::kMaxListBytes - 64) / (one.size() - one.find('\n') - 1));
    CMemoryFileSys fs;
    fs.m_files["B:\\INSTALL.ITL"] = ListOfEntries(entries, entries);
    const size_t before = HeapHeld();
    CItlFile list;
    ASSERT_TRUE(list.Load(&fs));
    const size_t held = HeapHeld() - before;
    ASSERT_EQ(list.GetPackCount(), entries);
    const size_t items = size_t{100} * static_cast<size_t>(entries);
    EXPECT_LE(held, 150 * items) << held / items << " bytes an item";
}

// A large list changed as uninstalls and installs change it: the text of the items an
// uninstall removes is given back for the items an install adds, paths change in place while
// every other item's text stays where it was, and the list reads back as it stands, each
// item found where it is.
TEST_F(ItlFileTest, ALargeListChangedThroughoutReadsBackAsItStands) {
    const int entries = 2000;
    CMemoryFileSys fs;
    fs.m_files["B:\\INSTALL.ITL"] = ListOfEntries(entries, entries);
    CItlFile list;
    ASSERT_TRUE(list.Load(&fs));
    const CItlItem* last = list.GetPack(entries - 1)->GetItem(99);
    const char* lastPath = last->GetPath();
    const std::string lastText = lastPath;
    const size_t loaded = HeapHeld();

    char path[64];
    for (int e = 0; e < entries / 2; ++e) { // uninstalled, entry by entry
        CItlPack* pack = list.GetPack(0);
        while (pack->GetItemCount() > 0)
            ASSERT_TRUE(pack->RemoveItem(pack->GetItemCount() - 1));
        ASSERT_TRUE(list.RemovePackIfEmpty(pack));
    }
    for (int e = 0; e < entries / 2; ++e) { // as many installed
        CItlPack* pack = list.AddPack(("New " + std::to_string(e)).c_str(), true);
        for (int i = 0; i < 100; ++i) {
            std::snprintf(path, sizeof path, "NEW%06d\\F%04d.DAT", e, i);
            pack->AddItem(path, "2", false);
        }
    }
    EXPECT_LE(HeapHeld(), loaded + loaded / 50);

    // Titles sharing files with the ones kept, and paths changed in place.
    for (int e = 0; e < 50; ++e) {
        CItlPack* pack = list.AddPack(("Shared " + std::to_string(e)).c_str(), false);
        for (int i = 0; i < 100; ++i)
            pack->AddItem(list.GetPack(e)->GetItem(i)->GetPath(), "3", i % 10 == 0);
    }
    for (int e = 0; e < list.GetPackCount(); e += 7) {
        std::snprintf(path, sizeof path, "..\\MOVED\\.\\F%06d.DAT", e);
        list.GetPack(e)->GetItem(3)->Set(path, nullptr, false);
    }
    EXPECT_EQ(last->GetPath(), lastPath);
    EXPECT_EQ(lastText, lastPath);

    ASSERT_TRUE(list.Save(&fs));
    CItlFile again;
    ASSERT_TRUE(again.Load(&fs));
    ASSERT_TRUE(again.IsEqual(&list));
    for (int e = 0; e < again.GetPackCount(); ++e) {
        const CItlPack* pack = again.GetPack(e);
        for (int i = 0; i < pack->GetItemCount(); ++i) {
            const CItlItem* item = pack->GetItem(i);
            ASSERT_EQ(pack->FindItem(item->GetRelPath()), item->IsSafe() ? item : nullptr)
                << e << " " << i << " " << item->GetPath();
        }
    }
    // A shared file is found in its first title, then in the title that shares it.
    int32_t cursor = 0;
    const char* shared = again.GetPack(0)->GetItem(5)->GetRelPath();
    EXPECT_EQ(again.FindNextItem(shared, nullptr, &cursor), again.GetPack(0)->GetItem(5));
    EXPECT_EQ(again.FindNextItem(shared, nullptr, &cursor), again.GetPack(entries)->GetItem(5));
    EXPECT_EQ(again.FindNextItem(shared, nullptr, &cursor), nullptr);
}

TEST_F(ItlFileTest, SaveFailureIsRaisedWithThePathRestored) {
    CMemoryFileSys fs;
    fs.m_failOpenCode = ErrCode(61, 46);
    CItlFile list;
    list.AddPack("Chess", true)->AddItem("A", "1", false);
    EXPECT_THROW(list.Save(&fs), CAppException);
    EXPECT_EQ(g_error.GetCode(), ErrCode(61, 46));
    EXPECT_FALSE(fs.IsOpen());
    EXPECT_STREQ(fs.GetPathSegment(psFull), "B:\\");
}

TEST_F(ItlFileTest, LoadAppendsToWhatTheListHolds) {
    WriteHostText("INSTALL.ITL", kThree);
    CItlFile list;
    list.AddPack("Earlier", true);
    EXPECT_TRUE(list.Load(&m_fs));
    // One pack held before plus three read makes four, the old one staying first. Loading twice
    // into the same object would thus double its packs.
    ASSERT_EQ(list.GetPackCount(), 4);
    EXPECT_STREQ(list.GetPack(0)->GetTitle(), "Earlier");
    EXPECT_STREQ(list.GetPack(3)->GetTitle(), "Go");
}

TEST(ItlEquality, ComparesTitlesItemsAndOrderButNotTheCompleteFlag) {
    // Each list has the same first item, so a difference in path, version or directory flag is
    // found only if the comparison goes on past it.
    auto make = [](const char* title, bool complete, const char* path, const char* version,
                   bool dir) {
        auto list = std::make_unique<CItlFile>();
        CItlPack* pack = list->AddPack(title, complete);
        pack->AddItem("GAMES", "1", true);
        pack->AddItem(path, version, dir);
        return list;
    };
    auto base = make("Chess", true, "GAMES\\A", "1.0", false);
    // Only the complete flag differs here. A test that cares about the flag must check IsComplete
    // itself.
    EXPECT_TRUE(base->IsEqual(make("Chess", false, "GAMES\\A", "1.0", false).get()));
    EXPECT_FALSE(base->IsEqual(make("CHESS", true, "GAMES\\A", "1.0", false).get()));
    EXPECT_FALSE(base->IsEqual(make("Chess", true, "games\\a", "1.0", false).get()));
    EXPECT_FALSE(base->IsEqual(make("Chess", true, "GAMES\\A", "1.1", false).get()));
    EXPECT_FALSE(base->IsEqual(make("Chess", true, "GAMES\\A", "1.0", true).get()));
    // The title matches but the pack has no items, so the item count alone makes the lists differ.
    CItlFile two;
    two.AddPack("Chess", true);
    EXPECT_FALSE(base->IsEqual(&two));
    EXPECT_FALSE(base->IsEqual(nullptr));
}

// An item of no entry (the walks' scratch item) keeps its own text through every change.
TEST(ItlLooseItem, KeepsItsOwnTextThroughEveryChange) {
    CItlItem item;
    EXPECT_STREQ(item.GetPath(), "");
    item.Set("GAMES\\CHESS.EXE", "1.0", false);
    item.Set("GAMES\\SUB\\BOARD.DAT", nullptr, false);
    item.Set(nullptr, "2.0", true);
    EXPECT_STREQ(item.GetPath(), "GAMES\\SUB\\BOARD.DAT");
    EXPECT_STREQ(item.GetVersion(), "2.0");
    EXPECT_TRUE(item.IsDir());
}

} // namespace

// The title list's block reader splits tokens exactly as CFileSys::ReadToken and ReadNumber
// do, whatever the bytes and the field sizes.
namespace {
TEST(ItlTokenReader, SplitsAsReadTokenDoes) {
    // The fixed seed gives the same sequence on every run, so a failing round and field can be
    // reproduced.
    std::mt19937 random(7);
    // Separators make up three of the ten characters, so runs of them and very short tokens are
    // common. The digits, the minus sign and the zero byte exercise number parsing and string
    // ends.
    const char alphabet[] = {'\t', '\r', '\n', 'A', '1', '-', ' ', '\0', 'x', '9'};
    for (int round = 0; round < 300; ++round) {
        std::string text;
        // Up to 11999 bytes, which spans as many as three blocks, so tokens can fall across a
        // block's edge.
        const size_t length = random() % 12000; // also across the 4096-byte blocks
        for (size_t i = 0; i < length; ++i)
            text += alphabet[random() % sizeof alphabet];
        // Two file systems with the same content, because the block reader reads ahead and would
        // disturb the position of a shared one.
        CMemoryFileSys plain, blocks;
        plain.m_files["B:\\L"] = blocks.m_files["B:\\L"] = text;
        plain.SetPath("B:\\L");
        blocks.SetPath("B:\\L");
        plain.Open(false, kReadSize);
        blocks.Open(false, kReadSize);
        itl::TokenReader reader(&blocks);
        // Short texts run out long before 2000 fields, so the two readers must also agree on what
        // they give past the end.
        for (int field = 0; field < 2000; ++field) {
            // From 1 to 8, so many tokens are longer than their field and the handling of the rest
            // is compared too. The 16-byte buffers leave ample room for the terminator.
            const int32_t max = static_cast<int32_t>(1 + random() % 8);
            if (random() % 3 == 0) {
                // ASSERT, since after one difference the two readers may stand at different places
                // and later mismatches would mean nothing.
                ASSERT_EQ(reader.ReadNumber(), plain.ReadNumber()) << round << " " << field;
                continue;
            }
            char a[16], b[16];
            plain.ReadToken(a, max);
            reader.ReadToken(b, max);
            ASSERT_STREQ(b, a) << round << " " << field << " max " << max;
        }
    }
}
} // namespace
