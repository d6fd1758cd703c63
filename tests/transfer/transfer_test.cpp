// The transfers below the front ends, on both destinations: a card folder mapped as A: and
// the handheld (trellan-emu, its card C: served from a folder).
#include "link/remote_file_sys.h"
#include "tests/dest/dest_fixture.h"
#include "tests/support/emu_process.h"
#include "transfer/backup_walk.h"
#include "transfer/copy.h"
#include "transfer/drive_path.h"
#include "transfer/host_tree.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <fcntl.h>
#include <strings.h>

namespace {

using namespace dest_test;

// Runs the uploads, downloads, reads and tree walk with one set of expectations on two kinds of
// destination. Each test loops over both, calls Use() to rebuild m_dest on that side, plants files
// directly on the host through Host(), then reaches them through m_dest. The copies take no file
// name, so SetPath() has to choose the file before each of them. m_dest, the emulator and g_error
// are shared by the turns of a loop, so each turn depends on Use() to leave the previous side
// behind.
enum class Where { card, handheld };

const char* Named(Where where) {
    return where == Where::card ? "a card folder" : "the handheld";
}

// Use() itself deletes no host files when it switches sides, so each turn writes the files it
// relies on anew.
class TransferTest : public DestFixture {
  protected:
    // The destination is dropped while the emulator at the other end of its line still runs.
    // Clearing the variable keeps a later test in this process from picking up a terminal that is
    // gone.
    void TearDown() override {
        m_dest.Drop();
        m_emu.reset();
        ::unsetenv("QEVO_COM2");
        DestFixture::TearDown();
    }

    // The destination on the chosen side, at its drive's root; the drive's letter.
    char Use(Where where) {
        // Both are released whichever side comes next, because the turn before may have used the
        // other one. On the card side m_emu then stays null.
        m_dest.Drop();
        m_emu.reset();
        if (where == Where::card) {
            m_dest.Create(true);
            m_dest.SetPath("A:\\");
            return 'A';
        }
        const fs::path device = m_base / "device_c";
        fs::create_directories(device);
        fs::create_directories(m_base / "device_b");
        m_emu = std::make_unique<qevo::test::EmuProcess>(std::vector<std::string>{
            "--drive", "b=" + (m_base / "device_b").string(), "--drive", "c=" + device.string()});
        ::setenv("QEVO_COM2", m_emu->PtyPath().c_str(), 1);
        m_dest.Create(false);
        m_dest.GetRemote()->SetPortAndBaud(2, 9600);
        // ASSERT_TRUE cannot stand here: it returns without a value, and this method returns a
        // char.
        EXPECT_TRUE(m_dest.GetRemote()->Connect(nullptr, nullptr));
        // The tests expect error code 0 after their work, so nothing left over from connecting may
        // count against them.
        g_error.Clear();
        m_dest.SetPath("C:\\");
        return 'C';
    }

    // The host file of a path relative to the drive's root (the handheld keeps lower case).
    fs::path Host(Where where, std::string rel) const {
        // rel is a copy, rewritten in place: "GAMES\BOARD.BIN" ends as GAMES/BOARD.BIN under the
        // card folder, but as games/board.bin under device_c. The cast to unsigned char is needed
        // because tolower is undefined for negative values.
        for (char& c : rel)
            c = c == '\\' ? '/'
                : where == Where::handheld
                    ? static_cast<char>(std::tolower(static_cast<unsigned char>(c)))
                    : c;
        return (where == Where::card ? m_card : m_base / "device_c") / rel;
    }

    // A host file to send, opened as the copy reads it.
    static HostFd Sendable(const fs::path& path, const std::vector<uint8_t>& bytes) {
        WriteHost(path, bytes);
        // Close-on-exec keeps this descriptor out of any emulator process started while it is
        // open.
        return HostFd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    }

    // Null while the card is in use; otherwise it has to outlive the connection m_dest holds to
    // it.
    std::unique_ptr<qevo::test::EmuProcess> m_emu;
};

const Where kBoth[] = {Where::card, Where::handheld};

TEST_F(TransferTest, TheDrivePathServesEveryUseOnBothDestinations) {
    for (Where where : kBoth) {
        SCOPED_TRACE(Named(where));
        const char drive = Use(where);
        fs::create_directories(Host(where, "GAMES"));
        WriteHost(Host(where, "GAMES\\BOARD.BIN"), Bytes(300));
        WriteHost(Host(where, "README.TXT"), Bytes(10));

        // The root is listed, and a folder and a file below it are stamped.
        std::vector<std::string> names;
        // The loop ends only at the first index that is refused: 0 and 1 give the folder and the
        // file, 2 ends it.
        for (unsigned i = 0;; ++i) {
            char dir[kMaxPath + 2], name[514];
            std::snprintf(dir, sizeof dir, "%s", transfer::DrivePath(drive, "").c_str());
            if (!m_dest.FindDirEntry(dir, name, sizeof name - 1, i, true))
                break;
            names.emplace_back(name);
        }
        EXPECT_EQ(names.size(), 2u);
        FileStamp stamp;
        m_dest.GetFileStamp(transfer::DrivePath(drive, "GAMES").c_str(), &stamp);
        EXPECT_TRUE(stamp.isDir);
        // The stamp still says isDir from the folder above, so the next check also shows that a
        // file clears it.
        m_dest.GetFileStamp(transfer::DrivePath(drive, "GAMES\\BOARD.BIN").c_str(), &stamp);
        EXPECT_FALSE(stamp.isDir);
        EXPECT_EQ(stamp.size, 300);

        // The root as a current path is a folder; a folder is made below it.
        m_dest.SetPath(transfer::DrivePath(drive, "").c_str());
        EXPECT_FALSE(m_dest.IsFile());
        EXPECT_TRUE(m_dest.Exists(true));
        m_dest.SetPath(transfer::DrivePath(drive, "GAMES\\SAVES").c_str());
        // Made only after the root was listed, and one level down, so the count of 2 above is
        // unaffected while the walk below finds four paths.
        EXPECT_TRUE(m_dest.CreateDir());
        EXPECT_TRUE(fs::is_directory(Host(where, "GAMES\\SAVES")));

        // The walk sees the whole tree, each folder before what it holds.
        transfer::Walked walked;
        int leftOut = 0;
        transfer::WalkDrive(
            m_dest, drive, [&](const std::string&, formats::NameFault) { ++leftOut; }, walked);
        EXPECT_EQ(g_error.GetCode(), 0u);
        std::vector<std::string> paths;
        // The trailing backslash marks a folder, so a file of the same name could not pass for one
        // in the comparison.
        for (const transfer::ManifestEntry& e : walked.entries)
            paths.push_back(e.path + (e.IsDir() ? "\\" : ""));
        // The handheld gives lower case and the card upper; folding both lets one expected list
        // serve.
        for (std::string& p : paths)
            for (char& c : p)
                c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        // Listing order is left to the host's folders, so the paths are compared in sorted order.
        std::sort(paths.begin(), paths.end());
        EXPECT_EQ(paths, (std::vector<std::string>{"GAMES\\", "GAMES\\BOARD.BIN", "GAMES\\SAVES\\",
                                                   "README.TXT"}));
        EXPECT_EQ(leftOut, 0);
    }
}

TEST_F(TransferTest, AFileGoesThereAndBackWholeWithEveryBlockCounted) {
    // An empty file, then lengths on either side of a block boundary, then several blocks with a
    // short last one.
    const uint32_t kSizes[] = {0,
                               1,
                               transfer::kBlock - 1,
                               transfer::kBlock,
                               transfer::kBlock + 1,
                               5 * transfer::kBlock + 17};
    for (Where where : kBoth) {
        const char drive = Use(where);
        for (uint32_t size : kSizes) {
            SCOPED_TRACE(std::string(Named(where)) + ", bytes " + std::to_string(size));
            const std::vector<uint8_t> data = Bytes(size, static_cast<uint8_t>(size));
            HostFd from = Sendable(m_base / "sent.bin", data);
            ASSERT_TRUE(from.valid());
            // The path stays set for the download too. From the second size on, the upload
            // replaces the shorter file of the turn before.
            m_dest.SetPath(transfer::DrivePath(drive, "FILE.BIN").c_str());
            uint64_t told = 0;
            int blocks = 0;
            const transfer::Progress count = [&](uint32_t bytes) {
                told += bytes;
                ++blocks;
            };
            // Starts true so that the false expected below must have been written by Upload().
            bool partLeft = true;
            const transfer::Copied sent =
                transfer::Upload(m_dest, from.get(), size, count, partLeft);
            EXPECT_EQ(sent.bytes, size);
            EXPECT_FALSE(sent.cancelled);
            EXPECT_FALSE(partLeft);
            EXPECT_EQ(ReadHost(Host(where, "FILE.BIN")), data);
            EXPECT_EQ(told, size);
            // Rounded up: 0 bytes make no progress call, kBlock + 1 make 2, and 5 * kBlock + 17
            // make 6.
            EXPECT_EQ(blocks, static_cast<int>((size + transfer::kBlock - 1) / transfer::kBlock));

            told = 0;
            blocks = 0;
            const fs::path back = m_base / "back.bin";
            // O_EXCL refuses an existing file, so the copy from the turn before has to go first.
            fs::remove(back);
            HostFd to(::open(back.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
            ASSERT_TRUE(to.valid());
            const transfer::Copied got = transfer::Download(m_dest, to.get(), count);
            // Gives up the descriptor before the file is read back by name.
            to = HostFd();
            EXPECT_EQ(got.bytes, size);
            EXPECT_EQ(ReadHost(back), data);
            EXPECT_EQ(told, size);
            EXPECT_EQ(g_error.GetCode(), 0u);
        }
    }
}

TEST_F(TransferTest, ACancelledUploadLeavesNoPartOnTheHandheldAndTheOldFileOnACard) {
    // The new data must span more than three blocks, or the later cancel would come after the end.
    // The old file differs in length, so the two cannot be confused.
    const std::vector<uint8_t> old = Bytes(700, 9), data = Bytes(6000, 4);
    for (Where where : kBoth) {
        for (int pump : {1, 3}) {
            SCOPED_TRACE(std::string(Named(where)) + ", cancel at block " + std::to_string(pump));
            const char drive = Use(where);
            WriteHost(Host(where, "SAVE.DAT"), old);
            HostFd from = Sendable(m_base / "sent.bin", data);
            m_dest.SetPath(transfer::DrivePath(drive, "SAVE.DAT").c_str());
            // The count and the flag outlive a turn, so both are reset before the next cancel is
            // armed.
            m_pumps = 0;
            theApp.m_bCancel = 0;
            CancelAtPump(pump);
            bool partLeft = true;
            const transfer::Copied sent = transfer::Upload(
                m_dest, from.get(), static_cast<uint32_t>(data.size()), {}, partLeft);
            // Disarmed at once, or the hook could cancel the work of the next turn.
            m_onPump = nullptr;
            theApp.m_bCancel = 0;
            EXPECT_TRUE(sent.cancelled);
            EXPECT_LT(sent.bytes, data.size());
            EXPECT_FALSE(partLeft);
            // The handheld truncated its file at the opening: the part goes. On a card the
            // unfinished file never took the old one's place, which stays.
            if (where == Where::handheld)
                EXPECT_FALSE(fs::exists(Host(where, "SAVE.DAT")));
            else
                EXPECT_EQ(ReadHost(Host(where, "SAVE.DAT")), old);
        }
    }
}

TEST_F(TransferTest, AReadEndsWhereTheSinkStopsIt) {
    for (Where where : kBoth) {
        SCOPED_TRACE(Named(where));
        const char drive = Use(where);
        WriteHost(Host(where, "LONG.BIN"), Bytes(4000));
        m_dest.SetPath(transfer::DrivePath(drive, "LONG.BIN").c_str());
        int taken = 0;
        uint64_t told = 0;
        // The sink accepts the first block (1 < 2) and refuses the second (2 < 2 is false), so it
        // is called twice but only one block is reported.
        const transfer::Copied read = transfer::ReadFile(
            m_dest, [&](const uint8_t*, uint32_t) { return ++taken < 2; },
            [&](uint32_t bytes) { told += bytes; });
        EXPECT_TRUE(read.stopped);
        EXPECT_EQ(taken, 2);
        EXPECT_EQ(read.bytes, transfer::kBlock); // the block it stopped at is not counted
        EXPECT_EQ(told, transfer::kBlock);
        // The file was closed: it opens again at once.
        EXPECT_TRUE(m_dest.Open(false, kReadSize));
        // Leaves no file open when the next turn drops this destination.
        m_dest.Close();
    }
}

} // namespace
