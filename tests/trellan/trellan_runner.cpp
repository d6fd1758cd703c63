#include "tests/trellan/trellan_runner.h"

#include "formats/qpk_writer.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <random>
#include <stdexcept>
#include <sys/wait.h>
#include <unistd.h>

namespace qevo::test {

namespace fs = std::filesystem;

namespace {

fs::path MakeScratch() {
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
        std::ofstream in(m_scratch / "stdin", std::ios::binary);
        in << env.input;
    }
    std::string binary = TrellanBinary();
    std::vector<std::string> copy = args;
    std::vector<char*> argv;
    argv.push_back(binary.data());
    for (std::string& a : copy)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    m_pid = fork();
    if (m_pid < 0)
        throw std::runtime_error(std::string("fork: ") + std::strerror(errno));
    if (m_pid == 0) {
        const int in = open((m_scratch / "stdin").c_str(), O_RDONLY);
        const int out = open((m_scratch / "stdout").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int err = open((m_scratch / "stderr").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (in < 0 || out < 0 || err < 0)
            _exit(127);
        dup2(in, STDIN_FILENO);
        dup2(out, STDOUT_FILENO);
        dup2(err, STDERR_FILENO);
        setenv("QEVO_CONFIG_DIR", (m_scratch / "config").c_str(), 1);
        for (const auto& [name, value] : env.vars)
            setenv(name.c_str(), value.c_str(), 1);
        execv(argv[0], argv.data());
        _exit(127);
    }
}

TrellanProcess::~TrellanProcess() {
    if (!m_done && m_pid > 0) {
        kill(m_pid, SIGKILL);
        waitpid(m_pid, nullptr, 0);
    }
    std::error_code ec;
    fs::remove_all(m_scratch, ec);
}

void TrellanProcess::Signal(int sig) {
    kill(m_pid, sig);
}

TrellanResult TrellanProcess::Wait() {
    TrellanResult result;
    int status = 0;
    while (waitpid(m_pid, &status, 0) < 0 && errno == EINTR) {
    }
    m_done = true;
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    result.out = ReadText(m_scratch / "stdout");
    result.err = ReadText(m_scratch / "stderr");
    return result;
}

TrellanResult RunTrellan(const std::vector<std::string>& args, const TrellanEnv& env) {
    TrellanProcess process(args, env);
    return process.Wait();
}

void WritePackage(const fs::path& file, const std::string& title,
                  const std::vector<PackageFile>& items) {
    qpk::BuildSpec spec;
    spec.title = title;
    spec.description = "made by the trellan tests";
    for (const PackageFile& item : items) {
        qpk::BuildItem built;
        built.path = item.path;
        built.version = item.version;
        built.isDir = item.isDir;
        built.sourceName = item.isDir ? "" : "source";
        built.content = item.content;
        spec.items.push_back(built);
    }
    WriteAll(file, qpk::BuildPackage(spec));
}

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

std::string ReadText(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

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
