// Writes the program's icon files for the icon theme: NAME.svg and SIZE/NAME.png for each
// SIZE given, drawn from the same drawing as the window's icon.
#include <QImage>
#include <QString>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "shell/program_icon.h"

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: make_icons OUTPUT-FOLDER NAME SIZE...\n");
    return 2;
  }
  const std::filesystem::path out = argv[1];
  const std::string name = argv[2];
  std::filesystem::create_directories(out);
  std::ofstream svg(out / (name + ".svg"), std::ios::binary);
  svg << sumlet::ProgramIconSvg();
  if (!svg.flush()) {
    std::fprintf(stderr, "make_icons: cannot write %s.svg\n", name.c_str());
    return 1;
  }
  for (int arg = 3; arg < argc; ++arg) {
    const int size = std::atoi(argv[arg]);
    const std::filesystem::path folder = out / std::to_string(size);
    std::filesystem::create_directories(folder);
    const std::filesystem::path png = folder / (name + ".png");
    if (!sumlet::ProgramIconImage(size).save(QString::fromStdString(png.string()), "PNG")) {
      std::fprintf(stderr, "make_icons: cannot write %s\n", png.c_str());
      return 1;
    }
  }
  return 0;
}
