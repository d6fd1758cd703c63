// Reading package files: the header checks, items, chunked content, and damage of every kind
// reported without a crash.
#include "format_fixture.h"

#include "formats/qpk_dir.h"
#include "formats/qpk_item.h"
#include "formats/qpk_layout.h"
#include "formats/qpk_pack.h"
#include "tests/support/hostile_package.h"

#include <cstring>

namespace {

// Each test builds package bytes with the qpk writer, often alters them in place, and writes them
// to a host file that the reader opens through drive T:. Load registers the package in m_dir2 and
// leaves m_fs open on the file, because item content is fetched later through that same m_fs.
// Damage found while loading appears as an entry in m_shown and a NULL pack, with g_error left at
// 0; chunk lengths are checked at the first content read, which raises instead. Tests that load
// several damaged packages must therefore clear m_shown between them, and g_error after a raised
// read.
class QpkReaderTest : public FormatTest {
  protected:
    // Writes bytes as T:\name and loads it; the pack, or NULL when it was left out.
    CQpkPack* Load(const std::vector<uint8_t>& bytes, const std::string& name = "P.QPK") {
        // An earlier Load in the same test leaves m_fs open, often on the very file that is about
        // to be written again.
        m_fs.Close();
        WriteHostFile(name, bytes);
        m_fs.SetPath(("T:\\" + name).c_str());
        EXPECT_TRUE(m_fs.Open(false, kReadSize));
        // m_dir2 keeps the packs of earlier loads in the same test, so the count before loading is
        // also the index a newly accepted pack gets. Without it a refused package could be
        // mistaken for the one loaded before it.
        const int before = m_dir2.GetPackCount();
        m_dir2.LoadPackage(&m_fs);
        // This holds for damaged packages too: LoadPackage reports them by showing a message and
        // must not leave the code behind or throw.
        EXPECT_EQ(g_error.GetCode(), 0u);
        return m_dir2.GetPackCount() > before ? m_dir2.GetPack(before) : nullptr;
    }
    // Reads until ReadData returns 0, which is how the end of an item is told. Content of 3000
    // bytes with the default block comes as 1024, 1024 and 952 bytes, then 0.
    std::vector<uint8_t> ReadAll(CQpkItem* item, uint32_t block = 1024) {
        std::vector<uint8_t> out;
        std::vector<uint8_t> buffer(block);
        // ReadData takes an absolute offset into the item and keeps no position for the caller, so
        // the number of bytes gathered so far serves as the next offset.
        for (uint32_t got; (got = item->ReadData(&m_fs, buffer.data(),
                                                 static_cast<uint32_t>(out.size()), block)) > 0;)
            out.insert(out.end(), buffer.begin(), buffer.begin() + got);
        return out;
    }
    // Googletest makes a new fixture for each test, so packs add up within one test but do not
    // carry over to the next.
    CQpkDir m_dir2;
};

// Covers the three kinds of item in the sample: a directory, a file with content and an empty
// file. An empty file has no chunks, just like a directory, so IsDir has to tell them apart by
// something other than the size or chunk count.
TEST_F(QpkReaderTest, ReadsTitleDescriptionAndItems) {
    const qpk::BuildSpec spec = SampleSpec();
    CQpkPack* pack = Load(qpk::BuildPackage(spec));
    ASSERT_NE(pack, nullptr);
    EXPECT_TRUE(m_shown.empty());
    EXPECT_STREQ(pack->GetTitle(), "Chess");
    EXPECT_STREQ(pack->GetDescription(), "The classic game.");
    EXPECT_STREQ(pack->GetPath(), "T:\\P.QPK");
    ASSERT_EQ(pack->GetItemCount(), 3);
    // One past the last index gives NULL, not an error.
    EXPECT_EQ(pack->GetItem(3), nullptr);

    CQpkItem* dir = pack->GetItem(0);
    EXPECT_TRUE(dir->IsDir());
    EXPECT_EQ(dir->GetSize(), 0);
    EXPECT_EQ(dir->m_lChunkCount, 0);
    CQpkItem* file = pack->GetItem(1);
    EXPECT_FALSE(file->IsDir());
    EXPECT_STREQ(file->GetPath(), "C:\\GAMES\\CHESS.DAT");
    EXPECT_STREQ(file->GetRelPath(), "GAMES\\CHESS.DAT");
    EXPECT_EQ(ReadAll(file), spec.items[1].content);
    CQpkItem* empty = pack->GetItem(2);
    EXPECT_STREQ(empty->GetPath(), "GAMES\\EMPTY.DAT"); // "/" stored as a backslash
    EXPECT_FALSE(empty->IsDir());
    EXPECT_EQ(empty->m_lChunkCount, 0);
    // With a size of 0 even a one-byte read at offset 0 is already at the end and returns 0
    // without raising.
    char byte;
    EXPECT_EQ(empty->ReadData(&m_fs, &byte, 0, 1), 0u);
    EXPECT_EQ(pack->GetTotalSize(), 3000); // the directory adds nothing
}

TEST_F(QpkReaderTest, RelativePathDropsDriveAndLeadingBackslashes) {
    qpk::BuildSpec spec = SampleSpec();
    // The same path with a drive, with a bare leading backslash, and with a lower-case drive and
    // forward slashes. All three come out equal, and items sharing one relative path do not make
    // the package damaged.
    spec.items = {{"C:\\GAMES\\CHESS.DAT", "1", true, "", {}, {}},
                  {"\\GAMES\\CHESS.DAT", "1", true, "", {}, {}},
                  {"c:/GAMES/CHESS.DAT", "1", true, "", {}, {}}};
    CQpkPack* pack = Load(qpk::BuildPackage(spec));
    ASSERT_NE(pack, nullptr);
    for (int i = 0; i < 3; ++i)
        EXPECT_STREQ(pack->GetItem(i)->GetRelPath(), "GAMES\\CHESS.DAT") << i;
}

TEST_F(QpkReaderTest, ChunkedReadCrossesChunkBoundaries) {
    qpk::BuildSpec spec = SampleSpec("Chess", 1522);
    // The lengths must add up to the content, 1022 + 500 = 1522. The first chunk ends two bytes
    // short of a 1024-byte block, so the first read has to take 1022 bytes from one chunk and 2
    // from the next.
    spec.items[1].chunkLengths = {1022, 500};
    CQpkPack* pack = Load(qpk::BuildPackage(spec));
    ASSERT_NE(pack, nullptr);
    CQpkItem* item = pack->GetItem(1);
    const std::vector<uint8_t>& content = spec.items[1].content;
    std::vector<uint8_t> buffer(1024);
    ASSERT_EQ(item->ReadData(&m_fs, buffer.data(), 0, 1024), 1024u);
    EXPECT_TRUE(std::equal(buffer.begin(), buffer.end(), content.begin()));
    // This read starts two bytes into the second chunk, which leaves 1522 - 1024 = 498 bytes.
    ASSERT_EQ(item->ReadData(&m_fs, buffer.data(), 1024, 1024), 498u);
    EXPECT_TRUE(std::equal(buffer.begin(), buffer.begin() + 498, content.begin() + 1024));
    // An offset exactly at the end and one far beyond it both give 0, not an error.
    EXPECT_EQ(item->ReadData(&m_fs, buffer.data(), 1522, 1024), 0u);
    EXPECT_EQ(item->ReadData(&m_fs, buffer.data(), 5000, 1024), 0u);
    // Any offset, any count, across chunks of every length including empty ones.
    spec.items[1].chunkLengths = {1, 0, 700, 0, 321, 500};
    // Load moves m_fs to the new file, so the item must be taken again from the new pack before
    // reading.
    pack = Load(qpk::BuildPackage(spec), "Q.QPK");
    ASSERT_NE(pack, nullptr);
    item = pack->GetItem(1);
    // The chunks 1, 0, 700, 0, 321, 500 end at 1, 1, 701, 701, 1022 and 1522. The offsets lie on
    // and beside these borders, plus the last byte.
    for (uint32_t offset : {0u, 1u, 2u, 700u, 701u, 1021u, 1022u, 1521u}) {
        for (uint32_t count : {1u, 3u, 699u, 1024u}) {
            // A read is cut short only by the end of the content, never by a chunk border. At
            // offset 1021 a count of 699 gives 501 bytes: the last one of the 321-byte chunk and
            // all 500 of the next.
            const uint32_t expect = std::min<uint32_t>(count, 1522 - offset);
            ASSERT_EQ(item->ReadData(&m_fs, buffer.data(), offset, count), expect);
            EXPECT_TRUE(
                std::equal(buffer.begin(), buffer.begin() + expect, content.begin() + offset))
                << offset << " " << count;
        }
    }
}

// A file that shrinks after its chunk lengths were accepted gives a short read and no error.
// Dropping the empty last item leaves the content of item 1 at the end of the file, where the cut
// falls.
TEST_F(QpkReaderTest, ShortReadOfATruncatedFileEndsTheCopyEarly) {
    qpk::BuildSpec spec = SampleSpec("Chess", 1522);
    spec.items[1].chunkLengths = {1022, 500};
    spec.items.pop_back();
    CQpkPack* pack = Load(qpk::BuildPackage(spec));
    ASSERT_NE(pack, nullptr);
    CQpkItem* item = pack->GetItem(1);
    std::vector<uint8_t> buffer(1024);
    ASSERT_EQ(item->ReadData(&m_fs, buffer.data(), 0, 10), 10u); // the chunk table is built
    std::filesystem::resize_file(Host("P.QPK"), std::filesystem::file_size(Host("P.QPK")) - 100);
    // The cut takes 100 of the second chunk's 500 bytes. Two of the remaining 400 lie before
    // offset 1024, so 398 are left to read.
    EXPECT_EQ(item->ReadData(&m_fs, buffer.data(), 1024, 1024), 398u);
}

// Header damage: each check with its own number, shown once with the file's name.
TEST_F(QpkReaderTest, DamagedHeadersAreShownAndLeftOut) {
    struct Case {
        const char* what;
        size_t at;
        std::vector<uint8_t> bytes;
        uint16_t number; // 0: accepted
    };
    // Each row overwrites bytes at a fixed header offset; numbers are little-endian. The formats
    // are compared as signed values against an upper limit: 1 and -1 pass and 2 does not. The item
    // count is a signed 16-bit value, so FF FF is -1 and is refused like 0.
    const std::vector<Case> cases = {
        {"first signature", 0, {'Q', 'E', 'V', 'O', '_', 'Q', 'P', 'Y'}, 71},
        {"first format 0", 8, {0, 0, 0, 0}, 0},
        {"first format 1", 8, {1, 0, 0, 0}, 0},
        {"first format 2", 8, {2, 0, 0, 0}, 72},
        {"first format negative", 8, {0xFF, 0xFF, 0xFF, 0xFF}, 0},
        {"second signature", 12, {'X', 'E', 'R', 'M'}, 73},
        {"second format 0", 16, {0, 0, 0, 0}, 0},
        {"second format 2", 16, {2, 0, 0, 0}, 74},
        {"item count 0", 20, {0, 0}, 75},
        {"item count negative", 20, {0xFF, 0xFF}, 75},
    };
    for (const Case& c : cases) {
        m_shown.clear();
        std::vector<uint8_t> bytes = qpk::BuildPackage(SampleSpec());
        // The bytes are replaced in place, so the file keeps its length and all its offsets, and
        // nothing but the field under test can cause the refusal.
        std::copy(c.bytes.begin(), c.bytes.end(), bytes.begin() + static_cast<ptrdiff_t>(c.at));
        CQpkPack* pack = Load(bytes, "GAME.QPK");
        if (c.number == 0) {
            EXPECT_NE(pack, nullptr) << c.what;
            EXPECT_TRUE(m_shown.empty()) << c.what;
            continue;
        }
        EXPECT_EQ(pack, nullptr) << c.what;
        ASSERT_EQ(m_shown.size(), 1u) << c.what;
        EXPECT_EQ(m_shown[0].message, 71) << c.what;
        EXPECT_EQ(m_shown[0].number, c.number) << c.what;
        EXPECT_EQ(m_shown[0].text1, "GAME.QPK") << c.what;
    }
}

// The extension is matched without regard to case, while paths keep the case found on disk. A name
// of just "QPK" has no extension, and a directory named like a package is passed over. The damaged
// file sorts between the two good ones, which shows that it does not end the scan.
TEST_F(QpkReaderTest, ScanFindsPackagesByExtensionAndSkipsDamagedOnes) {
    WriteHostFile("PKG/a.qpk", qpk::BuildPackage(SampleSpec("Alpha")));
    std::vector<uint8_t> damaged = qpk::BuildPackage(SampleSpec("Broken"));
    damaged[0] = 'X';
    WriteHostFile("PKG/b.qpk", damaged);
    WriteHostFile("PKG/game.QPK", qpk::BuildPackage(SampleSpec("Gamma")));
    WriteHostFile("PKG/QPK", qpk::BuildPackage(SampleSpec("Not a package name")));
    WriteHostFile("PKG/readme.txt", {'h', 'i'});
    std::filesystem::create_directories(Host("PKG/dir.qpk"));
    m_fs.SetPath("T:\\PKG");
    CQpkDir dir;
    EXPECT_TRUE(dir.Scan(&m_fs));
    EXPECT_EQ(g_error.GetCode(), 0u);
    // Scan moves the path while it works and has to put it back and close the last file, since the
    // caller goes on using the same file system object.
    EXPECT_STREQ(m_fs.GetPathSegment(psFull), "T:\\PKG");
    EXPECT_FALSE(m_fs.IsOpen());
    ASSERT_EQ(dir.GetPackCount(), 2);
    EXPECT_STREQ(dir.GetPack(0)->GetTitle(), "Alpha");
    EXPECT_STREQ(dir.GetPack(0)->GetPath(), "T:\\PKG\\a.qpk");
    EXPECT_STREQ(dir.GetPack(1)->GetTitle(), "Gamma");
    EXPECT_EQ(dir.GetPack(2), nullptr);
    ASSERT_EQ(m_shown.size(), 1u);
    EXPECT_EQ(m_shown[0].number, 71);
    EXPECT_EQ(m_shown[0].text1, "b.qpk");
}

// Unlike a damaged package, which is shown and skipped, a path that cannot be scanned at all is
// thrown to the caller.
TEST_F(QpkReaderTest, ScanOfAPathThatIsNoDirectoryIsRaisedWithThePathRestored) {
    WriteHostFile("NOWHERE", {'x'});
    m_fs.SetPath("T:\\NOWHERE");
    CQpkDir dir;
    EXPECT_THROW(dir.Scan(&m_fs), CAppException);
    EXPECT_EQ(g_error.GetCode(), ErrCode(62, 69));
    EXPECT_STREQ(m_fs.GetPathSegment(psFull), "T:\\NOWHERE");
    EXPECT_EQ(dir.GetPackCount(), 0);
}

// Texts the title list could not record and read back: the package is refused as damaged.
TEST_F(QpkReaderTest, TextsTheTitleListCannotHoldAreDamage) {
    struct Case {
        const char* what;
        void (*change)(qpk::BuildSpec&);
        uint16_t number;
    };
    // The writer refuses these, so the bytes are changed after it.
    const std::vector<Case> cases = {
        {"empty version", [](qpk::BuildSpec& s) { s.items[1].version = ""; }, 0},
        {"title with TAB", [](qpk::BuildSpec& s) { s.title = "Ch\tss"; }, 81},
        {"title empty", [](qpk::BuildSpec& s) { s.title = "\x01"; }, 81},
        {"path only a drive", [](qpk::BuildSpec& s) { s.items[0].path = "C:\\\x01"; }, 81},
        {"path with LF", [](qpk::BuildSpec& s) { s.items[0].path = "GAMES\nX"; }, 81},
        {"version with CR", [](qpk::BuildSpec& s) { s.items[0].version = "1\r"; }, 81},
    };
    for (const Case& c : cases) {
        m_shown.clear();
        qpk::BuildSpec spec = SampleSpec();
        const std::string placeholder = "AAAAA";
        c.change(spec);
        // Build with harmless stand-ins of the same length, then put the real text in.
        qpk::BuildSpec clean = spec;
        // \x01 marks a place where the finished file gets a NUL, since a NUL cannot be given to
        // the writer as ordinary text. Each special character becomes one Z, so the built text
        // keeps its length and the offsets in the file stay right after patching.
        auto scrub = [](std::string& s) {
            for (char& ch : s)
                if (ch == '\t' || ch == '\r' || ch == '\n' || ch == '\x01')
                    ch = 'Z';
        };
        scrub(clean.title);
        for (auto& item : clean.items)
            scrub(item.path), scrub(item.version);
        if (clean.items[1].version.empty())
            clean.items[1].version = spec.items[1].version;
        std::vector<uint8_t> bytes = qpk::BuildPackage(clean);
        // Replaces the first match of the built text with the real one. Texts the case did not
        // change are equal and return at once. The ASSERT inside leaves just this lambda, not the
        // test.
        auto patch = [&](const std::string& from, std::string to) {
            if (from == to)
                return;
            auto at = std::search(bytes.begin(), bytes.end(), from.begin(), from.end());
            ASSERT_NE(at, bytes.end());
            // A title of \x01 is built as "Z" and becomes a lone NUL, which reads as an empty
            // title. In the same way "C:\Z" turns into "C:\" with nothing after the drive.
            for (char& ch : to)
                if (ch == '\x01')
                    ch = '\0';
            std::copy(to.begin(), to.end(), at);
        };
        patch(clean.title, spec.title);
        patch(clean.items[0].path, spec.items[0].path);
        // A version is as short as one or two characters, so its terminator is part of the search
        // to keep it from matching inside a longer text.
        patch(clean.items[0].version + std::string(1, '\0'), spec.items[0].version + '\0');
        CQpkPack* pack = Load(bytes);
        // An empty version is no damage: the package loads and the item returns an empty string.
        if (c.number == 0) {
            ASSERT_NE(pack, nullptr) << c.what;
            EXPECT_STREQ(pack->GetItem(1)->GetVersion(), "") << c.what;
            continue;
        }
        EXPECT_EQ(pack, nullptr) << c.what;
        ASSERT_EQ(m_shown.size(), 1u) << c.what;
        EXPECT_EQ(m_shown[0].message, 71) << c.what;
        EXPECT_EQ(m_shown[0].number, c.number) << c.what;
    }
}

// An item path that names another drive or climbs above the root would put a file anywhere
// on the PC: the whole package is damaged, named in the message.
TEST_F(QpkReaderTest, ItemPathsLeavingTheDestinationAreDamage) {
    // The writer refuses such paths, so a separate builder makes the file. The path sits on the
    // last item, so two good items before it do not save the package.
    for (const std::string& path : test_support::HostileItemPaths()) {
        m_shown.clear();
        qpk::BuildSpec spec = SampleSpec();
        spec.items[2].path = path;
        EXPECT_EQ(Load(test_support::BuildHostilePackage(spec), "EVIL.QPK"), nullptr) << path;
        ASSERT_EQ(m_shown.size(), 1u) << path;
        EXPECT_EQ(m_shown[0].message, 71) << path;
        EXPECT_EQ(m_shown[0].number, qpk::kErrItemPath) << path;
        EXPECT_EQ(m_shown[0].text1, "EVIL.QPK") << path;
    }
    qpk::BuildSpec spec = SampleSpec();
    spec.items[2].path = "..\\X";
    EXPECT_THROW(qpk::BuildPackage(spec), qpk::BuildError); // the writer makes none
}

// Structure that points outside the file: reported as damage, nothing read beyond the file.
TEST_F(QpkReaderTest, StructureOutsideTheFileIsDamage) {
    qpk::BuildSpec spec = SampleSpec("Chess", 1522);
    spec.items[1].chunkLengths = {1022, 500};
    const std::vector<uint8_t> good = qpk::BuildPackage(spec);
    // The offset table follows the header with four bytes for each item, so the entry of item 1 is
    // at kHeaderSize + 4.
    const uint32_t item1 = GetU32(good, qpk::kHeaderSize + 4);
    // item 1's record: "chess.dat\0" "C:\GAMES\CHESS.DAT\0" "1.0\0" size count len...
    const uint32_t sizeAt = item1 + 10 + 19 + 4;
    struct Case {
        const char* what;
        // Lambdas without captures convert to plain function pointers, which is why the offset of
        // the size field is passed in and not captured. Cases that alter the header or the table
        // ignore it.
        void (*change)(std::vector<uint8_t>&, uint32_t);
    };
    const std::vector<Case> cases = {
        {"item offset past the end",
         [](std::vector<uint8_t>& b, uint32_t) { PutU32(b, qpk::kHeaderSize, 0x7FFFFFF0); }},
        {"item offset inside the header",
         [](std::vector<uint8_t>& b, uint32_t) { PutU32(b, qpk::kHeaderSize, 4); }},
        {"two items at one offset",
         [](std::vector<uint8_t>& b, uint32_t) {
             // The third table entry is given the first one's value. Both then point at a valid
             // record, so it is the repetition itself that is refused.
             PutU32(b, qpk::kHeaderSize + 8, GetU32(b, qpk::kHeaderSize));
         }},
        {"title offset past the end",
         [](std::vector<uint8_t>& b, uint32_t) { PutU32(b, 22, 0xFFFFFFFF); }},
        {"description offset past the end",
         [](std::vector<uint8_t>& b, uint32_t) { PutU32(b, 26, static_cast<uint32_t>(b.size())); }},
        {"item count beyond the table",
         [](std::vector<uint8_t>& b, uint32_t) {
             // Little-endian 0x7FFF, or 32767 items, the largest count that is still positive and
             // so passes the header's own check.
             b[20] = 0xFF;
             b[21] = 0x7F;
         }},
        {"size beyond the file",
         [](std::vector<uint8_t>& b, uint32_t at) { PutU32(b, at, 0x7FFFFFFF); }},
        {"negative size", [](std::vector<uint8_t>& b, uint32_t at) { PutU32(b, at, 0x80000000); }},
        {"chunk count beyond the file",
         [](std::vector<uint8_t>& b, uint32_t at) { PutU32(b, at + 4, 0x40000000); }},
        {"chunk count zero", [](std::vector<uint8_t>& b, uint32_t at) { PutU32(b, at + 4, 0); }},
        {"chunk count negative",
         [](std::vector<uint8_t>& b, uint32_t at) { PutU32(b, at + 4, 0xFFFFFFFF); }},
    };
    // Among the size cases 0x80000000 is the lowest 32-bit signed value. A chunk count of
    // 0x40000000 times 4 bytes for each length is exactly 2^32, which is 0 in 32-bit arithmetic,
    // so a bounds check has to work without wrapping.
    for (const Case& c : cases) {
        m_shown.clear();
        std::vector<uint8_t> bytes = good;
        c.change(bytes, sizeAt);
        EXPECT_EQ(Load(bytes), nullptr) << c.what;
        ASSERT_EQ(m_shown.size(), 1u) << c.what;
        EXPECT_EQ(m_shown[0].message, 71) << c.what;
        EXPECT_EQ(m_shown[0].number, qpk::kErrStructure) << c.what;
    }
}

// Chunk lengths are only read with the content: lengths that overflow 32 bits or do not add
// up to the size raise the package as damaged then.
TEST_F(QpkReaderTest, ChunkLengthsThatDoNotFitAreDamageWhenRead) {
    qpk::BuildSpec spec = SampleSpec("Chess", 1522);
    spec.items[1].chunkLengths = {1022, 500};
    const std::vector<uint8_t> good = qpk::BuildPackage(spec);
    // The record's texts take 10 + 19 + 4 bytes, then size and chunk count take 8. Each length
    // stands directly before its chunk's bytes, so the second one follows 4 + 1022 bytes later.
    const uint32_t firstLength = GetU32(good, qpk::kHeaderSize + 4) + 10 + 19 + 4 + 8;
    const uint32_t secondLength = firstLength + 4 + 1022;
    struct Case {
        const char* what;
        uint32_t at;
        uint32_t value;
    };
    // A first length of 0xFFFFFFFC plus its own 4 bytes is 2^32, so a wrapping position would come
    // back to the same field. For the second, 1022 + 0xFFFFFFFF wraps to 1021. The third adds up
    // to 1521 instead of 1522, and the fourth puts the next length field one byte too late.
    const std::vector<Case> cases = {
        {"first length wraps past 32 bits", firstLength, 0xFFFFFFFC},
        {"second length wraps past 32 bits", secondLength, 0xFFFFFFFF},
        {"lengths short of the size", secondLength, 499},
        {"first length longer than the content", firstLength, 1023},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> bytes = good;
        PutU32(bytes, c.at, c.value);
        CQpkPack* pack = Load(bytes);
        // Loading checks the size and chunk count but not the lengths, so the package is accepted
        // here.
        ASSERT_NE(pack, nullptr) << c.what;
        char buffer[16];
        g_error.Clear();
        try {
            // Sixteen bytes lie well within the first chunk, yet a bad second length must raise as
            // well: all lengths are checked before any content is returned.
            pack->GetItem(1)->ReadData(&m_fs, buffer, 0, sizeof buffer);
            ADD_FAILURE() << c.what << ": no error";
        } catch (const CAppException&) {
            EXPECT_EQ(g_error.GetCode(), ErrCode(71, qpk::kErrStructure)) << c.what;
            EXPECT_STREQ(g_error.m_szText1, "P.QPK") << c.what;
        }
        // The raised code stays in g_error after the catch, and the next Load expects it to be 0.
        g_error.Clear();
        m_fs.Close();
    }
}

// Grows the sample's table from 3 to 32767 entries that all point at one valid record. Everything
// else in the file is kept consistent, so the repeated offset is what gets it refused.
TEST_F(QpkReaderTest, ThousandsOfItemsAtOneOffsetAreRefusedBeforeTheyAreRead) {
    std::vector<uint8_t> bytes = qpk::BuildPackage(SampleSpec());
    const uint32_t record = GetU32(bytes, qpk::kHeaderSize);
    bytes[20] = 0xFF;
    bytes[21] = 0x7F; // 32767 items
    std::vector<uint8_t> table(4 * 32767);
    for (size_t i = 0; i < 32767; ++i)
        PutU32(table, 4 * i, record + 4 * 32767);
    // The sample already has 12 bytes of table, so 12 fewer are inserted. Everything behind the
    // table moves by 4 * 32764 = 131056 bytes.
    bytes.insert(bytes.begin() + qpk::kHeaderSize + 12, table.begin(), table.end() - 12);
    // Sets the whole table, the three old entries included, to where the first record now lies.
    for (size_t i = 0; i < 32767; ++i)
        PutU32(bytes, qpk::kHeaderSize + 4 * i, record + 4 * 32764);
    // Title and description lie behind the table as well, so their offsets move by the same
    // amount.
    PutU32(bytes, 22, GetU32(bytes, 22) + 4 * 32764);
    PutU32(bytes, 26, GetU32(bytes, 26) + 4 * 32764);
    EXPECT_EQ(Load(bytes), nullptr);
    ASSERT_EQ(m_shown.size(), 1u);
    EXPECT_EQ(m_shown[0].number, qpk::kErrStructure);
}

TEST_F(QpkReaderTest, LongStringsAreCutAndUnterminatedOnesAreDamage) {
    qpk::BuildSpec spec = SampleSpec();
    std::vector<uint8_t> bytes = qpk::BuildPackage(spec);
    // A title of 40 characters: the first 32 are used.
    const uint32_t titleAt = GetU32(bytes, 22);
    std::vector<uint8_t> longTitle(40, 'T');
    // Just the five letters go; the terminator behind them stays and ends the new title.
    bytes.erase(bytes.begin() + titleAt, bytes.begin() + titleAt + 5); // "Chess"
    bytes.insert(bytes.begin() + titleAt, longTitle.begin(), longTitle.end());
    // 40 letters in place of 5 push everything behind the title back by 35 bytes. The title's own
    // offset does not change.
    for (size_t i = 0; i < spec.items.size(); ++i)
        PutU32(bytes, qpk::kHeaderSize + 4 * i, GetU32(bytes, qpk::kHeaderSize + 4 * i) + 35);
    PutU32(bytes, 26, GetU32(bytes, 26) + 35);
    CQpkPack* pack = Load(bytes);
    ASSERT_NE(pack, nullptr);
    EXPECT_EQ(std::string(pack->GetTitle()), std::string(32, 'T'));

    // The description at the very end without its terminator.
    bytes = qpk::BuildPackage(spec);
    const std::string tail = "unterminated";
    // The offset must be taken before the text is appended: the old size is where its first byte
    // will land.
    PutU32(bytes, 26, static_cast<uint32_t>(bytes.size()));
    bytes.insert(bytes.end(), tail.begin(), tail.end());
    m_shown.clear();
    EXPECT_EQ(Load(bytes, "U.QPK"), nullptr);
    ASSERT_EQ(m_shown.size(), 1u);
    EXPECT_EQ(m_shown[0].number, qpk::kErrStructure);
}

// A small content keeps the file short enough to try every length from 0 to one byte less than the
// whole. The number is not checked, since a cut can fall in the header as well as in the structure
// behind it.
TEST_F(QpkReaderTest, AFileCutAnywhereIsDamageNeverACrash) {
    const std::vector<uint8_t> good = qpk::BuildPackage(SampleSpec("Chess", 40));
    for (size_t length = 0; length < good.size(); ++length) {
        m_shown.clear();
        const std::vector<uint8_t> cut(good.begin(), good.begin() + static_cast<ptrdiff_t>(length));
        EXPECT_EQ(Load(cut), nullptr) << length;
        ASSERT_EQ(m_shown.size(), 1u) << length;
        EXPECT_EQ(m_shown[0].message, 71) << length;
        m_fs.Close();
    }
}

// A package's header, offset table and records come in a few large reads, not a read per
// field: counted at the file system, with every record read back whole across block ends.
class CountingFileSys : public CLocalFileSys {
  public:
    int reads = 0;
    uint32_t ReadFile(uint32_t handle, void* buffer, uint32_t count) override {
        // Counts calls, not bytes, and counts a call even if it then fails or returns less than
        // asked.
        ++reads;
        return CLocalFileSys::ReadFile(handle, buffer, count);
    }
};

TEST_F(QpkReaderTest, AHeaderIsReadInAFewLargeReads) {
    const struct {
        int items;
        size_t size;   // of each file's content
        int mostReads; // header, table and every record
    } cases[] = {
        {40, 20, 1},    // all of it in the first block
        {900, 1, 4},    // records over three blocks, then the title in the first again
        {4, 100000, 5}, // a block for each record, then the title
    };
    for (const auto& c : cases) {
        std::vector<qpk::BuildItem> items;
        // The file number and version vary in digits, so the records differ in length and meet the
        // block ends at different places.
        for (int i = 0; i < c.items; ++i)
            items.push_back(test_support::FileItem("GAMES\\FILE" + std::to_string(i) + ".DAT",
                                                   std::to_string(i % 100),
                                                   test_support::PatternBytes(c.size), "s"));
        WriteHostFile("P.QPK", qpk::BuildPackage(test_support::PackageSpec("Chess", items)));
        CountingFileSys fs;
        fs.SetPath("T:\\P.QPK");
        ASSERT_TRUE(fs.Open(false, kReadSize));
        CQpkDir dir;
        dir.LoadPackage(&fs);
        // Taken straight after loading, so the count covers nothing but LoadPackage.
        const int reads = fs.reads;
        fs.Close();
        ASSERT_EQ(dir.GetPackCount(), 1) << c.items;
        EXPECT_LE(reads, c.mostReads) << c.items;
        const CQpkPack* pack = dir.GetPack(0);
        ASSERT_EQ(pack->GetItemCount(), c.items);
        // The file is closed by now, so these values come from what LoadPackage kept. A record
        // joined wrongly across two blocks would show up here as a wrong path, version or size.
        for (int i = 0; i < c.items; ++i) {
            EXPECT_EQ(pack->GetItem(i)->GetRelPath(), "GAMES\\FILE" + std::to_string(i) + ".DAT");
            EXPECT_STREQ(pack->GetItem(i)->GetVersion(), std::to_string(i % 100).c_str());
            EXPECT_EQ(pack->GetItem(i)->GetSize(), static_cast<int32_t>(c.size));
        }
    }
}

} // namespace
