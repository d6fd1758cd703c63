// The installer program. Its whole command line, when there is one, is the path of a
// language module to use instead of searching for one.
#include "app/start.h"

#include <QApplication>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    return RunInstaller(CommandLineOf(argc, argv));
}
