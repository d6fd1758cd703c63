// The device fed noise and broken exchanges in-process: it never crashes, never writes outside
// its drives and keeps answering commands afterwards.
#include <filesystem>
#include <gtest/gtest.h>
#include <random>

#include "tests/support/emu_process.h"
#include "tools/emu/device.h"

namespace {

namespace fs = std::filesystem;

std::string Answer(emu::Device& dev, const std::string& bytes, emu::Clock::time_point now) {
    dev.Output().clear();
    for (char c : bytes)
        dev.Receive(static_cast<uint8_t>(c), now);
    return dev.Output();
}

TEST(EmuDeviceNoise, SurvivesRandomBytesAndAnswersAfterwards) {
    qevo::test::TempDir tmp;
    fs::create_directories(tmp.Path() / "b" / "games");
    fs::create_directories(tmp.Path() / "outside");
    emu::Options opts;
    emu::DriveStore store;
    store.AddDrive('b', tmp.Path() / "b", 64 * 1024, false);
    emu::Faults faults(opts);
    emu::Trace trace;
    emu::Device dev(opts, store, faults, trace);

    std::mt19937 rng(42);
    // Noise made of the protocol's own bytes is far more likely to reach deep states.
    const std::string alphabet =
        std::string("\x1b\x01\x02\x03\x04\x00\xff!:\\.", 12) + "XFAKonEBLMRDFSCDb..games";
    auto now = emu::Clock::now();
    for (int round = 0; round < 2000; ++round) {
        std::string noise;
        size_t len = rng() % 64;
        for (size_t i = 0; i < len; ++i)
            noise.push_back(rng() % 4 ? alphabet[rng() % alphabet.size()]
                                      : static_cast<char>(rng()));
        Answer(dev, noise, now);
        now += std::chrono::milliseconds(rng() % 3000);
        dev.Tick(now);
        ASSERT_LT(dev.Output().size(), 1u << 20);
    }
    EXPECT_TRUE(fs::is_empty(tmp.Path() / "outside"));
    // A later ESC ends whatever exchange the noise left open.
    Answer(dev,
           "\x1b"
           "AKon!",
           now);
    dev.Tick(now + std::chrono::seconds(1));
    std::string cd = Answer(dev,
                            "\x1b"
                            "CD!",
                            now + std::chrono::seconds(1));
    EXPECT_EQ(cd.substr(0, 4), "B:\\>");
    ASSERT_GE(cd.size(), 9u);
    EXPECT_EQ(cd.substr(cd.size() - 9), ";\r\n\x1b"
                                        "ACK\r\n");
}

} // namespace
