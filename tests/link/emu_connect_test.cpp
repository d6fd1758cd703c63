// Bringing the link up against trellan-emu, and the port stand-in's refusals.
#include "app/installer_app.h"
#include "platform/serial_port.h"
#include "tests/link/emu_link.h"
#include "tests/link/link_fixture.h"
#include "tests/link/pty_peer.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <sys/file.h>
#include <sys/inotify.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

namespace {

TEST(EmuConnect, AcceptedOpeningsConnect) {
    for (const char* opening : {"full", "ack", "echo"}) {
        EmuLink link({"--opening", opening});
        EXPECT_TRUE(link.Connect()) << opening;
        EXPECT_EQ(g_error.GetCode(), 0u) << opening;
        EXPECT_EQ(link.fs->Link().Baud(), 9600);
        int16_t port = 0, baud = 0;
        EXPECT_TRUE(link.fs->CheckLink(&port, &baud)) << opening;
        EXPECT_EQ(port, 2);
        EXPECT_EQ(baud, 9600);
    }
}

TEST(EmuConnect, EchobackOffIsRefused) {
    EmuLink link({"--echoback-off"});
    EXPECT_FALSE(link.Connect());
    EXPECT_EQ(g_error.GetCode(), ErrCode(53, 51));
    EXPECT_EQ(link.fs->Link().PortId(), -1);
}

TEST(EmuConnect, SilentDeviceDoesNotConnect) {
    EmuLink link({"--silent-after", "0"});
    EXPECT_FALSE(link.Connect());
    EXPECT_EQ(g_error.GetCode(), ErrCode(53, 51));
}

// A program that goes away in the middle of an upload (killed, or the cable pulled in the
// middle of a block) leaves the device inside it. The next program's connection ends that
// transfer with the cancel exchange and connects; the device keeps what had arrived.
TEST(EmuConnect, ADeviceLeftInsideAnUploadIsBroughtBack) {
    for (bool midBlock : {false, true}) {
        SCOPED_TRACE(midBlock ? "mid-block" : "between blocks");
        EmuLink link;
        ASSERT_TRUE(link.Connect());
        std::vector<uint8_t> data(3000);
        // As 7 is odd, any 256 bytes in a row hold every byte value once, including 0x01, 0x02 and
        // 0x03, which have to be escaped.
        for (size_t i = 0; i < data.size(); ++i)
            data[i] = static_cast<uint8_t>(i * 7);
        ASSERT_EQ(link.fs->OpenFile("b:\\left.bin", true, 3000), 1u);
        // Only 1024 of the announced 3000 bytes are sent, so the device goes on waiting for the
        // rest.
        ASSERT_EQ(link.fs->WriteFile(1, data.data(), 1024), 1024u);
        if (midBlock) {
            // The start of the next block and part of its data, and then nothing.
            const int fd = ::open(link.emu->PtyPath().c_str(), O_RDWR | O_NOCTTY);
            ASSERT_GE(fd, 0);
            // 0x01 opens a block, and the 0x02 that would end it never comes.
            std::string part(1, '\x01');
            part.append(500, 'x');
            ASSERT_EQ(::write(fd, part.data(), part.size()), static_cast<ssize_t>(part.size()));
            ::close(fd);
        }
        link.fs->Disconnect(false); // gone without a word, as a killed program
        link.fs = std::make_unique<CRemoteFileSys>();
        EXPECT_TRUE(link.Connect());
        EXPECT_EQ(g_error.GetCode(), 0u);
        EXPECT_GT(link.fs->GetDriveFree('b'), 0u);
        // The 500 bytes of the broken block are not in the file, so both cases leave the same
        // size.
        EXPECT_EQ(std::filesystem::file_size(link.drives.b / "left.bin"), 1024u);
        // And a clean upload goes through.
        ASSERT_EQ(link.fs->OpenFile("b:\\left.bin", true, 3000), 1u);
        EXPECT_EQ(link.fs->WriteFile(1, data.data(), 3000), 3000u);
        EXPECT_EQ(RaisedCode([&] { link.fs->CloseFile(1); }), 0u);
        // The second upload replaces the partial file; appending would have given 4024 bytes.
        EXPECT_EQ(std::filesystem::file_size(link.drives.b / "left.bin"), 3000u);
    }
}

// The same for a download: the device waits for the go of an opening nobody answered, for
// the answer to a block, or for the answer to the end, and the next program's connection
// ends the download and connects.
TEST(EmuConnect, ADeviceLeftInsideADownloadIsBroughtBack) {
    enum class Left { opening, block, end };
    const struct {
        Left left;
        const char* what;
        size_t size;
    } stops[] = {{Left::opening, "the opening unanswered", 3000},
                 {Left::block, "a block unanswered", 3000},
                 {Left::end, "the end unanswered", 300}};
    for (const auto& stop : stops) {
        SCOPED_TRACE(stop.what);
        EmuLink link;
        std::string data(stop.size, '\0');
        for (size_t i = 0; i < data.size(); ++i)
            data[i] = static_cast<char>(i * 13);
        {
            std::ofstream out(link.drives.b / "kept.bin", std::ios::binary);
            out << data;
        }
        if (stop.left == Left::opening) {
            const int fd = ::open(link.emu->PtyPath().c_str(), O_RDWR | O_NOCTTY);
            ASSERT_GE(fd, 0);
            const std::string opening = std::string("\x1b"
                                                    "XF\x04"
                                                    "b:\\kept.bin") +
                                        '\0';
            ASSERT_EQ(::write(fd, opening.data(), opening.size()),
                      static_cast<ssize_t>(opening.size()));
            ::usleep(200000); // the device answers it, and nobody reads the answer
            ::close(fd);
        } else {
            ASSERT_TRUE(link.Connect());
            ASSERT_EQ(link.fs->OpenFile("b:\\kept.bin", false, 0xFFFFFFFF), 1u);
            std::vector<char> got(data.size());
            const uint32_t want = stop.left == Left::block ? 1024 : 300;
            ASSERT_EQ(link.fs->ReadFile(1, got.data(), want), want);
            link.fs->Disconnect(false); // gone without a word, as a killed program
            link.fs = std::make_unique<CRemoteFileSys>();
        }
        EXPECT_TRUE(link.Connect());
        EXPECT_EQ(g_error.GetCode(), 0u);
        EXPECT_GT(link.fs->GetDriveFree('b'), 0u);
        // And a whole download goes through.
        ASSERT_EQ(link.fs->OpenFile("b:\\kept.bin", false, 0xFFFFFFFF), 1u);
        std::string back(data.size(), '\0');
        EXPECT_EQ(link.fs->ReadFile(1, back.data(), static_cast<uint32_t>(back.size())),
                  back.size());
        EXPECT_EQ(RaisedCode([&] { link.fs->CloseFile(1); }), 0u);
        EXPECT_EQ(back, data);
    }
}

// A program killed while it holds the port never clears the exclusive flag; the emulator
// clears it once it has seen the close, which may come a moment after the next program has
// started. That program waits the moment out and connects.
TEST(EmuConnect, APortLetGoOfAMomentAfterAKillConnects) {
    EmuLink link;
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t holder = ::fork();
    ASSERT_GE(holder, 0);
    if (holder == 0) {
        const int fd = ::open(link.emu->PtyPath().c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
        if (fd < 0 || ::flock(fd, LOCK_EX | LOCK_NB) != 0 || ::ioctl(fd, TIOCEXCL) != 0)
            ::_exit(1);
        (void)!::write(ready[1], "x", 1);
        ::usleep(300000);
        ::_exit(0); // the kernel closes the port; nobody clears the flag
    }
    ::close(ready[1]);
    char c = 0;
    ASSERT_EQ(::read(ready[0], &c, 1), 1);
    ::close(ready[0]);
    EXPECT_TRUE(link.Connect());
    EXPECT_EQ(g_error.GetCode(), 0u);
    EXPECT_GT(link.fs->GetDriveFree('b'), 0u);
    int status = 0;
    ::waitpid(holder, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

TEST(EmuConnect, UnsetPortAndBaudBecomeCom2At9600) {
    EmuLink link;
    EXPECT_TRUE(link.fs->Connect(nullptr, nullptr));
    EXPECT_EQ(link.fs->Link().Port(), 2);
    EXPECT_EQ(link.fs->Link().Baud(), 9600);
}

// Anything that a connection or its closing left behind would add up over the rounds. Refusals are
// counted rather than asserted, so the run goes to its end and reports one number.
TEST(EmuConnect, AThousandConnectionsInARow) {
    EmuLink link;
    int refused = 0;
    for (int i = 0; i < 1000; ++i) {
        if (!link.Connect())
            ++refused;
        // Keeps the error of one round from being carried into the next.
        g_error.Clear();
        link.fs->Disconnect(true);
    }
    EXPECT_EQ(refused, 0);
}

TEST(EmuConnect, ConnectionProgressIsShown) {
    EmuLink link({"--silent-after", "0"});
    int32_t elapsed = 0, total = 0;
    EXPECT_FALSE(link.fs->Connect(&elapsed, &total));
    // The whole attempt, in tenths: two handshakes of 0.8 s with the end of a stray transfer
    // (2 s and one more 0.3 s wait) between them; a silent device lets it run to its end.
    EXPECT_EQ(total, 39);
    EXPECT_GE(elapsed, 35);
    EXPECT_LE(elapsed, 39);
    EXPECT_FALSE(link.fs->Link().ShowsProgress()); // the caller's fields are let go
}

TEST(EmuConnect, DestructionSendsExitToAConnectedDevice) {
    qevo::test::TempDir dir;
    const std::string trace = (dir.Path() / "trace.txt").string();
    EmuLink link({"--trace", trace});
    ASSERT_TRUE(link.Connect());
    link.fs.reset();
    // The device takes its time to read the command when the machine is busy.
    for (int i = 0; i < 2000 && CountLines(trace, "command EX") == 0; ++i)
        ::usleep(10000);
    // With the emulator stopped the trace can no longer grow, so the count below also shows that
    // the command was not sent twice.
    link.emu->Stop();
    EXPECT_EQ(CountLines(trace, "command EX"), 1);
}

struct PortCase {
    const char* what;
    uint32_t code;
};

TEST(PortRefusals, MissingAndHeldPorts) {
    PtyPeer peer;
    // A second holder: another open of the same port, as another program would have it.
    const int16_t holder = platform::OpenComm(peer.Path().c_str(), 0, 0);
    ASSERT_GE(holder, 0);
    struct Case {
        std::string path;
        uint32_t code;
    } cases[] = {
        {"/dev/does-not-exist", ErrCode(55, 54)},
        {peer.Path(), ErrCode(54, 53)},
    };
    for (const auto& c : cases) {
        ::setenv("QEVO_COM2", c.path.c_str(), 1);
        g_error.Clear();
        CRemoteFileSys fs;
        EXPECT_FALSE(fs.Connect(nullptr, nullptr)) << c.path;
        EXPECT_EQ(g_error.GetCode(), c.code) << c.path;
        EXPECT_EQ(fs.Link().PortId(), -1);
        EXPECT_FALSE(fs.Link().IsConnected());
    }
    platform::CloseComm(holder);
    ::unsetenv("QEVO_COM2");
    g_error.Clear();
}

// What is there but is no serial line says so, naming the path, and is never opened for
// writing on the way (opening some devices does something of its own): a regular file, a
// folder, a FIFO, a device that is no terminal.
TEST(PortRefusals, WhatIsNoSerialLineSaysSo) {
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("qevo-port-kinds-" + std::to_string(::getpid()));
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir / "folder");
    const std::string file = (dir / "file").string(), fifo = (dir / "fifo").string();
    std::ofstream(file) << "not a line\n";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const int watch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    ASSERT_GE(watch, 0);
    ASSERT_GE(::inotify_add_watch(watch, dir.c_str(), IN_CLOSE_WRITE | IN_MODIFY), 0);
    for (const std::string& path :
         {file, (dir / "folder").string(), fifo, std::string("/dev/null")}) {
        ::setenv("QEVO_COM2", path.c_str(), 1);
        g_error.Clear();
        CRemoteFileSys fs;
        EXPECT_FALSE(fs.Connect(nullptr, nullptr)) << path;
        EXPECT_EQ(g_error.GetCode(), ErrCode(112, 112)) << path;
        EXPECT_STREQ(g_error.m_szText1, path.c_str());
        EXPECT_EQ(fs.Link().PortId(), -1);
        EXPECT_EQ(platform::ProbePort(path.c_str()), platform::PortState::NotSerial) << path;
    }
    char events[4096];
    EXPECT_LE(::read(watch, events, sizeof events), 0); // nothing there was opened to write
    ::close(watch);
    ::unsetenv("QEVO_COM2");
    g_error.Clear();
    std::filesystem::remove_all(dir);
}

TEST(PortRefusals, LiveUucpLockFileHoldsThePort) {
    PtyPeer peer;
    // The lock name is the path without "/dev/" and with each slash made an underscore: /dev/pts/3
    // gives LCK..pts_3.
    std::string name = peer.Path().substr(5);
    for (char& c : name)
        if (c == '/')
            c = '_';
    const std::string lock = "/run/lock/LCK.." + name;
    // The lock file holds a process number as text. It holds the port only while that process
    // lives; a stale or unreadable one does not stop OpenComm.
    struct Case {
        const char* content;
        bool held;
    } cases[] = {
        {"         1\n", true},  // init is alive
        {"   4000000\n", false}, // no such process
        {"garbage\n", false},
    };
    for (const auto& c : cases) {
        {
            // The inner block closes the stream, so the text is in the file before the lock is
            // looked at.
            std::ofstream out(lock);
            out << c.content;
        }
        EXPECT_EQ(platform::IsPortLockedByOther(peer.Path().c_str()), c.held) << c.content;
        const int16_t id = platform::OpenComm(peer.Path().c_str(), 8192, 8192);
        EXPECT_EQ(id < 0, c.held) << c.content;
        if (c.held) {
            // OpenComm returns a negative reason in place of an id, and ProbePort has to agree
            // with it.
            EXPECT_EQ(id, platform::kCommInUse);
            EXPECT_EQ(platform::ProbePort(peer.Path().c_str()), platform::PortState::InUse);
        }
        if (id >= 0)
            platform::CloseComm(id);
    }
    ::unlink(lock.c_str());
}

// The second probe would find the port in use if the first had kept it open or locked. Only a real
// OpenComm turns the answer to InUse.
TEST(PortRefusals, ProbeLeavesThePortFree) {
    PtyPeer peer;
    EXPECT_EQ(platform::ProbePort(peer.Path().c_str()), platform::PortState::Free);
    EXPECT_EQ(platform::ProbePort(peer.Path().c_str()), platform::PortState::Free);
    EXPECT_EQ(platform::ProbePort("/dev/does-not-exist"), platform::PortState::Missing);
    const int16_t id = platform::OpenComm(peer.Path().c_str(), 0, 0);
    EXPECT_EQ(platform::ProbePort(peer.Path().c_str()), platform::PortState::InUse);
    platform::CloseComm(id);
}

// Runs f in a child process as the unprivileged user "nobody"; its exit status.
template <class F> int AsNobody(F&& f) {
    // A failed expectation in the child would not reach the parent's test result, so f gives its
    // verdict as an exit status, with 0 for success.
    pid_t pid = ::fork();
    if (pid == 0) {
        // The group goes first, because after setuid the process no longer has the right to change
        // it. Status 100 tells a failed switch apart from f's own results.
        if (::setgid(65534) != 0 || ::setuid(65534) != 0)
            ::_exit(100);
        ::_exit(f());
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    // A child ended by a signal has no exit status and counts as -1, which no caller takes for
    // success.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(PortRefusals, ForbiddenPortNamesTheDialoutGroup) {
    // Only root can switch to another user, and root itself would be let in whatever the file mode
    // says.
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to play an unprivileged user";
    PtyPeer peer;
    ::chmod(peer.Path().c_str(), 0600);
    const std::string path = peer.Path();
    // The variable is set in the child, so the parent's environment stays as it was.
    int result = AsNobody([&] {
        ::setenv("QEVO_COM2", path.c_str(), 1);
        g_error.Clear();
        CRemoteFileSys fs;
        fs.Connect(nullptr, nullptr);
        return g_error.GetCode() == ErrCode(86, 56) ? 0 : 1;
    });
    EXPECT_EQ(result, 0);
    EXPECT_EQ(AsNobody([&] {
                  return platform::ProbePort(path.c_str()) == platform::PortState::AccessDenied ? 0
                                                                                                : 1;
              }),
              0);
}

// The exclusive flag belongs to the terminal and not to one descriptor. As the peer keeps the
// terminal open, the flag would outlast our close and lock out the next open unless CloseComm
// clears it.
TEST(PortRefusals, ExclusiveFlagIsClearedOnClose) {
    PtyPeer peer; // keeps the other end open, as the emulator does
    ::chmod(peer.Path().c_str(), 0666);
    const int16_t id = platform::OpenComm(peer.Path().c_str(), 8192, 8192);
    ASSERT_GE(id, 0);
    int excl = 0;
    // Read through the peer's own descriptor, which is still valid after the port is closed.
    ASSERT_EQ(::ioctl(peer.SlaveFd(), TIOCGEXCL, &excl), 0);
    EXPECT_EQ(excl, 1);
    platform::CloseComm(id);
    ASSERT_EQ(::ioctl(peer.SlaveFd(), TIOCGEXCL, &excl), 0);
    EXPECT_EQ(excl, 0);
    // Root may open a terminal despite the flag, so only an ordinary user can show that reopening
    // works. The mode 0666 above lets that user in; status 1 means the first open failed, 2 the
    // second.
    if (::geteuid() == 0) {
        const std::string path = peer.Path();
        EXPECT_EQ(AsNobody([&] {
                      int16_t again = platform::OpenComm(path.c_str(), 8192, 8192);
                      if (again < 0)
                          return 1;
                      platform::CloseComm(again);
                      again = platform::OpenComm(path.c_str(), 8192, 8192);
                      return again >= 0 ? 0 : 2;
                  }),
                  0);
    }
}

TEST(PortSettings, RawLineReadBack) {
    PtyPeer peer;
    const int16_t id = platform::OpenComm(peer.Path().c_str(), 8192, 8192);
    ASSERT_GE(id, 0);
    platform::CommDcb dcb;
    // The fields are speed, parity, data bits and stop bits. The port that is set is the one
    // behind id, whatever name the text begins with.
    ASSERT_EQ(platform::BuildCommDcb("COM2:19200,n,8,1", &dcb), 0);
    ASSERT_EQ(platform::SetCommState(id, &dcb), 0);
    EXPECT_EQ(dcb.baud, 19200u);
    termios t{};
    // The settings are read back from the terminal itself, so a value that was accepted but not
    // applied is caught.
    ASSERT_EQ(::tcgetattr(platform::CommDescriptor(id), &t), 0);
    EXPECT_EQ(t.c_cflag & CSIZE, static_cast<tcflag_t>(CS8));
    EXPECT_EQ(t.c_cflag & (PARENB | CSTOPB | CRTSCTS), 0u);
    EXPECT_EQ(t.c_lflag & (ICANON | ECHO | ISIG), 0u);
    EXPECT_EQ(t.c_oflag & OPOST, 0u);
    EXPECT_EQ(t.c_iflag & (IXON | ICRNL), 0u);
    EXPECT_EQ(::cfgetospeed(&t), static_cast<speed_t>(B19200));
    // A bad text may be refused while it is parsed or only when it is applied; either will do.
    for (const char* bad : {"COM2:12345,n,8,1", "COM2:9600,x,8,1", "COM2:9600,n,5,1", "9600"}) {
        platform::CommDcb d;
        EXPECT_TRUE(platform::BuildCommDcb(bad, &d) != 0 || platform::SetCommState(id, &d) != 0)
            << bad;
    }
    platform::CloseComm(id);
}

TEST(PortSettings, QueueCountsAndFlush) {
    PtyPeer peer;
    const int16_t id = platform::OpenComm(peer.Path().c_str(), 8192, 8192);
    ASSERT_GE(id, 0);
    platform::CommDcb dcb;
    platform::BuildCommDcb("COM1:9600,n,8,1", &dcb);
    platform::SetCommState(id, &dcb);
    peer.Write("hello");
    ASSERT_EQ(platform::WaitComm(id, false, 2000), 1);
    platform::CommStat stat;
    // WaitComm may return at the first byte, so the count is polled for up to 200 ms until all
    // five have arrived.
    for (int i = 0; i < 100 && stat.cbInQue < 5; ++i) {
        ::usleep(2000);
        platform::GetCommError(id, &stat);
    }
    EXPECT_EQ(stat.cbInQue, 5);
    char c;
    EXPECT_EQ(platform::ReadComm(id, &c, 1), 1);
    EXPECT_EQ(c, 'h');
    // Four bytes are still queued after the "h" was read; queue 1 is the input, and the flush
    // throws them away.
    EXPECT_EQ(platform::FlushComm(id, 1), 0);
    platform::GetCommError(id, &stat);
    EXPECT_EQ(stat.cbInQue, 0);
    // Reading an empty queue returns 0 at once instead of waiting.
    EXPECT_EQ(platform::ReadComm(id, &c, 1), 0);
    platform::CloseComm(id);
}

// The environment variable wins over the path from the settings, and that wins over the default,
// where COM1 is ttyS0 and COM4 is ttyS3.
TEST(PortSettings, ComNamesThroughEnvironmentSettingsAndDefaults) {
    ::unsetenv("QEVO_COM3");
    EXPECT_EQ(platform::ComPortPath(1, ""), "/dev/ttyS0");
    EXPECT_EQ(platform::ComPortPath(4, ""), "/dev/ttyS3");
    EXPECT_EQ(platform::ComPortPath(3, "/dev/ttyUSB0"), "/dev/ttyUSB0");
    ::setenv("QEVO_COM3", "/tmp/emu-pty", 1);
    EXPECT_EQ(platform::ComPortPath(3, "/dev/ttyUSB0"), "/tmp/emu-pty");
    ::unsetenv("QEVO_COM3");
    // Port numbers outside 1 to 4 give an empty path, even with a path in the settings.
    EXPECT_EQ(platform::ComPortPath(0, "x"), "");
    EXPECT_EQ(platform::ComPortPath(5, "x"), "");
}

} // namespace
