#pragma once
// The pictures of the language module, drawn with QPainter.
#include <QImage>
#include <QString>

namespace art {

enum class ButtonState { Up, Down, Focused };

// The module's language button, 480 by 30, reading `language`.
QImage LanguageButton(const QString& language, ButtonState state);
// The welcome picture, 156 by 80: the Trellan 100 beside its cable.
QImage Welcome();
// The program icon, 32 by 32.
QImage Icon();

} // namespace art
