// qevo-screenshot FILE.png [WINDOW]: saves a picture of the whole screen of $DISPLAY, or of
// one window (an X window id, decimal or 0x hex). The demo uses it under Xvfb to show what
// the installer looked like.
#include <QGuiApplication>
#include <QPixmap>
#include <QScreen>

#include <cstdio>

int main(int argc, char** argv) {
    if (argc != 2 && argc != 3) {
        std::fprintf(stderr, "usage: qevo-screenshot FILE.png [WINDOW]\n");
        return 2;
    }
    QGuiApplication app(argc, argv);
    QScreen* screen = QGuiApplication::primaryScreen();
    if (screen == nullptr) {
        std::fprintf(stderr, "qevo-screenshot: no screen\n");
        return 1;
    }
    WId window = 0;
    if (argc == 3) {
        bool ok = false;
        window = static_cast<WId>(QString::fromLocal8Bit(argv[2]).toULongLong(&ok, 0));
        if (!ok) {
            std::fprintf(stderr, "qevo-screenshot: not a window id: %s\n", argv[2]);
            return 2;
        }
    }
    const QPixmap picture = screen->grabWindow(window);
    if (picture.isNull() || !picture.save(QString::fromLocal8Bit(argv[1]), "PNG")) {
        std::fprintf(stderr, "qevo-screenshot: cannot save %s\n", argv[1]);
        return 1;
    }
    return 0;
}
