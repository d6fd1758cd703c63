// ./run as a contributor types it: the number of jobs for the build and the tests from an
// option or the environment, one per core by default, and a count that is no number refused.
// The tools it calls are stand-ins that write down their command lines.
#include "tests/support/shell_run.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

using testsupport::ReadText;
using testsupport::Shell;
using Result = testsupport::ShellResult;

void WriteTool(const fs::path& path, const std::string& body) {
    std::ofstream(path) << "#!/bin/sh\n" << body;
    ::chmod(path.c_str(), 0755);
}

TEST(RunScript, JobCountFromOptionOrEnvironmentDefaultOnePerCore) {
    const char* source = std::getenv("QEVO_SOURCE_DIR");
    ASSERT_NE(source, nullptr);
    char pattern[] = "/tmp/qevo-run-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    const fs::path root = pattern;
    const fs::path tools = root / "tools";
    const fs::path log = root / "calls.txt";
    fs::create_directories(tools);
    // Every package counts as installed; the machine has 5 cores.
    WriteTool(tools / "dpkg-query", "echo 'install ok installed'\n");
    WriteTool(tools / "nproc", "echo 5\n");
    for (const char* tool : {"cmake", "ctest"})
        WriteTool(tools / tool, std::string("echo \"") + tool + " $*\" >>'" + log.string() + "'\n");
    WriteTool(tools / "clang++", "exit 0\n");

    struct Case {
        const char* line; // what follows ./run
        const char* jobs; // QEVO_JOBS, or NULL
        int status;
        std::string buildJobs; // the -j of `cmake --build`, and of ctest for `test`
    } cases[] = {
        {"build", nullptr, 0, "-j5"},
        {"-j 3 build", nullptr, 0, "-j3"},
        {"-j2 test", nullptr, 0, "-j2"},
        {"--jobs 7 test", nullptr, 0, "-j7"},
        {"--jobs=4 build", nullptr, 0, "-j4"},
        {"test", "6", 0, "-j6"},
        {"-j 1 test", "6", 0, "-j1"}, // the option over the environment
        {"-j 0 build", nullptr, 2, ""},
        {"--jobs many build", nullptr, 2, ""},
        {"build", "lots", 2, ""},
        {"-j", nullptr, 2, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.line) + (c.jobs ? std::string(" QEVO_JOBS=") + c.jobs : ""));
        fs::remove(log);
        std::string env = "env -u QEVO_JOBS PATH='" + tools.string() +
                          ":/usr/bin:/bin' QEVO_BUILD='" + (root / "build").string() +
                          "' QEVO_FUZZ_BUILD='" + (root / "fuzz").string() + "' ";
        if (c.jobs)
            env += std::string("QEVO_JOBS=") + c.jobs + " ";
        const Result run = Shell(env + "'" + source + "/run' " + c.line);
        EXPECT_EQ(run.status, c.status) << run.output;
        const std::string calls = ReadText(log);
        if (c.status != 0) {
            EXPECT_EQ(calls, "") << "nothing is built with a refused count";
            EXPECT_NE(run.output.find("run: "), std::string::npos) << run.output;
            continue;
        }
        EXPECT_NE(
            calls.find("cmake --build " + (root / "build").string() + " " + c.buildJobs + "\n"),
            std::string::npos)
            << calls;
        if (std::string(c.line).find("test") != std::string::npos) {
            EXPECT_NE(calls.find("ctest --test-dir " + (root / "build").string() +
                                 " --output-on-failure " + c.buildJobs + "\n"),
                      std::string::npos)
                << calls;
        }
    }
    fs::remove_all(root);
}

} // namespace
