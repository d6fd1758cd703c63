// The link's bytes, lines, waits and blocks against a scripted device on a pseudo-terminal.
#include "app/installer_app.h"
#include "link/block_frame.h"
#include "link/remote_file_sys.h"
#include "platform/serial_port.h"
#include "platform/tick.h"
#include "platform/ui_hooks.h"
#include "tests/link/link_fixture.h"
#include "tests/link/pty_peer.h"
#include "tests/support/fresh_run_state.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <random>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

// The literal is split because A and C are hex digits: written in one piece, they would be read as
// part of the \x escape.
const std::string kAck = "\x1b"
                         "ACK\r\n";

// Builds the wire form of a block. The check is passed in and not computed, so tests can also make
// frames that are well formed but carry a wrong check. The buffer starts at the largest frame size
// and is cut to the length EncodeFrame returns.
std::vector<uint8_t> Frame(const std::vector<uint8_t>& data, uint16_t check) {
    std::vector<uint8_t> frame(wexon::kMaxFrame);
    frame.resize(wexon::EncodeFrame(data.data(), data.size(), check, frame.data()));
    return frame;
}

// Gives each test a newly opened link on a pty whose far end is scripted through `peer`. Scripts
// given to Run() work while the test's own thread is inside a link call; Join() must come before
// the test looks at what a script collected.
class LinkIo : public test_support::FreshRunTest {
  protected:
    void SetUp() override {
        FreshRunTest::SetUp();
        OpenRawLink(fs, peer.Path());
    }
    void TearDown() override {
        // A script may still be running, so it is joined before the shared state is put back. The
        // tick offset and the broadcast hook outlive the test, and the hook's lambdas refer to
        // locals that are gone by now.
        peer.Join();
        platform::SetTickOffsetForTest(0);
        ui::hooks().broadcast = nullptr;
        FreshRunTest::TearDown();
    }
    std::string Reply() {
        // Room for 255 characters and the closing NUL, which is where the long cases below are
        // cut.
        char line[256];
        fs.Link().ReadReply(line);
        return line;
    }
    // Declared before `fs`, and so destroyed after it: the link goes away while its pty still
    // exists.
    PtyPeer peer;
    CRemoteFileSys fs;
};

TEST_F(LinkIo, ReplyLinesFollowTheReadingRules) {
    // Empty lines before the text are skipped, and a semicolon ends a line and stays part of it.
    // An overlong line is read to its end but cut to 255 characters; when a semicolon ends it, the
    // semicolon takes the last place, leaving 254 others.
    struct Case {
        std::string wire;
        std::string line;
    } cases[] = {
        {"\r\n\r\nDirectory Made\r\n", "Directory Made"},
        {"b:\\apps;\r\n", "b:\\apps;"},
        {"\x1b"
         "ACK",
         "\x1b"
         "ACK"}, // complete once the queue is dry
        {std::string(400, 'x') + "\r\n", std::string(255, 'x')},
        {std::string(300, 'y') + ";", std::string(254, 'y') + ";"},
    };
    // All cases share one link, so bytes left over from one would show up in the next reply.
    for (const auto& c : cases) {
        peer.Write(c.wire);
        EXPECT_EQ(Reply(), c.line);
    }
}

TEST_F(LinkIo, SilentDeviceTimesOutWithNotResponding) {
    for (uint32_t timeout : {800u, 6000u}) {
        fs.Link().SetTimeout(timeout);
        EXPECT_EQ(RaisedCode([&] { fs.Link().GetByte(); }), ErrCode(70, 55));
        // Unlike the bare ACK above, ordinary text without a line end isn't complete when the
        // queue runs dry, so the reader waits on and times out.
        peer.Write("partial line");
        EXPECT_EQ(RaisedCode([&] { Reply(); }), ErrCode(70, 55));
        // Clears what remains of the partial line; otherwise GetByte in the next round could
        // return a byte instead of timing out.
        fs.Link().FlushInput();
    }
}

// A link that was never given a wait of its own waits the default 6000 ms for a silent
// device: not giving up well before then, and giving up. The bounds are wide for a busy host.
TEST_F(LinkIo, WithNoWaitGivenASilentDeviceIsAwaitedTheDefaultSixSeconds) {
    using std::chrono::milliseconds;
    // Measured with the system's steady clock and not with the platform's tick count, which the
    // link's waits may themselves depend on.
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(RaisedCode([&] { fs.Link().GetByte(); }), ErrCode(70, 55));
    const auto waited =
        std::chrono::duration_cast<milliseconds>(std::chrono::steady_clock::now() - start);
    EXPECT_GE(waited, milliseconds(5800));
    EXPECT_LT(waited, milliseconds(15000));
}

TEST_F(LinkIo, TickWrapNeitherEndsNorStretchesAWait) {
    fs.Link().SetTimeout(800);
    platform::SetTickOffsetForTest(0);
    // Read with no offset in force, so that adding the offset below brings the count to
    // 0xFFFFFF9B.
    const uint32_t raw = platform::GetTickCount();
    // The count wraps 100 ms into the wait; the byte comes after 400 ms.
    platform::SetTickOffsetForTest(0xFFFFFFFFu - 100u - raw);
    // A deadline computed as start plus 800 would wrap to 699, and a plain comparison would find
    // 0xFFFFFF9B already past it and give up at once. The byte comes after the wrap but well
    // within the 800 ms, so only a wait that measures elapsed time across the wrap receives it.
    peer.Run([](PtyPeer& p) {
        std::this_thread::sleep_for(std::chrono::milliseconds(400));
        p.Write("Z");
    });
    EXPECT_EQ(fs.Link().GetByte(), 'Z');
    peer.Join();
    platform::SetTickOffsetForTest(0xFFFFFFFFu - 100u - raw);
    EXPECT_EQ(RaisedCode([&] { fs.Link().GetByte(); }), ErrCode(70, 55));
}

TEST_F(LinkIo, WaitsReportProgressInTenths) {
    // Starting at -1 shows that the link itself writes both values.
    int32_t elapsed = -1, total = -1;
    int broadcasts = 0;
    ui::hooks().broadcast = [&](unsigned message) {
        EXPECT_EQ(message, g_msgUpdateStatus);
        ++broadcasts;
    };
    fs.Link().SetProgress(&elapsed, &total);
    fs.Link().SetTimeout(800);
    EXPECT_EQ(RaisedCode([&] { fs.Link().GetByte(); }), ErrCode(70, 55));
    // The link holds pointers to these locals, so they are taken away before the test returns.
    fs.Link().SetProgress(nullptr, nullptr);
    // 800 ms are eight tenths, and a wait that runs out must end with elapsed equal to total.
    EXPECT_EQ(total, 8);
    EXPECT_EQ(elapsed, 8);
    EXPECT_GE(broadcasts, 5);
}

TEST_F(LinkIo, BlockAnsweredAgainTwiceIsDeliveredOnce) {
    std::vector<uint8_t> data(1024);
    std::mt19937 rng(7);
    for (auto& b : data)
        b = static_cast<uint8_t>(rng());
    const auto frame = Frame(data, wexon::Crc16(data.data(), data.size()));
    std::vector<std::vector<uint8_t>> seen(3);
    peer.Run([&](PtyPeer& p) {
        for (int i = 0; i < 3; ++i) {
            p.Read(seen[i], frame.size());
            // 0x01 asks for the block again and 0xFF accepts it, so the frame goes out three
            // times. SendBlocks must still report 1024 bytes, not 3072.
            p.Write(std::string(1, i < 2 ? '\x01' : '\xFF'));
        }
    });
    const uint32_t writesBefore = platform::CommWriteCalls(fs.Link().PortId());
    EXPECT_EQ(fs.Link().SendBlocks(data.data(), 1024, false), 1024u);
    peer.Join();
    for (const auto& s : seen)
        EXPECT_EQ(s, frame);
    // One write per frame when the queue has room: never one per byte.
    EXPECT_LE(platform::CommWriteCalls(fs.Link().PortId()) - writesBefore, 3u);
}

TEST_F(LinkIo, DataByteTwoGoesOutEscaped) {
    const std::vector<uint8_t> data = {0x02};
    std::vector<uint8_t> wire;
    peer.Run([&](PtyPeer& p) {
        // Six bytes: the start 0x01, the pair 0x03 0x05 standing for 0x02, the end 0x02 and the
        // check, low byte first. The check is taken over the data before escaping.
        p.Read(wire, 6);
        p.Write("\xFF");
    });
    EXPECT_EQ(fs.Link().SendBlocks(data.data(), 1, false), 1u);
    peer.Join();
    const uint16_t crc = wexon::Crc16(data.data(), 1);
    EXPECT_EQ(wire, (std::vector<uint8_t>{0x01, 0x03, 0x05, 0x02, uint8_t(crc & 0xFF),
                                          uint8_t(crc >> 8)}));
}

TEST_F(LinkIo, RefusedAndFailingBlocks) {
    const std::vector<uint8_t> data = {'a', 'b', 'c'};
    // Each string holds the device's answers, one byte at a time, followed by the ACK line that
    // ends the exchange. 0x02 refuses the block at once, also after two repeats; a third 0x01 uses
    // up the sends and gives the other error. That case needs an explicit length because it
    // contains a NUL.
    struct Case {
        std::string answers;
        uint32_t code;
    } cases[] = {
        {"\x02" + kAck, ErrCode(61, 48)},
        {std::string("\x01\x01\x01\x00", 4) + kAck, ErrCode(74, 126)},
        {"\x01\x01\x02" + kAck, ErrCode(61, 48)},
    };
    for (const auto& c : cases) {
        peer.Run([&](PtyPeer& p) {
            std::vector<uint8_t> frame;
            for (char a : c.answers.substr(0, c.answers.size() - kAck.size())) {
                // A frame for abc is seven bytes: start, three data bytes, end and two of check.
                // The zero byte is sent without reading a frame first, since no fourth send
                // follows the third 0x01.
                if (a != '\x00')
                    p.Read(frame, 7);
                p.Write(std::string(1, a));
            }
            p.Write(kAck);
        });
        EXPECT_EQ(RaisedCode([&] { fs.Link().SendBlocks(data.data(), 3, false); }), c.code);
        peer.Join();
        // Leftover answers would otherwise be taken as the reply to the next case's block.
        fs.Link().FlushInput();
    }
}

TEST_F(LinkIo, CancelDuringDataStillSendsEndAndCheck) {
    // Fill the line so that the block has to wait for room; the progress broadcast during
    // that wait is where the user's cancel arrives.
    const std::string junk(4096, 'j');
    size_t filled = 0;
    // The pty frees room as it moves bytes on: fill until it stays full.
    for (int quiet = 0; quiet < 3;) {
        // Written straight to the descriptor, without framing. A result of zero or less means the
        // line is full for now; three of these in a row, 30 ms apart, count as full for good.
        ssize_t n = ::write(platform::CommDescriptor(fs.Link().PortId()), junk.data(), junk.size());
        if (n > 0) {
            filled += static_cast<size_t>(n);
            quiet = 0;
        } else {
            ++quiet;
            std::this_thread::sleep_for(std::chrono::milliseconds(30));
        }
    }
    ASSERT_GT(filled, 0u);
    int32_t elapsed = 0, total = 0;
    fs.Link().SetProgress(&elapsed, &total);
    int broadcasts = 0;
    ui::hooks().broadcast = [&](unsigned) {
        // The cancel comes on the second broadcast, when SendBlocks is already waiting for room.
        if (++broadcasts == 2)
            theApp.RequestCancel();
    };
    // Escaping doubles every byte, so the complete block would have 2048 bytes between its start
    // and its end.
    const std::vector<uint8_t> data(1024, 0x02); // every byte an escape pair
    const uint16_t crc = wexon::Crc16(data.data(), data.size());
    std::string wire;
    peer.Run([&](PtyPeer& p) {
        // Room comes only once the cancel is in.
        std::this_thread::sleep_for(std::chrono::milliseconds(400));
        // The check expected is that of all 1024 bytes, even though the cancel cuts the data
        // short. The tail can't be found too early, because the escaped body holds only 0x03 and
        // 0x05.
        std::string tail = std::string(1, '\x02') + char(crc & 0xFF) + char(crc >> 8);
        std::vector<uint8_t> rest;
        // The filler lies ahead of the block on the line, so exactly that many bytes are taken off
        // first.
        p.Read(rest, filled, 5000);
        wire = p.ReadUntil(tail, 5000);
    });
    g_error.Clear();
    // A value SendBlocks wouldn't return here, so the 0 checked below must have been assigned. A
    // cancel reports nothing delivered and raises no error.
    uint32_t delivered = 99;
    EXPECT_EQ(RaisedCode([&] { delivered = fs.Link().SendBlocks(data.data(), 1024, false); }), 0u);
    EXPECT_EQ(delivered, 0u);
    EXPECT_EQ(g_error.GetCode(), 0u);
    peer.Join();
    fs.Link().SetProgress(nullptr, nullptr);
    ASSERT_GE(wire.size(), 4u);
    EXPECT_EQ(wire[0], '\x01');
    // Fewer data bytes than the block holds, whole escape pairs only.
    const std::string body = wire.substr(1, wire.size() - 4);
    EXPECT_LT(body.size(), 2048u);
    EXPECT_EQ(body.size() % 2, 0u);
    for (size_t i = 0; i < body.size(); i += 2)
        EXPECT_EQ(body.substr(i, 2), "\x03\x05");
}

TEST_F(LinkIo, ReceivedBlocksAreUnescapedAndChecked) {
    const std::vector<uint8_t> data = {0x01, 'x', 0x03, 0x02};
    const uint16_t crc = wexon::Crc16(data.data(), data.size());
    auto good = Frame(data, crc);
    // Flipping one bit of the check leaves the framing intact, so the block is turned down for its
    // check alone.
    auto bad = Frame(data, crc ^ 1);
    std::vector<uint8_t> answers;
    peer.Run([&](PtyPeer& p) {
        // Bytes ahead of the start byte 0x01 must be skipped without an answer: the peer gets
        // exactly one answer for each frame, 0x01 for the bad one and 0xFF for the good one.
        p.Write("noise");
        p.Write(bad);
        std::vector<uint8_t> a;
        p.Read(a, 1);
        answers.push_back(a[0]);
        p.Write(good);
        p.Read(a, 1);
        answers.push_back(a[0]);
    });
    fs.Link().ReceiveBlock();
    peer.Join();
    EXPECT_EQ(answers, (std::vector<uint8_t>{0x01, 0xFF}));
    ASSERT_EQ(fs.Link().BlockSize(), 4u);
    EXPECT_EQ(std::vector<uint8_t>(fs.Link().BlockData(), fs.Link().BlockData() + 4), data);
    // The wire form 0x03 0x04 is the byte 0x01.
    EXPECT_EQ(good[1], 0x03);
    EXPECT_EQ(good[2], 0x04);
}

TEST_F(LinkIo, ABlockThatComesAtTheLinesSpeedTakesAFewReadsAndWaits) {
    // A device sending at 9600 baud: a byte a write, or a few at a time, each when the wire
    // would have carried it. The block is waited for as a whole, not woken for byte by byte.
    struct Case {
        const char* name;
        size_t burst;
    } cases[] = {{"byte by byte", 1}, {"four at a time", 4}};
    const auto data = [] {
        std::vector<uint8_t> d(300);
        std::mt19937 rng(11);
        for (auto& b : d)
            b = static_cast<uint8_t>(rng());
        return d;
    }();
    const auto frame = Frame(data, wexon::Crc16(data.data(), data.size()));
    for (const Case& c : cases) {
        std::vector<uint8_t> answer;
        peer.Run([&](PtyPeer& p) {
            const auto start = std::chrono::steady_clock::now();
            // At 9600 baud with ten bits on the wire for each byte, 960 bytes pass in a second, or
            // one in about 1.04 ms.
            const auto byteTime = std::chrono::nanoseconds(1'000'000'000 / 960);
            for (size_t k = 0; k < frame.size(); k += c.burst) {
                // Each time is counted from the common start, so a late wake-up doesn't push back
                // all the bytes after it. A burst leaves when its last byte would have arrived:
                // with four at a time, the first goes after four byte times.
                std::this_thread::sleep_until(start + byteTime * static_cast<int>(k + c.burst));
                const size_t end = std::min(frame.size(), k + c.burst);
                p.Write(std::vector<uint8_t>(frame.begin() + static_cast<long>(k),
                                             frame.begin() + static_cast<long>(end)));
            }
            p.Read(answer, 1);
        });
        const int16_t id = fs.Link().PortId();
        const uint32_t reads = platform::CommReadCalls(id);
        const uint32_t waits = platform::CommWaitCalls(id);
        // The expected size tells the link how much is still to come, so it can wait for the
        // remainder in one go.
        fs.Link().ReceiveBlock(data.size());
        peer.Join();
        EXPECT_EQ(answer, std::vector<uint8_t>{0xFF}) << c.name;
        EXPECT_EQ(std::vector<uint8_t>(fs.Link().BlockData(),
                                       fs.Link().BlockData() + fs.Link().BlockSize()),
                  data)
            << c.name;
        // Woken by the first bytes, then one wait for the rest and one for any escapes
        // beyond what was foreseen; byte by byte it would be about 300 of each.
        EXPECT_LE(platform::CommReadCalls(id) - reads, 8u) << c.name;
        EXPECT_LE(platform::CommWaitCalls(id) - waits, 8u) << c.name;
    }
}

TEST_F(LinkIo, ReceiveRefusesOverlongAndRepeatedlyBadBlocks) {
    // A start byte and 1100 data bytes with no end, more than a block may hold. The link must give
    // up by itself instead of reading on for an end mark.
    std::vector<uint8_t> overlong(1 + 1100, 'a');
    overlong[0] = 0x01;
    peer.Write(overlong);
    EXPECT_EQ(RaisedCode([&] { fs.Link().ReceiveBlock(); }), ErrCode(74, 126));
    fs.Link().FlushInput();
    const std::vector<uint8_t> data = {'q'};
    auto bad = Frame(data, 0x1234);
    peer.Run([&](PtyPeer& p) {
        // Three bad copies use up the tries. The peer reads an answer after each, which keeps the
        // next copy from going out before the link has judged the last.
        for (int i = 0; i < 3; ++i) {
            p.Write(bad);
            std::vector<uint8_t> a;
            p.Read(a, 1);
        }
        p.Write(kAck);
    });
    EXPECT_EQ(RaisedCode([&] { fs.Link().ReceiveBlock(); }), ErrCode(74, 126));
}

TEST_F(LinkIo, WaitAckSkipsLinesAndTakesExitAsWriteProtection) {
    // Lines that are no answer are passed over until the ACK. The next two writes show that a NAK
    // line also ends the wait without an error, while an EX line raises write protection.
    peer.Write("some text\r\nmore\r\n" + kAck);
    fs.Link().WaitAck();
    peer.Write("\x1b"
               "NAK\r\n");
    fs.Link().WaitAck();
    peer.Write("\x1b"
               "EX\r\n");
    EXPECT_EQ(RaisedCode([&] { fs.Link().WaitAck(); }), ErrCode(61, 48));
}

TEST_F(LinkIo, GetLineEndsAtNulCrOrLf) {
    char buffer[1024];
    // The length is given because the text contains a NUL. One write holds two lines, so the first
    // GetLine must stop at the NUL and leave def for the second.
    peer.Write(std::string("abc\0def\r", 8));
    fs.Link().GetLine(buffer);
    EXPECT_STREQ(buffer, "abc");
    fs.Link().GetLine(buffer);
    EXPECT_STREQ(buffer, "def");
    // No line end comes at all: GetLine returns once the buffer of 1024 is full, with 1023
    // characters and the closing NUL.
    peer.Write(std::string(1500, 'k'));
    fs.Link().GetLine(buffer);
    EXPECT_EQ(std::string(buffer), std::string(1023, 'k'));
}

} // namespace
