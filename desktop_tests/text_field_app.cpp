// A window with one text field, the foreground application of the in-place calculation
// tests. Starts with argv[1] in the field, all of it selected, and prints the field's text
// as one line on standard output at the start and after every change.

#include <QApplication>
#include <QLineEdit>
#include <cstdio>

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QLineEdit field(argc > 1 ? QString::fromUtf8(argv[1]) : QString());
  field.setWindowTitle("text field");
  field.setMinimumWidth(300);
  const auto print = [](const QString& text) {
    std::printf("text: %s\n", text.toUtf8().constData());
    std::fflush(stdout);
  };
  QObject::connect(&field, &QLineEdit::textChanged, print);
  field.selectAll();
  field.show();
  print(field.text());
  return app.exec();
}
