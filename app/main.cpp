// The installer program. Its whole command line, when there is one, is the path of a
// language module to use instead of searching for one; --help alone prints the usage.
#include "app/start.h"

#include <QApplication>

#include <cstdio>

int main(int argc, char** argv) {
    // Answered before any window: asking for help needs no display.
    if (IsHelpRequest(argc, argv)) {
        std::fputs(kInstallerUsage, stdout);
        return std::fflush(stdout) == 0 ? 0 : 1;
    }
    QApplication app(argc, argv);
    return RunInstaller(CommandLineOf(argc, argv));
}
