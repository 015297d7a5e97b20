#pragma once

// The clipboard of a remote-desktop session through the desktop portal's Clipboard
// interface: the one way for a program on a Wayland session to read another application's
// clipboard while that application has the focus. Also the clipboard events the in-place
// calculation waits for: a new owner (SelectionOwnerChanged), the program's own ownership
// (SetSelection answered), and a request for the program's content (SelectionTransfer).

#include <QDBusConnection>
#include <QDBusMessage>
#include <QObject>
#include <QString>

#include "pad/in_place_calculation.h"
#include "shell/common/nested_wait.h"

namespace sumlet {

// How long a read of another application's clipboard may take: as long as Qt's own X11
// clipboard waits for the owner.
inline constexpr int kClipboardReadMilliseconds = 5000;

class PortalClipboard : public QObject, public ClipboardEvents {
  Q_OBJECT

 public:
  PortalClipboard(QDBusConnection bus, QString session, QObject* parent = nullptr);
  ~PortalClipboard() override;

  // Whether the portal on `bus` has the Clipboard interface at all (KDE Plasma 5.27's has
  // not); asks it, waiting at most a second.
  static bool Offered(QDBusConnection bus);

  // The clipboard's text; empty when there is none or the owner did not answer in time.
  QString ReadText();
  // Offers `text` as the clipboard's content; the portal asks for it when someone pastes.
  void SetText(const QString& text);

  void Mark() override;
  bool WaitForNewOwner(int limitMilliseconds) override;
  bool WaitUntilOwned(int limitMilliseconds) override;
  bool WaitForRequest(int limitMilliseconds) override;

 private slots:
  void SelectionOwnerChanged(const QDBusMessage& message);
  void SelectionTransfer(const QDBusMessage& message);

 private:
  QDBusMessage Call(const QString& method, const QVariantList& arguments) const;
  void Connect(bool on);

  QDBusConnection bus_;
  QString session_;
  QString content_;
  bool owned_ = false;
  int newOwners_ = 0;
  int requests_ = 0;
  NestedWait wait_;
};

}  // namespace sumlet
