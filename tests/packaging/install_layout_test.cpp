// `cmake --install` into a fresh prefix: every file where a user's system expects it, and the
// installed programs working with no environment at all (no QEVO_* variable, no build tree).
#include "tests/support/shell_run.h"

#include <gtest/gtest.h>

#include <array>
#include <csignal>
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

using testsupport::Quote;
using testsupport::ReadText;
using testsupport::Shell;
using Result = testsupport::ShellResult;

// The installed command with an empty environment, run in `dir`.
std::string Bare(const fs::path& dir, const std::string& command) {
    // The cd runs in the shell, and `env -i` then clears the environment, PATH included, so
    // callers pass a full path from Bin. The command is pasted as it stands and must already be
    // quoted. A failing cd gives a status other than 0.
    return "cd " + Quote(dir) + " && env -i " + command;
}

// Follows symbolic links and asks for the execute bit of the owner and of others: mode 0755
// passes, 0700 does not.
bool IsExecutable(const fs::path& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && (st.st_mode & S_IXUSR) &&
           (st.st_mode & S_IXOTH);
}

// One installation serves the whole suite: SetUpTestSuite makes it, the tests look at it under
// s_prefix, and TearDownTestSuite removes the tree. Tests that need files of their own put them
// under s_work, so a new test should not change the prefix.
class InstallLayout : public ::testing::Test {
  protected:
    // A failed ASSERT returns from this function with s_installed still false, and SetUp then
    // fails each test instead of letting it run against a prefix that is not there.
    static void SetUpTestSuite() {
        const char* build = std::getenv("QEVO_BUILD_DIR");
        const char* cmake = std::getenv("QEVO_CMAKE");
        ASSERT_NE(build, nullptr);
        ASSERT_NE(cmake, nullptr);
        // Outside the build tree, so the program cannot take the build tree's modules.
        char pattern[] = "/tmp/qevo-prefix-XXXXXX";
        // mkdtemp writes the chosen name over the X's, so the pattern has to be a writable array,
        // and it holds the real path afterwards.
        ASSERT_NE(mkdtemp(pattern), nullptr);
        s_root = pattern;
        s_prefix = s_root / "usr";
        s_work = s_root / "work";
        // The prefix is not made here; creating it is left to the install step.
        fs::create_directories(s_work);
        const Result run = Shell(std::string(Quote(cmake)) + " --install " + Quote(build) +
                                 " --prefix " + Quote(s_prefix));
        // The outcome is kept rather than asserted, so that SetUp can show the install log with
        // each test that fails for it.
        s_installed = run.status == 0;
        s_installLog = run.output;
    }
    static void TearDownTestSuite() {
        std::error_code ec;
        // s_root is empty when the setup stopped before mkdtemp succeeded, and then there is
        // nothing to remove. The error code keeps a failed removal from throwing.
        if (!s_root.empty())
            fs::remove_all(s_root, ec);
    }
    void SetUp() override { ASSERT_TRUE(s_installed) << s_installLog; }

    static fs::path Bin(const std::string& name) { return s_prefix / "bin" / name; }
    // The batch front end is part of the product; a build without it yet skips its checks.
    static bool WithTrellan() {
        // Only the exact value "0" turns the trellan checks off; an unset variable counts as a
        // build that has it.
        const char* with = std::getenv("QEVO_WITH_TRELLAN");
        return with == nullptr || std::string(with) != "0";
    }

    static inline fs::path s_root, s_prefix, s_work;
    static inline bool s_installed = false;
    static inline std::string s_installLog;
};

TEST_F(InstallLayout, EveryFileIsInItsPlace) {
    struct Expected {
        const char* path;
        bool executable;
    };
    const Expected expected[] = {
        {"libexec/qevo/install", true},
        {"share/qevo/QEVESPAN.DLL", false},
        {"share/qevo/QEVESPAN.HLP", false},
        {"bin/qevo-installer", true},
        {"bin/trellan", true},
        {"bin/trellan-emu", true},
        {"bin/qpk", true},
        {"share/applications/qevo-installer.desktop", false},
        {"share/mime/packages/qevo-installer.xml", false},
        {"share/icons/hicolor/32x32/apps/qevo-installer.png", false},
        {"share/man/man1/qevo-installer.1", false},
        {"share/man/man1/trellan.1", false},
        {"share/man/man1/trellan-emu.1", false},
        {"share/man/man1/qpk.1", false},
    };
    for (const Expected& e : expected) {
        if (!WithTrellan() && std::string(e.path).find("trellan.") != std::string::npos)
            continue;
        if (!WithTrellan() && std::string(e.path) == "bin/trellan")
            continue;
        const fs::path path = s_prefix / e.path;
        EXPECT_TRUE(fs::is_regular_file(path)) << e.path;
        if (e.executable) {
            EXPECT_TRUE(IsExecutable(path)) << e.path << " is not executable for everyone";
        }
    }
}

TEST_F(InstallLayout, TheProgramIsNotOnPath) {
    // On PATH it would hide the system's own install command.
    EXPECT_FALSE(fs::exists(Bin("install")));
    EXPECT_FALSE(fs::exists(Bin("qevo-install")));
    // The program is expected in this folder under the name install, so a copy with the longer
    // name would be a stray.
    EXPECT_FALSE(fs::exists(s_prefix / "libexec/qevo/qevo-install"));
}

TEST_F(InstallLayout, DesktopEntryStartsTheLauncherWithTheInstalledIcon) {
    const std::string entry = ReadText(s_prefix / "share/applications/qevo-installer.desktop");
    EXPECT_NE(entry.find("[Desktop Entry]\n"), std::string::npos);
    EXPECT_NE(entry.find("\nType=Application\n"), std::string::npos);
    EXPECT_NE(entry.find("\nExec=qevo-installer %f\n"), std::string::npos);
    EXPECT_NE(entry.find("\nIcon=qevo-installer\n"), std::string::npos);
    EXPECT_NE(entry.find("\nMimeType=application/x-qevo-package;\n"), std::string::npos);
}

// The desktop as a user meets it, through the system's own tools (GLib's gio, over the
// shared MIME database the install brought up to date): a package file is of the package
// type by its name or, renamed, by its content; the installer's entry is a program for the
// type; and the entry started on a package, as a file manager's "Open with" starts it, makes
// the package's folder the installer's package folder.
TEST_F(InstallLayout, TheDesktopKnowsPackagesAndOpensThemInTheInstaller) {
    if (Shell("command -v gio").status != 0)
        GTEST_SKIP() << "gio (libglib2.0-bin) is not installed";
    const fs::path dir = s_work / "desk";
    const fs::path pkgs = dir / "My Packages";
    const fs::path config = dir / "config";
    const fs::path dataHome = dir / "data";
    fs::create_directories(pkgs);
    fs::create_directories(config);
    fs::create_directories(dataHome);
    std::ofstream(dir / "notes.txt") << "Remember the milk.\n";
    std::ofstream(dir / "notes.man") << "title Notes\n"
                                     << "file NOTES\\NOTES.TXT 1 notes.txt\n";
    Result run =
        Shell(Bare(dir, Quote(Bin("qpk")) + " build notes.man -o " + Quote(pkgs / "Notes.qpk")));
    ASSERT_EQ(run.status, 0) << run.output;
    fs::copy_file(pkgs / "Notes.qpk", dir / "NOTES.QPK");
    fs::copy_file(pkgs / "Notes.qpk", dir / "sent-by-mail.bin");
    // A desktop session of its own: the installed data first, the system's after it.
    const std::string desktopEnv =
        "env -i HOME=" + Quote(dir) + " XDG_DATA_HOME=" + Quote(dataHome) +
        " XDG_CONFIG_HOME=" + Quote(config / "xdg") +
        " XDG_DATA_DIRS=" + Quote(s_prefix / "share") +
        ":/usr/share PATH=" + Quote(s_prefix / "bin") + ":/usr/bin:/bin ";

    for (const fs::path& file : {pkgs / "Notes.qpk", dir / "NOTES.QPK", dir / "sent-by-mail.bin"}) {
        SCOPED_TRACE(file.string());
        run = Shell(desktopEnv + "gio info -a standard::content-type " + Quote(file));
        EXPECT_NE(run.output.find("standard::content-type: application/x-qevo-package\n"),
                  std::string::npos)
            << run.output;
    }
    // The user makes the installer the type's program, as "Open with... / always" does; the
    // system finds the entry and lists it for the type.
    run = Shell(desktopEnv + "gio mime application/x-qevo-package qevo-installer.desktop");
    EXPECT_EQ(run.status, 0) << run.output;
    run = Shell(desktopEnv + "gio mime application/x-qevo-package");
    EXPECT_NE(run.output.find("Registered applications:\n\tqevo-installer.desktop\n"),
              std::string::npos)
        << run.output;

    // Not a first run, so the window waits in the destination dialog once it has taken the
    // folder; the settings file says what it took. The package is opened as a file manager
    // opens it: by its type's program, started through the entry's Exec line.
    std::ofstream(config / "instalr.ini") << "[HEADER]\nState=OK\n";
    const std::string launch = desktopEnv +
                               "QT_QPA_PLATFORM=offscreen QEVO_CONFIG_DIR=" + Quote(config) +
                               " gio open " + Quote(pkgs / "Notes.qpk");
    // Its own process group, so that the installer it starts can be ended with it.
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        setpgid(0, 0);
        execl("/bin/sh", "sh", "-c", (launch + " >/dev/null 2>&1").c_str(),
              static_cast<char*>(nullptr));
        _exit(127);
    }
    setpgid(pid, pid);
    int status = 0;
    waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << launch;
    std::string settings;
    for (int i = 0; i < 300 && settings.find("Folder=") == std::string::npos; ++i) {
        usleep(100 * 1000);
        settings = ReadText(config / "instalr.ini");
    }
    kill(-pid, SIGTERM);
    EXPECT_NE(settings.find("[PACKAGES]\nFolder=C:\\"), std::string::npos) << settings;
    const std::string tail = "\\desk\\My Packages\n";
    EXPECT_NE(settings.find(tail), std::string::npos) << settings;
}

TEST_F(InstallLayout, ToolsAnswerHelpWithNoEnvironment) {
    for (const char* tool : {"trellan", "trellan-emu", "qpk"}) {
        if (!WithTrellan() && std::string(tool) == "trellan")
            continue;
        const Result run = Shell(Bare(s_work, Quote(Bin(tool)) + " --help"));
        EXPECT_EQ(run.status, 0) << tool << ": " << run.output;
        EXPECT_FALSE(run.output.empty()) << tool;
    }
}

TEST_F(InstallLayout, ManPagesFormatWithoutWarnings) {
    if (Shell("command -v man").status != 0)
        GTEST_SKIP() << "man is not installed";
    for (const char* page : {"qevo-installer", "trellan", "trellan-emu", "qpk"}) {
        if (!WithTrellan() && std::string(page) == "trellan")
            continue;
        // The page is passed as a file of the prefix, so a page of the same name elsewhere on the
        // system is not picked up.
        const fs::path path = s_prefix / "share/man/man1" / (std::string(page) + ".1");
        const Result run = Shell("MANWIDTH=80 man --warnings -l " + Quote(path) + " >/dev/null");
        EXPECT_EQ(run.status, 0) << page;
        EXPECT_EQ(run.output, "") << page;
    }
}

// qpk --help sends the reader to `man qpk`, and with the installed programs on PATH that finds
// the installed page (man takes its folders from PATH).
TEST_F(InstallLayout, QpkHelpNamesItsManPageWhichManFinds) {
    const Result help = Shell(Bare(s_work, Quote(Bin("qpk")) + " --help"));
    ASSERT_EQ(help.status, 0) << help.output;
    EXPECT_NE(help.output.find("man qpk"), std::string::npos) << help.output;
    if (Shell("command -v man").status != 0)
        GTEST_SKIP() << "man is not installed";
    const Result where =
        Shell(Bare(s_work, "PATH=" + Quote(s_prefix / "bin") + ":/usr/bin:/bin man -w qpk"));
    EXPECT_EQ(where.status, 0) << where.output;
    EXPECT_EQ(where.output, (s_prefix / "share/man/man1/qpk.1").string() + "\n");
}

TEST_F(InstallLayout, InstalledQpkBuildsAndChecksAPackage) {
    const fs::path dir = s_work / "qpk";
    fs::create_directories(dir);
    // The temporary stream closes at the end of the statement, so the text is on disk before qpk
    // runs.
    std::ofstream(dir / "readme.txt") << "Hello, handheld.\n";
    std::ofstream(dir / "hello.txt") << "title Hello\n"
                                     << "dir  HELLO 1\n"
                                     << "file HELLO\\README.TXT 1 readme.txt\n";
    // The file names are relative, which works because Bare changes to dir first. A failed build
    // ends the test here, since check and list need Hello.qpk.
    Result run = Shell(Bare(dir, Quote(Bin("qpk")) + " build hello.txt -o Hello.qpk"));
    ASSERT_EQ(run.status, 0) << run.output;
    run = Shell(Bare(dir, Quote(Bin("qpk")) + " check Hello.qpk"));
    EXPECT_EQ(run.status, 0) << run.output;
    run = Shell(Bare(dir, Quote(Bin("qpk")) + " list Hello.qpk"));
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_NE(run.output.find("HELLO\\README.TXT"), std::string::npos) << run.output;
}

// The installed batch front end finds its language module with no environment: it lists a
// folder's packages, installs one onto a card folder and uninstalls it again.
TEST_F(InstallLayout, InstalledTrellanWorksOnACardFolderWithNoEnvironment) {
    if (!WithTrellan())
        GTEST_SKIP() << "trellan is not part of this build";
    const fs::path dir = s_work / "trellan";
    const fs::path card = dir / "card";
    fs::create_directories(card);
    std::ofstream(dir / "notes.txt") << "Remember the milk.\n";
    std::ofstream(dir / "notes.man") << "title Notes\n"
                                     << "dir  APPS 1\n"
                                     << "file APPS\\NOTES.TXT 1 notes.txt\n";
    Result run = Shell(Bare(dir, Quote(Bin("qpk")) + " build notes.man -o NOTES.qpk"));
    ASSERT_EQ(run.status, 0) << run.output;
    // The card folder is relative too, so each command below has to run through Bare in dir.
    const std::string trellan = Quote(Bin("trellan")) + " --card-dir card ";

    run = Shell(Bare(dir, trellan + "packages ."));
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_NE(run.output.find("Notes"), std::string::npos) << run.output;

    run = Shell(Bare(dir, trellan + "--yes install NOTES.qpk"));
    ASSERT_EQ(run.status, 0) << run.output;
    // Either spelling of the title list is accepted.
    EXPECT_TRUE(fs::exists(card / "INSTALL.ITL") || fs::exists(card / "install.itl"));
    run = Shell(Bare(dir, trellan + "titles"));
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_NE(run.output.find("Notes"), std::string::npos) << run.output;

    // Installing named the package file; uninstalling names the title, as given in the first line
    // of notes.man.
    run = Shell(Bare(dir, trellan + "--yes uninstall Notes"));
    EXPECT_EQ(run.status, 0) << run.output;
    run = Shell(Bare(dir, trellan + "titles"));
    EXPECT_EQ(run.output.find("Notes"), std::string::npos) << run.output;
}

// The launcher starts the installed program, which finds its language module beside it with
// no setting; seen through the files it opens (strace), on the offscreen platform.
TEST_F(InstallLayout, LauncherStartsTheProgramOnItsInstalledModule) {
    if (Shell("command -v strace && command -v timeout").status != 0)
        GTEST_SKIP() << "strace is not installed";
    const fs::path home = s_work / "home";
    fs::create_directories(home);
    // Through a symbolic link, as from a folder on the user's PATH.
    const fs::path link = s_work / "qevo-installer";
    std::error_code ec;
    // create_symlink throws when the name is taken, so a leftover link goes first; a missing one
    // is no error here.
    fs::remove(link, ec);
    fs::create_symlink(Bin("qevo-installer"), link);
    const fs::path trace = s_work / "open.trace";
    // strace follows child processes, so files opened by the program that the launcher starts are
    // in the trace as well. The inner timeout ends the launcher after 4 seconds, and the outer one
    // kills strace if it is still there after 8. Because being timed out is a normal end here, the
    // status is not checked.
    const Result run =
        Shell("cd " + Quote(home) + " && timeout -s KILL 8 strace -f -qq -e trace=openat -o " +
              Quote(trace) + " env -i HOME=" + Quote(home) +
              " QT_QPA_PLATFORM=offscreen timeout 4 " + Quote(link));
    const std::string opened = ReadText(trace);
    // Some systems forbid tracing; an empty trace or a PTRACE message means the test can tell
    // nothing.
    if (opened.empty() || run.output.find("PTRACE") != std::string::npos)
        GTEST_SKIP() << "cannot trace here: " << run.output;
    // The trace is searched for the path with its symbolic links resolved. canonical throws if the
    // module was not installed.
    const fs::path module = fs::canonical(s_prefix / "share/qevo/QEVESPAN.DLL");
    EXPECT_NE(opened.find(module.string()), std::string::npos) << opened;
    // strace records failed opens too, so even a vain attempt in the build tree's share folder is
    // caught. The variable is set, since the suite's setup asserts it.
    EXPECT_EQ(opened.find(std::string(std::getenv("QEVO_BUILD_DIR")) + "/share"), std::string::npos)
        << "the installed program looked into the build tree";
}

} // namespace
