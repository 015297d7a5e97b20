#pragma once

// The desktop portal's request pattern: a method returns the path of a Request object at
// once, and the outcome arrives later in that object's Response signal, after the user has
// answered whatever dialog the desktop shows.

#include <QDBusConnection>
#include <QDBusMessage>
#include <QObject>
#include <QString>
#include <QVariantList>
#include <QVariantMap>
#include <functional>

namespace sumlet {

// Signals are taken only from the owner of this name: another program on the session bus
// cannot answer a request or press a hotkey in the portal's place.
inline constexpr char kPortalService[] = "org.freedesktop.portal.Desktop";
inline constexpr char kPortalPath[] = "/org/freedesktop/portal/desktop";

// How a portal request ended.
struct PortalResponse {
  enum Code : unsigned { kSuccess = 0, kCancelled = 1, kOther = 2 };
  unsigned code = kOther;
  QVariantMap results;
  // The D-Bus error name when the call itself failed (no portal, no such interface...).
  QString error;
};

// True for the errors that mean the session bus has no portal at all.
bool IsNoPortalError(const QString& errorName);

// An object path that a portal hands over: the documentation says "o", some portals send "s".
QString ObjectPathOf(const QVariant& value);

// The unique-name part of request and session paths: ":1.42" becomes "1_42".
QString PortalSender(const QDBusConnection& bus);

// A token for handle_token and session_handle_token: unique within this process.
QString PortalToken();

// Asks the portal to close `session` without waiting for it.
void ClosePortalSession(QDBusConnection& bus, const QString& session);

// Calls `method` of the portal's `interface` with `arguments`, whose last one is the options
// map (handle_token is added), and calls `done` once with the response. Subscribes to the
// Response signal before the call, as the portal recommends, and follows the handle that the
// call returns when an older portal chose another. Owned by `context`: when that goes first,
// `done` is never called.
class PortalRequest : public QObject {
  Q_OBJECT

 public:
  static void Call(const QDBusConnection& bus, const QString& interface, const QString& method,
                   QVariantList arguments, QObject* context,
                   std::function<void(const PortalResponse&)> done);

 private slots:
  void Response(const QDBusMessage& message);

 private:
  PortalRequest(const QDBusConnection& bus, QObject* context,
                std::function<void(const PortalResponse&)> done);
  void Listen(const QString& path);
  void Finish(const PortalResponse& response);

  QDBusConnection bus_;
  QString path_;
  std::function<void(const PortalResponse&)> done_;
  bool finished_ = false;
};

}  // namespace sumlet
