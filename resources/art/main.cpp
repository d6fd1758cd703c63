// qevo-art FOLDER: draws the language module's pictures into FOLDER as PNG files.
#include "resources/art/pictures.h"

#include <QGuiApplication>
#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: qevo-art FOLDER\n");
        return 2;
    }
    if (!std::getenv("QT_QPA_PLATFORM"))
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QGuiApplication app(argc, argv);
    const QString dir = QString::fromLocal8Bit(argv[1]) + "/";
    // The strings of QEVESPAN are English, so its button reads "English".
    const QString language = "English";
    struct Out {
        const char* file;
        QImage image;
    } outs[] = {
        {"lanu.png", art::LanguageButton(language, art::ButtonState::Up)},
        {"land.png", art::LanguageButton(language, art::ButtonState::Down)},
        {"lanf.png", art::LanguageButton(language, art::ButtonState::Focused)},
        {"welcomeu.png", art::Welcome()},
        {"qevo.png", art::Icon()},
    };
    for (const auto& o : outs)
        if (!o.image.save(dir + o.file, "PNG")) {
            std::fprintf(stderr, "qevo-art: cannot write %s%s\n", argv[1], o.file);
            return 1;
        }
    return 0;
}
