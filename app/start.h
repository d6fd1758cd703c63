#pragma once
// The windowed program's start, for main and for the tests: needs a QApplication.
#include <string>

// Installs the window hooks, registers the messages, chooses the language module and runs
// the program; returns the exit code.
int RunInstaller(const std::string& commandLine);
// A command line that is "--help" alone asks for the usage, not for a module of that name.
bool IsHelpRequest(int argc, char** argv);
extern const char* const kInstallerUsage;
// The module path of a command line: the arguments joined by spaces, as one text.
std::string CommandLineOf(int argc, char** argv);
