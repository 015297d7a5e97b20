#pragma once

#include <QColor>
#include <QIcon>
#include <QPalette>

class QToolBar;

namespace sumlet {

// The toolbar's image list, drawn here rather than shipped as files: 0 New, 1 Open, 2 Save,
// 3 decimal ("10"), 4 hexadecimal ("16"), 5 binary ("2"), 6 options (check boxes),
// 7 variables ("x="), 8 quick help ("?"), 9 calculation priority ("=" and the Enter arrow).
// Each icon is drawn at the size and device pixel ratio asked for, every art pixel a whole
// number of device pixels: 16 and 32 pixel images, and never shrunk to a slot a pixel or two
// short of 16. Any other index gives an empty icon. The inks follow `palette` (the
// application's without one).
QIcon ToolbarGlyph(int index);
QIcon ToolbarGlyph(int index, const QPalette& palette);

// A theme whose windows are dark: light glyphs and text on them.
bool IsDarkPalette(const QPalette& palette);

inline constexpr int kToolbarGlyphCount = 10;

// The WCAG contrast ratio of two colours, from 1 to 21.
double ContrastRatio(const QColor& a, const QColor& b);
// `wanted` when it stands out from `background` by `ratio` (at most 4.5); otherwise the
// colour nearest to it on the way to black or white that does.
QColor Legible(const QColor& wanted, const QColor& background, double ratio);

// Gives the toolbar's buttons room for the 16 pixel art on a short toolbar and has them draw
// it without smoothing, so that it is not resampled.
void KeepGlyphsSharp(QToolBar* toolBar);

// The program's own icon for the window and the notification area: a memo pad with the grey
// title strip and "=" on it, at 16, 22, 32 and 48 pixels.
QIcon ProgramIcon();

}  // namespace sumlet
