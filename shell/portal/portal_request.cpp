/*
 * Carries one portal call from its method call to its Response signal. Call makes a PortalRequest,
 * subscribes at the path it expects the portal to use and sends the call without blocking. After
 * that either an error reply or the Response signal leads to Finish, which hands over the result
 * and schedules the object's deletion. The path is predicted from the caller's bus name and a
 * fresh token, so a Response that comes ahead of the method's reply still finds a listener.
 */
#include "shell/portal/portal_request.h"

#include <QDBusArgument>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QRandomGenerator>

namespace sumlet {

bool IsNoPortalError(const QString& errorName) {
  return errorName == QLatin1String("org.freedesktop.DBus.Error.ServiceUnknown") ||
         errorName == QLatin1String("org.freedesktop.DBus.Error.NameHasNoOwner") ||
         errorName == QLatin1String("org.freedesktop.DBus.Error.Disconnected");
}

// A value of neither type that cannot become a string gives an empty path, which callers take as
// "no handle".
QString ObjectPathOf(const QVariant& value) {
  if (value.userType() == qMetaTypeId<QDBusObjectPath>()) {
    return value.value<QDBusObjectPath>().path();
  }
  return value.toString();
}

QString PortalSender(const QDBusConnection& bus) {
  QString sender = bus.baseService();
  if (sender.startsWith(QLatin1Char(':'))) sender.remove(0, 1);
  return sender.replace(QLatin1Char('.'), QLatin1Char('_'));
}

// The counter alone makes tokens differ; the mask keeps the random part below 16777216. Letters,
// digits and underscores are what an object path element allows, and the token becomes one.
QString PortalToken() {
  static unsigned counter = 0;
  // Unguessable as well as unique, as the portal asks of tokens.
  return QStringLiteral("sumlet%1_%2")
      .arg(++counter)
      .arg(QRandomGenerator::global()->generate() & 0xFFFFFF);
}

PortalRequest::PortalRequest(const QDBusConnection& bus, QObject* context,
                             std::function<void(const PortalResponse&)> done)
    : QObject(context), bus_(bus), done_(std::move(done)) {}

void PortalRequest::Call(const QDBusConnection& bus, const QString& interface,
                         const QString& method, QVariantList arguments, QObject* context,
                         std::function<void(const PortalResponse&)> done) {
  auto* request = new PortalRequest(bus, context, std::move(done));
  const QString token = PortalToken();
  // The last argument must be the options map: any other value is taken off here and replaced by a
  // map with just handle_token.
  QVariantMap options = arguments.isEmpty() ? QVariantMap() : arguments.takeLast().toMap();
  options.insert(QStringLiteral("handle_token"), token);
  arguments.append(options);
  // Sender ":1.42" and token "sumlet1_77" give ".../request/1_42/sumlet1_77".
  request->Listen(QStringLiteral("/org/freedesktop/portal/desktop/request/%1/%2")
                      .arg(PortalSender(bus), token));

  QDBusMessage message = QDBusMessage::createMethodCall(
      QString::fromLatin1(kPortalService), QString::fromLatin1(kPortalPath), interface, method);
  message.setArguments(arguments);
  auto* watcher = new QDBusPendingCallWatcher(request->bus_.asyncCall(message), request);
  connect(watcher, &QDBusPendingCallWatcher::finished, request,
          [request](QDBusPendingCallWatcher* call) {
            call->deleteLater();
            const QDBusMessage reply = call->reply();
            if (reply.type() == QDBusMessage::ErrorMessage) {
              // After an error no Response will follow, so the request ends here; the error name
              // lets the caller apply IsNoPortalError.
              request->Finish({PortalResponse::kOther, {}, reply.errorName()});
              return;
            }
            const QString handle =
                reply.arguments().isEmpty() ? QString() : ObjectPathOf(reply.arguments().first());
            if (!handle.isEmpty() && handle != request->path_) request->Listen(handle);
          });
}

void PortalRequest::Listen(const QString& path) {
  if (!path_.isEmpty()) {
    bus_.disconnect(QString::fromLatin1(kPortalService), path_,
                    QStringLiteral("org.freedesktop.portal.Request"), QStringLiteral("Response"),
                    this, SLOT(Response(QDBusMessage)));
  }
  path_ = path;
  bus_.connect(QString::fromLatin1(kPortalService), path_,
               QStringLiteral("org.freedesktop.portal.Request"), QStringLiteral("Response"), this,
               SLOT(Response(QDBusMessage)));
}

void PortalRequest::Response(const QDBusMessage& message) {
  // Without arguments the code stays kOther, so a malformed signal does not pass for success.
  const QVariantList arguments = message.arguments();
  PortalResponse response;
  if (!arguments.isEmpty()) response.code = arguments.at(0).toUInt();
  if (arguments.size() > 1) response.results = qdbus_cast<QVariantMap>(arguments.at(1));
  Finish(response);
}

void PortalRequest::Finish(const PortalResponse& response) {
  if (finished_) return;
  finished_ = true;
  bus_.disconnect(QString::fromLatin1(kPortalService), path_,
                  QStringLiteral("org.freedesktop.portal.Request"), QStringLiteral("Response"),
                  this, SLOT(Response(QDBusMessage)));
  // Deletion waits for the event loop, so done_ can still run from this object.
  deleteLater();
  if (done_) done_(response);
}

void ClosePortalSession(QDBusConnection& bus, const QString& session) {
  bus.call(QDBusMessage::createMethodCall(QString::fromLatin1(kPortalService), session,
                                          QStringLiteral("org.freedesktop.portal.Session"),
                                          QStringLiteral("Close")),
           QDBus::NoBlock);
}

}  // namespace sumlet
