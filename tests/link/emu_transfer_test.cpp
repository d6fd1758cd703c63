// Uploads, downloads, their ends, the cancel exchange and the faults of the line.
#include "app/installer_app.h"
#include "link/block_frame.h"
#include "platform/serial_port.h"
#include "tests/link/emu_link.h"
#include "tests/link/link_fixture.h"
#include "tests/link/pty_peer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>

namespace fsys = std::filesystem;

namespace {

// A fixed seed gives the same bytes on every run, so a failing transfer can be repeated. The low
// eight bits of each generator step are kept, and so values that need escaping on the wire turn up
// among the data.
std::vector<uint8_t> RandomBytes(size_t n, unsigned seed) {
    std::mt19937 rng(seed);
    std::vector<uint8_t> out(n);
    for (auto& b : out)
        b = static_cast<uint8_t>(rng());
    return out;
}

// Reads the emulator's drive directly on the host, past the link, so an upload is judged by what
// the device stored. A file that can't be opened reads as empty.
std::vector<uint8_t> ReadHost(const fsys::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Sends the data in requests of at most 1024 bytes: 3000 bytes go as 1024, 1024 and 952. An empty
// file has no WriteFile at all, just the open and the close. A failed ASSERT leaves only this
// helper, so callers check the result themselves.
void Upload(CRemoteFileSys& fs, const char* path, const std::vector<uint8_t>& data) {
    ASSERT_EQ(fs.OpenFile(path, true, static_cast<uint32_t>(data.size())), 1u);
    for (size_t done = 0; done < data.size();) {
        const uint32_t n = static_cast<uint32_t>(std::min<size_t>(1024, data.size() - done));
        ASSERT_EQ(fs.WriteFile(1, data.data() + done, n), n);
        done += n;
    }
    fs.CloseFile(1);
}

// Reads until ReadFile returns 0, so a short read doesn't end the loop. The 700-byte buffer
// doesn't divide 1024, which makes reads start and stop in the middle of the pieces Upload sent.
std::vector<uint8_t> Download(CRemoteFileSys& fs, const char* path) {
    std::vector<uint8_t> out;
    EXPECT_EQ(fs.OpenFile(path, false, 0xFFFFFFFF), 1u);
    uint8_t buffer[700];
    for (uint32_t n; (n = fs.ReadFile(1, buffer, sizeof buffer)) > 0;)
        out.insert(out.end(), buffer, buffer + n);
    fs.CloseFile(1);
    return out;
}

// Declared ahead because the test that calls it stands before its definition.
void CancelHalfReadDownload(std::vector<std::string> options);

// One kind of line: `options` go to the emulator's command line, and `name` becomes the end of the
// test's name, so it must be unique and hold only letters, digits and underscores.
struct TransferCase {
    const char* name;
    std::vector<std::string> options;
};

class EmuTransfer : public ::testing::TestWithParam<TransferCase> {};

// Sends each size up and down over one connection, so anything a transfer leaves behind would
// upset the next one. The sizes cover no data, a single byte, exactly 1024 bytes and 3000 bytes,
// which is no multiple of 1024. The size is also the seed, which gives each file its own contents.
TEST_P(EmuTransfer, UploadAndDownloadRoundTrip) {
    EmuLink link(GetParam().options);
    ASSERT_TRUE(link.Connect());
    for (size_t size : {size_t(0), size_t(1), size_t(1024), size_t(3000)}) {
        const auto data = RandomBytes(size, static_cast<unsigned>(size));
        const std::string name = "b:\\Data" + std::to_string(size) + ".BIN";
        Upload(*link.fs, name.c_str(), data);
        ASSERT_EQ(g_error.GetCode(), 0u) << size;
        // The name was sent in mixed case, but the device keeps it in lower case: b:\Data1024.BIN
        // is data1024.bin on the host.
        EXPECT_EQ(ReadHost(link.drives.b / ("data" + std::to_string(size) + ".bin")), data);
        EXPECT_EQ(Download(*link.fs, name.c_str()), data) << size;
        EXPECT_FALSE(link.fs->Commands().TransferOpen());
    }
    // The link is still good for commands.
    EXPECT_GT(link.fs->GetDriveFree('b'), 0u);
}

// Each case runs the whole round trip in its own test, with names such as
// Lines/EmuTransfer.UploadAndDownloadRoundTrip/paced. The corrupting case has a fixed seed, which
// keeps its faults from being drawn anew each run.
INSTANTIATE_TEST_SUITE_P(Lines, EmuTransfer,
                         ::testing::Values(TransferCase{"clean", {}},
                                           TransferCase{"resent", {"--nak-blocks", "2"}},
                                           TransferCase{"bare_ack", {"--bare-ack"}},
                                           TransferCase{"paced", {"--baud", "9600"}},
                                           TransferCase{"corrupt_blocks",
                                                        {"--corrupt-rate", "0.0005",
                                                         "--fault-blocks-only", "--seed", "3"}}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(EmuTransferCosts, APacedDownloadIsWaitedForABlockAtATime) {
    // The emulator at 9600 baud hands its bytes over a few at a time, as the wire carries
    // them: the opening, three blocks and the end take a few reads and waits each, where
    // waking for every byte took about 2,600 of each.
    EmuLink link({"--baud", "9600"});
    ASSERT_TRUE(link.Connect());
    const auto data = RandomBytes(2500, 5);
    // The stream is a temporary: it is flushed and closed at the end of this statement, before the
    // download asks for the file.
    std::ofstream(link.drives.b / "paced.bin", std::ios::binary)
        .write(reinterpret_cast<const char*>(data.data()), static_cast<long>(data.size()));
    // The counters keep running for the port, so their values are taken after Connect() and
    // subtracted below. Only the calls made by the download count against the limit.
    const int16_t id = link.fs->Link().PortId();
    const uint32_t reads = platform::CommReadCalls(id);
    const uint32_t waits = platform::CommWaitCalls(id);
    EXPECT_EQ(Download(*link.fs, "b:\\PACED.BIN"), data);
    EXPECT_EQ(g_error.GetCode(), 0u);
    EXPECT_LE(platform::CommReadCalls(id) - reads, 24u);
    EXPECT_LE(platform::CommWaitCalls(id) - waits, 24u);
}

TEST(EmuTransferFaults, RefusedBlockIsWriteProtection) {
    EmuLink link({"--refuse-blocks", "1"}); // the filename block passes, data is refused
    ASSERT_TRUE(link.Connect());
    const auto data = RandomBytes(100, 1);
    EXPECT_EQ(link.fs->OpenFile("b:\\x.bin", true, 100), 1u);
    // The open has already succeeded, so the refusal must surface from WriteFile.
    EXPECT_EQ(RaisedCode([&] { link.fs->WriteFile(1, data.data(), 100); }), ErrCode(61, 48));
}

// One write request of many blocks: each block has three sends of its own, so a device that
// asks for every block again once or twice still gets the whole file; three in a row fail.
TEST(EmuTransferFaults, EveryBlockOfARequestHasItsOwnThreeSends) {
    // The option's number is how often the device asks for each block again: with 1 a block goes
    // out twice, with 2 three times, and 3 uses up every send. A count shared by the whole
    // 16384-byte request would run out after a few blocks even with 1.
    for (const char* each : {"1", "2", "3"}) {
        SCOPED_TRACE(each);
        EmuLink link({"--nak-each", each});
        ASSERT_TRUE(link.Connect());
        const auto data = RandomBytes(16384, 4);
        // Open, write and close run under one RaisedCode, so the code is caught whichever of them
        // raises it. An ASSERT in here leaves just the lambda, and the checks below still run.
        const uint32_t code = RaisedCode([&] {
            ASSERT_EQ(link.fs->OpenFile("b:\\list.bin", true, 16384), 1u);
            EXPECT_EQ(link.fs->WriteFile(1, data.data(), 16384), 16384u);
            link.fs->CloseFile(1);
        });
        // Made a std::string because comparing two char pointers would compare addresses, not
        // text.
        if (std::string(each) == "3") {
            EXPECT_EQ(code, ErrCode(74, 126));
        } else {
            EXPECT_EQ(code, 0u);
            EXPECT_EQ(ReadHost(link.drives.b / "list.bin"), data);
        }
    }
}

TEST(EmuTransferFaults, WriteProtectedCard) {
    EmuLink link({"--card-write-protected"});
    ASSERT_TRUE(link.Connect());
    const auto data = RandomBytes(10, 1);
    // The test leaves open which of the three calls meets the protection, and compares only the
    // message number, not the second part of the code.
    const uint32_t code = RaisedCode([&] {
        link.fs->OpenFile("c:\\x.bin", true, 10);
        link.fs->WriteFile(1, data.data(), 10);
        link.fs->CloseFile(1);
    });
    EXPECT_EQ(ErrMessage(code), 61);
}

TEST(EmuTransferFaults, MissingFileDownload) {
    EmuLink link;
    ASSERT_TRUE(link.Connect());
    EXPECT_EQ(RaisedCode([&] { link.fs->OpenFile("b:\\none.bin", false, 0); }), ErrCode(73, 83));
    // A failed open must leave no transfer behind, or the drive query below would be taken as part
    // of one. The query itself shows that the device is ready for commands again.
    EXPECT_FALSE(link.fs->Commands().TransferOpen());
    EXPECT_GT(link.fs->GetDriveFree('b'), 0u);
}

// The two runs differ in how much is under way at the close. At 9600 baud, about 960 bytes a
// second, 5000 bytes take some five seconds, so nearly all of the file is still to come; unpaced,
// the device can be far ahead of the reader.
TEST(EmuTransferFaults, ClosingAHalfReadDownloadCancels) {
    for (bool paced : {false, true}) {
        SCOPED_TRACE(paced ? "paced" : "unpaced");
        CancelHalfReadDownload(paced ? std::vector<std::string>{"--baud", "9600"}
                                     : std::vector<std::string>{});
    }
}

// Reads 100 of 5000 bytes and closes. The close must raise nothing, and the drive query afterwards
// must get its own answer and not leftover file data.
void CancelHalfReadDownload(std::vector<std::string> options) {
    EmuLink link(options);
    ASSERT_TRUE(link.Connect());
    const auto data = RandomBytes(5000, 9);
    std::ofstream(link.drives.b / "big.bin", std::ios::binary)
        .write(reinterpret_cast<const char*>(data.data()), 5000);
    ASSERT_EQ(link.fs->OpenFile("b:\\big.bin", false, 0), 1u);
    uint8_t buffer[100];
    EXPECT_EQ(link.fs->ReadFile(1, buffer, 100), 100u);
    EXPECT_EQ(RaisedCode([&] { link.fs->CloseFile(1); }), 0u);
    EXPECT_FALSE(link.fs->Commands().TransferOpen());
    EXPECT_GT(link.fs->GetDriveFree('b'), 0u);
}

// A device whose download runs past the size its own listing gave: the program reads no
// further than that size, and the link stays good.
TEST(EmuTransferFaults, DownloadEndsAtTheListedSize) {
    EmuLink link;
    ASSERT_TRUE(link.Connect());
    std::ofstream(link.drives.b / "grows.bin", std::ios::binary) << "ten bytes!";
    // The listing has to be taken while the file holds ten bytes. The file is then rewritten with
    // 200000 on the host, which the program isn't told about, so the size it knows stays 10.
    ASSERT_EQ(link.fs->CountDirEntries("b:\\", true), 1);
    const auto data = RandomBytes(200000, 5);
    std::ofstream(link.drives.b / "grows.bin", std::ios::binary)
        .write(reinterpret_cast<const char*>(data.data()),
               static_cast<std::streamsize>(data.size()));
    std::vector<uint8_t> got;
    const uint32_t code = RaisedCode([&] { got = Download(*link.fs, "b:\\grows.bin"); });
    EXPECT_EQ(code, ErrCode(74, 126));
    EXPECT_LE(got.size(), 10u);
    // The error can leave Download before its own CloseFile, so the transfer is closed here; that
    // must not raise a second error.
    EXPECT_EQ(RaisedCode([&] { link.fs->CloseFile(1); }), 0u);
    EXPECT_GT(link.fs->GetDriveFree('b'), 0u);
}

TEST(EmuTransferFaults, ClosingAShortUploadCancels) {
    EmuLink link;
    ASSERT_TRUE(link.Connect());
    const auto data = RandomBytes(3000, 2);
    ASSERT_EQ(link.fs->OpenFile("b:\\part.bin", true, 3000), 1u);
    EXPECT_EQ(link.fs->WriteFile(1, data.data(), 1024), 1024u);
    // 1024 of the announced 3000 bytes have gone out, so 1976 are missing and the close has to
    // cancel instead of ending normally.
    EXPECT_EQ(RaisedCode([&] { link.fs->CloseFile(1); }), 0u);
    EXPECT_GT(link.fs->GetDriveFree('b'), 0u);
    // More than the announced size is refused before it goes out.
    ASSERT_EQ(link.fs->OpenFile("b:\\part.bin", true, 10), 1u);
    EXPECT_EQ(RaisedCode([&] { link.fs->WriteFile(1, data.data(), 11); }), ErrCode(74, 126));
    // None of the ten announced bytes was delivered, so this close cancels as well and must stay
    // silent.
    EXPECT_EQ(RaisedCode([&] { link.fs->CloseFile(1); }), 0u);
}

// An upload cut short leaves on the device what arrived: the program's listing then shows the
// size the device lists, neither the size announced nor that of the file it replaced.
TEST(EmuTransferFaults, ACutUploadIsListedAtTheSizeTheDeviceHolds) {
    for (const bool replaces : {true, false}) {
        SCOPED_TRACE(replaces ? "over an older file" : "a new file");
        EmuLink link;
        if (replaces) {
            std::ofstream out(link.drives.b / "cut.bin", std::ios::binary);
            out << std::string(5000, 'o');
        }
        ASSERT_TRUE(link.Connect());
        // The folder's listing is at hand before the upload, as in a walk.
        int32_t size = -1;
        // `size` keeps its -1 when the file isn't listed, which is how the new-file run is told
        // from the other.
        QuietScope([&] { link.fs->GetFileInfo("b:\\cut.bin", nullptr, nullptr, &size); });
        EXPECT_EQ(size, replaces ? 5000 : -1);
        const auto data = RandomBytes(3000, 5);
        ASSERT_EQ(link.fs->OpenFile("b:\\cut.bin", true, 3000), 1u);
        EXPECT_EQ(link.fs->WriteFile(1, data.data(), 2048), 2048u);
        EXPECT_EQ(RaisedCode([&] { link.fs->CloseFile(1); }), 0u);
        const auto held = ReadHost(link.drives.b / "cut.bin");
        // The host file must be exactly the first 2048 bytes: nothing of the announced 3000 beyond
        // them, and no tail of the 5000 older bytes.
        EXPECT_EQ(held, std::vector<uint8_t>(data.begin(), data.begin() + 2048));
        // Set back so that the value checked comes from this second query. It must be 2048; an
        // answer from the listing taken before the upload would give 5000 or no file.
        size = -1;
        EXPECT_TRUE(link.fs->GetFileInfo("b:\\cut.bin", nullptr, nullptr, &size));
        EXPECT_EQ(size, static_cast<int32_t>(held.size()));
    }
}

TEST(EmuTransferFaults, SilentDeviceTimesOut) {
    // The silence starts late enough for Connect() to succeed. The loop then issues commands for
    // b, c, b, c, b until one goes unanswered; which one it is doesn't matter.
    EmuLink link({"--silent-after", "40"});
    ASSERT_TRUE(link.Connect());
    const uint32_t code = RaisedCode([&] {
        for (int i = 0; i < 5; ++i)
            link.fs->GetDriveFree(i % 2 ? 'c' : 'b'); // the same drive twice is asked once
    });
    EXPECT_EQ(code, ErrCode(70, 55));
}

// The peer plays the device and records what the program sends. The order is: the opening with the
// name, answered by 0xFF; four bytes of total length; the filename block, answered by 0xFF; the
// end marker 00 00, answered by a zero byte and an ACK line. No data block comes between, since
// the file is empty.
TEST(UploadOpening, EmptyFileAnnouncesNameBlockAndEnd) {
    PtyPeer peer;
    CRemoteFileSys fs;
    OpenRawLink(fs, peer.Path());
    const std::string name = "b:\\empty.txt";
    std::vector<uint8_t> total, frame;
    std::string opening;
    peer.Run([&](PtyPeer& p) {
        opening = p.ReadUntil(std::string("\x1b"
                                          "XF\x01",
                                          4) +
                              name + std::string(1, '\0'));
        p.Write("\xFF");
        p.Read(total, 4);
        const std::string end = std::string("\x02");
        std::vector<uint8_t> b;
        // A 0x02 inside the data travels escaped, so the first bare 0x02 is the end of the block.
        // The two check bytes after it are read by count, because they may have any value.
        while (p.Read(b, 1) && b[0] != 0x02)
            frame.push_back(b[0]);
        p.Read(b, 2); // the check
        frame.insert(frame.end(), {0x02, b[0], b[1]});
        p.Write("\xFF");
        p.Read(b, 2); // the end marker
        EXPECT_EQ(b, (std::vector<uint8_t>{0x00, 0x00}));
        p.Write(std::string(1, '\0') + "\x1b"
                                       "ACK\r\n");
    });
    // The name is given in capitals while the peer waits for it in lower case, so the opening
    // matches only if the program converts it.
    EXPECT_EQ(fs.OpenFile("B:\\EMPTY.TXT", true, 0), 1u);
    fs.CloseFile(1);
    peer.Join();
    EXPECT_FALSE(opening.empty());
    // The total is sent low byte first and counts the filename block although the file has no
    // bytes: 37 for the heading, 12 for b:\empty.txt and 5 more, 54 in all.
    const uint32_t announced = total[0] | total[1] << 8 | total[2] << 16 | total[3] << 24;
    EXPECT_EQ(announced, 37 + name.size() + 5);
    // The vector starts as zeros, and the two copies leave its last five bytes untouched, so the
    // expected block ends in five zeros.
    std::vector<uint8_t> text(37 + name.size() + 5);
    std::memcpy(text.data(), "!Wexon File Transfer Filename Block! ", 37);
    std::memcpy(text.data() + 37, name.data(), name.size());
    uint8_t expected[wexon::kMaxFrame];
    // The check of the filename block is its CRC plus one, where a data block carries the plain
    // CRC.
    const size_t n = wexon::EncodeFrame(text.data(), text.size(),
                                        wexon::Crc16(text.data(), text.size()) + 1, expected);
    EXPECT_EQ(frame, std::vector<uint8_t>(expected, expected + n));
}

} // namespace
