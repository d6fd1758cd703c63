// The installer program. Its whole command line, when there is one, is the path of a
// language module to use instead of searching for one; --help (or -h) alone prints the usage.
#include "app/start.h"

#include <QApplication>

#include <cstdio>
#include <cstdlib>

namespace {

QtMessageHandler g_toolkitHandler = nullptr;

// While the window system is being reached, the toolkit's own abort ("no Qt platform plugin
// could be initialized... Reinstalling the application may fix this problem") names no
// cause a user can act on: the program says there is no display and ends instead.
void StartupMessages(QtMsgType type, const QMessageLogContext& context, const QString& text) {
    if (type == QtFatalMsg) {
        std::fputs(kNoDisplayMessage, stderr);
        std::fflush(stderr);
        std::_Exit(1);
    }
    // The toolkit's warnings about the display stay quiet: the message above says it.
    if (type == QtWarningMsg && QString::fromUtf8(context.category ? context.category : "")
                                    .startsWith(QLatin1String("qt.qpa")))
        return;
    if (g_toolkitHandler)
        g_toolkitHandler(type, context, text);
    else
        std::fprintf(stderr, "%s\n", text.toLocal8Bit().constData());
}

} // namespace

int main(int argc, char** argv) {
    // Answered before any window: asking for help needs no display.
    if (IsHelpRequest(argc, argv)) {
        std::fputs(kInstallerUsage, stdout);
        return std::fflush(stdout) == 0 ? 0 : 1;
    }
    g_toolkitHandler = qInstallMessageHandler(StartupMessages);
    QApplication app(argc, argv);
    qInstallMessageHandler(g_toolkitHandler);
    return RunInstaller(CommandLineOf(argc, argv));
}
