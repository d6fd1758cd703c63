#pragma once
// The windowed program's start, for main and for the tests: needs a QApplication.
#include <string>

// Installs the window hooks, registers the messages, chooses the language module and runs
// the program; returns the exit code.
int RunInstaller(const std::string& commandLine);
// A command line that is "--help" or "-h" alone asks for the usage, not for a module of that name.
bool IsHelpRequest(int argc, char** argv);
extern const char* const kInstallerUsage;
// What the program says, on stderr, when the window system cannot be reached.
extern const char* const kNoDisplayMessage;
// The absolute path of the package file or folder a command line names, as "Open with"
// hands it over; empty when it names neither (it is then a module path).
std::string PackagePathOf(const std::string& commandLine);
// The module path of a command line: the arguments joined by spaces, as one text.
std::string CommandLineOf(int argc, char** argv);
