// What reaches a card's disk and in which order, and what a failing flush or rename does to
// an install. The host's flush and rename calls are taken over here (this program's own
// definitions come before the C library's), traced, and made to fail on request.
#include "tests/core/install_fixture.h"

#include <cerrno>
#include <climits>
#include <dlfcn.h>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

using namespace core_test;

namespace {

struct SysEvent {
    std::string call; // "fsync", "syncfs" or "rename"
    std::string path; // the descriptor's file, or the rename's new name
    std::string from; // the rename's old name
    bool replaces = false;
};

struct SysTrace {
    bool on = false;
    std::vector<SysEvent> events;
    // A flush (fsync or syncfs) of a temporary in folder flushIn fails with flushError; a
    // rename onto a name ending in renameTo fails with renameError after renameSkip such
    // renames went through.
    std::string flushIn;
    int flushError = 0;
    std::string renameTo;
    int renameSkip = 0;
    int renameError = 0;
};
SysTrace g_sys;

std::string PathOf(int fd) {
    char link[64], target[PATH_MAX + 1];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    const ssize_t n = readlink(link, target, PATH_MAX);
    return n > 0 ? std::string(target, static_cast<size_t>(n)) : std::string();
}

bool EndsWith(const std::string& s, const std::string& end) {
    return s.size() >= end.size() && s.compare(s.size() - end.size(), end.size(), end) == 0;
}

template <class F> F Real(const char* name) {
    return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
}

int Flush(const char* call, int fd, int (*real)(int)) {
    if (!g_sys.on)
        return real(fd);
    const std::string path = PathOf(fd);
    g_sys.events.push_back({call, path, {}, false});
    if (g_sys.flushError != 0 && EndsWith(path, ".TMP") &&
        path.compare(0, path.rfind('/'), g_sys.flushIn) == 0) {
        errno = g_sys.flushError;
        return -1;
    }
    return real(fd);
}

} // namespace

extern "C" int fsync(int fd) {
    static const auto real = Real<int (*)(int)>("fsync");
    return Flush("fsync", fd, real);
}

extern "C" int syncfs(int fd) noexcept {
    static const auto real = Real<int (*)(int)>("syncfs");
    return Flush("syncfs", fd, real);
}

extern "C" int renameat(int oldFolder, const char* oldName, int newFolder,
                        const char* newName) noexcept {
    static const auto real = Real<int (*)(int, const char*, int, const char*)>("renameat");
    if (!g_sys.on)
        return real(oldFolder, oldName, newFolder, newName);
    struct stat st {};
    SysEvent event{"rename", PathOf(newFolder) + "/" + newName, PathOf(oldFolder) + "/" + oldName,
                   fstatat(newFolder, newName, &st, AT_SYMLINK_NOFOLLOW) == 0};
    g_sys.events.push_back(event);
    if (g_sys.renameError != 0 && EndsWith(event.path, "/" + g_sys.renameTo) &&
        g_sys.renameSkip-- <= 0) {
        errno = g_sys.renameError;
        return -1;
    }
    return real(oldFolder, oldName, newFolder, newName);
}

namespace {

class CardSyncTest : public InstallFixture {
  protected:
    void SetUp() override {
        InstallFixture::SetUp();
        g_sys = SysTrace{};
    }
    void TearDown() override {
        g_sys = SysTrace{};
        InstallFixture::TearDown();
    }

    // Chess installed at version 1; the package of version 2, whose files replace those.
    std::unique_ptr<CQpkPack> InstallFirstVersion() {
        auto first =
            MakePackage("CHESS1.QPK", Spec("Chess", {FileItem("GAMES\\CHESS.DAT", "1", 2000, 1),
                                                     FileItem("README.TXT", "1", 300, 1)}));
        EXPECT_EQ(Install(*first), 0u);
        EXPECT_TRUE(Entry("Chess")->IsComplete());
        return MakePackage("CHESS2.QPK", Spec("Chess", {FileItem("GAMES\\CHESS.DAT", "2", 2500, 2),
                                                        FileItem("README.TXT", "2", 400, 2)}));
    }
};

// Every file that takes another's name is on the disk before the rename, and the rename is on
// the disk (its folder synced) before anything else happens: the last of them the title list's.
TEST_F(CardSyncTest, AReplacingFileIsSyncedBeforeItsRenameAndItsFolderAfter) {
    auto second = InstallFirstVersion();
    g_sys.on = true;
    EXPECT_EQ(Install(*second), 0u);
    g_sys.on = false;
    const auto& ev = g_sys.events;
    int replacing = 0;
    std::string lastReplaced;
    for (size_t i = 0; i < ev.size(); ++i) {
        if (ev[i].call != "rename" || !ev[i].replaces)
            continue;
        SCOPED_TRACE(ev[i].path);
        ++replacing;
        lastReplaced = ev[i].path;
        ASSERT_GE(i, 1u);
        EXPECT_EQ(ev[i - 1].call, "fsync");
        EXPECT_EQ(ev[i - 1].path, ev[i].from);
        ASSERT_LT(i + 1, ev.size());
        EXPECT_EQ(ev[i + 1].call, "fsync");
        EXPECT_EQ(ev[i + 1].path, ev[i].path.substr(0, ev[i].path.rfind('/')));
    }
    // Both files and the list's two saves.
    EXPECT_EQ(replacing, 4);
    EXPECT_EQ(lastReplaced, (m_card / "INSTALL.ITL").string());
    EXPECT_EQ(ev.back().call, "fsync");
    EXPECT_EQ(ev.back().path, m_card.string());
}

// A flush or a rename that fails while a file replaces the old one is a failed write: the
// install raises it and its title stays partial, on the card as in the list; the old file
// stays. The same when it is the list's own last save.
struct CloseFault {
    const char* what;
    const char* flushIn; // folder below the card, for a failing flush
    int flushError;
    const char* renameTo;
    int renameSkip;
    int renameError;
    uint32_t code;
    bool fileKept; // CHESS.DAT is still the first version's
};

class CardCloseFaultTest : public CardSyncTest, public ::testing::WithParamInterface<CloseFault> {};

TEST_P(CardCloseFaultTest, LeavesTheTitlePartial) {
    const CloseFault& c = GetParam();
    SCOPED_TRACE(c.what);
    auto second = InstallFirstVersion();
    g_sys.flushIn = (m_card / c.flushIn).string();
    g_sys.flushError = c.flushError;
    g_sys.renameTo = c.renameTo;
    g_sys.renameSkip = c.renameSkip;
    g_sys.renameError = c.renameError;
    g_sys.on = true;
    EXPECT_EQ(Install(*second), c.code);
    g_sys = SysTrace{};
    EXPECT_EQ(ReadHost(m_card / "GAMES" / "CHESS.DAT"),
              c.fileKept ? Bytes(2000, 1) : Bytes(2500, 2));
    auto onCard = ListOnCard();
    ASSERT_EQ(onCard->GetPackCount(), 1);
    EXPECT_FALSE(onCard->GetPack(0)->IsComplete());
    for (const auto& entry : fs::recursive_directory_iterator(m_card))
        EXPECT_FALSE(EndsWith(entry.path().string(), ".TMP")) << entry.path();
}

INSTANTIATE_TEST_SUITE_P(
    Faults, CardCloseFaultTest,
    ::testing::Values(CloseFault{"EIO at a file's flush", "GAMES", EIO, "", 0, 0, ErrCode(66, 47),
                                 true},
                      CloseFault{"ENOSPC at a file's rename", "", 0, "CHESS.DAT", 0, ENOSPC,
                                 ErrCode(63, 70), true},
                      CloseFault{"ENOSPC at the list's last rename", "", 0, "INSTALL.ITL", 1,
                                 ENOSPC, ErrCode(63, 70), false}),
    [](const auto& info) { return std::to_string(info.index); });

} // namespace
