// Test fixture: runs trellan-emu as a child process and hands out the path of its pty.
#pragma once

#include <filesystem>
#include <string>
#include <sys/types.h>
#include <vector>

namespace qevo::test {

// A scratch folder, removed with its content at destruction.
class TempDir {
  public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::filesystem::path& Path() const { return m_path; }

  private:
    std::filesystem::path m_path;
};

// Host folders for main memory (b) and the card (c) under one scratch folder.
struct EmuDrives {
    EmuDrives();
    TempDir root;
    std::filesystem::path b;
    std::filesystem::path c;
    // "--drive b=... --drive c=..." (withCard false: b only).
    std::vector<std::string> Args(bool withCard = true) const;
};

class EmuProcess {
  public:
    // Starts the emulator (or another program that announces its pty the same way, such as
    // the benchmarks' pacing relay) with these arguments and waits for its "PTY /dev/pts/N"
    // line; throws std::runtime_error when it does not come.
    explicit EmuProcess(const std::vector<std::string>& args,
                        const std::string& binary = BinaryPath());
    ~EmuProcess();
    EmuProcess(const EmuProcess&) = delete;
    EmuProcess& operator=(const EmuProcess&) = delete;

    const std::string& PtyPath() const { return m_ptyPath; }
    pid_t Pid() const { return m_pid; }
    // Sends SIGTERM to its process group and waits (SIGKILL after 10 s); the exit status, or -1
    // when it ended by a signal. The emulator dies with the test process however that ends.
    int Stop();

    static std::string BinaryPath();

  private:
    pid_t m_pid = -1;
    std::string m_ptyPath;
};

} // namespace qevo::test
