// The link at the pace of the line: 64 KiB of random bytes uploaded to and downloaded from
// trellan-emu at 9600 baud, payload rate against the 960 bytes/s the wire carries and the
// program's CPU time against the wall time; the same again with the emulator unpaced behind
// pace-relay, an independent pacing that sends byte by byte as a UART does; then the same
// file with lrzsz (XMODEM-1K and ZMODEM) over a relay paced the same way.
//   link_bench [--bytes N] [--no-lrzsz] [--only-lrzsz] [--no-relay] [--only-relay]
// sz and rz switch their tty to XON/XOFF flow control; ZMODEM escapes those two bytes but
// XMODEM cannot, so its run sends the same file with XON and XOFF replaced by spaces.
#include "feedback/app_exception.h"
#include "link/remote_file_sys.h"
#include "tests/support/emu_process.h"

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <memory>
#include <poll.h>
#include <random>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
constexpr double kWireBytesPerSecond = 960.0; // 9600 baud, 10 bits a byte

// User plus system time. With RUSAGE_CHILDREN the kernel counts a child only once it has been
// waited for, so the measured work must reap its children before it returns.
double CpuSeconds(int who) {
    rusage u{};
    getrusage(who, &u);
    return u.ru_utime.tv_sec + u.ru_utime.tv_usec / 1e6 + u.ru_stime.tv_sec +
           u.ru_stime.tv_usec / 1e6;
}

struct Result {
    double wall = 0;
    double cpu = 0;
    bool ok = false;
};

void Print(const char* what, size_t bytes, const Result& r) {
    // A zero wall time gives a rate of 0 instead of a division by zero. For example, 65536 bytes
    // in 70 s are 936.2 B/s, printed as 97.5% of the wire.
    const double rate = r.wall > 0 ? bytes / r.wall : 0;
    std::printf("%-28s %s %8.1f s %7.1f B/s  %5.1f%% of 960 B/s  CPU %5.2f%% of wall\n", what,
                r.ok ? "ok  " : "FAIL", r.wall, rate, 100.0 * rate / kWireBytesPerSecond,
                r.wall > 0 ? 100.0 * r.cpu / r.wall : 0.0);
    std::fflush(stdout);
}

// Pass RUSAGE_SELF for work done in this process and RUSAGE_CHILDREN for work done by spawned
// tools; the wrong one would report the CPU time of something else.
template <class F> Result Measure(int who, F&& work) {
    Result r;
    const double cpu0 = CpuSeconds(who);
    const auto t0 = Clock::now();
    r.ok = work();
    r.wall = std::chrono::duration<double>(Clock::now() - t0).count();
    r.cpu = CpuSeconds(who) - cpu0;
    return r;
}

// --- lrzsz over two pseudo-terminals joined by a relay that paces each direction.
int OpenPty(std::string& slavePath) {
    // Returns the master end, which the caller must close. Close-on-exec keeps the spawned tools
    // from inheriting it.
    int m = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    grantpt(m);
    unlockpt(m);
    slavePath = ptsname(m);
    return m;
}

// Raw mode stops the terminal from echoing bytes or translating line ends, which would corrupt a
// binary transfer. The settings outlast this descriptor because the caller holds the master open.
// The speed set here does not slow a pseudo-terminal; PacedCopy does that.
void MakeRaw(const std::string& path) {
    int fd = open(path.c_str(), O_RDWR | O_NOCTTY);
    termios t{};
    tcgetattr(fd, &t);
    cfmakeraw(&t);
    cfsetspeed(&t, B9600);
    tcsetattr(fd, TCSANOW, &t);
    close(fd);
}

void PacedCopy(int from, int to, std::atomic<bool>& stop) {
    const auto start = Clock::now();
    double sent = 0;
    while (!stop) {
        pollfd p{from, POLLIN, 0};
        // The 50 ms limit lets the loop notice stop on a silent line.
        if (poll(&p, 1, 50) <= 0)
            continue;
        uint8_t buf[64];
        // What the line could have carried since start, less what was already sent. At 0.5 s with
        // 470 bytes sent that is 480 - 470 = 10, so at most 10 bytes are read now.
        const double allowed =
            std::chrono::duration<double>(Clock::now() - start).count() * kWireBytesPerSecond -
            sent;
        size_t want = allowed >= 64 ? 64 : (allowed >= 1 ? static_cast<size_t>(allowed) : 1);
        // Less than one byte is due, so wait for the missing part: at 0.25 the sleep is 0.75 / 960
        // s, about 781 microseconds, and then one byte is read.
        if (allowed < 1)
            std::this_thread::sleep_for(std::chrono::microseconds(
                static_cast<int>((1 - allowed) / kWireBytesPerSecond * 1e6)));
        ssize_t n = read(from, buf, want);
        // Reading a master fails while no process has its slave open, as between MakeRaw and the
        // child's own open, so this retries instead of ending the copy.
        if (n <= 0) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            continue;
        }
        for (ssize_t done = 0; done < n;) {
            ssize_t w = write(to, buf + done, static_cast<size_t>(n - done));
            if (w > 0)
                done += w;
        }
        sent += static_cast<double>(n);
    }
}

// Returns the child's pid, which the caller must wait for. The tool gets the tty as both standard
// input and output, the line sz and rz talk on. Exit statuses 126 (no such folder) and 127 (tool
// not started) make RunLrzsz report a failure.
pid_t Spawn(const std::string& tty, const std::string& dir, std::vector<std::string> args) {
    pid_t pid = fork();
    if (pid == 0) {
        int fd = open(tty.c_str(), O_RDWR | O_NOCTTY);
        dup2(fd, 0);
        dup2(fd, 1);
        int null = open("/dev/null", O_WRONLY);
        dup2(null, 2);
        if (chdir(dir.c_str()) != 0)
            _exit(126);
        std::vector<char*> argv;
        for (auto& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        execvp(argv[0], argv.data());
        _exit(127);
    }
    return pid;
}

// Data goes from the sender on pathA through masters a and b to the receiver on pathB, and the
// answers come back through the second thread. The receiver works in the folder out, so its copy
// lands there.
Result RunLrzsz(const std::filesystem::path& file, std::vector<std::string> send,
                std::vector<std::string> receive, const std::filesystem::path& out) {
    std::string pathA, pathB;
    int a = OpenPty(pathA);
    int b = OpenPty(pathB);
    MakeRaw(pathA);
    MakeRaw(pathB);
    std::atomic<bool> stop{false};
    std::thread ab(PacedCopy, a, b, std::ref(stop));
    std::thread ba(PacedCopy, b, a, std::ref(stop));
    Result r = Measure(RUSAGE_CHILDREN, [&] {
        pid_t rx = Spawn(pathB, out.string(), receive);
        send.push_back(file.string());
        pid_t tx = Spawn(pathA, file.parent_path().string(), send);
        int s1 = 0, s2 = 0;
        // Both waits belong inside the measured work: they end the wall time and bring the tools'
        // CPU time into RUSAGE_CHILDREN. The relay threads run in this process and are not
        // counted.
        waitpid(tx, &s1, 0);
        waitpid(rx, &s2, 0);
        return WIFEXITED(s1) && WEXITSTATUS(s1) == 0 && WIFEXITED(s2) && WEXITSTATUS(s2) == 0;
    });
    // The threads use both masters until they are joined, so the descriptors are closed only
    // afterwards.
    stop = true;
    ab.join();
    ba.join();
    close(a);
    close(b);
    return r;
}

void Installer(const std::vector<uint8_t>& data, bool overRelay, Result& up, Result& down) {
    // Declared before the emulator and the relay so that it is destroyed after them.
    qevo::test::EmuDrives drives;
    auto args = drives.Args();
    if (!overRelay)
        args.insert(args.end(), {"--baud", "9600"});
    qevo::test::EmuProcess emu(args);
    // bench/pace-relay in front of the emulator: its own pty, paced at 960 bytes/s each way.
    std::unique_ptr<qevo::test::EmuProcess> relay;
    if (overRelay)
        relay = std::make_unique<qevo::test::EmuProcess>(
            std::vector<std::string>{"--rate", "960", emu.PtyPath()}, QEVO_PACE_RELAY);
    // Set anew before each connection, since every pass has its own emulator and a new pty path.
    setenv("QEVO_COM2", overRelay ? relay->PtyPath().c_str() : emu.PtyPath().c_str(), 1);
    CRemoteFileSys fs;
    if (!fs.Connect(nullptr, nullptr)) {
        std::fprintf(stderr, "cannot connect to trellan-emu\n");
        return;
    }
    // RUSAGE_SELF covers the link code in this process; the emulator and the relay are separate
    // processes and stay out of the figure.
    up = Measure(RUSAGE_SELF, [&] {
        try {
            fs.OpenFile("b:\\bench.bin", true, static_cast<uint32_t>(data.size()));
            for (size_t done = 0; done < data.size();) {
                // The last block is whatever remains: 2500 bytes go as 1024, 1024 and 452.
                uint32_t n = static_cast<uint32_t>(std::min<size_t>(1024, data.size() - done));
                fs.WriteFile(1, data.data() + done, n);
                done += n;
            }
            fs.CloseFile(1);
            return true;
        } catch (const CAppException&) {
            std::printf("upload failed: %u/#%u\n", ErrMessage(g_error.GetCode()),
                        ErrNumber(g_error.GetCode()));
            g_error.Clear();
            return false;
        }
    });
    Print(overRelay ? "installer upload, relay" : "installer upload", data.size(), up);
    std::vector<uint8_t> back;
    down = Measure(RUSAGE_SELF, [&] {
        try {
            fs.OpenFile("b:\\bench.bin", false, 0xFFFFFFFF);
            uint8_t buf[1024];
            for (uint32_t n; (n = fs.ReadFile(1, buf, sizeof buf)) > 0;)
                back.insert(back.end(), buf, buf + n);
            fs.CloseFile(1);
            // Success needs the same bytes back, not just a transfer without an exception.
            return back == data;
        } catch (const CAppException&) {
            return false;
        }
    });
    Print(overRelay ? "installer download, relay" : "installer download", data.size(), down);
    fs.Disconnect(true);
}

void WriteFile(const std::filesystem::path& file, const std::vector<uint8_t>& data) {
    // The temporary stream closes at the end of this statement, so the file is complete before a
    // tool opens it.
    std::ofstream(file, std::ios::binary)
        .write(reinterpret_cast<const char*>(data.data()), static_cast<long>(data.size()));
}

void Lrzsz(const std::vector<uint8_t>& data) {
    qevo::test::TempDir dir;
    const auto file = dir.Path() / "bench.bin";
    WriteFile(file, data);
    // Both runs receive a file called bench.bin, so each gets a folder of its own.
    for (const char* sub : {"x", "z"})
        std::filesystem::create_directories(dir.Path() / sub);
    // The XMODEM run: the same bytes, XON and XOFF replaced (see the top of the file).
    std::vector<uint8_t> plain = data;
    // One byte replaces one byte, so the length stays the same and data.size() holds for both
    // runs.
    for (auto& b : plain)
        if (b == 0x11 || b == 0x13)
            b = ' ';
    const auto plainFile = dir.Path() / "plain" / "bench.bin";
    std::filesystem::create_directories(plainFile.parent_path());
    WriteFile(plainFile, plain);
    // XMODEM carries no file name, so rz is told one; ZMODEM sends the name itself.
    Result x = RunLrzsz(plainFile, {"sz", "--xmodem", "--1k", "-q"},
                        {"rz", "--xmodem", "-q", "bench.bin"}, dir.Path() / "x");
    Print("lrzsz XMODEM-1K (sz/rz)", data.size(), x);
    Result z = RunLrzsz(file, {"sz", "-q"}, {"rz", "-q"}, dir.Path() / "z");
    Print("lrzsz ZMODEM (sz/rz)", data.size(), z);
}

} // namespace

int main(int argc, char** argv) {
    size_t bytes = 64 * 1024;
    bool lrzsz = true;
    bool installer = true;
    bool overRelay = true;
    bool emuPaced = true;
    // Unknown arguments are skipped, as is a final --bytes without a number. With both --no-relay
    // and --only-relay neither installer pass runs.
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--bytes") == 0 && i + 1 < argc)
            bytes = std::strtoul(argv[++i], nullptr, 10);
        else if (std::strcmp(argv[i], "--no-lrzsz") == 0)
            lrzsz = false;
        else if (std::strcmp(argv[i], "--only-lrzsz") == 0)
            installer = false;
        else if (std::strcmp(argv[i], "--no-relay") == 0)
            overRelay = false;
        else if (std::strcmp(argv[i], "--only-relay") == 0)
            emuPaced = false;
    }
    std::vector<uint8_t> data(bytes);
    // The fixed seed gives the same bytes on every run, so results can be compared.
    std::mt19937 rng(2026);
    for (auto& b : data)
        b = static_cast<uint8_t>(rng());

    std::printf("%zu random bytes, paced 9600 baud (960 B/s each way)\n", bytes);
    Result up, down;
    if (installer) {
        if (emuPaced) {
            Installer(data, false, up, down);
            // A failed pass ends the program with 1, before any later pass or the lrzsz runs.
            if (!up.ok || !down.ok)
                return 1;
        }
        if (overRelay) {
            Installer(data, true, up, down);
            if (!up.ok || !down.ok)
                return 1;
        }
    }
    if (lrzsz)
        Lrzsz(data);
    return 0;
}
