/*
 * Runs the trellan binary as a child, with its standard streams in files or on a pseudo-terminal,
 * and holds the helpers that build packages, decode link traces and read or write test files. Both
 * process classes make a scratch folder, fork, set the environment and exec, so the child is
 * already running when the constructor returns. Wait reaps the child and sets m_done; a destructor
 * that finds m_done unset ends the child's group first, then removes the scratch folder. Wait is
 * meant to be called once per object, and output files are read only after the child has ended.
 */
#include "tests/trellan/trellan_runner.h"

#include "tests/support/child_guard.h"
#include "tests/support/package_builder.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <poll.h>
#include <pty.h>
#include <random>
#include <sstream>
#include <stdexcept>
#include <sys/wait.h>
#include <unistd.h>

namespace qevo::test {

namespace fs = std::filesystem;

namespace {

fs::path MakeScratch() {
    // mkdtemp writes the chosen name over the X's, so this must be a writable array and not a
    // pointer to a literal.
    char pattern[] = "/tmp/trellan-test-XXXXXX";
    if (!mkdtemp(pattern))
        throw std::runtime_error(std::string("mkdtemp: ") + std::strerror(errno));
    return pattern;
}

} // namespace

std::string TrellanBinary() {
    return QEVO_TRELLAN_BINARY;
}

TrellanProcess::TrellanProcess(const std::vector<std::string>& args, const TrellanEnv& env)
    : m_scratch(MakeScratch()) {
    fs::create_directories(m_scratch / "config");
    {
        // The inner block closes the stream, which flushes the input to disk before the child
        // opens the file.
        std::ofstream in(m_scratch / "stdin", std::ios::binary);
        in << env.input;
    }
    std::string binary = TrellanBinary();
    // execv wants pointers to mutable characters, so the arguments are copied. The copy must not
    // grow or change once argv points into its strings.
    std::vector<std::string> copy = args;
    std::vector<char*> argv;
    argv.push_back(binary.data());
    for (std::string& a : copy)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    // Taken before the fork, since in the child getpid would give the child's own number.
    const pid_t self = getpid();
    m_pid = fork();
    if (m_pid < 0)
        throw std::runtime_error(std::string("fork: ") + std::strerror(errno));
    if (m_pid == 0) {
        TieToParent(self);
        const int in = open((m_scratch / "stdin").c_str(), O_RDONLY);
        // Files and not pipes: the child can write any amount without blocking while the parent
        // sits in waitpid.
        const int out = open((m_scratch / "stdout").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int err = open((m_scratch / "stderr").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        // _exit skips the exit handlers and stdio buffers inherited from the test program, which
        // would otherwise run or be printed a second time.
        if (in < 0 || out < 0 || err < 0)
            _exit(127);
        dup2(in, STDIN_FILENO);
        dup2(out, STDOUT_FILENO);
        dup2(err, STDERR_FILENO);
        // Set before env.vars, and both overwrite, so a test that names QEVO_CONFIG_DIR itself
        // gets its own value.
        setenv("QEVO_CONFIG_DIR", (m_scratch / "config").c_str(), 1);
        for (const auto& [name, value] : env.vars)
            setenv(name.c_str(), value.c_str(), 1);
        execv(argv[0], argv.data());
        _exit(127);
    }
    OwnGroup(m_pid);
}

// After Wait the pid is free for the system to reuse, so the group is ended only while m_done is
// unset. Removal takes an error_code because a destructor must not throw.
TrellanProcess::~TrellanProcess() {
    if (!m_done && m_pid > 0)
        EndGroup(m_pid, SIGKILL, std::chrono::seconds(10));
    std::error_code ec;
    fs::remove_all(m_scratch, ec);
}

void TrellanProcess::Signal(int sig) {
    kill(m_pid, sig);
}

TrellanResult TrellanProcess::Wait() {
    TrellanResult result;
    int status = 0;
    // A signal handled by the test program interrupts waitpid without the child having ended, so
    // the call is repeated.
    while (waitpid(m_pid, &status, 0) < 0 && errno == EINTR) {
    }
    m_done = true;
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    result.out = ReadText(m_scratch / "stdout");
    result.err = ReadText(m_scratch / "stderr");
    return result;
}

TtyTrellan::TtyTrellan(const std::vector<std::string>& args, const TrellanEnv& env)
    : m_scratch(MakeScratch()) {
    fs::create_directories(m_scratch / "config");
    std::string binary = TrellanBinary();
    std::vector<std::string> copy = args;
    std::vector<char*> argv;
    argv.push_back(binary.data());
    for (std::string& a : copy)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    const pid_t self = getpid();
    // forkpty puts the child in a new session, where it leads its own group, so no OwnGroup call
    // follows here as it does in TrellanProcess.
    m_pid = forkpty(&m_master, nullptr, nullptr, nullptr);
    if (m_pid < 0)
        throw std::runtime_error(std::string("forkpty: ") + std::strerror(errno));
    if (m_pid == 0) {
        TieToParent(self);
        setenv("QEVO_CONFIG_DIR", (m_scratch / "config").c_str(), 1);
        setenv("TERM", "dumb", 1);
        for (const auto& [name, value] : env.vars)
            setenv(name.c_str(), value.c_str(), 1);
        execv(argv[0], argv.data());
        _exit(127);
    }
}

TtyTrellan::~TtyTrellan() {
    if (!m_done && m_pid > 0)
        EndGroup(m_pid, SIGKILL, std::chrono::seconds(10));
    if (m_master >= 0)
        close(m_master);
    std::error_code ec;
    fs::remove_all(m_scratch, ec);
}

// Waits up to timeoutMs for output and takes at most one buffer of it. A timeout or an interrupted
// poll adds nothing; the callers loop.
void TtyTrellan::ReadSome(int timeoutMs) {
    pollfd p{m_master, POLLIN, 0};
    if (poll(&p, 1, timeoutMs) <= 0)
        return;
    char buffer[4096];
    const ssize_t n = read(m_master, buffer, sizeof buffer);
    if (n > 0)
        m_output.append(buffer, static_cast<size_t>(n));
    else if (n < 0 && errno != EINTR && errno != EAGAIN)
        usleep(10000); // the other end is gone (EIO): nothing more comes, do not spin
}

// Text that has already appeared returns true at once, even if an earlier call found it. Waits are
// cut into slices of at most 100 ms, and the steady clock keeps the deadline apart from changes of
// the system time.
bool TtyTrellan::WaitFor(const std::string& text, int timeoutMs) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (m_output.find(text) == std::string::npos) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            return false;
        ReadSome(static_cast<int>(std::min<long long>(left.count(), 100)));
    }
    return true;
}

void TtyTrellan::Type(const std::string& text) {
    if (write(m_master, text.data(), text.size()) != static_cast<ssize_t>(text.size()))
        throw std::runtime_error("cannot type on the terminal");
}

int TtyTrellan::Wait() {
    int status = 0;
    for (;;) {
        // Reading goes on while the child runs: with nobody emptying the terminal, a child that
        // writes a lot would block and never exit.
        ReadSome(50);
        const pid_t done = waitpid(m_pid, &status, WNOHANG);
        if (done == m_pid)
            break;
    }
    m_done = true;
    // What it wrote last is still in the line.
    for (int i = 0; i < 5; ++i)
        ReadSome(20);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TrellanResult RunTrellan(const std::vector<std::string>& args, const TrellanEnv& env) {
    TrellanProcess process(args, env);
    return process.Wait();
}

void WritePackage(const fs::path& file, const std::string& title,
                  const std::vector<PackageFile>& items) {
    std::vector<qpk::BuildItem> built;
    for (const PackageFile& item : items)
        built.push_back(
            item.isDir ? test_support::DirItem(item.path, item.version)
                       : test_support::FileItem(item.path, item.version, item.content, "source"));
    WriteAll(file, qpk::BuildPackage(test_support::PackageSpec(title, std::move(built),
                                                               "made by the trellan tests")));
}

// A trace line is read as a time, a direction, hex bytes and a tail that starts with '|'. For
// example "5 > 41 42 |AB" adds 0x41 and 0x42; a line whose direction is not ">" is skipped.
std::vector<uint8_t> SentBytes(const fs::path& linkTrace) {
    std::vector<uint8_t> sent;
    std::istringstream in(ReadText(linkTrace));
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        std::string time, dir, hex;
        fields >> time >> dir;
        if (dir != ">")
            continue;
        while (fields >> hex && hex[0] != '|')
            sent.push_back(static_cast<uint8_t>(std::stoul(hex, nullptr, 16)));
    }
    return sent;
}

// Overlapping matches count, as the search resumes one byte after each hit. With "abcabc" sent,
// text "bc" and nth 2, the second hit is at 4 and the result is 4 + 2 = 6.
long long SentOffsetAfter(const fs::path& linkTrace, const std::string& text, int nth) {
    const std::vector<uint8_t> sent = SentBytes(linkTrace);
    int found = 0;
    for (auto at = sent.begin();
         (at = std::search(at, sent.end(), text.begin(), text.end())) != sent.end(); ++at)
        if (++found == nth)
            return static_cast<long long>(at - sent.begin() + static_cast<long>(text.size()));
    return -1;
}

// The standard fixes the generator's sequence, so the same count and seed give the same bytes
// every time, and a test can call this again to get the expected content.
std::vector<uint8_t> Bytes(size_t count, uint32_t seed) {
    std::mt19937 gen(seed);
    std::vector<uint8_t> bytes(count);
    for (auto& b : bytes)
        b = static_cast<uint8_t>(gen());
    return bytes;
}

std::vector<uint8_t> ReadAll(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A file that cannot be opened reads as empty text, so a test may poll a trace that does not exist
// yet.
std::string ReadText(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Replaces whatever the file held. If it cannot be opened the stream is already failed, the write
// does nothing and the check throws.
void WriteAll(const fs::path& file, const std::vector<uint8_t>& bytes) {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    if (!out)
        throw std::runtime_error("cannot write " + file.string());
}

} // namespace qevo::test

namespace qevo::test {

void WriteText(const fs::path& file, const std::string& text) {
    WriteAll(file, std::vector<uint8_t>(text.begin(), text.end()));
}

} // namespace qevo::test
