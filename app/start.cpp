/*
 * Decides what a command line asks for and starts the windowed program with it. PackagePathOf
 * separates package files and folders from module paths; RunInstaller sets up the hooks and the
 * program's resources and stores the answer in theApp, all before InitInstance runs.
 */
#include "app/start.h"

#include "app/installer_app.h"
#include "core/installer_dlg.h"
#include "feedback/message_hook.h"
#include "platform/qt/qt_hooks.h"
#include "platform/resources.h"
#include "resources/program/program_resources.h"

#include <QFileInfo>

#include <cstring>

const char* const kInstallerUsage =
    "Usage: qevo-installer [MODULE | PACKAGE.qpk | FOLDER]\n"
    "Installs and uninstalls software titles (*.qpk packages) on a Trellan 100 handheld over\n"
    "a serial cable, or on a memory card mounted on this computer.\n"
    "\n"
    "  MODULE       the language module (a qev*.dll file) to use instead of searching for one\n"
    "  PACKAGE.qpk  a package: its folder becomes the package folder, its title is selected\n"
    "  FOLDER       a folder of packages to open as the package folder\n"
    "  -h, --help   this text\n"
    "\n"
    "Settings: ${XDG_CONFIG_HOME:-~/.config}/qevo/instalr.ini (QEVO_CONFIG_DIR names another\n"
    "folder). The batch front end is trellan(1); see also qevo-installer(1).\n";

bool IsHelpRequest(int argc, char** argv) {
    // Beside other arguments, "-h" is left as part of the command line.
    return argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0);
}

const char* const kNoDisplayMessage =
    "qevo-installer: there is no display to open its window on (DISPLAY is not set or cannot\n"
    "be reached). Start it from a desktop session, or use trellan(1), the batch front end,\n"
    "which needs no display.\n";

std::string CommandLineOf(int argc, char** argv) {
    std::string line;
    for (int i = 1; i < argc; ++i) {
        if (i > 1)
            line += ' ';
        // An unquoted path with a space arrives in pieces: "my" and "module.dll" become "my
        // module.dll" again.
        line += argv[i];
    }
    return line;
}

std::string PackagePathOf(const std::string& commandLine) {
    if (commandLine.empty())
        return std::string();
    const QFileInfo info(QString::fromStdString(commandLine));
    // A folder counts whatever its name, a file only with the package extension; a path that does
    // not exist gives an empty result. The path is made absolute because the current directory
    // changes later, as when a module is chosen.
    if (info.isDir() || (info.isFile() && IsPackageFileName(info.fileName().toStdString())))
        return info.absoluteFilePath().toStdString();
    return std::string();
}

int RunInstaller(const std::string& commandLine) {
    qtui::InstallQtHooks();
    InstallMessageHook();
    res::SetProgram(&res::ProgramResources());
    res::MakeProgramCurrent();
    // A package file or a folder (as a file manager's "Open with" gives it) opens in the
    // main window; any other argument names a language module.
    theApp.m_strOpenPath = PackagePathOf(commandLine);
    // One of the two members is left empty, so a package path is never opened as a module.
    theApp.m_commandLine = theApp.m_strOpenPath.empty() ? commandLine : std::string();
    theApp.InitInstance();
    return theApp.ExitInstance();
}
