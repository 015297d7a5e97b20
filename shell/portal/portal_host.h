#pragma once

// Where the desktop portal asks programs that are not sandboxed to say which application they
// are (org.freedesktop.host.portal.Registry), before any other call on the connection: the
// application id names the desktop entry, so that the desktop's dialogs and settings show
// the program's name and icon.

#include <QDBusConnection>
#include <QObject>
#include <QString>
#include <functional>

namespace sumlet {

// Registers `appId` and calls `then` once the portal has answered; a portal without the
// registry (an error) is no reason to stop. `then` is not called once `context` is gone.
void RegisterPortalHost(const QDBusConnection& bus, const QString& appId, QObject* context,
                        std::function<void()> then);

}  // namespace sumlet
