// A window whose texts the translation check reads; never compiled.
#include <QObject>

class Window : public QObject {
  Q_OBJECT

 public:
  void Build() {
    tr("訳のあるテキスト");
    tr("訳が未完成のテキスト");
    tr("訳のないテキスト");
  }
};
