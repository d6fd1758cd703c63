#include "platform/qt/help_window.h"

#include "platform/run_state.h"
#include "platform/ui_hooks.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QKeyEvent>
#include <QPointer>
#include <QScreen>
#include <QTextBrowser>
#include <QUrl>
#include <QWindow>

namespace qtui {
namespace {

// The help window: a text browser that Esc closes, as the old help window did.
class CHelpBrowser : public QTextBrowser {
  public:
    CHelpBrowser() { setAttribute(Qt::WA_DeleteOnClose); }

  protected:
    void keyPressEvent(QKeyEvent* e) override {
        if (e->key() == Qt::Key_Escape && e->modifiers() == Qt::NoModifier) {
            close();
            return;
        }
        QTextBrowser::keyPressEvent(e);
    }
};

QPointer<QTextBrowser> g_help;
QString g_folder; // the language module's folder, told once at start-up

QString HelpFilePath() {
    const QString name = QString::fromUtf8(platform::g_run.m_szHelpPath);
    if (name.isEmpty())
        return QString();
    if (QFileInfo(name).isAbsolute())
        return name;
    // The name belongs to the module's folder, whatever the current directory is now (the
    // main window moves into the package folder); before a module is chosen, the current
    // directory stands for it.
    return (g_folder.isEmpty() ? QDir::current() : QDir(g_folder)).absoluteFilePath(name);
}

// Beside the dialog that asked for help, on the right where the screen has room, else on
// the left, else over the dialog; never off the screen.
void PlaceBeside(QWidget& help, QWidget* owner) {
    QScreen* screen = owner ? owner->screen() : QApplication::primaryScreen();
    if (screen == nullptr)
        return;
    const QRect area = screen->availableGeometry();
    const QSize size = help.size();
    QRect place(QPoint(0, 0), size);
    if (owner == nullptr || !owner->isVisible()) {
        place.moveCenter(area.center());
    } else {
        const QRect own = owner->frameGeometry();
        place.moveTop(own.top());
        place.moveLeft(own.right() + 1);
        if (place.right() > area.right()) {
            place.moveRight(own.left() - 1);
            if (place.left() < area.left())
                place.moveCenter(own.center());
        }
    }
    place.moveLeft(std::max(area.left(), std::min(place.left(), area.right() - size.width())));
    place.moveTop(std::max(area.top(), std::min(place.top(), area.bottom() - size.height())));
    help.move(place.topLeft());
}

} // namespace

const char* HelpAnchorPrefix() {
    return "context";
}

QTextBrowser* HelpWindow() {
    return g_help.data();
}

void SetHelpFolder(const std::string& folder) {
    g_folder = folder.empty() ? QString() : QDir(QString::fromStdString(folder)).absolutePath();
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
    QWidget* owner = platform::g_run.m_pMainWnd ? platform::g_run.m_pMainWnd->window() : nullptr;
    const bool fresh = !g_help;
    if (fresh) {
        g_help = new CHelpBrowser;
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
    if (fresh)
        PlaceBeside(*g_help, owner);
    // The help stays usable beside the modal dialog that asked for it.
    g_help->winId();
    if (owner)
        if (QWindow* window = g_help->windowHandle())
            window->setTransientParent(owner->windowHandle());
    g_help->show();
    g_help->raise();
    g_help->activateWindow();
}

} // namespace qtui
