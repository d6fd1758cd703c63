// trellan mount against trellan-emu over a pseudo-terminal: the drive as a folder of this
// computer, used with the system's own calls and cp, as any program would.
#include "tests/support/emu_process.h"
#include "tests/trellan/trellan_runner.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <future>
#include <set>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace qevo::test {
namespace {

namespace fs = std::filesystem;

// Looks for the folder between two blanks, so that a longer path starting the same way does not
// match. The kernel writes a blank inside a path as an escape, so this works for folders without
// blanks in their path.
bool IsMounted(const fs::path& folder) {
    std::ifstream info("/proc/self/mountinfo");
    std::string line;
    const std::string needle = " " + folder.string() + " ";
    while (std::getline(info, line))
        if (line.find(needle) != std::string::npos)
            return true;
    return false;
}

// A set, because directory_iterator gives entries in no particular order.
std::set<std::string> Names(const fs::path& dir) {
    std::set<std::string> names;
    for (const auto& e : fs::directory_iterator(dir))
        names.insert(e.path().filename().string());
    return names;
}

// Counts the trace lines that record a command, reading the file anew each time, so a test can
// compare the number before and after some step.
int CountCommands(const fs::path& emuTrace) {
    std::ifstream in(emuTrace);
    std::string line;
    int n = 0;
    while (std::getline(in, line))
        n += line.find(" command ") != std::string::npos;
    return n;
}

class MountTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // Opening the device tests permission as well as presence, which a look at the path alone
        // would not.
        const int fd = ::open("/dev/fuse", O_RDWR | O_CLOEXEC);
        if (fd < 0)
            GTEST_SKIP() << "/dev/fuse cannot be opened (" << std::strerror(errno)
                         << "): the mount is not tested here";
        ::close(fd);
        if (::access("/usr/bin/fusermount3", X_OK) != 0 && ::access("/bin/fusermount3", X_OK) != 0)
            GTEST_SKIP() << "fusermount3 is missing: the mount is not tested here";
        folder = scratch.Path() / "trellan";
        spill = scratch.Path() / "tmp";
        // The emulator's end of the cable under a fixed path. trellan gets this path as its port,
        // so a second emulator started on it can be reached by a mount that is already running.
        link = scratch.Path() / "cable";
        fs::create_directories(folder);
        fs::create_directories(spill);
    }
    // Runs after a failed test as well. While trellan is still held, the mount is ended the usual
    // way, and the lazy unmount after it is for a folder that is still mounted then.
    void TearDown() override {
        if (trellan && IsMounted(folder))
            Unmount();
        if (IsMounted(folder)) // its program is gone: no stale mount outlives the test
            std::system(("fusermount3 -uz '" + folder.string() + "'").c_str());
    }
    void StartDevice(std::vector<std::string> extra = {}) {
        std::vector<std::string> args = drives.Args();
        args.insert(args.end(), {"--link", link.string(), "--trace", EmuTrace().string()});
        args.insert(args.end(), extra.begin(), extra.end());
        // The new emulator is started before the old object is destroyed, and both would use the
        // same link, so a test that replaces a running device calls emu->Stop() first.
        emu = std::make_unique<EmuProcess>(args);
    }
    fs::path EmuTrace() const { return scratch.Path() / "emu.trace"; }
    void Mount() {
        TrellanEnv env;
        // Sends the files that trellan keeps while mounted into a folder of the test's own, where
        // the tests can see that they appear and that they are gone at the end.
        env.vars.push_back({"TMPDIR", spill.string()});
        trellan = std::make_unique<TrellanProcess>(
            std::vector<std::string>{"--port", link.string(), "mount", "C:", folder.string()}, env);
        // Waits up to 20 seconds, 400 times 50 ms, for the kernel to list the mount.
        for (int i = 0; i < 400 && !IsMounted(folder); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        // The message is evaluated only on failure, so Wait is not called on a mount that came up.
        ASSERT_TRUE(IsMounted(folder)) << trellan->Wait().err;
    }
    // Ends the mount from outside and then waits for trellan to exit, so the result holds its exit
    // status and messages. Resetting the pointer tells TearDown that there is nothing left to end
    // and lets a test call Mount again.
    TrellanResult Unmount() {
        const std::string cmd = "fusermount3 -u '" + folder.string() + "'";
        EXPECT_EQ(std::system(cmd.c_str()), 0);
        TrellanResult r = trellan->Wait();
        trellan.reset();
        return r;
    }

    // Declared first and so destroyed last: the folder with the link, the trace and the mount
    // point outlives both processes.
    TempDir scratch;
    EmuDrives drives;
    fs::path folder, spill, link;
    std::unique_ptr<EmuProcess> emu;
    std::unique_ptr<TrellanProcess> trellan;
};

TEST_F(MountTest, ListsReadsWritesMakesAndRemovesFoldersAndCopiesBothWaysByteForByte) {
    fs::create_directories(drives.c / "games");
    WriteAll(drives.c / "games" / "chess.exe", Bytes(5000, 1));
    WriteText(drives.c / "readme.txt", "hello\n");
    StartDevice();
    Mount();

    EXPECT_EQ(Names(folder), (std::set<std::string>{"games", "readme.txt"}));
    EXPECT_EQ(fs::file_size(folder / "games" / "chess.exe"), 5000u);
    EXPECT_EQ(ReadAll(folder / "games" / "chess.exe"), Bytes(5000, 1));
    EXPECT_EQ(ReadText(folder / "readme.txt"), "hello\n");

    // Written through the mount: on the device whole once closed, and read back the same.
    WriteAll(folder / "notes.txt", Bytes(3000, 2));
    // Read from the drive right after the file is closed, with no waiting, so the upload has to be
    // finished when the close returns.
    EXPECT_EQ(ReadAll(drives.c / "notes.txt"), Bytes(3000, 2));
    // 100 bytes over 3000: a tail left from the longer file would show in both comparisons.
    WriteAll(folder / "notes.txt", Bytes(100, 3)); // replaced, shorter
    EXPECT_EQ(ReadAll(drives.c / "notes.txt"), Bytes(100, 3));
    EXPECT_EQ(ReadAll(folder / "notes.txt"), Bytes(100, 3));

    // cp -r of a folder in and out. The device keeps names in lower case.
    const fs::path tree = scratch.Path() / "tree";
    fs::create_directories(tree / "sub" / "deeper");
    WriteAll(tree / "a.bin", Bytes(2100, 4));
    WriteAll(tree / "sub" / "b.bin", Bytes(1, 5));
    // No byte is ever written to this one, so it reaches the device only if creating and closing a
    // file is enough.
    WriteAll(tree / "sub" / "empty.txt", {});
    WriteAll(tree / "sub" / "deeper" / "c.bin", Bytes(4096, 6));
    ASSERT_EQ(std::system(("cp -r '" + tree.string() + "' '" + folder.string() + "/'").c_str()), 0);
    // Must not exist yet: cp -r then makes back the copy itself. If it were there, the files would
    // land in back/tree and the comparisons below would not find them.
    const fs::path back = scratch.Path() / "back";
    ASSERT_EQ(
        std::system(("cp -r '" + (folder / "tree").string() + "' '" + back.string() + "'").c_str()),
        0);
    // The copy on the drive proves the way in and the copy in back proves the way out, both
    // against the original tree.
    for (const char* rel : {"a.bin", "sub/b.bin", "sub/empty.txt", "sub/deeper/c.bin"}) {
        EXPECT_EQ(ReadAll(drives.c / "tree" / rel), ReadAll(tree / rel)) << rel;
        EXPECT_EQ(ReadAll(back / rel), ReadAll(tree / rel)) << rel;
    }

    // Folders made and removed; a folder with files in it stays.
    fs::create_directory(folder / "newdir");
    EXPECT_TRUE(fs::is_directory(drives.c / "newdir"));
    // Called directly rather than through std::filesystem, so that errno can be read straight
    // afterwards. The folder still holds two files and the folder deeper.
    EXPECT_NE(::rmdir((folder / "tree" / "sub").c_str()), 0);
    EXPECT_EQ(errno, ENOTEMPTY);
    fs::remove(folder / "newdir");
    EXPECT_FALSE(fs::exists(drives.c / "newdir"));
    EXPECT_EQ(fs::remove_all(folder / "tree"), 7u); // 3 folders, 4 files
    EXPECT_FALSE(fs::exists(drives.c / "tree"));

    // What the device cannot do fails with the usual numbers.
    EXPECT_NE(::rename((folder / "readme.txt").c_str(), (folder / "r.txt").c_str()), 0);
    // EXDEV is the answer for a move between file systems, at which mv falls back to copying and
    // deleting.
    EXPECT_EQ(errno, EXDEV);
    EXPECT_NE(::symlink("readme.txt", (folder / "l.txt").c_str()), 0);
    EXPECT_EQ(errno, EPERM);
    EXPECT_TRUE(fs::exists(drives.c / "readme.txt"));

    const TrellanResult r = Unmount();
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_FALSE(IsMounted(folder));
    EXPECT_TRUE(fs::is_empty(spill)) << "the kept files go with the mount";
}

TEST_F(MountTest, ANameTheCableCannotCarryIsRefusedWithNothingSent) {
    StartDevice();
    Mount();
    // Also lists the root before the count is taken, so that a listing needed for the first lookup
    // is not mistaken for a command sent because of a refused name.
    EXPECT_TRUE(Names(folder).empty()); // the root's one listing
    const int before = CountCommands(EmuTrace());
    for (const std::string& name : std::vector<std::string>{
             "a!b.txt", "two words.txt", "semi;colon", "tab\there", "star*.txt", "pipe|name"}) {
        // Cleared so that a number left by an earlier call cannot pass for this one's.
        errno = 0;
        const int fd = ::open((folder / name).c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        EXPECT_LT(fd, 0) << name;
        EXPECT_TRUE(errno == EINVAL || errno == ENAMETOOLONG) << name << ": " << errno;
        if (fd >= 0)
            ::close(fd);
        // The same character in a folder's name. The added d keeps it apart from the file name
        // just tried.
        EXPECT_NE(::mkdir((folder / (name + "d")).c_str(), 0755), 0) << name;
    }
    // The count covers all the tries to create files and folders above, so a single command sent
    // for one of them fails here. The trace is printed to show which.
    EXPECT_EQ(CountCommands(EmuTrace()), before) << ReadText(EmuTrace());
    EXPECT_TRUE(fs::is_empty(drives.c));
}

TEST_F(MountTest, RemovingOrReplacingARecordedFileMarksItsTitlePartialAndTheListIsReadOnly) {
    struct Case {
        const char* what;
        bool replace;
    } cases[] = {{"removed", false}, {"replaced", true}};
    StartDevice();
    for (const Case& c : cases) {
        // Written again in each round, as the round before changed the list and the chess file.
        // This happens on the drive itself while nothing is mounted, and the new mount then has to
        // read it afresh.
        WriteText(drives.c / "install.itl", "QEVO_ITL\t1\t2\n"
                                            "PACK\tChess\t1\t1\nITEM\tCHESS.EXE\t1\t0\n"
                                            "PACK\tGo\t1\t1\nITEM\tGO.EXE\t1\t0\n");
        WriteAll(drives.c / "chess.exe", Bytes(900, 1));
        WriteAll(drives.c / "go.exe", Bytes(800, 2));
        Mount();
        if (c.replace)
            WriteAll(folder / "chess.exe", Bytes(10, 3));
        else
            EXPECT_TRUE(fs::remove(folder / "chess.exe"));
        EXPECT_EQ(fs::exists(drives.c / "chess.exe"), c.replace) << c.what;
        // Only the first figure on the Chess line goes from 1 to 0. Its ITEM line stays even when
        // the file is gone, and the Go title is untouched.
        EXPECT_EQ(ReadText(drives.c / "install.itl"), "QEVO_ITL\t1\t2\n"
                                                      "PACK\tChess\t0\t1\nITEM\tCHESS.EXE\t1\t0\n"
                                                      "PACK\tGo\t1\t1\nITEM\tGO.EXE\t1\t0\n")
            << c.what;
        // The list and its side files stay as the installer writes them.
        for (const char* name : {"install.itl", "install.it_", "install.it~"}) {
            errno = 0;
            // With O_CREAT the refusal has to hold for a side file that is not there as well as
            // for one that is.
            EXPECT_LT(::open((folder / name).c_str(), O_WRONLY | O_CREAT, 0644), 0) << name;
            EXPECT_EQ(errno, EACCES) << name;
        }
        EXPECT_NE(::unlink((folder / "install.itl").c_str()), 0);
        EXPECT_TRUE(fs::exists(drives.c / "install.itl"));
        EXPECT_EQ(Unmount().status, 0);
    }
}

TEST_F(MountTest, TheCablePulledMidReadGivesAnIoErrorAndTheNextReadConnectsAgain) {
    const std::vector<uint8_t> big = Bytes(12000, 7);
    WriteAll(drives.c / "big.bin", big);
    // At ten bits to a byte, 9600 baud carries about 960 bytes a second, so the 12000 bytes need
    // over 12 seconds and the cable can be pulled well before the end.
    StartDevice({"--baud", "9600"});
    Mount();
    ASSERT_EQ(fs::file_size(folder / "big.bin"), big.size());
    // On a thread of its own, since the open or the read may block until the link fails while the
    // test pulls the cable.
    auto reading = std::async(std::launch::async, [&] {
        const int fd = ::open((folder / "big.bin").c_str(), O_RDONLY);
        // The failure may come at the open or at the read, and either way the thread hands back
        // the error number.
        if (fd < 0)
            return errno;
        char buffer[4096];
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        // Taken before the close, which may change errno.
        const int err = n < 0 ? errno : 0;
        ::close(fd);
        return err;
    });
    // Pulled once the download is under way.
    while (ReadText(EmuTrace()).find("big.bin") == std::string::npos)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    // Stopping the emulator takes away the far end of the link, while trellan and its mount go on
    // running.
    emu->Stop();
    EXPECT_EQ(reading.get(), EIO);

    // Same link path and no new Mount: the running trellan has to find the device again by itself.
    StartDevice(); // plugged in again
    // The whole file must come back, so nothing of the download that was cut off may be passed on
    // as its contents.
    EXPECT_EQ(ReadAll(folder / "big.bin"), big);
    EXPECT_EQ(Unmount().status, 0);
}

TEST_F(MountTest, AnUploadTheDeviceRefusesIsAnIoErrorAtTheClose) {
    StartDevice({"--refuse-blocks", "2"});
    Mount();
    const int fd = ::open((folder / "notes.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0) << std::strerror(errno);
    const std::vector<uint8_t> bytes = Bytes(3000, 1);
    // The write takes all 3000 bytes without complaint because the device's refusal comes up only
    // at the close. A program that ignores the result of close would not learn of it.
    EXPECT_EQ(::write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    errno = 0;
    EXPECT_NE(::close(fd), 0);
    EXPECT_EQ(errno, EIO);
    EXPECT_FALSE(fs::exists(drives.c / "notes.txt")) << "no file cut short is left";
    // One failed upload does not end the mount, which still unmounts with status 0.
    EXPECT_EQ(Unmount().status, 0);
}

TEST_F(MountTest, CtrlCEndsTheMountAndLeavesNothingBehind) {
    WriteText(drives.c / "readme.txt", "hello\n");
    StartDevice();
    Mount();
    EXPECT_EQ(ReadText(folder / "readme.txt"), "hello\n");
    // Shows that there is something to clear away, without which the check for an empty folder at
    // the end would prove nothing.
    EXPECT_FALSE(fs::is_empty(spill)) << "the file read is kept while mounted";
    // The signal that Ctrl-C sends. No fusermount3 is run here, so trellan has to undo the mount
    // itself.
    trellan->Signal(SIGINT);
    const TrellanResult r = trellan->Wait();
    trellan.reset();
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_FALSE(IsMounted(folder));
    EXPECT_TRUE(fs::is_empty(spill));
    // The exit command in the trace shows that trellan took leave of the device before it ended.
    EXPECT_NE(ReadText(EmuTrace()).find("command EX"), std::string::npos)
        << "the handheld was let go of";
}

} // namespace
} // namespace qevo::test
