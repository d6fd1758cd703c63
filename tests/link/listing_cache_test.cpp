// The listing cache as a value: what it keeps, which listing is current, and what each of the
// device's changes and each kind of failure does to it.
#include "link/listing_cache.h"

#include "link/link_errors.h"
#include "platform/format.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

using namespace wexon;

namespace {

// Every entry gets size 10, and dirs holds for the whole list, so a listing that mixes files and
// folders takes a second step: Filled stores a root of folders and then uploads readme into it.
// CopyBounded keeps a name within m_szName.
CListingCache::Entries Listed(std::initializer_list<const char*> names, bool dirs = false) {
    CListingCache::Entries entries;
    for (const char* name : names) {
        auto entry = std::make_unique<CDirInfo>();
        platform::CopyBounded(entry->m_szName, name);
        entry->m_lSize = 10;
        entry->m_bDir = dirs ? 1 : 0;
        entries.push_back(std::move(entry));
    }
    return entries;
}

// Marks a folder with a trailing slash, so that one comparison of vectors checks names, order and
// kind together, as in {"apps/", "readme"}.
std::vector<std::string> Names(const CListingCache::Entries& entries) {
    std::vector<std::string> names;
    for (const auto& e : entries)
        names.push_back(std::string(e->m_szName) + (e->m_bDir ? "/" : ""));
    return names;
}

// b:\ holds apps (a folder) and readme; b:\apps holds a.bin and c.bin; b:\apps\old holds x;
// b:\apps is current.
CListingCache Filled() {
    CListingCache cache;
    // Select answers whether the folder's listing is already kept. False is the caller's cue to
    // ask the device and hand the result to Store, and this pair of calls is repeated for each
    // folder here.
    EXPECT_FALSE(cache.Select("b:\\"));
    cache.Store("b:\\", Listed({"apps"}, true));
    cache.Upload("b:\\readme", 1); // into the kept root
    EXPECT_FALSE(cache.Select("b:\\apps\\old"));
    cache.Store("b:\\apps\\old", Listed({"x"}));
    // Spelled unlike the other paths on purpose: the tests later find this listing as b:\apps, yet
    // expect CurrentDir to give back B:\Apps. It is stored last, which is what makes it the
    // current one.
    EXPECT_FALSE(cache.Select("B:\\Apps"));
    cache.Store("B:\\Apps", Listed({"a.bin", "c.bin"}));
    return cache;
}

TEST(ListingCache, SelectKeepsEveryFolderOnceAndAnotherDriveStartsAfresh) {
    CListingCache cache = Filled();
    EXPECT_EQ(cache.ListingCount(), 3u);
    EXPECT_EQ(cache.CurrentDir(), "B:\\Apps"); // as the caller named it
    // True means the listing was kept, and it becomes current at once with no Store after it.
    EXPECT_TRUE(cache.Select("b:\\"));         // the root, however it is written
    EXPECT_EQ(cache.CurrentDir(), "b:\\");
    EXPECT_EQ(Names(cache.Current()), (std::vector<std::string>{"apps/", "readme"}));
    // Neither case nor a closing backslash makes it another folder. The count of 3 below shows
    // that no second listing was added for this spelling.
    EXPECT_TRUE(cache.Select("b:\\APPS\\"));
    EXPECT_EQ(Names(cache.Current()), (std::vector<std::string>{"a.bin", "c.bin"}));
    ASSERT_NE(cache.CurrentEntry("C.BIN"), nullptr);
    EXPECT_EQ(cache.CurrentEntry("nothing"), nullptr);
    EXPECT_EQ(cache.ListingCount(), 3u);
    EXPECT_EQ(cache.Drive(), 'b');
    // Naming another drive already empties the cache, before anything is stored for it. Drive is
    // then 'c' while CurrentDir stays empty, because no listing of c: has come yet.
    EXPECT_FALSE(cache.Select("c:\\apps"));
    EXPECT_EQ(cache.ListingCount(), 0u);
    EXPECT_EQ(cache.CurrentDir(), "");
    EXPECT_EQ(cache.Drive(), 'c');
}

// Each of the device's own changes, and each refusal, as the kept listings show it after.
TEST(ListingCache, ChangesAsTheDeviceMakesThem) {
    // The state expected after one change to a fresh Filled cache. An empty root or apps stands
    // for a listing that is no longer kept, and an empty current means that no listing is current.
    // The new folder shows two spellings: "new/" as an entry of its parent, but b:\apps\New as the
    // current folder.
    struct Case {
        const char* what;
        void (*change)(CListingCache&);
        std::vector<std::string> root, apps;
        bool oldKept;
        std::string current;
    } cases[] = {
        {"an upload goes in name order",
         [](CListingCache& c) { c.Upload("b:\\apps\\b.bin", 5); },
         {"apps/", "readme"},
         {"a.bin", "b.bin", "c.bin"},
         true,
         "B:\\Apps"},
        {"an upload over a listed file keeps one entry",
         [](CListingCache& c) { c.Upload("b:\\APPS\\C.BIN", 5); },
         {"apps/", "readme"},
         {"a.bin", "c.bin"},
         true,
         "B:\\Apps"},
        {"a file removed",
         [](CListingCache& c) { c.Removal("b:\\apps\\a.bin", false); },
         {"apps/", "readme"},
         {"c.bin"},
         true,
         "B:\\Apps"},
        {"a folder removed goes with everything listed inside",
         [](CListingCache& c) { c.Removal("b:\\apps", true); },
         {"readme"},
         {},
         false,
         ""},
        {"a new folder is listed empty and current",
         [](CListingCache& c) { c.NewFolder("b:\\apps\\New\\"); },
         {"apps/", "readme"},
         {"a.bin", "c.bin", "new/"},
         true,
         "b:\\apps\\New"},
        {"refused as not there: gone from the cache too",
         [](CListingCache& c) { c.Refused("b:\\apps\\a.bin", kErrNotFoundAnswer); },
         {"apps/", "readme"},
         {"c.bin"},
         true,
         "B:\\Apps"},
        {"refused otherwise: the folder and what it holds are asked again",
         [](CListingCache& c) { c.Refused("b:\\apps\\old", kErrAccessDenied); },
         {"apps/", "readme"},
         {},
         false,
         ""},
        {"a change on another drive starts afresh",
         [](CListingCache& c) { c.Upload("c:\\x.bin", 1); },
         {},
         {},
         false,
         ""},
    };
    for (const auto& c : cases) {
        // A fresh cache for each case, since a change may drop listings that the next case counts
        // on.
        CListingCache cache = Filled();
        c.change(cache);
        // Checked before the Select calls below, which move the current listing themselves.
        EXPECT_EQ(cache.CurrentDir(), c.current) << c.what;
        // Both answers are taken with Holds before the first Select, so that looking at one folder
        // cannot affect what is found for the other.
        const bool appsKept = cache.Holds("b:\\apps");
        const bool rootKept = cache.Holds("b:");
        EXPECT_EQ(cache.Holds("b:\\apps\\old"), c.oldKept) << c.what;
        std::vector<std::string> root, apps;
        // Select runs only for a listing that is kept. Otherwise the vector stays empty, which is
        // how the table writes a dropped listing. For the upload to c: this also avoids naming
        // drive b, which would start the cache afresh.
        if (rootKept && cache.Select("b:"))
            root = Names(cache.Current());
        if (appsKept && cache.Select("b:\\apps"))
            apps = Names(cache.Current());
        EXPECT_EQ(root, c.root) << c.what;
        EXPECT_EQ(apps, c.apps) << c.what;
    }
}

TEST(ListingCache, UploadGivesTheListedSizeAndTheLastNameCounts) {
    CListingCache cache = Filled();
    uint32_t size = 0;
    // Filled lists a.bin and c.bin but no b.bin, so there is no size to give until the upload adds
    // the entry.
    EXPECT_FALSE(cache.ListedFileSize("b:\\apps\\b.bin", &size));
    cache.Upload("b:\\apps\\b.bin", 1234);
    ASSERT_TRUE(cache.ListedFileSize("B:\\APPS\\B.BIN", &size));
    EXPECT_EQ(size, 1234u);
    EXPECT_FALSE(cache.ListedFileSize("b:\\apps", &size)) << "a folder is no file";
    EXPECT_FALSE(cache.ListedFileSize("c:\\apps\\b.bin", &size)) << "another drive";
    // Two entries of one name: the last one counts.
    CListingCache::Entries twice = Listed({"f", "F"});
    // The first entry keeps the 10 that Listed gave it, so a result of 77 can only have come from
    // the second.
    twice[1]->m_lSize = 77;
    // Stored with no Select before it, and still current afterwards, as the CurrentEntry check
    // below relies on.
    cache.Store("b:\\twice", std::move(twice));
    ASSERT_TRUE(cache.ListedFileSize("b:\\twice\\f", &size));
    EXPECT_EQ(size, 77u);
    // Compares addresses: the lookup by name must reach the same entry that gave the size, the one
    // at index 1, although it is spelled "F".
    EXPECT_EQ(cache.CurrentEntry("f"), cache.Current()[1].get());
}

TEST(ListingCache, FailuresDropWhatTheyMayHaveChanged) {
    struct Case {
        const char* what;
        void (*failure)(CListingCache&);
        // How many of Filled's three listings are left. It is apart from current because a refused
        // listing keeps all three and yet leaves none of them current.
        size_t kept;
        bool current;
    } cases[] = {
        {"the device's own answer changes nothing",
         [](CListingCache& c) { c.AfterFailure(kErrAccessDenied); }, 3, true},
        {"a link failure leaves nothing",
         [](CListingCache& c) { c.AfterFailure(kErrNotResponding); }, 0, false},
        {"a listing the device refused keeps the others",
         [](CListingCache& c) { c.AfterListingFailed(kErrPathNotFound); }, 3, false},
        {"a listing cut off leaves nothing",
         [](CListingCache& c) { c.AfterListingFailed(kErrProtocol); }, 0, false},
        {"a download of no such file changed nothing",
         [](CListingCache& c) { c.AfterOpenFailed(kErrFileNotFound); }, 3, true},
        {"a download that did not start changed nothing",
         [](CListingCache& c) { c.AfterOpenFailed(kErrDownloadNotStarted); }, 3, true},
        {"an opening cut off leaves nothing",
         [](CListingCache& c) { c.AfterOpenFailed(kErrProtocol); }, 0, false},
    };
    for (const auto& c : cases) {
        CListingCache cache = Filled();
        c.failure(cache);
        EXPECT_EQ(cache.ListingCount(), c.kept) << c.what;
        EXPECT_EQ(cache.CurrentDir(), c.current ? "B:\\Apps" : "") << c.what;
    }
}

TEST(ListingCache, TheOldestListingsGoPastTheBound) {
    CListingCache cache;
    // Four listings of this size fill the bound, so the six stored below come to about one and a
    // half times kMaxEntries.
    const size_t per = CListingCache::kMaxEntries / 4;
    for (int i = 0; i < 6; ++i) {
        CListingCache::Entries entries;
        // The entries stay blank, as only their number matters to the bound.
        for (size_t k = 0; k < per; ++k)
            entries.push_back(std::make_unique<CDirInfo>());
        const std::string dir = "b:\\d" + std::to_string(i);
        ASSERT_FALSE(cache.Select(dir.c_str()));
        cache.Store(dir.c_str(), std::move(entries));
    }
    // The current listing and the four before it fit; past that the oldest went.
    EXPECT_LE(cache.EntryCount(), CListingCache::kMaxEntries + per);
    EXPECT_FALSE(cache.Holds("b:\\d0"));
    EXPECT_TRUE(cache.Holds("b:\\d1"));
    EXPECT_EQ(cache.CurrentDir(), "b:\\d5");
}

} // namespace
