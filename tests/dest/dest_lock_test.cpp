// A walk's lock on a card: a second holder waits for the first or is refused, and gets the
// lock at once after the first lets go or is killed; the lock file goes with the lock.
#include "dest/dest_lock.h"
#include "tests/dest/dest_fixture.h"

#include <csignal>
#include <sys/wait.h>

using namespace dest_test;

namespace {

class DestLockTest : public DestFixture {};

TEST_F(DestLockTest, ASecondHolderIsKeptOutUntilTheFirstLetsGoOrIsKilled) {
    for (const bool killed : {false, true}) {
        SCOPED_TRACE(killed ? "first holder killed" : "first holder lets go");
        int held[2], go[2];
        ASSERT_EQ(::pipe(held), 0);
        ASSERT_EQ(::pipe(go), 0);
        const pid_t first = ::fork();
        ASSERT_GE(first, 0);
        if (first == 0) {
            bool ok = false;
            QuietScope([&] {
                const CDestLock lock(m_dest, 0);
                ok = lock.Held();
                (void)!::write(held[1], ok ? "y" : "n", 1);
                char c = 0;
                (void)!::read(go[0], &c, 1);
            });
            ::_exit(ok ? 0 : 1);
        }
        ::close(held[1]);
        ::close(go[0]);
        char c = 0;
        ASSERT_EQ(::read(held[0], &c, 1), 1);
        ASSERT_EQ(c, 'y');
        EXPECT_TRUE(fs::exists(m_card / kLockFileName));
        // Held elsewhere: the wait is told of once, and refused when it is over.
        int told = 0;
        EXPECT_EQ(CodeOf([&] { const CDestLock second(m_dest, 300, [&] { ++told; }); }),
                  kErrDestBusy);
        EXPECT_EQ(told, 1);
        if (killed)
            ::kill(first, SIGKILL);
        else
            (void)!::write(go[1], "x", 1);
        int status = 0;
        ::waitpid(first, &status, 0);
        ::close(held[0]);
        ::close(go[1]);
        // A killed holder leaves its file, never its lock.
        EXPECT_EQ(fs::exists(m_card / kLockFileName), killed);
        {
            bool ok = false;
            EXPECT_EQ(CodeOf([&] {
                          const CDestLock second(m_dest, 0);
                          ok = second.Held();
                      }),
                      0u);
            EXPECT_TRUE(ok);
        }
        EXPECT_FALSE(fs::exists(m_card / kLockFileName));
    }
}

// One who waits on the file while the holder removes it takes the name again: two waiting
// programs never both hold the lock, one on the removed file and one on a new one.
TEST_F(DestLockTest, AWaiterGetsTheLockOnTheFileUnderTheName) {
    int held[2];
    ASSERT_EQ(::pipe(held), 0);
    const pid_t first = ::fork();
    ASSERT_GE(first, 0);
    if (first == 0) {
        QuietScope([&] {
            const CDestLock lock(m_dest, 0);
            (void)!::write(held[1], "y", 1);
            ::usleep(200000);
        });
        ::_exit(0);
    }
    ::close(held[1]);
    char c = 0;
    ASSERT_EQ(::read(held[0], &c, 1), 1);
    ::close(held[0]);
    bool ok = false;
    EXPECT_EQ(CodeOf([&] {
                  const CDestLock second(m_dest, 20000);
                  ok = second.Held();
                  // Whoever comes now finds the file this one holds, and waits.
                  EXPECT_EQ(CodeOf([&] { const CDestLock third(m_dest, 0); }), kErrDestBusy);
              }),
              0u);
    EXPECT_TRUE(ok);
    int status = 0;
    ::waitpid(first, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

// On the handheld the port is the program's alone: nothing is made on the device.
TEST_F(DestLockTest, TheHandheldNeedsNoLockFile) {
    CDestFileSys remote;
    remote.Create(false);
    const CDestLock lock(remote, 0);
    EXPECT_FALSE(lock.Held());
}

} // namespace
