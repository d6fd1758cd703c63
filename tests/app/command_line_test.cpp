// The installer's command line: --help and -h print the usage on the terminal and end, with
// no display needed, both for the program and for its launcher qevo-installer; started with
// no display at all, the program says so instead of aborting in the toolkit.
#include "tests/support/child_guard.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;

struct ProgramRun {
    int status = -1; // exit status; -1 when it ended by a signal
    std::string out;
    std::string err;
};

// Runs a program with no display at all; one that is still running after a minute (a window
// waiting for a user) is stopped and counts as failed.
ProgramRun RunWithoutDisplay(const std::vector<std::string>& argv) {
    int pipeOut[2];
    if (::pipe(pipeOut) != 0)
        return {};
    // Standard error goes to a file, so that neither pipe can fill while the other is read.
    char errName[] = "/tmp/qevo-stderr-XXXXXX";
    const int errFile = ::mkstemp(errName);
    if (errFile < 0)
        return {};
    const pid_t self = ::getpid();
    const pid_t pid = ::fork();
    if (pid == 0) {
        qevo::test::TieToParent(self);
        ::dup2(pipeOut[1], 1);
        ::dup2(errFile, 2);
        ::close(pipeOut[0]);
        ::close(pipeOut[1]);
        for (const char* var : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
            ::unsetenv(var);
        ::alarm(60);
        std::vector<char*> args;
        for (const std::string& a : argv)
            args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        ::execv(args[0], args.data());
        ::_exit(127);
    }
    ::close(pipeOut[1]);
    ProgramRun run;
    char buffer[512];
    for (ssize_t n; (n = ::read(pipeOut[0], buffer, sizeof buffer)) > 0;)
        run.out.append(buffer, static_cast<size_t>(n));
    ::close(pipeOut[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    ::lseek(errFile, 0, SEEK_SET);
    for (ssize_t n; (n = ::read(errFile, buffer, sizeof buffer)) > 0;)
        run.err.append(buffer, static_cast<size_t>(n));
    ::close(errFile);
    ::unlink(errName);
    return run;
}

fs::path BuildDir() {
    const char* build = std::getenv("QEVO_BUILD_DIR");
    return build ? fs::path(build) : fs::current_path();
}

TEST(InstallerCommandLine, HelpPrintsTheUsageAndEnds) {
    // The launcher as installed: bin/qevo-installer beside libexec/qevo/install.
    const fs::path prefix = fs::temp_directory_path() / ("qevo-help-" + std::to_string(::getpid()));
    fs::create_directories(prefix / "bin");
    fs::create_directories(prefix / "libexec" / "qevo");
    const char* source = std::getenv("QEVO_SOURCE_DIR");
    ASSERT_NE(source, nullptr);
    fs::copy_file(fs::path(source) / "packaging" / "qevo-installer",
                  prefix / "bin" / "qevo-installer");
    fs::create_symlink(BuildDir() / "libexec" / "qevo" / "install",
                       prefix / "libexec" / "qevo" / "install");

    for (const fs::path& program :
         {BuildDir() / "libexec" / "qevo" / "install", prefix / "bin" / "qevo-installer"})
        for (const char* option : {"--help", "-h"}) {
            SCOPED_TRACE(program.string() + " " + option);
            const ProgramRun run = program.filename() == "qevo-installer"
                                       ? RunWithoutDisplay({"/bin/sh", program.string(), option})
                                       : RunWithoutDisplay({program.string(), option});
            EXPECT_EQ(run.status, 0) << run.out << run.err;
            EXPECT_EQ(run.out.rfind("Usage: qevo-installer [MODULE | PACKAGE.qpk | FOLDER]\n", 0),
                      0u)
                << run.out;
            EXPECT_NE(run.out.find("--help"), std::string::npos);
            EXPECT_EQ(run.err, "");
        }
    fs::remove_all(prefix);
}

TEST(InstallerCommandLine, WithNoDisplayItSaysSoAndEnds) {
    const ProgramRun run =
        RunWithoutDisplay({(BuildDir() / "libexec" / "qevo" / "install").string()});
    EXPECT_EQ(run.status, 1) << run.err;
    EXPECT_NE(run.err.find("there is no display"), std::string::npos) << run.err;
    EXPECT_EQ(run.err.find("Reinstalling"), std::string::npos) << run.err;
}

} // namespace
