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

#include <algorithm>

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

// The help's own size, and the narrowest and lowest it is made to stay beside a dialog.
constexpr int kHelpWidth = 560;
constexpr int kHelpHeight = 480;
constexpr int kNarrowest = 300;
constexpr int kLowest = 200;

QPointer<QWidget> g_placedFor; // the dialog the help was last placed beside

// Beside the dialog that asked for help, its frame touching the dialog's and never over it:
// on the right where the screen has room, else on the left, made narrower when neither side has its
// whole width; below or above when no side has room even for a narrow help; never off the screen.
void PlaceBeside(QWidget& help, QWidget* owner) {
    QScreen* screen = owner ? owner->screen() : QApplication::primaryScreen();
    if (screen == nullptr)
        return;
    const QRect area = screen->availableGeometry();
    g_placedFor = owner;
    if (owner == nullptr || !owner->isVisible()) {
        help.resize(std::min(kHelpWidth, area.width()), std::min(kHelpHeight, area.height()));
        QRect place(QPoint(0, 0), help.frameGeometry().size());
        place.moveCenter(area.center());
        help.move(place.topLeft());
        return;
    }
    const QRect own = owner->frameGeometry();
    // The window manager's frame around the help: its own once shown, else the dialog's.
    const QSize frame =
        help.isVisible() ? help.frameGeometry().size() - help.size() : own.size() - owner->size();
    const int fullWidth = kHelpWidth + frame.width();
    const int fullHeight = std::min(kHelpHeight + frame.height(), area.height());
    const int right = area.right() - own.right();
    const int left = own.left() - area.left();
    const int below = area.bottom() - own.bottom();
    const int above = own.top() - area.top();
    const int narrowest = kNarrowest + frame.width();
    const int lowest = kLowest + frame.height();

    QRect place;
    const int sideTop = std::max(area.top(), std::min(own.top(), area.bottom() + 1 - fullHeight));
    if (std::max(right, left) >= narrowest ||
        (std::max(below, above) < lowest && std::max(right, left) > frame.width())) {
        const bool onRight = right >= fullWidth || (left < fullWidth && right >= left);
        const int width = std::min(fullWidth, onRight ? right : left);
        const int x = onRight ? own.right() + 1 : own.left() - width;
        place = QRect(x, sideTop, width, fullHeight);
    } else {
        const bool onBelow = below >= fullHeight || below >= above;
        const int height = std::min(fullHeight, onBelow ? below : above);
        const int width = std::min(fullWidth, area.width());
        const int x = std::max(area.left(), std::min(own.left(), area.right() + 1 - width));
        const int y = onBelow ? own.bottom() + 1 : own.top() - height;
        place = QRect(x, y, width, height);
    }
    help.resize(std::max(1, place.width() - frame.width()),
                std::max(1, place.height() - frame.height()));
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
    // Placed when it opens, and again when another dialog asks or the help lies over it.
    if (fresh || owner != g_placedFor.data() ||
        (owner && g_help->frameGeometry().intersects(owner->frameGeometry())))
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
