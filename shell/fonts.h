#pragma once

#include <QFont>

namespace sumlet {

// The desktop's fixed-pitch font for the pad, at a size where Latin letters keep their stems.
QFont PadFont();

// `desktopFont` (the application's font) for the window's labels and fields, likewise.
QFont WindowFont(const QFont& desktopFont);

// `font` enlarged until a lowercase "m" is at least 7 pixels wide; the family stays the one
// fontconfig chose for the language.
QFont WithRoomForStems(QFont font);

}  // namespace sumlet
