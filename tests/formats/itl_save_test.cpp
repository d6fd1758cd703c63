// The title list's save through a side copy, and the read that recovers from a save that
// broke off: after a failure at any byte the list reads back as the old one or the new one.
#include "format_fixture.h"
#include "memory_file_sys.h"

#include "formats/itl_file.h"
#include "formats/itl_item.h"
#include "formats/itl_pack.h"
#include "tests/support/error_code.h"

namespace {

const char kList[] = "B:\\INSTALL.ITL";
const char kSide[] = "B:\\INSTALL.IT~";

const std::string kOld = "QEVO_ITL\t1\t2\n"
                         "PACK\tChess\t1\t1\nITEM\tGAMES\\CHESS.DAT\t1.0\t0\n"
                         "PACK\tGo\t1\t1\nITEM\tGAMES\\GO.DAT\t3\t0\n";
const std::string kNew = "QEVO_ITL\t1\t3\n"
                         "PACK\tChess\t1\t1\nITEM\tGAMES\\CHESS.DAT\t1.0\t0\n"
                         "PACK\tGo\t1\t1\nITEM\tGAMES\\GO.DAT\t3\t0\n"
                         "PACK\tSuite\t0\t2\nITEM\tAPP\t1\t1\nITEM\tAPP\\SHARED.DAT\t2.5\t0\n";

class ItlSaveTest : public FormatTest {
  protected:
    // The list as the destination holds it, read into a new object.
    std::unique_ptr<CItlFile> Parse(const std::string& text) {
        CMemoryFileSys fs;
        fs.m_files[kList] = text;
        auto list = std::make_unique<CItlFile>();
        list->Load(&fs);
        return list;
    }
    std::unique_ptr<CItlFile> Loaded(CMemoryFileSys& fs) {
        auto list = std::make_unique<CItlFile>();
        EXPECT_EQ(RaisedCode([&] { list->Load(&fs); }), 0u);
        EXPECT_STREQ(fs.GetPathSegment(psFull), "B:\\");
        EXPECT_FALSE(fs.IsOpen());
        return list;
    }
};

TEST_F(ItlSaveTest, ASaveLeavesTheListAndNoSideCopy) {
    CMemoryFileSys fs;
    fs.m_files[kList] = kOld;
    auto list = Parse(kNew);
    EXPECT_EQ(RaisedCode([&] { list->Save(&fs); }), 0u);
    EXPECT_EQ(fs.m_files, (std::map<std::string, std::string>{{kList, kNew}}));
    EXPECT_STREQ(fs.GetPathSegment(psFull), "B:\\");
}

// The link breaks after every number of bytes of the save, and at the removal of the side
// copy: the next read gives the old list until the side copy is whole, the new one after,
// silently, and leaves the list whole with no side copy.
TEST_F(ItlSaveTest, ASaveBrokenAtAnyByteReadsBackOldOrNew) {
    auto oldList = Parse(kOld);
    auto newList = Parse(kNew);
    const long total = static_cast<long>(2 * kNew.size());
    for (long cut = 0; cut <= total + 1; ++cut) {
        SCOPED_TRACE(cut);
        CMemoryFileSys fs;
        fs.m_files[kList] = kOld;
        if (cut <= total)
            fs.m_failWriteAfter = cut;
        else
            fs.m_failRemove = true; // both files written, the side copy not yet removed
        // A fresh object each time: one whose save broke off knows what it left behind.
        EXPECT_EQ(RaisedCode([&] { Parse(kNew)->Save(&fs); }), cut == total ? 0u : ErrCode(70, 55));
        fs.m_failWriteAfter = -1;
        fs.m_failRemove = false;
        const bool isNew = cut >= static_cast<long>(kNew.size());
        auto read = Loaded(fs);
        EXPECT_TRUE(read->IsEqual(isNew ? newList.get() : oldList.get()));
        EXPECT_EQ(fs.m_files, (std::map<std::string, std::string>{{kList, isNew ? kNew : kOld}}));
    }
    EXPECT_TRUE(m_shown.empty());
}

// Two saves of one object both break off, the second at every byte: the next read gives the
// list the first save left whole, or the second's, never neither. A first save cut while the
// list was rewritten leaves the side copy the only whole list, which the second must keep.
TEST_F(ItlSaveTest, ASecondBrokenSaveKeepsTheOnlyWholeList) {
    auto oldList = Parse(kOld);
    auto firstList = Parse(kNew);
    const std::string kLast = "QEVO_ITL\t1\t1\nPACK\tGo\t0\t1\nITEM\tGAMES\\GO.DAT\t3\t0\n";
    auto lastList = Parse(kLast);
    const long firstTotal = static_cast<long>(2 * kNew.size());
    const long lastTotal = static_cast<long>(2 * kLast.size());
    for (long cut1 = 0; cut1 < firstTotal; cut1 += 3) {
        for (long cut2 = 0; cut2 <= lastTotal; ++cut2) {
            SCOPED_TRACE(std::to_string(cut1) + " then " + std::to_string(cut2));
            CMemoryFileSys fs;
            fs.m_files[kList] = kOld;
            auto list = Parse(kNew);
            fs.m_failWriteAfter = cut1;
            EXPECT_EQ(RaisedCode([&] { list->Save(&fs); }), ErrCode(70, 55));
            // The same object, now the list of the second save.
            while (CItlPack* pack = list->GetPack(0)) {
                while (pack->GetItemCount() > 0)
                    pack->RemoveItem(0);
                list->RemovePackIfEmpty(pack);
            }
            list->AddPack("Go", false)->AddItem("GAMES\\GO.DAT", "3", false);
            fs.m_failWriteAfter = cut1 + cut2;
            // The first save left whole the old list, or the new one in the side copy; the
            // second's list is whole once either of its files is.
            const bool firstWhole = cut1 >= static_cast<long>(kNew.size());
            const long lastSize = static_cast<long>(kLast.size());
            const bool finished = cut2 >= (firstWhole ? lastSize : lastTotal);
            EXPECT_EQ(RaisedCode([&] { list->Save(&fs); }), finished ? 0u : ErrCode(70, 55));
            fs.m_failWriteAfter = -1;
            const CItlFile* expected = cut2 >= lastSize ? lastList.get()
                                       : firstWhole     ? firstList.get()
                                                        : oldList.get();
            auto read = Loaded(fs);
            EXPECT_TRUE(read->IsEqual(expected));
            ASSERT_EQ(fs.m_files.size(), 1u);
        }
    }
    EXPECT_TRUE(m_shown.empty());
}

// What a read finds beside the list, and what it keeps.
TEST_F(ItlSaveTest, ARecoveryTakesOnlyAWholeSideCopy) {
    const std::string cutNew = kNew.substr(0, kNew.size() - 5); // inside its last line
    struct Case {
        const char* what;
        const char* list; // nullptr: no list
        std::string listText;
        const char* side;
        std::string sideText;
        std::string read; // what the read gives, as written back
        bool warned;
    } cases[] = {
        {"damaged list, whole side copy", kList, kNew.substr(0, 60), kSide, kNew, kNew, false},
        {"no list, whole side copy", nullptr, "", kSide, kNew, kNew, false},
        {"list cut in its last line, whole side copy", kList, cutNew, kSide, kNew, kNew, false},
        {"whole list, whole side copy: stale", kList, kOld, kSide, kNew, kOld, false},
        {"whole list, cut side copy", kList, kOld, kSide, cutNew, kOld, false},
        {"damaged list, cut side copy", kList,
         "QEVO_ITL\t1\t2\nPACK\tChess\t1\t1\nITEM\tGAMES"
         "\\CHESS.DAT\t1.0\t0\nPICK",
         kSide, cutNew.substr(0, 20),
         "QEVO_ITL\t1\t1\nPACK\tChess\t1\t1\nITEM\tGAMES\\CHESS.DAT\t1.0\t0\n", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        m_shown.clear();
        CMemoryFileSys fs;
        if (c.list)
            fs.m_files[c.list] = c.listText;
        fs.m_files[c.side] = c.sideText;
        auto read = Loaded(fs);
        EXPECT_TRUE(read->IsEqual(Parse(c.read).get()));
        EXPECT_EQ(fs.m_files, (std::map<std::string, std::string>{{kList, c.read}}));
        EXPECT_EQ(m_shown.size(), c.warned ? 1u : 0u);
        if (c.warned) {
            EXPECT_EQ(m_shown[0].message, 72);
        }
    }
}

// Without a side copy a list reads exactly as before: one cut inside its last line or
// written with CR LF by another program is taken as it stands and not rewritten.
TEST_F(ItlSaveTest, WithoutASideCopyAListReadsAsBefore) {
    for (const std::string& text :
         {kNew.substr(0, kNew.size() - 1), kNew.substr(0, kNew.size() - 2),
          std::string("QEVO_ITL\t1\t1\r\nPACK\tChess\t1\t1\r\nITEM\tA.DAT\t1\t0\r\n")}) {
        SCOPED_TRACE(text);
        CMemoryFileSys fs;
        fs.m_files[kList] = text;
        auto read = Loaded(fs);
        EXPECT_EQ(fs.m_files, (std::map<std::string, std::string>{{kList, text}}));
        EXPECT_EQ(fs.m_opens, 2); // the list and the look for a side copy, both for reading
        ASSERT_GE(read->GetPackCount(), 1);
    }
    EXPECT_TRUE(m_shown.empty());
}

} // namespace

namespace {

// A list known to hold what its save wrote stays so only until it changes: each change of
// the list, an entry or an item takes the mark away, and a save that broke off gives none.
TEST_F(ItlSaveTest, ASavedListIsKnownAsWrittenUntilAnythingInItChanges) {
    struct Case {
        const char* change;
        std::function<void(CItlFile&)> make;
    } cases[] = {
        {"nothing", [](CItlFile&) {}},
        {"entry added", [](CItlFile& l) { l.AddPack("Atlas", true); }},
        {"entry complete", [](CItlFile& l) { l.GetPack(2)->SetComplete(true); }},
        {"entry title", [](CItlFile& l) { l.GetPack(0)->SetTitle("Chess II"); }},
        {"item added", [](CItlFile& l) { l.GetPack(1)->AddItem("GAMES\\GO.HLP", "1", false); }},
        {"item removed", [](CItlFile& l) { l.GetPack(2)->RemoveItem(1); }},
        {"item changed", [](CItlFile& l) { l.GetPack(0)->GetItem(0)->Set(nullptr, "2", false); }},
        {"version of a path", [](CItlFile& l) { l.SetVersion("APP\\SHARED.DAT", "3"); }},
        {"entry emptied and gone",
         [](CItlFile& l) {
             l.GetPack(0)->RemoveItem(0);
             l.RemovePackIfEmpty(l.GetPack(0));
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.change);
        CMemoryFileSys fs, other;
        auto list = Parse(kNew);
        EXPECT_EQ(list->SavedAs(&fs), 0u); // read, never written
        const uint64_t before = CItlFile::SavesSoFar();
        EXPECT_EQ(RaisedCode([&] { list->Save(&fs); }), 0u);
        EXPECT_EQ(list->SavedAs(&fs), before + 1);
        EXPECT_EQ(list->SavedAs(&other), 0u);
        c.make(*list);
        const bool unchanged = std::string(c.change) == "nothing";
        EXPECT_EQ(list->SavedAs(&fs), unchanged ? before + 1 : 0u);
        // What the destination then holds is the list's text exactly when the mark says so.
        CMemoryFileSys now;
        list->Save(&now);
        EXPECT_EQ(fs.m_files[kList] == now.m_files[kList], unchanged);
    }
    CMemoryFileSys fs;
    auto list = Parse(kNew);
    fs.m_failWriteAfter = 10;
    EXPECT_NE(RaisedCode([&] { list->Save(&fs); }), 0u);
    EXPECT_EQ(list->SavedAs(&fs), 0u);
}

} // namespace
