#include "platform/qt/help_window.h"

#include "app/installer_app.h"
#include "platform/ui_hooks.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QPointer>
#include <QTextBrowser>
#include <QUrl>
#include <QWindow>

namespace qtui {
namespace {
QPointer<QTextBrowser> g_help;

QString HelpFilePath() {
    const QString name = QString::fromUtf8(theApp.m_szHelpPath);
    if (name.isEmpty())
        return QString();
    // The name is relative to the module's folder, which is the current directory.
    return QFileInfo(name).isAbsolute() ? name : QDir::current().absoluteFilePath(name);
}
} // namespace

const char* HelpAnchorPrefix() {
    return "context";
}

QTextBrowser* HelpWindow() {
    return g_help.data();
}

void ShowHelp(unsigned context) {
    if (context == ui::kHelpQuit) {
        if (g_help) {
            g_help->close();
            g_help->deleteLater();
            g_help = nullptr;
        }
        return;
    }
    if (!g_help) {
        g_help = new QTextBrowser;
        g_help->setAttribute(Qt::WA_DeleteOnClose);
        g_help->setOpenExternalLinks(false);
        g_help->resize(560, 480);
    }
    const QString path = HelpFilePath();
    if (path.isEmpty() || !QFileInfo(path).isFile()) {
        g_help->setWindowTitle(QStringLiteral("Help"));
        g_help->setPlainText(QStringLiteral("Cannot find the help file '%1'.").arg(path));
    } else {
        QUrl url = QUrl::fromLocalFile(path);
        url.setFragment(QStringLiteral("%1%2").arg(QLatin1String(HelpAnchorPrefix())).arg(context));
        g_help->setSource(url, QTextDocument::HtmlResource);
        g_help->scrollToAnchor(url.fragment());
        g_help->setWindowTitle(g_help->documentTitle().isEmpty() ? QFileInfo(path).fileName()
                                                                 : g_help->documentTitle());
    }
    // The help stays usable beside the modal dialog that asked for it.
    g_help->winId();
    if (QWidget* owner = theApp.m_pMainWnd)
        if (QWindow* window = g_help->windowHandle())
            window->setTransientParent(owner->window()->windowHandle());
    g_help->show();
    g_help->raise();
}

} // namespace qtui
