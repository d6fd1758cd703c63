// Test fixture: runs the built trellan as a child process with its output captured, and
// makes package files with the package writer.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <sys/types.h>
#include <utility>
#include <vector>

namespace qevo::test {

struct TrellanResult {
    int status = -1; // exit status; -1 when it ended by a signal
    std::string out;
    std::string err;
};

struct TrellanEnv {
    // Extra variables (NAME, value); QEVO_CONFIG_DIR always points at a scratch folder.
    std::vector<std::pair<std::string, std::string>> vars;
    std::string input; // standard input (a pipe, so never a terminal)
};

// A trellan started in the background, for the tests that interrupt it.
class TrellanProcess {
  public:
    TrellanProcess(const std::vector<std::string>& args, const TrellanEnv& env = {});
    ~TrellanProcess();
    TrellanProcess(const TrellanProcess&) = delete;
    TrellanProcess& operator=(const TrellanProcess&) = delete;

    pid_t Pid() const { return m_pid; }
    void Signal(int sig);
    // Waits for the end and collects the output.
    TrellanResult Wait();

  private:
    pid_t m_pid = -1;
    std::filesystem::path m_scratch;
    bool m_done = false;
};

// A trellan on a terminal of its own (a pty pair): standard input, output and error are the
// terminal, so questions are asked there, Ctrl-C comes from the line and the bar is drawn.
class TtyTrellan {
  public:
    TtyTrellan(const std::vector<std::string>& args, const TrellanEnv& env = {});
    ~TtyTrellan();
    TtyTrellan(const TtyTrellan&) = delete;
    TtyTrellan& operator=(const TtyTrellan&) = delete;

    // Reads what it writes until text has appeared (true) or the time is up (false).
    bool WaitFor(const std::string& text, int timeoutMs = 20000);
    // Types on its terminal ("\x03" is Ctrl-C).
    void Type(const std::string& text);
    // Reads to its end; the exit status, or -1 when it ended by a signal.
    int Wait();
    const std::string& Output() const { return m_output; }

  private:
    void ReadSome(int timeoutMs);
    pid_t m_pid = -1;
    int m_master = -1;
    bool m_done = false;
    std::string m_output;
    std::filesystem::path m_scratch;
};

// Runs trellan to its end.
TrellanResult RunTrellan(const std::vector<std::string>& args, const TrellanEnv& env = {});

std::string TrellanBinary();

struct PackageFile {
    std::string path;    // on the device
    std::string version; // decimal text
    std::vector<uint8_t> content;
    bool isDir = false;
};

// Writes a package with this title and these items to file.
void WritePackage(const std::filesystem::path& file, const std::string& title,
                  const std::vector<PackageFile>& items);

// The bytes the program sent, in order, read back from a link trace (--trace FILE).
std::vector<uint8_t> SentBytes(const std::filesystem::path& linkTrace);
// Where the program's bytes reach just past the nth (1 is the first) occurrence of text; -1
// when there is none. An emulator silent after that count falls silent there.
long long SentOffsetAfter(const std::filesystem::path& linkTrace, const std::string& text, int nth);

std::vector<uint8_t> Bytes(size_t count, uint32_t seed);
std::vector<uint8_t> ReadAll(const std::filesystem::path& file);
std::string ReadText(const std::filesystem::path& file);
void WriteAll(const std::filesystem::path& file, const std::vector<uint8_t>& bytes);
void WriteText(const std::filesystem::path& file, const std::string& text);

} // namespace qevo::test
