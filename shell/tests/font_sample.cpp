// Draws a lowercase "m" in the pad's and in the window's font into FOLDER/pad.png and
// FOLDER/window.png, and prints for each the family and pixel size chosen and the desktop's
// pixel size: "pad FAMILY|PIXELS|DESKTOP_PIXELS". The fonts follow the environment.
#include <QApplication>
#include <QFontDatabase>
#include <QFontInfo>
#include <QImage>
#include <QPainter>
#include <cstdio>

#include "shell/fonts.h"

namespace {

bool Sample(const char* name, const QFont& chosen, const QFont& desktop, const QString& folder) {
  const QFontInfo info(chosen);
  std::printf("%s %s|%d|%d\n", name, qPrintable(info.family()), info.pixelSize(),
              QFontInfo(desktop).pixelSize());
  QImage image(64, 64, QImage::Format_RGB32);
  image.fill(Qt::white);
  QPainter painter(&image);
  painter.setFont(chosen);
  painter.setPen(Qt::black);
  painter.drawText(16, 48, QStringLiteral("m"));
  painter.end();
  return image.save(folder + '/' + name + ".png");
}

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  if (argc != 2) return 2;
  const QString folder = QString::fromLocal8Bit(argv[1]);
  const QFont fixed = QFontDatabase::systemFont(QFontDatabase::FixedFont);
  const bool written =
      Sample("pad", sumlet::PadFont(), fixed, folder) &&
      Sample("window", sumlet::WindowFont(QApplication::font()), QApplication::font(), folder);
  return written ? 0 : 1;
}
