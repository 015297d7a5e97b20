#pragma once

#include <QIcon>
#include <QPalette>

namespace sumlet {

// The toolbar's image list, drawn here rather than shipped as files: 0 New, 1 Open, 2 Save,
// 3 decimal ("10"), 4 hexadecimal ("16"), 5 binary ("2"), 6 options (check boxes),
// 7 variables ("x="), 8 quick help ("?"), 9 calculation priority ("=" and the Enter arrow).
// Each icon has a 16 and a 32 pixel image, both pixel-exact. Any other index gives an empty
// icon. The inks follow `palette` (the application's without one).
QIcon ToolbarGlyph(int index);
QIcon ToolbarGlyph(int index, const QPalette& palette);

// A theme whose windows are dark: light glyphs and text on them.
bool IsDarkPalette(const QPalette& palette);

inline constexpr int kToolbarGlyphCount = 10;

// The program's own icon for the window and the notification area: a memo pad with the grey
// title strip and "=" on it, at 16, 22, 32 and 48 pixels.
QIcon ProgramIcon();

}  // namespace sumlet
