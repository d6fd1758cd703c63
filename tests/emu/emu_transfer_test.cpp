// Uploads and downloads against trellan-emu over a real pty.
#include "tests/emu/emu_test_support.h"
#include "tests/emu/program_side.h"
#include "tools/emu/frame.h"

using namespace emutest;

namespace {

class EmuTransfer : public EmuTest {};

TEST_F(EmuTransfer, UploadStoresEveryByteAndDownloadReturnsIt) {
    Start();
    // The sizes cover no data block at all, one tiny block, exactly one full block of 1024, and
    // 3000, which goes out as 1024 + 1024 + 952.
    for (size_t size : {size_t{0}, size_t{1}, size_t{1024}, size_t{3000}}) {
        std::string data = Pattern(size);
        std::string name = "b:\\f" + std::to_string(size) + ".dat";
        ASSERT_TRUE(Upload(*client, name, data)) << size;
        EXPECT_EQ(ReadHostFile(drives.b / ("f" + std::to_string(size) + ".dat")), data);
        EXPECT_EQ(Download(*client, name), data) << size;
    }
    // The four files hold 0 + 1 + 1024 + 3000 = 4025 bytes. The free space falls by exactly that,
    // so sizes are not rounded up to any allocation unit.
    EXPECT_EQ(client->Command("FSb:"),
              "b: " + std::to_string(2097152 - 4025) + " bytes free\r\n" + kAck);
}

TEST_F(EmuTransfer, EmptyUploadAnnouncesNameAndSizeOnly) {
    Start();
    ASSERT_EQ(StartUpload(*client, "b:\\e.dat"), 0xFF);
    // 37 + 8 + 1 + 4: the filename block is all that follows.
    ASSERT_EQ(SendFilename(*client, "b:\\e.dat", 0), 0xFF);
    // Two NUL bytes close an upload once all announced bytes are over. The device answers 0x00 and
    // then its ACK line.
    client->Send(std::string(2, '\0'));
    EXPECT_EQ(client->Byte(), 0x00);
    EXPECT_EQ(WaitAck(*client), "\x1b"
                                "ACK");
    EXPECT_TRUE(std::filesystem::exists(drives.b / "e.dat"));
}

TEST_F(EmuTransfer, FilenameBlockNeedsItsCheckPlusOne) {
    Start();
    ASSERT_EQ(StartUpload(*client, "b:\\x.dat"), 0xFF);
    // Built by hand, because SendFilename adds the one to the check by itself and this test needs
    // the same block with and without it.
    std::string block = std::string("!Wexon File Transfer Filename Block! b:\\x.dat") +
                        std::string(1, '\0') + Le32(0);
    client->Send(Le32(static_cast<uint32_t>(block.size())));
    // The plain CRC, right for a data block, is answered 0x01 (send again) here. With one added
    // the same block is taken. The total above is announced once and is not repeated for the
    // second sending.
    EXPECT_EQ(SendBlock(*client, block, 0), 0x01);
    EXPECT_EQ(SendBlock(*client, block, 1), 0xFF);
}

TEST_F(EmuTransfer, OpeningsOfMissingFilesAndFoldersAreRefused) {
    Start();
    ASSERT_EQ(StartUpload(*client, "b:\\nofolder\\x.dat"), 0x00);
    // The literal is split because A is a hex digit: written together, the escape would run on
    // into the letters of the answer.
    EXPECT_EQ(WaitAck(*client), "\x1b"
                                "NAK");
    client->Flush();
    // The split after \x04 keeps the b of the drive out of the hex escape. The NUL that ends the
    // name is added by hand, as the one closing a literal does not become part of a std::string.
    client->Send(std::string("\x1b"
                             "XF\x04"
                             "b:\\none.dat") +
                 '\0');
    // A download is refused one step later than an upload: the first answer is still 0xFF, and
    // only the second byte tells that the file is missing.
    EXPECT_EQ(client->Byte(), 0xFF);
    EXPECT_EQ(client->Byte(), 0x00); // the device does not have the file
    EXPECT_EQ(WaitAck(*client), "\x1b"
                                "NAK");
    // A plain answer to a command shows that the device has left the transfer, and that the
    // refused folder did not become the current one.
    EXPECT_EQ(client->Command("CD"), "B:\\>;\r\n" + kAck);
}

TEST_F(EmuTransfer, TwoSendAgainAnswersThenTheBlockIsDelivered) {
    Start({"--nak-blocks", "2"});
    std::string data = Pattern(100);
    std::string block =
        std::string("!Wexon File Transfer Filename Block! b:\\n.dat") + '\0' + Le32(100);
    ASSERT_EQ(StartUpload(*client, "b:\\n.dat"), 0xFF);
    // The block is 37 + 8 + 1 + 4 = 50 bytes, so 150 is announced. The total counts each block
    // once, however often it has to be sent.
    client->Send(Le32(static_cast<uint32_t>(block.size()) + 100));
    // The check is right all three times. The two 0x01 answers come from the option alone, and the
    // third sending is judged normally.
    EXPECT_EQ(SendBlock(*client, block, 1), 0x01);
    EXPECT_EQ(SendBlock(*client, block, 1), 0x01);
    EXPECT_EQ(SendBlock(*client, block, 1), 0xFF);
    EXPECT_EQ(SendBlock(*client, data), 0xFF);
    client->Send(std::string(2, '\0'));
    EXPECT_EQ(client->Byte(), 0x00);
    EXPECT_EQ(WaitAck(*client), "\x1b"
                                "ACK");
    EXPECT_EQ(ReadHostFile(drives.b / "n.dat"), data);
}

TEST_F(EmuTransfer, NakAtCountsEveryBlockOfTheRunResentOnesIncluded) {
    // Block 1 is the filename block, 2 the first data block, 3 its second sending.
    Start({"--nak-at", "2,3"});
    std::string data = Pattern(100);
    ASSERT_EQ(StartUpload(*client, "b:\\k.dat"), 0xFF);
    ASSERT_EQ(SendFilename(*client, "b:\\k.dat", 100), 0xFF);
    // The filename block was sending 1 and passed. The data goes out as sendings 2 and 3, both
    // turned down, and is taken as sending 4.
    EXPECT_EQ(SendBlock(*client, data), 0x01);
    EXPECT_EQ(SendBlock(*client, data), 0x01);
    EXPECT_EQ(SendBlock(*client, data), 0xFF);
    client->Send(std::string(2, '\0'));
    EXPECT_EQ(client->Byte(), 0x00);
    EXPECT_EQ(WaitAck(*client), "\x1b"
                                "ACK");
    EXPECT_EQ(ReadHostFile(drives.b / "k.dat"), data);
}

TEST_F(EmuTransfer, ThreeFailedBlocksEndTheUploadWithAByteAndNak) {
    Start({"--nak-blocks", "3"});
    std::string block =
        std::string("!Wexon File Transfer Filename Block! b:\\n.dat") + '\0' + Le32(0);
    ASSERT_EQ(StartUpload(*client, "b:\\n.dat"), 0xFF);
    client->Send(Le32(static_cast<uint32_t>(block.size())));
    // The third failure is still answered 0x01 like the first two. The end of the upload shows
    // only in the extra byte and the NAK line that follow.
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(SendBlock(*client, block, 1), 0x01);
    EXPECT_TRUE(client->Byte().has_value()); // the byte the program reads and ignores
    EXPECT_EQ(WaitAck(*client), "\x1b"
                                "NAK");
    EXPECT_EQ(client->Command("CD"), "B:\\>;\r\n" + kAck);
    // The filename block was never accepted, so the device has not created the file.
    EXPECT_FALSE(std::filesystem::exists(drives.b / "n.dat"));
}

TEST_F(EmuTransfer, RefusedBlocksAnswer02) {
    // The number is how many blocks pass before the refusal: 0 hits the filename block, 1 the
    // first data block. The drives outlive each Start, so 0 has to come first; the other run
    // leaves an r.dat behind that the check for no file could find.
    for (const char* n : {"0", "1"}) {
        SCOPED_TRACE(n);
        Start({"--refuse-blocks", n});
        ASSERT_EQ(StartUpload(*client, "b:\\r.dat"), 0xFF);
        auto answer = SendFilename(*client, "b:\\r.dat", 10);
        if (std::string(n) == "1") {
            ASSERT_EQ(answer, 0xFF);
            answer = SendBlock(*client, Pattern(10));
        }
        // Unlike 0x01, this answer invites no second sending: the NAK line follows at once and the
        // upload is over.
        EXPECT_EQ(answer, 0x02);
        EXPECT_EQ(WaitAck(*client), "\x1b"
                                    "NAK");
        // Refused at the filename block: no file. Refused later: the device has already
        // made the file and keeps what came, here nothing.
        EXPECT_EQ(std::filesystem::exists(drives.b / "r.dat"), std::string(n) == "1");
        if (std::string(n) == "1") {
            EXPECT_EQ(std::filesystem::file_size(drives.b / "r.dat"), 0u);
        }
    }
}

TEST_F(EmuTransfer, UploadLargerThanTheFreeSpaceIsRefused) {
    Start({"--size", "b=1000"});
    ASSERT_EQ(StartUpload(*client, "b:\\big.dat"), 0xFF);
    // One byte more than the drive holds. The size in the filename block is enough for the
    // refusal, so no data has to be sent.
    EXPECT_EQ(SendFilename(*client, "b:\\big.dat", 1001), 0x02);
    EXPECT_EQ(WaitAck(*client), "\x1b"
                                "NAK");
}

TEST_F(EmuTransfer, CancelDuringABlocksDataKeepsTheBlocksTaken) {
    Start();
    ASSERT_EQ(StartUpload(*client, "b:\\c.dat"), 0xFF);
    // 2000 bytes make two blocks, 1024 and 976. The first is delivered whole and the second is the
    // one broken off.
    ASSERT_EQ(SendFilename(*client, "b:\\c.dat", 2000), 0xFF);
    ASSERT_EQ(SendBlock(*client, Pattern(1024)), 0xFF);
    // The program stops in the middle of the data: end byte and the whole block's check.
    std::string whole = Pattern(976);
    // The check is made over all 976 bytes while only 100 follow the start byte, so the device
    // receives a properly ended block whose check does not fit.
    uint16_t crc = emu::Crc16(reinterpret_cast<const uint8_t*>(whole.data()), whole.size());
    client->Send(std::string(1, '\x01') + std::string(100, 'x') + '\x02' +
                 static_cast<char>(crc & 0xFF) + static_cast<char>(crc >> 8));
    // Then the cancel exchange: 0x02 until 0x02 comes back.
    std::optional<uint8_t> b;
    int tries = 0;
    // The answer to the broken block may be read before the answer to the cancel, so one exchange
    // need not be enough. The loop ends on 0x02, on a timeout, or after ten sendings.
    do {
        client->Send("\x02");
        b = client->Byte();
    } while (b && *b != 0x02 && ++tries < 10);
    EXPECT_EQ(b, 0x02);
    EXPECT_EQ(WaitAck(*client), "\x1b"
                                "ACK");
    EXPECT_EQ(ReadHostFile(drives.b / "c.dat"), Pattern(1024)); // as the device keeps it
    EXPECT_EQ(client->Command("CD"), "B:\\>;\r\n" + kAck);
}

// Each block has three sends of its own: two failures before every block still deliver the
// file, and only three failures of one block in a row end the upload.
TEST_F(EmuTransfer, FailedSendsAreCountedBlockByBlock) {
    Start();
    const std::string data = Pattern(3000);
    ASSERT_EQ(StartUpload(*client, "b:\\k.dat"), 0xFF);
    std::string name =
        std::string("!Wexon File Transfer Filename Block! b:\\k.dat") + '\0' + Le32(3000);
    // The filename block counts 50 bytes, so 3050 is announced. The nine sendings below do not
    // change that total.
    client->Send(Le32(static_cast<uint32_t>(name.size()) + 3000));
    // Any offset other than the right one spoils the check. For the filename block, with add 1,
    // the CRC goes out plus 8, plus 10 and then plus 1, and only the last is taken. With one count
    // for the whole upload, the first bad sending of the second block would already be the third
    // failure.
    auto sendTwiceBadThenGood = [&](const std::string& block, uint16_t add) {
        EXPECT_EQ(SendBlock(*client, block, static_cast<uint16_t>(add + 7)), 0x01);
        EXPECT_EQ(SendBlock(*client, block, static_cast<uint16_t>(add + 9)), 0x01);
        EXPECT_EQ(SendBlock(*client, block, add), 0xFF);
    };
    sendTwiceBadThenGood(name, 1);
    sendTwiceBadThenGood(data.substr(0, 1024), 0);
    sendTwiceBadThenGood(data.substr(1024, 1024), 0);
    // Read while the upload is still open: the two accepted blocks are already in the host file
    // and do not wait for the end of the transfer.
    EXPECT_EQ(ReadHostFile(drives.b / "k.dat"), data.substr(0, 2048));
    // The last block fails three times: the upload ends, what came stays.
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(SendBlock(*client, data.substr(2048), 5), 0x01);
    EXPECT_TRUE(client->Byte().has_value());
    EXPECT_EQ(WaitAck(*client), "\x1b"
                                "NAK");
    EXPECT_EQ(ReadHostFile(drives.b / "k.dat"), data.substr(0, 2048));
}

TEST_F(EmuTransfer, ForcedSendAgainAnswers) {
    struct Case {
        // Needs at least two entries, since the trace message below reads options[0] and
        // options[1].
        std::vector<std::string> options;
        int naksOfBlock[3]; // filename block, first and second data block
    } cases[] = {
        {{"--nak-each", "2"}, {2, 2, 2}},
        {{"--nak-after", "1", "--nak-blocks", "2"}, {0, 2, 0}},
        {{"--nak-after", "2", "--nak-blocks", "1"}, {0, 0, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.options[0] + " " + c.options[1]);
        Start(c.options);
        const std::string data = Pattern(1500);
        ASSERT_EQ(StartUpload(*client, "b:\\f.dat"), 0xFF);
        std::string name =
            std::string("!Wexon File Transfer Filename Block! b:\\f.dat") + '\0' + Le32(1500);
        client->Send(Le32(static_cast<uint32_t>(name.size()) + 1500));
        // 1500 bytes split into 1024 and 476. Only blocks[0] is sent with add 1, as the filename
        // block is the one whose check is the CRC plus one.
        const std::string blocks[] = {name, data.substr(0, 1024), data.substr(1024)};
        for (int i = 0; i < 3; ++i) {
            for (int n = 0; n < c.naksOfBlock[i]; ++n)
                EXPECT_EQ(SendBlock(*client, blocks[i], i == 0 ? 1 : 0), 0x01) << i;
            EXPECT_EQ(SendBlock(*client, blocks[i], i == 0 ? 1 : 0), 0xFF) << i;
        }
        client->Send(std::string(2, '\0'));
        EXPECT_EQ(client->Byte(), 0x00);
        EXPECT_EQ(WaitAck(*client), "\x1b"
                                    "ACK");
        EXPECT_EQ(ReadHostFile(drives.b / "f.dat"), data);
    }
}

// The device writes blocks as they come and stays inside an upload until it ends or is
// cancelled: a new program's commands, or its closing the port, do not end it; what came
// stays on the drive.
TEST_F(EmuTransfer, ABrokenUploadKeepsWhatArrived) {
    for (const char* how : {"a command comes", "the program closes the port"}) {
        SCOPED_TRACE(how);
        Start();
        // Written anew in each round, because the round before left only 2048 bytes in it. The old
        // 5000 bytes are longer than the new 3000, so leftovers of the old content would show in
        // the comparison.
        WriteHostFile(drives.b / "old.dat", Pattern(5000));
        const std::string data = Pattern(3000);
        ASSERT_EQ(StartUpload(*client, "b:\\old.dat"), 0xFF);
        ASSERT_EQ(SendFilename(*client, "b:\\old.dat", 3000), 0xFF);
        EXPECT_EQ(std::filesystem::file_size(drives.b / "old.dat"), 0u); // emptied at once
        ASSERT_EQ(SendBlock(*client, data.substr(0, 1024)), 0xFF);
        ASSERT_EQ(SendBlock(*client, data.substr(1024, 1024)), 0xFF);
        if (std::string(how) == "the program closes the port") {
            // The old client has to go first. Assigning the new one directly would open the port a
            // second time before closing it, and the device would never see it closed.
            client.reset();
            client = std::make_unique<RawClient>(emu->PtyPath());
        }
        // Inside the upload these bytes are not taken as commands, so none of the three may bring
        // an answer and the file must not grow.
        client->Send(Esc("AKon") + "!" + Esc("EBon") + "!" + Esc("CD") + "!");
        EXPECT_EQ(client->Drain(std::chrono::milliseconds(400)), "");
        EXPECT_EQ(ReadHostFile(drives.b / "old.dat"), data.substr(0, 2048));
        client->Send("\x02"); // the cancel brings it back
        EXPECT_EQ(client->Byte(), 0x02);
        EXPECT_EQ(WaitAck(*client), "\x1b"
                                    "ACK");
        EXPECT_EQ(client->Command("CD"), "B:\\>;\r\n" + kAck);
        EXPECT_EQ(ReadHostFile(drives.b / "old.dat"), data.substr(0, 2048));
    }
}

// A download whose program went away stays open on the device: a new program's commands, or
// the old one closing the port, do not end it. It waits for the go or for the end's answer
// however long that takes; only the cancel (after the go, where the opening was never
// answered) brings it back to commands.
TEST_F(EmuTransfer, ADownloadLeftOpenStaysUntilItIsCancelled) {
    enum class Left { opening, block, end };
    const struct {
        Left left;
        const char* what;
    } stops[] = {{Left::opening, "the opening unanswered"},
                 {Left::block, "a block unanswered"},
                 {Left::end, "the end unanswered"}};
    for (const auto& stop : stops) {
        for (bool closes : {false, true}) {
            SCOPED_TRACE(std::string(stop.what) + (closes ? ", port closed" : ", command sent"));
            WriteHostFile(drives.b / "long.dat", Pattern(300));
            Start();
            if (stop.left == Left::opening) {
                client->Send(std::string("\x1b"
                                         "XF\x04"
                                         "b:\\long.dat") +
                             '\0');
                EXPECT_EQ(client->Until(std::string("b:\\long.dat") + '\0'),
                          std::string("\xff\xff\x01"
                                      "b:\\long.dat") +
                              '\0');
            } else {
                ASSERT_EQ(StartDownload(*client, "b:\\long.dat"), 300u);
                ASSERT_TRUE(ReadBlock(*client));
                if (stop.left == Left::end) {
                    client->Send("\xff");
                    EXPECT_EQ(client->Byte(), 0x00);
                    EXPECT_EQ(client->Byte(), 0x00);
                }
            }
            if (closes) {
                client.reset();
                client = std::make_unique<RawClient>(emu->PtyPath());
            }
            client->Send(Esc("AKon") + "!" + Esc("EBon") + "!" + Esc("CD") + "!");
            EXPECT_EQ(client->Drain(std::chrono::milliseconds(400)), "");
            if (stop.left == Left::opening) {
                client->Send("\x02"); // no cancel before the go
                EXPECT_EQ(client->Drain(std::chrono::milliseconds(400)), "");
                client->Send("\xff");
                EXPECT_TRUE(ReadBlock(*client));
            }
            client->Send("\x02");
            EXPECT_EQ(client->Byte(), 0x02);
            EXPECT_EQ(WaitAck(*client), "\x1b"
                                        "ACK");
            EXPECT_EQ(client->Command("CD"), "B:\\>;\r\n" + kAck);
        }
    }
}

TEST_F(EmuTransfer, DownloadClosedHalfWayRunsTheCancelExchange) {
    WriteHostFile(drives.b / "long.dat", Pattern(5000));
    Start();
    ASSERT_EQ(StartDownload(*client, "b:\\long.dat"), 5000u);
    ASSERT_TRUE(ReadBlock(*client));
    client->Send("\xff"); // the device goes on with the next block at once
    std::optional<uint8_t> b;
    int tries = 0;
    // Block bytes already under way are read off one per round, so the limit has to exceed a whole
    // framed block: at most 1 + 2 * 1024 + 1 + 2 = 2052 bytes when every data byte is stuffed. The
    // 10 rounds of the upload test would be too few.
    do {
        client->Send("\x02");
        b = client->Byte();
    } while (b && *b != 0x02 && ++tries < 5000);
    EXPECT_EQ(b, 0x02);
    EXPECT_EQ(WaitAck(*client), "\x1b"
                                "ACK");
    EXPECT_EQ(client->Command("CD"), "B:\\>;\r\n" + kAck);
}

TEST_F(EmuTransfer, DownloadBlockAnsweredSendAgainComesAgain) {
    WriteHostFile(drives.b / "d.dat", Pattern(300));
    Start();
    ASSERT_EQ(StartDownload(*client, "b:\\d.dat"), 300u);
    auto first = ReadBlock(*client);
    client->Send("\x01");
    auto again = ReadBlock(*client);
    ASSERT_TRUE(first && again);
    EXPECT_EQ(*first, *again);
    EXPECT_EQ(*first, Pattern(300));
    // The second 0x01 still brings the block, now for the third time. One block is sent three
    // times at most, so the next 0x01 ends the download.
    client->Send("\x01");
    ASSERT_TRUE(ReadBlock(*client));
    client->Send("\x01"); // the third: the device gives up
    EXPECT_EQ(WaitAck(*client), "\x1b"
                                "NAK");
}

TEST_F(EmuTransfer, WriteProtectedCardRefusesWritesAndStillReads) {
    // The card's content is put there from the host side, which the write protection of the
    // emulated device does not touch.
    WriteHostFile(drives.c / "keep.dat", "keep");
    std::filesystem::create_directory(drives.c / "sub");
    Start({"--card-write-protected"});
    for (const char* command : {"RFc:\\keep.dat", "MDc:\\new", "RDc:\\sub"}) {
        client->Flush();
        client->Send(Esc(command) + "!");
        // The line after the message begins with ESC EX where a successful command would bring the
        // ACK, so waiting for an ACK here would run into the timeout.
        EXPECT_EQ(client->Until("\x1b"
                                "EX\r\n"),
                  "Card is write protected.\r\n\x1b"
                  "EX\r\n")
            << command;
    }
    // Opening the upload succeeds even on the protected card. The refusal comes with the filename
    // block, as 0x02, and is closed by EX instead of NAK.
    ASSERT_EQ(StartUpload(*client, "c:\\w.dat"), 0xFF);
    EXPECT_EQ(SendFilename(*client, "c:\\w.dat", 4), 0x02);
    EXPECT_EQ(WaitAck(*client), "\x1b"
                                "EX");
    EXPECT_EQ(Download(*client, "c:\\keep.dat"), "keep");
    EXPECT_TRUE(std::filesystem::exists(drives.c / "keep.dat"));
}

TEST_F(EmuTransfer, PacedLinkCarriesTheSameBytes) {
    Start({"--baud", "115200"});
    std::string data = Pattern(2500);
    ASSERT_TRUE(Upload(*client, "b:\\p.dat", data));
    EXPECT_EQ(Download(*client, "b:\\p.dat"), data);
}

} // namespace

namespace {

TEST_F(EmuTransfer, AStalledUploadBlockIsAnsweredSendAgain) {
    Start();
    ASSERT_EQ(StartUpload(*client, "b:\\s.dat"), 0xFF);
    std::string block =
        std::string("!Wexon File Transfer Filename Block! b:\\s.dat") + '\0' + Le32(0);
    client->Send(Le32(static_cast<uint32_t>(block.size())));
    // Ten plain characters follow the start byte, none of which needs stuffing, and no end byte
    // comes. The device has to give up waiting by itself, and sooner than the client's Byte does,
    // for 0x01 to be seen.
    client->Send("\x01" + block.substr(0, 10)); // the rest was lost on the line
    EXPECT_EQ(client->Byte(), 0x01);
    // The new start byte begins the block again, so the ten characters from before do not spoil
    // it.
    EXPECT_EQ(SendBlock(*client, block, 1), 0xFF);
}

TEST_F(EmuTransfer, AnUnansweredDownloadBlockComesAgain) {
    WriteHostFile(drives.b / "u.dat", Pattern(50));
    Start();
    ASSERT_EQ(StartDownload(*client, "b:\\u.dat"), 50u);
    auto first = ReadBlock(*client);
    // The device repeats the block after its own wait, which must be shorter than the time the
    // client allows for a byte.
    auto again = ReadBlock(*client); // no answer sent
    ASSERT_TRUE(first && again);
    EXPECT_EQ(*again, *first);
}

TEST_F(EmuTransfer, DownloadThroughChangedBytesArrivesWhole) {
    std::string data = Pattern(6000);
    WriteHostFile(drives.b / "noisy.dat", data);
    // The faults are limited to blocks going out to the program, so the opening and the size
    // arrive unchanged. The fixed seed makes the same bytes change in each run, on which the last
    // check of this test relies.
    Start({"--corrupt-rate", "0.0004", "--fault-blocks-only", "--fault-direction", "out", "--seed",
           "3"});
    auto size = StartDownload(*client, "b:\\noisy.dat");
    ASSERT_EQ(size, 6000u);
    std::string got;
    int resent = 0;
    while (got.size() < *size) {
        bool ok = false;
        auto block = ReadBlock(*client, &ok);
        ASSERT_TRUE(block);
        // ReadBlock hands back the data even when its check fails, so ok alone decides. A bad
        // block is not added to got and is asked for again; adding it would shift everything after
        // it.
        if (!ok) {
            ++resent;
            client->Send("\x01");
            continue;
        }
        client->Send("\xff");
        got += *block;
    }
    EXPECT_EQ(got, data);
    EXPECT_GT(resent, 0); // the seed does change bytes of this transfer
}

} // namespace

namespace {

// A new program comes along while the first block of a paced download is still going out:
// the device takes its handshake for line noise and goes on with the block, then waits for
// the block's answer. The cancel ends the download, and commands get plain answers again.
TEST_F(EmuTransfer, ACommandDuringAnAbandonedPacedDownloadIsNotAnswered) {
    WriteHostFile(drives.b / "slow.dat", Pattern(3000));
    Start({"--baud", "9600"});
    ASSERT_EQ(StartDownload(*client, "b:\\slow.dat"), 3000u);
    client->Flush();
    client->Send(Esc("AKon") + "!");
    client->Flush();
    client->Send(Esc("EBon") + "!");
    // The rest of the first block: its end byte, its check, and nothing after it.
    EXPECT_EQ(client->Until("\x02").back(), '\x02');
    const std::string after = client->Drain(std::chrono::milliseconds(600));
    EXPECT_EQ(after.size(), 2u) << after;
    client->Send("\x02");
    EXPECT_EQ(client->Byte(), 0x02);
    EXPECT_EQ(WaitAck(*client), "\x1b"
                                "ACK");
    EXPECT_EQ(client->Command("CD"), "B:\\>;\r\n" + kAck);
}

} // namespace
