/*
 * Paints the installer's pictures in code, each into a fixed-size image that is returned to the
 * caller. LanguageButton draws one bevelled button in the state asked for, while Welcome and Icon
 * place other art around the handheld that DrawHandheld paints. Painting order matters, since
 * later shapes cover earlier ones. DrawHandheld leaves its own pen and brush set in the painter,
 * so callers set theirs afterwards.
 */
#include "resources/art/pictures.h"

#include <QFont>
#include <QFontMetrics>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

namespace art {
namespace {

const QColor kFace(212, 208, 200);
const QColor kLight(255, 255, 255);
const QColor kShadow(128, 128, 128);
const QColor kDark(64, 64, 64);
const QColor kAccent(0, 84, 166); // the Trellan blue
const QColor kCase(52, 58, 66);   // the handheld's case
const QColor kLcd(178, 196, 160); // its screen
const QColor kLcdInk(40, 52, 36);

// Sizes are in pixels, not points, so text keeps its place in these fixed-size images whatever the
// screen's resolution.
QFont Font(int pixelSize, bool bold) {
    QFont f("DejaVu Sans");
    f.setPixelSize(pixelSize);
    f.setBold(bold);
    f.setHintingPreference(QFont::PreferFullHinting);
    return f;
}

// A small handheld drawn in `r`: case, screen with a few rows, keys below.
void DrawHandheld(QPainter& p, const QRectF& r, bool withText) {
    QLinearGradient body(r.topLeft(), r.bottomRight());
    body.setColorAt(0, kCase.lighter(135));
    body.setColorAt(1, kCase);
    p.setPen(QPen(kCase.darker(160), 1));
    p.setBrush(body);
    p.drawRoundedRect(r, r.width() * 0.12, r.width() * 0.12);

    // The margin is 12% of the width on each side: for the 48-wide handheld in Welcome it is 5.76,
    // leaving a screen 36.48 wide.
    const double m = r.width() * 0.12;
    QRectF screen(r.left() + m, r.top() + m, r.width() - 2 * m, r.height() * 0.52);
    p.setPen(QPen(kCase.darker(200), 1));
    p.setBrush(kLcd);
    p.drawRect(screen);
    p.setPen(Qt::NoPen);
    p.setBrush(kLcdInk);
    if (withText) {
        // Text needs a pen, while the rows below are filled by the brush alone, so the pen is set
        // for the name and removed again.
        p.setPen(kLcdInk);
        p.setFont(Font(int(screen.height() * 0.28), true));
        p.drawText(screen.adjusted(3, 2, -3, -screen.height() * 0.5),
                   Qt::AlignLeft | Qt::AlignVCenter, "QEVO");
        p.setPen(Qt::NoPen);
        const double rowH = screen.height() * 0.1;
        for (int i = 0; i < 3; ++i) {
            // Rows start at 55, 70 and 85% of the screen's height and are 10% high, so the last
            // ends at 95%, inside the screen.
            double y = screen.top() + screen.height() * (0.55 + 0.15 * i);
            p.drawRect(QRectF(screen.left() + 4, y, screen.width() * (0.7 - 0.15 * i), rowH));
        }
    } else {
        for (int i = 0; i < 3; ++i) {
            // Without the name the rows spread over the screen, starting at 20, 45 and 70% of its
            // height.
            double y = screen.top() + screen.height() * (0.2 + 0.25 * i);
            p.drawRect(QRectF(screen.left() + 2, y, screen.width() * (0.75 - 0.2 * i),
                              screen.height() * 0.12));
        }
    }

    // Keys: rows of small rounded keys under the screen.
    const double keysTop = screen.bottom() + r.height() * 0.07;
    const int rows = withText ? 3 : 2, cols = 4;
    // Key cells share what is left below the screen, less a bottom margin. In Icon's 30-high
    // handheld that is about 8.2 pixels, or 4.1 for each of two rows.
    const double kw = (r.width() - 2 * m) / cols, kh = (r.bottom() - m * 0.8 - keysTop) / rows;
    p.setBrush(kCase.lighter(190));
    p.setPen(QPen(kCase.darker(150), 0.6));
    for (int y = 0; y < rows; ++y)
        for (int x = 0; x < cols; ++x) {
            QRectF key(r.left() + m + x * kw + kw * 0.12, keysTop + y * kh + kh * 0.15, kw * 0.76,
                       kh * 0.7);
            // The last key of the top row is the accent one; the brush is set back after each key
            // so the next is plain.
            if (y == 0 && x == cols - 1)
                p.setBrush(kAccent.lighter(130));
            p.drawRoundedRect(key, 1.5, 1.5);
            p.setBrush(kCase.lighter(190));
        }
}

} // namespace

QImage LanguageButton(const QString& language, ButtonState state) {
    QImage img(480, 30, QImage::Format_ARGB32_Premultiplied);
    img.fill(kFace);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing, false);
    const bool down = state == ButtonState::Down;
    const QRect r = img.rect();

    QLinearGradient face(0, 0, 0, r.height());
    // Pressed, the face is darker at the top; otherwise it is lighter there.
    face.setColorAt(0, down ? kFace.darker(108) : kFace.lighter(108));
    face.setColorAt(1, down ? kFace : kFace.darker(104));
    p.fillRect(r.adjusted(2, 2, -2, -2), face);

    // Classic bevel: light top-left and dark bottom-right when up, swapped when pressed.
    auto line = [&](QColor c, int x1, int y1, int x2, int y2) {
        p.setPen(c);
        p.drawLine(x1, y1, x2, y2);
    };
    // QRect's right and bottom are the last pixels inside, here 479 and 29, so these lines stay
    // within the image.
    const int R = r.right(), B = r.bottom();
    line(Qt::black, 0, B, R, B);
    line(Qt::black, R, 0, R, B);
    line(down ? kShadow : kLight, 0, 0, R - 1, 0);
    line(down ? kShadow : kLight, 0, 0, 0, B - 1);
    line(down ? kLight : kShadow, 1, B - 1, R - 1, B - 1);
    line(down ? kLight : kShadow, R - 1, 1, R - 1, B - 1);

    // Mark and name move one pixel right and down when pressed, as if the face had sunk.
    const int shift = down ? 1 : 0;
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setRenderHint(QPainter::TextAntialiasing, true);

    // The mark and the name sit together in the middle of the button.
    const QFont nameFont = Font(15, true);
    const int nameWidth = QFontMetrics(nameFont).horizontalAdvance(language);
    const int markWidth = 26, gap = 10;
    // Mark, gap and name are centred as one group. For a name 60 pixels wide that is (480 - 96) /
    // 2 = 192, and the name starts at 228.
    const int left = (r.width() - (markWidth + gap + nameWidth)) / 2;

    // A speech-bubble mark says "language" without words.
    QRectF bubble(left + shift, 6 + shift, markWidth, 16);
    QPainterPath path;
    path.addRoundedRect(bubble, 5, 5);
    QPolygonF tail;
    tail << QPointF(bubble.left() + 6, bubble.bottom() - 1)
         << QPointF(bubble.left() + 4, bubble.bottom() + 5)
         << QPointF(bubble.left() + 12, bubble.bottom() - 1);
    path.addPolygon(tail);
    path.setFillRule(Qt::WindingFill);
    p.setPen(Qt::NoPen);
    p.setBrush(kAccent);
    p.drawPath(path.simplified());
    p.setPen(kLight);
    p.setFont(Font(10, true));
    p.drawText(bubble, Qt::AlignCenter, "Aa");

    const bool focused = state == ButtonState::Focused;
    p.setPen(focused ? kAccent.darker(130) : Qt::black);
    p.setFont(nameFont);
    const int textLeft = left + markWidth + gap;
    p.drawText(QRect(textLeft + shift, shift, nameWidth + 2, r.height()),
               Qt::AlignVCenter | Qt::AlignLeft, language);

    if (focused) {
        // A dotted focus frame inside the bevel, as a focused push button shows it, and the
        // name underlined in the product's blue.
        p.setRenderHint(QPainter::Antialiasing, false);
        p.setPen(QPen(Qt::black, 1, Qt::DotLine));
        p.setBrush(Qt::NoBrush);
        p.drawRect(r.adjusted(4, 4, -6, -6));
        p.setPen(QPen(kAccent, 2));
        // No shift is needed, since a focused button is not a pressed one.
        p.drawLine(textLeft, 24, textLeft + nameWidth, 24);
    }
    return img;
}

QImage Welcome() {
    QImage img(156, 80, QImage::Format_ARGB32_Premultiplied);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setRenderHint(QPainter::TextAntialiasing, true);

    QLinearGradient sky(0, 0, 0, 80);
    sky.setColorAt(0, QColor(232, 240, 250));
    sky.setColorAt(1, QColor(196, 214, 236));
    // Covers every pixel, which matters because a new QImage starts uninitialised.
    p.fillRect(img.rect(), sky);

    // The cable from the handheld's port, curving off to the PC at the right.
    QPainterPath cable;
    cable.moveTo(46, 58);
    cable.cubicTo(70, 74, 96, 40, 120, 58);
    cable.lineTo(150, 58);
    p.setPen(QPen(QColor(60, 60, 70), 3, Qt::SolidLine, Qt::RoundCap));
    p.setBrush(Qt::NoBrush);
    p.drawPath(cable);
    // The 9-pin plug at the cable's end.
    p.setPen(QPen(QColor(40, 40, 48), 1));
    p.setBrush(QColor(150, 154, 162));
    p.drawRoundedRect(QRectF(138, 52, 14, 12), 2, 2);

    // Drawn after the cable, so the case hides the cable's start at (46, 58).
    DrawHandheld(p, QRectF(8, 6, 48, 68), true);

    p.setPen(kAccent.darker(120));
    p.setFont(Font(15, true));
    p.drawText(QRectF(62, 8, 92, 20), Qt::AlignLeft | Qt::AlignVCenter, "Trellan");
    p.setFont(Font(13, true));
    p.setPen(QColor(40, 40, 48));
    p.drawText(QRectF(62, 26, 92, 16), Qt::AlignLeft | Qt::AlignVCenter, "100");
    p.setFont(Font(9, false));
    p.setPen(QColor(70, 80, 96));
    p.drawText(QRectF(62, 41, 92, 12), Qt::AlignLeft | Qt::AlignVCenter, "Software Installer");
    return img;
}

QImage Icon() {
    QImage img(32, 32, QImage::Format_ARGB32_Premultiplied);
    // The new image holds undefined pixels, and the parts not painted must come out transparent.
    img.fill(Qt::transparent);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing, true);
    DrawHandheld(p, QRectF(4, 1, 19, 30), false);
    // An arrow into the device: installing.
    QPainterPath arrow;
    arrow.moveTo(31, 14);
    arrow.lineTo(23, 8);
    arrow.lineTo(23, 12);
    arrow.lineTo(17, 12);
    arrow.lineTo(17, 16);
    arrow.lineTo(23, 16);
    arrow.lineTo(23, 20);
    arrow.closeSubpath();
    QTransform flip; // pointing left, into the handheld
    // Each x becomes 48 - x: the tip moves from 31 to 17, over the case, and the tail from 17 to
    // 31, while y is unchanged.
    flip.translate(48, 0);
    flip.scale(-1, 1);
    p.setPen(QPen(kAccent.darker(150), 1));
    p.setBrush(QColor(255, 196, 0));
    p.drawPath(flip.map(arrow));
    return img;
}

} // namespace art
