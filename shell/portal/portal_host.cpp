/*
 * Sends one asynchronous Register call and goes on to `then` when it is answered, without looking
 * at whether the answer is an error.
 */
#include "shell/portal/portal_host.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>

#include "shell/portal/portal_request.h"

namespace sumlet {

void RegisterPortalHost(const QDBusConnection& bus, const QString& appId, QObject* context,
                        std::function<void()> then) {
  QDBusMessage message = QDBusMessage::createMethodCall(
      QString::fromLatin1(kPortalService), QString::fromLatin1(kPortalPath),
      QStringLiteral("org.freedesktop.host.portal.Registry"), QStringLiteral("Register"));
  message.setArguments({appId, QVariantMap()});
  // `context` is both the watcher's parent and the connection's receiver, so its destruction also
  // drops the pending continuation.
  auto* call = new QDBusPendingCallWatcher(bus.asyncCall(message), context);
  QObject::connect(call, &QDBusPendingCallWatcher::finished, context,
                   [then = std::move(then)](QDBusPendingCallWatcher* done) {
                     done->deleteLater();
                     if (then) then();
                   });
}

}  // namespace sumlet
