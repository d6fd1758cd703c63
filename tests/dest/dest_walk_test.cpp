// A walk on the handheld checks the link once: later probes of the same walk send no
// handshake, and ask the free space only when something written since may have changed it,
// until something leaves the device's state unknown. Counted in trellan-emu's trace.
#include "dest/dest_file_sys.h"
#include "feedback/app_exception.h"
#include "link/remote_file_sys.h"
#include "tests/support/emu_process.h"
#include "tests/support/fresh_run_state.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>

namespace {

namespace fs = std::filesystem;

// Rereads the whole trace on each call and counts matching lines, so callers take the difference
// of two counts. The match is on a prefix of the command, and a trace that can't be opened counts
// as 0.
int Count(const fs::path& trace, const std::string& command) {
    std::ifstream in(trace);
    std::string line;
    int n = 0;
    while (std::getline(in, line))
        if (line.find("command " + command) != std::string::npos)
            ++n;
    return n;
}

class DestWalkTest : public test_support::FreshRunTest {
  protected:
    void SetUp() override {
        FreshRunTest::SetUp();
        std::vector<std::string> args = drives.Args();
        args.insert(args.end(), {"--trace", Trace().string()});
        emu = std::make_unique<qevo::test::EmuProcess>(args);
        ::setenv("QEVO_COM2", emu->PtyPath().c_str(), 1);
        // Written on the host side of drive B, so the download case has a file without any upload
        // that would show in the trace.
        std::ofstream(drives.b / "readme.txt") << "kept on the handheld";
        dest.Create(false);
        dest.GetRemote()->SetPortAndBaud(2, 9600);
        ASSERT_TRUE(dest.GetRemote()->Connect(nullptr, nullptr));
        dest.SetPath("B:\\");
    }
    void TearDown() override {
        // The destination goes first, while the emulator at the other end of its connection is
        // still running.
        dest.Drop();
        emu.reset();
        ::unsetenv("QEVO_COM2");
        FreshRunTest::TearDown();
    }
    fs::path Trace() const { return scratch.Path() / "trace.txt"; }
    // The announced size goes out with the open and may exceed the data: "cut" with 10 announced
    // sends 3 bytes and closes early. The close is in a QuietScope because of that case.
    void Upload(const char* path, const std::string& data, uint32_t announced) {
        ASSERT_EQ(dest.OpenFile(path, true, announced), 1u);
        dest.WriteFile(1, data.data(), static_cast<uint32_t>(data.size()));
        QuietScope([&] { dest.CloseFile(1); });
    }
    void Download(const char* path) {
        QuietScope([&] {
            dest.OpenFile(path, false, 0);
            char buffer[64];
            // The data is thrown away; the loop only carries the transfer to its end before the
            // close.
            while (dest.ReadFile(1, buffer, sizeof buffer) > 0) {
            }
            dest.CloseFile(1);
        });
    }

    // Members are destroyed in reverse order, so the folders outlive the emulator process that
    // works in them.
    qevo::test::TempDir scratch;
    qevo::test::EmuDrives drives;
    std::unique_ptr<qevo::test::EmuProcess> emu;
    CDestFileSys dest;
};

// Each row gives what the second probe alone may send after the step in between. A finished upload
// costs a free space query but no handshake; one cut short, or a reconnect, costs both.
TEST_F(DestWalkTest, ASecondProbeOfAWalkChecksAgainOnlyWhenTheDevicesStateIsUnknown) {
    struct Case {
        const char* between;
        std::function<void()> act;
        int handshakes; // sent by the second probe
        int freeQueries;
    } cases[] = {
        {"nothing", [] {}, 0, 0},
        {"a download", [&] { Download("b:\\readme.txt"); }, 0, 0},
        {"a download of a file not there", [&] { Download("b:\\none.txt"); }, 0, 0},
        {"a listing", [&] { dest.CountDirEntries(const_cast<char*>("b:"), true); }, 0, 0},
        {"an upload", [&] { Upload("b:\\new.txt", "new", 3); }, 0, 1},
        {"an upload cut short", [&] { Upload("b:\\cut.txt", "cut", 10); }, 1, 1},
        {"a new connection",
         [&] {
             dest.GetRemote()->Disconnect(false);
             // A failed ASSERT here leaves only the lambda, so the rest of the loop body still
             // runs.
             ASSERT_TRUE(dest.GetRemote()->Connect(nullptr, nullptr));
         },
         1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.between);
        // The walk ends with each pass of the loop, so no case inherits the check made in the one
        // before.
        const CDestFileSys::CWalk walk(dest);
        const int shakes = Count(Trace(), "AKon");
        ASSERT_TRUE(dest.Probe(true, true));
        EXPECT_EQ(Count(Trace(), "AKon"), shakes + 1); // a walk begins with a check
        c.act();
        // Counted again after the step, so that whatever the step itself sends, such as a
        // reconnect's traffic, is not charged to the second probe.
        const int handshakes = Count(Trace(), "AKon");
        const int frees = Count(Trace(), "FS");
        EXPECT_TRUE(dest.Probe(true, true));
        EXPECT_EQ(Count(Trace(), "AKon") - handshakes, c.handshakes);
        EXPECT_EQ(Count(Trace(), "FS") - frees, c.freeQueries);
        // Counts handshakes and not free space queries: 1 after a complete upload, 2 after one cut
        // short.
        EXPECT_EQ(dest.WalkChecks(), 1 + c.handshakes);
        EXPECT_TRUE(dest.WalkCheckHolds());
        EXPECT_EQ(g_error.GetCode(), 0u);
    }
}

// Outside a walk every probe checks; a new walk checks again, and a nested one does not.
TEST_F(DestWalkTest, EachWalkChecksOnceAndAProbeOutsideOneAlways) {
    const auto probeShakes = [&] {
        const int before = Count(Trace(), "AKon");
        EXPECT_TRUE(dest.Probe(true, true));
        return Count(Trace(), "AKon") - before;
    };
    EXPECT_EQ(probeShakes(), 1);
    EXPECT_EQ(probeShakes(), 1);
    // The second round shows that a check does not carry over from one walk to the next.
    for (int walk = 0; walk < 2; ++walk) {
        const CDestFileSys::CWalk outer(dest);
        EXPECT_EQ(probeShakes(), 1);
        {
            const CDestFileSys::CWalk inner(dest);
            EXPECT_EQ(probeShakes(), 0);
        }
        // The end of the inner walk must leave the outer walk's check standing.
        EXPECT_EQ(probeShakes(), 0);
    }
    EXPECT_FALSE(dest.WalkCheckHolds());
    EXPECT_EQ(probeShakes(), 1);
}

} // namespace
