// A window with one text field, the foreground application of the in-place calculation
// tests and benchmark:
//   text_field_app [--key-delay MS] [--commands] [--preedit] [TEXT]
// Starts with TEXT in the field, all of it selected, and prints the field's text as one line
// ("text: ...") on standard output at the start and after every change. --preedit prints an
// input method's composition ("preedit: ...") whenever it changes. --key-delay makes it
// a slow application: it spends MS milliseconds on every key event before handling it.
// --commands reads lines from standard input: "set TEXT" puts TEXT into the field, all
// selected, and answers "ready: TEXT". A change of the window's property SUMLET_SYNC is
// answered with "synced": X events reach the program in order, so by then it has handled
// every key sent before the change.

#include <unistd.h>
#include <xcb/xcb.h>

#include <QAbstractNativeEventFilter>
#include <QApplication>
#include <QInputMethodEvent>
#include <QLineEdit>
#include <QSocketNotifier>
#include <QThread>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

class SlowKeys : public QObject {
 public:
  explicit SlowKeys(int milliseconds) : milliseconds_(milliseconds) {}

 protected:
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease) {
      QThread::msleep(milliseconds_);
    }
    return false;
  }

 private:
  int milliseconds_;
};

class SyncAnswer : public QAbstractNativeEventFilter {
 public:
  bool nativeEventFilter(const QByteArray& type, void* message, qintptr*) override {
    if (type != "xcb_generic_event_t") return false;
    const auto* event = static_cast<const xcb_generic_event_t*>(message);
    if ((event->response_type & 0x7f) != XCB_PROPERTY_NOTIFY) return false;
    const auto* change = static_cast<const xcb_property_notify_event_t*>(message);
    if (change->atom == SyncAtom()) {
      std::printf("synced\n");
      std::fflush(stdout);
    }
    return false;
  }

 private:
  xcb_atom_t SyncAtom() {
    if (atom_ != XCB_ATOM_NONE) return atom_;
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    if (x11 == nullptr) return XCB_ATOM_NONE;
    xcb_connection_t* connection = x11->connection();
    auto* reply = xcb_intern_atom_reply(connection,
                                        xcb_intern_atom(connection, 0, 11, "SUMLET_SYNC"), nullptr);
    if (reply) atom_ = reply->atom;
    std::free(reply);
    return atom_;
  }

  xcb_atom_t atom_ = XCB_ATOM_NONE;
};

void PrintLine(const char* label, const QString& text) {
  std::printf("%s: %s\n", label, text.toUtf8().constData());
  std::fflush(stdout);
}

class PreeditLog : public QObject {
 protected:
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() != QEvent::InputMethod) return false;
    const QString preedit = static_cast<QInputMethodEvent*>(event)->preeditString();
    if (preedit != last_) PrintLine("preedit", preedit);
    last_ = preedit;
    return false;
  }

 private:
  QString last_;
};

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  int keyDelay = 0;
  bool commands = false;
  bool preedit = false;
  QString initial;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--key-delay") == 0 && i + 1 < argc) {
      keyDelay = std::atoi(argv[++i]);
    } else if (std::strcmp(argv[i], "--commands") == 0) {
      commands = true;
    } else if (std::strcmp(argv[i], "--preedit") == 0) {
      preedit = true;
    } else {
      initial = QString::fromUtf8(argv[i]);
    }
  }
  QLineEdit field(initial);
  field.setWindowTitle("text field");
  field.setMinimumWidth(300);
  SyncAnswer sync;
  app.installNativeEventFilter(&sync);
  SlowKeys slow(keyDelay);
  if (keyDelay > 0) field.installEventFilter(&slow);
  PreeditLog preeditLog;
  if (preedit) field.installEventFilter(&preeditLog);
  QObject::connect(&field, &QLineEdit::textChanged,
                   [](const QString& text) { PrintLine("text", text); });

  QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
  input.setEnabled(commands);
  std::string pending;
  QObject::connect(&input, &QSocketNotifier::activated, [&] {
    char chunk[256];
    const ssize_t n = read(STDIN_FILENO, chunk, sizeof chunk);
    if (n <= 0) {
      input.setEnabled(false);
      return;
    }
    pending.append(chunk, static_cast<std::size_t>(n));
    for (std::size_t end; (end = pending.find('\n')) != std::string::npos;) {
      const std::string line = pending.substr(0, end);
      pending.erase(0, end + 1);
      if (line.rfind("set ", 0) != 0) continue;
      field.setText(QString::fromUtf8(line.substr(4)));
      field.selectAll();
      PrintLine("ready", field.text());
    }
  });

  field.selectAll();
  field.show();
  PrintLine("text", field.text());
  return app.exec();
}
