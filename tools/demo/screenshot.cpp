// qevo-screenshot FILE.png [WINDOW]: saves a picture of the whole screen of $DISPLAY, or of
// one window (an X window id, decimal or 0x hex), or of an area of the screen (a window with
// the frame its window manager drew). The demo uses it under Xvfb to show what the installer
// looked like.
//
// qevo-screenshot --units FONT SIZE: prints the dialog base units of a template font ("w h")
// and the height of a list-box row in it, as the installer measures them, so that the demo's
// walk can click controls at their places in dialog units.
#include "platform/dialog_template.h"
#include "platform/qt/controls.h"
#include "platform/qt/dialog.h"

#include <QApplication>
#include <QPixmap>
#include <QRect>
#include <QScreen>

#include <cstdio>
#include <cstdlib>

namespace {

int PrintUnits(const char* fontName, const char* size) {
    res::DialogTemplate t;
    t.fontName = fontName;
    t.fontSize = static_cast<uint16_t>(std::atoi(size));
    const QFont font = TemplateFont(t);
    int w = 0, h = 0;
    DialogBaseUnits(font, w, h);
    CListBox list(nullptr, 0, false, false, nullptr);
    list.setFont(font);
    list.AddString("Chess");
    const int row = list.sizeHintForRow(0);
    std::printf("%d %d %d\n", w, h, row);
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    if (argc == 4 && std::string(argv[1]) == "--units") {
        QApplication app(argc, argv);
        return PrintUnits(argv[2], argv[3]);
    }
    if (argc != 2 && argc != 3 && !(argc == 7 && std::string(argv[2]) == "--area")) {
        std::fprintf(stderr, "usage: qevo-screenshot FILE.png [WINDOW]\n"
                             "       qevo-screenshot FILE.png --area X Y WIDTH HEIGHT\n"
                             "       qevo-screenshot --units FONT SIZE\n");
        return 2;
    }
    QGuiApplication app(argc, argv);
    QScreen* screen = QGuiApplication::primaryScreen();
    if (screen == nullptr) {
        std::fprintf(stderr, "qevo-screenshot: no screen\n");
        return 1;
    }
    WId window = 0;
    QRect area;
    if (argc == 7 && std::string(argv[2]) == "--area") {
        area = QRect(std::atoi(argv[3]), std::atoi(argv[4]), std::atoi(argv[5]), std::atoi(argv[6]));
        argc = 2;
    }
    if (argc == 3) {
        bool ok = false;
        window = static_cast<WId>(QString::fromLocal8Bit(argv[2]).toULongLong(&ok, 0));
        if (!ok) {
            std::fprintf(stderr, "qevo-screenshot: not a window id: %s\n", argv[2]);
            return 2;
        }
    }
    const QPixmap picture = area.isValid()
                                ? screen->grabWindow(0, area.x(), area.y(), area.width(),
                                                     area.height())
                                : screen->grabWindow(window);
    if (picture.isNull() || !picture.save(QString::fromLocal8Bit(argv[1]), "PNG")) {
        std::fprintf(stderr, "qevo-screenshot: cannot save %s\n", argv[1]);
        return 1;
    }
    return 0;
}
