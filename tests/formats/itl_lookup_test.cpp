// The title list's look-ups and changes, and the path index behind them, which must answer
// exactly as a walk through every entry and item would.
#include "format_fixture.h"

#include "formats/itl_file.h"
#include "formats/itl_item.h"
#include "formats/itl_pack.h"
#include "formats/qpk_dir.h"
#include "formats/qpk_item.h"
#include "formats/qpk_pack.h"
#include "formats/rel_path.h"

#include <map>
#include <random>

namespace {

// The walk itself, as the reference the index must agree with.
CItlItem* WalkFindNextItem(const CItlFile& list, const char* path, const CItlPack* exclude,
                           int32_t* pCursor) {
    // The cursor packs the entry to start in into its high 16 bits and the item into its low 16
    // bits. The unsigned cast keeps the later right shift from dragging in a sign bit. A null
    // cursor starts at entry 0, item 0.
    const uint32_t cursor = pCursor ? static_cast<uint32_t>(*pCursor) : 0;
    uint32_t item = cursor & 0xFFFF;
    // The starting item counts for the first entry alone; the loop step puts it back to 0. So
    // 0x00010002 begins at item 2 of entry 1 and then at item 0 of entry 2.
    for (uint32_t entry = cursor >> 16; entry < static_cast<uint32_t>(list.GetPackCount());
         ++entry, item = 0) {
        CItlPack* pack = list.GetPack(static_cast<int>(entry));
        // Skipping still runs the loop step, so a starting item meant for the excluded entry is
        // not carried into the next one.
        if (pack == exclude)
            continue;
        for (; item < static_cast<uint32_t>(pack->GetItemCount()); ++item) {
            if (formats::EqualsIgnoreCase(pack->GetItem(static_cast<int>(item))->GetRelPath(),
                                          path)) {
                // The item part is one past the match, so the next call neither finds the same
                // item again nor misses the one after it.
                if (pCursor)
                    *pCursor = static_cast<int32_t>((entry << 16) | (item + 1));
                return pack->GetItem(static_cast<int>(item));
            }
        }
    }
    // A finished walk leaves 0, which is also the starting value: a caller has to stop on the null
    // result, or the walk begins again.
    if (pCursor)
        *pCursor = 0;
    return nullptr;
}

// Builds the two sides the tests compare: packages written to disk and loaded back through the
// reader, and list entries filled directly.
class ItlLookupTest : public FormatTest {
  protected:
    // A package read from a file, with directory items named "D:..." and files otherwise.
    CQpkPack* Package(const std::string& title, const std::vector<std::string>& paths,
                      const std::string& version = "1.0") {
        std::vector<qpk::BuildItem> items;
        for (const std::string& path : paths) {
            // Searching backwards from position 0 can match at the very start alone, so this is a
            // prefix test. "D:GAMES" becomes the directory GAMES, which also means a file path on
            // drive D: can't be expressed here.
            const bool dir = path.rfind("D:", 0) == 0;
            items.push_back(dir ? test_support::DirItem(path.substr(2), version)
                                : test_support::FileItem(path, version, {1, 2}, "src"));
        }
        // Numbering by the packages already loaded gives P0.QPK, P1.QPK and so on, so one test can
        // build several without overwriting a file.
        const std::string name = "P" + std::to_string(m_packages.GetPackCount()) + ".QPK";
        test_support::WritePackage(Host(name), test_support::PackageSpec(title, items));
        m_fs.SetPath(("T:\\" + name).c_str());
        m_fs.Open(false, kReadSize);
        m_packages.LoadPackage(&m_fs);
        m_fs.Close();
        // The package just loaded is taken to be the last one in the directory.
        return m_packages.GetPack(m_packages.GetPackCount() - 1);
    }
    static CItlPack* Entry(CItlFile& list, const char* title, std::vector<const char*> paths) {
        CItlPack* pack = list.AddPack(title, true);
        for (const char* path : paths)
            pack->AddItem(path, "1.0", false);
        return pack;
    }
    // Holds the packages that Package returns pointers into, so they last through the test body.
    CQpkDir m_packages;
};

// The wanted path sits at items 0 and 2 of A, item 0 of B and item 1 of C, so the walk has to
// continue within an entry, cross to the next, and pass over an item that doesn't match.
TEST_F(ItlLookupTest, FindNextItemWalksEntriesThenItemsWithItsCursor) {
    CItlFile list;
    CItlPack* a = Entry(list, "A", {"GAMES\\X", "GAMES\\Y", "games\\x"});
    CItlPack* b = Entry(list, "B", {"GAMES\\X"});
    CItlPack* c = Entry(list, "C", {"GAMES\\Z", "GAMES\\X"});
    struct Step {
        CItlItem* item;
        int32_t cursor;
    };
    auto walk = [&](const CItlPack* exclude) {
        std::vector<Step> steps;
        int32_t cursor = 0;
        // A cursor that failed to advance would return the same item endlessly; the limit turns
        // that into a wrong step count instead of a hang.
        for (int guard = 0; guard < 10; ++guard) {
            CItlItem* item = list.FindNextItem("Games\\X", exclude, &cursor);
            // The closing null step is recorded as well, so that the cursor's return to 0 can be
            // checked.
            steps.push_back({item, cursor});
            if (!item)
                break;
        }
        return steps;
    };
    std::vector<Step> all = walk(nullptr);
    // Four matches and the closing null.
    ASSERT_EQ(all.size(), 5u);
    EXPECT_EQ(all[0].item, a->GetItem(0));
    EXPECT_EQ(all[0].cursor, 0x00000001);
    EXPECT_EQ(all[1].item, a->GetItem(2));
    EXPECT_EQ(all[1].cursor, 0x00000003);
    EXPECT_EQ(all[2].item, b->GetItem(0));
    // Entry 1 in the high half, and item 0 plus one in the low half.
    EXPECT_EQ(all[2].cursor, 0x00010001);
    EXPECT_EQ(all[3].item, c->GetItem(1));
    EXPECT_EQ(all[3].cursor, 0x00020002);
    EXPECT_EQ(all[4].item, nullptr);
    EXPECT_EQ(all[4].cursor, 0);

    // Without B the walk goes from A's second match straight to C: two items of A, one of C and
    // the null.
    std::vector<Step> notB = walk(b);
    ASSERT_EQ(notB.size(), 4u);
    EXPECT_EQ(notB[2].item, c->GetItem(1));
    for (const Step& s : notB)
        EXPECT_NE(s.item, b->GetItem(0));
    std::vector<Step> notA = walk(a);
    ASSERT_EQ(notA.size(), 3u);
    EXPECT_EQ(notA[0].item, b->GetItem(0));

    // With no cursor there is no place to resume from, so the answer is the first match in the
    // list.
    EXPECT_EQ(list.FindNextItem("GAMES\\X", nullptr, nullptr), a->GetItem(0));
    EXPECT_EQ(list.FindNextItem("GAMES\\NONE", nullptr, nullptr), nullptr);
    int32_t past = 0x00030000; // past the last entry
    EXPECT_EQ(list.FindNextItem("GAMES\\X", nullptr, &past), nullptr);
    EXPECT_EQ(past, 0);
    int32_t pastItems = 0x00000007; // past the items of entry 0: goes on with entry 1
    EXPECT_EQ(list.FindNextItem("GAMES\\X", nullptr, &pastItems), b->GetItem(0));
    // Paths are compared as given: a drive or a leading backslash in the question matches
    // nothing, as in the walk.
    EXPECT_EQ(list.FindNextItem("C:\\GAMES\\X", nullptr, nullptr), nullptr);
    EXPECT_EQ(list.FindNextItem("\\GAMES\\X", nullptr, nullptr), nullptr);
}

// GetPath keeps the drive and turns slashes into backslashes, while GetRelPath also drops the
// drive and the backslash after it. Look-ups go by the relative form.
TEST_F(ItlLookupTest, ItemsMatchByRelativePathIgnoringCase) {
    CItlFile list;
    CItlPack* pack = list.AddPack("Chess", true);
    pack->AddItem("C:\\Games/Chess.dat", "1.0", false);
    EXPECT_STREQ(pack->GetItem(0)->GetPath(), "C:\\Games\\Chess.dat");
    EXPECT_STREQ(pack->GetItem(0)->GetRelPath(), "Games\\Chess.dat");
    EXPECT_EQ(pack->FindItem("GAMES\\CHESS.DAT"), pack->GetItem(0));
    EXPECT_EQ(list.FindNextItem("games\\chess.DAT", nullptr, nullptr), pack->GetItem(0));
    pack->GetItem(0)->Set("GAMES\\OTHER.DAT", nullptr, false); // a new path moves in the index
    EXPECT_EQ(pack->FindItem("GAMES\\CHESS.DAT"), nullptr);
    EXPECT_EQ(list.FindNextItem("games\\other.dat", nullptr, nullptr), pack->GetItem(0));
    CItlPack loose; // an entry of no list finds its items too
    loose.AddItem("\\A\\B", "1", false);
    EXPECT_EQ(loose.FindItem("a\\b"), loose.GetItem(0));
}

TEST_F(ItlLookupTest, FindMatchingPackNeedsTheTitleAndOneSideWithinTheOther) {
    CItlFile list;
    // Checkers comes first and holds the same paths as Chess, so a search that ignored titles
    // would return the wrong entry.
    Entry(list, "Checkers", {"A", "B"});
    CItlPack* chess = Entry(list, "Chess", {"A", "B"});
    struct Case {
        const char* title;
        std::vector<std::string> paths;
        bool match;
    };
    // Containment may run either way, but a partial overlap isn't enough: with A and D, the
    // package lacks the entry's B and the entry lacks the package's D.
    const std::vector<Case> cases = {
        {"CHESS", {"A", "B", "C"}, true}, // the entry within the package
        {"Chess", {"a"}, true},           // the package within the entry
        {"chess", {"b", "a"}, true},      // order does not matter
        {"Chess", {"A", "D"}, false},     {"Chess2", {"A", "B"}, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(list.FindMatchingPack(Package(c.title, c.paths)), c.match ? chess : nullptr)
            << c.title << " " << c.paths.size();
    // An entry without items lies within any package, so the title alone decides.
    CItlPack* empty = list.AddPack("Go", false);
    EXPECT_EQ(list.FindMatchingPack(Package("GO", {"X", "Y"})), empty);
    EXPECT_EQ(list.FindMatchingPack(nullptr), nullptr);
}

TEST_F(ItlLookupTest, AddPackageFindsOrAppendsAndAddsOnlyMissingItems) {
    CItlFile list;
    CItlPack* chess = Entry(list, "Chess", {"GAMES\\A"});
    // Besides the directory, the paths carry a drive, a leading backslash and a second spelling of
    // B, so they must be reduced to relative form and compared without case before duplicates
    // show.
    CQpkPack* package =
        Package("CHESS", {"D:GAMES", "C:\\GAMES\\A", "\\GAMES\\B", "GAMES\\b"}, "2");

    CItlPack* appended = list.AddPackage(package, nullptr); // no question asked: always new
    ASSERT_EQ(list.GetPackCount(), 2);
    EXPECT_EQ(appended, list.GetPack(1));
    EXPECT_STREQ(appended->GetTitle(), "CHESS");
    EXPECT_FALSE(appended->IsComplete());
    ASSERT_EQ(appended->GetItemCount(), 3); // GAMES\b is GAMES\B
    EXPECT_STREQ(appended->GetItem(0)->GetPath(), "GAMES");
    EXPECT_TRUE(appended->GetItem(0)->IsDir());
    // Items taken from a package are stored without drive or leading backslash, so even GetPath
    // gives the relative form here, unlike a path passed to AddItem.
    EXPECT_STREQ(appended->GetItem(1)->GetPath(), "GAMES\\A");
    EXPECT_STREQ(appended->GetItem(2)->GetPath(), "GAMES\\B");
    EXPECT_STREQ(appended->GetItem(2)->GetVersion(), "2");

    bool found = false;
    // Both entries now match, since the title differs only in case and each one's items lie within
    // the package. The earlier entry is the one returned.
    EXPECT_EQ(list.AddPackage(package, &found), chess);
    EXPECT_TRUE(found);
    ASSERT_EQ(chess->GetItemCount(), 3);
    EXPECT_STREQ(chess->GetItem(0)->GetPath(), "GAMES\\A");
    EXPECT_STREQ(chess->GetItem(0)->GetVersion(), "1.0"); // a listed item is left alone
    // Missing items go after the listed ones, in package order: GAMES, then GAMES\B, with GAMES\A
    // passed over.
    EXPECT_STREQ(chess->GetItem(1)->GetPath(), "GAMES");
    EXPECT_STREQ(chess->GetItem(2)->GetPath(), "GAMES\\B");

    // Starting from true shows that the call itself writes false when nothing matches.
    found = true;
    CItlPack* other = list.AddPackage(Package("Go", {"GO.DAT"}), &found);
    EXPECT_FALSE(found);
    EXPECT_EQ(other, list.GetPack(2));
}

TEST_F(ItlLookupTest, SetVersionChangesEveryEntryWhateverTheCase) {
    CItlFile list;
    CItlPack* a = Entry(list, "A", {"GAMES\\CHESS.DAT", "OTHER"});
    CItlPack* b = Entry(list, "B", {"games\\chess.dat"});
    CItlPack* c = list.AddPack("C", true);
    // This item begins with another version and the directory flag, so both changes made by
    // SetVersion are visible.
    c->AddItem("Games\\Chess.Dat", "0.9", true);
    list.SetVersion("GAMES\\CHESS.DAT", "1.1");
    EXPECT_STREQ(a->GetItem(0)->GetVersion(), "1.1");
    EXPECT_STREQ(b->GetItem(0)->GetVersion(), "1.1");
    EXPECT_STREQ(c->GetItem(0)->GetVersion(), "1.1");
    EXPECT_FALSE(c->GetItem(0)->IsDir()); // the flag is set to a file
    EXPECT_STREQ(a->GetItem(1)->GetVersion(), "1.0");
    EXPECT_STREQ(a->GetItem(0)->GetPath(), "GAMES\\CHESS.DAT"); // paths keep their case
}

TEST_F(ItlLookupTest, RemovingItemsAndEmptyEntries) {
    CItlFile list;
    CItlPack* a = Entry(list, "A", {"X", "Y"});
    CItlPack* b = Entry(list, "B", {"X"});
    // With two items the valid indexes are 0 and 1, so 2 is the first one past the end.
    EXPECT_FALSE(a->RemoveItem(2));
    EXPECT_FALSE(a->RemoveItem(-1));
    EXPECT_FALSE(list.RemovePackIfEmpty(a));
    EXPECT_TRUE(a->RemoveItem(0));
    // A's X is gone and Y has moved down to index 0, so the first X in the list is now B's.
    EXPECT_EQ(list.FindNextItem("X", nullptr, nullptr), b->GetItem(0));
    EXPECT_TRUE(a->RemoveItem(0));
    // Emptying an entry doesn't remove it: A still holds position 0 until RemovePackIfEmpty is
    // called.
    EXPECT_EQ(list.IndexOf(b), 1);
    EXPECT_TRUE(list.RemovePackIfEmpty(a));
    EXPECT_EQ(list.GetPackCount(), 1);
    EXPECT_EQ(list.IndexOf(b), 0);
    int32_t cursor = 0;
    EXPECT_EQ(list.FindNextItem("X", nullptr, &cursor), b->GetItem(0));
    // B has moved from entry 1 to entry 0, and the cursor must follow: 0x00000001, where the old
    // position would have given 0x00010001.
    EXPECT_EQ(cursor, 0x00000001);
    CItlPack stranger;
    // The entry is empty but belongs to no list, so being empty is not enough for removal.
    EXPECT_FALSE(list.RemovePackIfEmpty(&stranger));
    EXPECT_EQ(list.IndexOf(&stranger), -1);
}

// Random changes of every kind, each followed by look-ups from every cursor position: the
// index answers exactly as the walk does.
TEST_F(ItlLookupTest, TheIndexAnswersAsTheWalkThroughRandomChanges) {
    // The fixed seed repeats the same changes on each run of a build, so the step printed by a
    // failure can be reached again.
    std::mt19937 random(12345);
    // Seven spellings make five paths once case is ignored, so duplicates within and across
    // entries come up often.
    const std::vector<std::string> names = {"A", "a", "B", "DIR\\C", "dir\\c", "D", "E"};
    // Gives 0 to n - 1. It divides by n, so n must not be 0, which is why the callers test their
    // counts first.
    auto pick = [&](size_t n) { return static_cast<size_t>(random() % n); };
    CItlFile list;
    for (int step = 0; step < 3000; ++step) {
        const int count = list.GetPackCount();
        switch (pick(7)) {
        case 0:
            list.AddPack(("T" + std::to_string(step)).c_str(), pick(2) == 0);
            break;
        case 1:
        case 2:
            if (count)
                list.GetPack(static_cast<int>(pick(static_cast<size_t>(count))))
                    ->AddItem(names[pick(names.size())].c_str(), "1", pick(4) == 0);
            break;
        case 3:
            if (count) {
                CItlPack* pack = list.GetPack(static_cast<int>(pick(static_cast<size_t>(count))));
                if (pack->GetItemCount())
                    pack->RemoveItem(
                        static_cast<int>(pick(static_cast<size_t>(pack->GetItemCount()))));
            }
            break;
        case 4:
            if (count)
                list.RemovePackIfEmpty(
                    list.GetPack(static_cast<int>(pick(static_cast<size_t>(count)))));
            break;
        case 5:
            if (count) {
                CItlPack* pack = list.GetPack(static_cast<int>(pick(static_cast<size_t>(count))));
                if (pack->GetItemCount())
                    pack->GetItem(static_cast<int>(pick(static_cast<size_t>(pack->GetItemCount()))))
                        ->Set(names[pick(names.size())].c_str(), nullptr, false);
            }
            break;
        case 6:
            // Versions play no part in matching, so the look-ups must answer the same after this
            // as before it.
            list.SetVersion(names[pick(names.size())].c_str(), "2");
            break;
        }
        // The comparison runs at steps 0, 50 and so on to 2950, which is sixty times.
        if (step % 50 != 0)
            continue;
        for (const std::string& name : names) {
            const CItlPack* exclude =
                list.GetPackCount() && pick(2)
                    ? list.GetPack(static_cast<int>(pick(static_cast<size_t>(list.GetPackCount()))))
                    : nullptr;
            // One entry past the end and up to two items past each entry's last are tried too,
            // because a cursor may point there and must then move on or finish.
            for (int e = 0; e <= list.GetPackCount(); ++e) {
                const int items = e < list.GetPackCount() ? list.GetPack(e)->GetItemCount() : 0;
                for (int i = 0; i <= items + 1; ++i) {
                    int32_t fast = (e << 16) | i, slow = fast;
                    ASSERT_EQ(list.FindNextItem(name.c_str(), exclude, &fast),
                              WalkFindNextItem(list, name.c_str(), exclude, &slow))
                        << step << " " << name << " " << e << " " << i;
                    // The cursors must agree as well as the items, since the next call resumes
                    // from them; this includes the 0 left when nothing is found.
                    ASSERT_EQ(fast, slow);
                }
            }
            for (int e = 0; e < list.GetPackCount(); ++e) {
                CItlPack* pack = list.GetPack(e);
                CItlItem* expect = nullptr;
                // Stops at the first match, as FindItem must return the lowest item when an entry
                // lists a path twice.
                for (int i = 0; i < pack->GetItemCount() && !expect; ++i)
                    if (formats::EqualsIgnoreCase(pack->GetItem(i)->GetRelPath(), name.c_str()))
                        expect = pack->GetItem(i);
                ASSERT_EQ(pack->FindItem(name.c_str()), expect);
                ASSERT_EQ(list.IndexOf(pack), e);
            }
        }
    }
}

// The same over two thousand paths, so that the index's table grows several times and paths
// crowd into runs that lose members from their middle: after every few hundred changes, each
// path's items come out of FindNextItem, cursor after cursor, exactly as the walk meets them,
// and each entry finds its own first one.
TEST_F(ItlLookupTest, TheIndexAnswersAsTheWalkOverManyPaths) {
    std::mt19937 random(2027);
    std::vector<std::string> names;
    // The numbers wrap at 1500, so there are 1500 different paths, and those numbered 0 to 499
    // appear twice and are picked twice as often. For example, n = 1 and n = 1501 both give
    // DIR\F1.
    for (int n = 0; n < 2000; ++n)
        names.push_back((n % 3 ? "DIR\\F" : "dir\\f") + std::to_string(n % 1500));
    auto pick = [&](size_t n) { return static_cast<size_t>(random() % n); };
    CItlFile list;
    for (int step = 1; step <= 40000; ++step) {
        const int count = list.GetPackCount();
        // Of twenty values, 0 adds an entry, 1 to 11 add an item, 12 to 16 remove one, 17 and 18
        // change a path, and 19 tries to drop the entry. Additions outnumber removals 11 to 5, so
        // the list grows by roughly 6 items in 20 steps, or about 12000 over the run.
        const size_t what = pick(20);
        CItlPack* pack =
            count ? list.GetPack(static_cast<int>(pick(static_cast<size_t>(count)))) : nullptr;
        // With no items, the values 12 to 18 fall through to the last branch, which is how empty
        // entries mostly get removed.
        const int items = pack ? pack->GetItemCount() : 0;
        if (what == 0 || !pack)
            list.AddPack(("T" + std::to_string(step)).c_str(), true);
        else if (what < 12)
            pack->AddItem(names[pick(names.size())].c_str(), "1", false);
        else if (what < 17 && items)
            pack->RemoveItem(static_cast<int>(pick(static_cast<size_t>(items))));
        else if (what < 19 && items)
            pack->GetItem(static_cast<int>(pick(static_cast<size_t>(items))))
                ->Set(names[pick(names.size())].c_str(), nullptr, false);
        else
            list.RemovePackIfEmpty(pack);
        // Counting from 1 makes step 40000 a check too, so the final state is among the hundred
        // compared.
        if (step % 400 != 0)
            continue;
        // The walk once through everything: each path's items in list order, and each
        // entry's first item of a path.
        std::map<std::string, std::vector<const CItlItem*>> met;
        for (int e = 0; e < list.GetPackCount(); ++e) {
            const CItlPack* entry = list.GetPack(e);
            std::map<std::string, const CItlItem*> first;
            for (int i = 0; i < entry->GetItemCount(); ++i) {
                const CItlItem* item = entry->GetItem(i);
                // Folding the case brings different spellings of a path under one key, matching
                // how the look-ups compare.
                const std::string key = formats::FoldCase(item->GetRelPath());
                met[key].push_back(item);
                // emplace leaves an existing key alone, so the entry's first item for the path
                // stays.
                first.emplace(key, item);
            }
            for (const auto& [key, item] : first)
                ASSERT_EQ(entry->FindItem(key.c_str()), item) << step << " " << key;
        }
        // The first 1500 names cover each path once; the rest are repeats.
        for (size_t n = 0; n < 1500; ++n) {
            const std::string& name = names[n];
            std::vector<const CItlItem*> found;
            int32_t cursor = 0;
            while (const CItlItem* item = list.FindNextItem(name.c_str(), nullptr, &cursor)) {
                found.push_back(item);
                // A cursor of 0 after a match would start the walk over and never end. Leaving
                // here lets the comparison below report any difference.
                if (cursor == 0)
                    break;
            }
            // A path that no item has now must come out as an empty list, which also catches items
            // left in the index after removal or a path change.
            const auto expect = met.find(formats::FoldCase(name));
            ASSERT_EQ(found, expect == met.end() ? std::vector<const CItlItem*>() : expect->second)
                << step << " " << name;
        }
    }
}

} // namespace
