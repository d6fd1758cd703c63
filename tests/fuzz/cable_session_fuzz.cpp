// The cable session as a byte stream: a fake device on a pseudo-terminal sends the input's
// bytes, whatever the program asked, while the program runs a session through the remote
// file system (the handshake, the drive list, free space, a listing, a download read to its
// end or cancelled half-way, an upload, the changing commands). The first byte chooses which
// of them run. Every wait is short, so bytes that run out end the session soon.
#include "feedback/app_exception.h"
#include "link/remote_file_sys.h"
#include "platform/serial_port.h"
#include "platform/ui_hooks.h"

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <string>
#include <termios.h>
#include <thread>
#include <unistd.h>

namespace {

// The device's end: feeds the bytes as fast as the line takes them and reads whatever the
// program sends, so the program's transmit queue never fills.
class FakeDevice {
  public:
    FakeDevice(const uint8_t* data, size_t size) : m_data(data), m_size(size) {
        m_master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
        if (m_master < 0 || ::grantpt(m_master) != 0 || ::unlockpt(m_master) != 0)
            std::abort();
        m_path = ::ptsname(m_master);
        // Held open so the line never reads as hung up between the program's opens.
        m_slave = ::open(m_path.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
        termios t{};
        ::tcgetattr(m_slave, &t);
        ::cfmakeraw(&t);
        ::tcsetattr(m_slave, TCSANOW, &t);
        m_thread = std::thread([this] { Serve(); });
    }
    ~FakeDevice() {
        m_stop = true;
        m_thread.join();
        ::close(m_slave);
        ::close(m_master);
    }
    const std::string& Path() const { return m_path; }

  private:
    void Serve() {
        size_t sent = 0;
        uint8_t sink[4096];
        while (!m_stop) {
            pollfd p{m_master, static_cast<short>(POLLIN | (sent < m_size ? POLLOUT : 0)), 0};
            if (::poll(&p, 1, 5) <= 0)
                continue;
            if (p.revents & POLLIN)
                while (::read(m_master, sink, sizeof sink) > 0) {
                }
            if ((p.revents & POLLOUT) && sent < m_size) {
                const ssize_t n = ::write(m_master, m_data + sent, m_size - sent);
                if (n > 0)
                    sent += static_cast<size_t>(n);
            }
        }
    }
    const uint8_t* m_data;
    size_t m_size;
    int m_master = -1;
    int m_slave = -1;
    std::string m_path;
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

template <class F> void Step(F&& work) {
    ErrorScope(work);
    g_error.Clear();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool quiet = [] {
        ui::hooks().runMessage = [](const ui::MessageBoxSpec&) { return ui::IDOK; };
        return true;
    }();
    (void)quiet;
    if (size < 1 || size > 16384)
        return 0;
    const uint8_t choice = data[0];
    FakeDevice device(data + 1, size - 1);
    CRemoteFileSys fs;
    fs.Link().SetPortAndBaud(2, 9600);
    try {
        fs.Link().Open(device.Path().c_str());
    } catch (...) {
        std::abort();
    }
    fs.Link().TakeAsUp();
    fs.Link().SetTimeout(10);

    // The handshake keeps its own waits (seconds when the device says nothing), so it runs
    // in one session of eight.
    if ((choice & 0xC1) == 0xC1)
        Step([&] { fs.Link().Handshake(); });
    fs.Link().SetTimeout(10);
    Step([&] {
        for (unsigned i = 0; i < 27; ++i) {
            const char letter = fs.GetDriveLetter(i);
            if (letter != 0 && (letter < 'A' || letter > 'Z'))
                std::abort();
        }
    });
    Step([&] {
        if (fs.GetDriveFree('b') > INT32_MAX)
            std::abort();
    });
    Step([&] {
        const int count = fs.CountDirEntries("b:\\", true);
        char name[261];
        for (int i = 0; i < count && i < 64; ++i) {
            char dir[261] = "b:\\";
            if (fs.FindDirEntry(dir, name, sizeof name - 1, static_cast<unsigned>(i), true) &&
                std::char_traits<char>::length(name) >= sizeof name)
                std::abort();
        }
    });
    Step([&] {
        int16_t isDir = 0, readOnly = 0;
        int32_t fileSize = 0;
        const bool listed = fs.GetFileInfo("b:\\x.bin", &isDir, &readOnly, &fileSize);
        // A download reads no more than the listing gave, and never more than asked.
        fs.OpenFile("b:\\x.bin", false, 0xFFFFFFFF);
        uint8_t buffer[700];
        uint64_t total = 0;
        const bool half = (choice & 0x02) != 0;
        for (uint32_t n; (n = fs.ReadFile(1, buffer, sizeof buffer)) > 0;) {
            if (n > sizeof buffer)
                std::abort();
            total += n;
            if (listed && !isDir && fileSize >= 0 && total > static_cast<uint64_t>(fileSize))
                std::abort();
            if (half)
                break; // closing now cancels the rest
        }
        fs.CloseFile(1);
    });
    Step([&] { fs.CloseFile(1); });
    if (choice & 0x04) {
        Step([&] {
            const uint8_t bytes[1500] = {0x01, 0x02, 0x03, 0x1b, '!'};
            fs.OpenFile("b:\\up.bin", true, sizeof bytes);
            fs.WriteFile(1, bytes, (choice & 0x08) ? 700 : sizeof bytes);
            fs.CloseFile(1);
        });
        Step([&] { fs.CloseFile(1); });
    }
    if (choice & 0x10) {
        Step([&] { fs.MakeDir("b:\\new"); });
        Step([&] { fs.RemoveFile("b:\\new\\x.bin"); });
        Step([&] { fs.RemoveDir("b:\\new"); });
        Step([&] {
            FileStamp stamp{};
            fs.GetFileStamp("b:\\x.bin", &stamp);
        });
        Step([&] {
            char dir[261];
            fs.GetCurrentDir(dir, sizeof dir);
        });
    }
    fs.Disconnect(choice & 0x20);
    return 0;
}
