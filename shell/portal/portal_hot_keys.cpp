#include "shell/portal/portal_hot_keys.h"

#include <QDBusArgument>
#include <QDBusMetaType>
#include <QDBusObjectPath>

#include "shell/portal/portal_request.h"
#include "shell/x11/virtual_keys.h"

namespace sumlet {
namespace {

constexpr char kInterface[] = "org.freedesktop.portal.GlobalShortcuts";

// One element of the a(sa{sv}) shortcut lists.
struct PortalShortcut {
  QString id;
  QVariantMap properties;
};

}  // namespace
}  // namespace sumlet

Q_DECLARE_METATYPE(sumlet::PortalShortcut)

namespace sumlet {
namespace {

QDBusArgument& operator<<(QDBusArgument& argument, const PortalShortcut& shortcut) {
  argument.beginStructure();
  argument << shortcut.id << shortcut.properties;
  argument.endStructure();
  return argument;
}

const QDBusArgument& operator>>(const QDBusArgument& argument, PortalShortcut& shortcut) {
  argument.beginStructure();
  argument >> shortcut.id >> shortcut.properties;
  argument.endStructure();
  return argument;
}

void RegisterTypes() {
  static const bool registered = [] {
    qDBusRegisterMetaType<PortalShortcut>();
    qDBusRegisterMetaType<QList<PortalShortcut>>();
    return true;
  }();
  (void)registered;
}

}  // namespace

QString PortalTrigger(std::uint16_t shortcut) {
  const SplitShortCut split = ShortCutToKey(shortcut);
  const std::string name = KeysymNameForVirtualKey(split.virtualKey);
  if (name.empty()) return {};
  QString trigger;
  if (split.ctrl) trigger += QStringLiteral("CTRL+");
  if (split.alt) trigger += QStringLiteral("ALT+");
  if (split.shift) trigger += QStringLiteral("SHIFT+");
  return trigger + QString::fromStdString(name);
}

PortalHotKeys::PortalHotKeys(QDBusConnection bus, QObject* parent)
    : QObject(parent), bus_(std::move(bus)) {
  RegisterTypes();
}

PortalHotKeys::~PortalHotKeys() {
  Release();
}

void PortalHotKeys::Bind(std::vector<HotKey> hotKeys) {
  hotKeys_ = std::move(hotKeys);
  SetState(State::kBinding);
  const QVariantMap options{{QStringLiteral("session_handle_token"), PortalToken()}};
  PortalRequest::Call(
      bus_, QString::fromLatin1(kInterface), QStringLiteral("CreateSession"), {options}, this,
      [this](const PortalResponse& response) {
        if (!response.error.isEmpty()) {
          SetState(IsNoPortalError(response.error) ? State::kNoPortal : State::kNoInterface);
          return;
        }
        session_ = ObjectPathOf(response.results.value(QStringLiteral("session_handle")));
        if (response.code != PortalResponse::kSuccess || session_.isEmpty()) {
          SetState(response.code == PortalResponse::kCancelled ? State::kCancelled
                                                               : State::kFailed);
          return;
        }
        // Activated names the session; a signal for another session is not ours.
        bus_.connect(QString::fromLatin1(kPortalService), QString::fromLatin1(kPortalPath),
                     QString::fromLatin1(kInterface), QStringLiteral("Activated"), this,
                     SLOT(Activated(QDBusMessage)));
        bus_.connect(QString::fromLatin1(kPortalService), QString::fromLatin1(kPortalPath),
                     QString::fromLatin1(kInterface), QStringLiteral("ShortcutsChanged"), this,
                     SLOT(ShortcutsChanged(QDBusMessage)));
        BindShortcuts();
      });
}

void PortalHotKeys::BindShortcuts() {
  QList<PortalShortcut> shortcuts;
  for (const HotKey& hotKey : hotKeys_) {
    QVariantMap properties{{QStringLiteral("description"), hotKey.description}};
    const QString trigger = PortalTrigger(hotKey.key);
    if (!trigger.isEmpty()) properties.insert(QStringLiteral("preferred_trigger"), trigger);
    shortcuts.append({hotKey.id, properties});
  }
  PortalRequest::Call(bus_, QString::fromLatin1(kInterface), QStringLiteral("BindShortcuts"),
                      {QVariant::fromValue(QDBusObjectPath(session_)),
                       QVariant::fromValue(shortcuts), QString(), QVariantMap()},
                      this, [this](const PortalResponse& response) {
                        if (response.code != PortalResponse::kSuccess) {
                          SetState(response.code == PortalResponse::kCancelled ? State::kCancelled
                                                                               : State::kFailed);
                          return;
                        }
                        const bool described =
                            TakeTriggers(response.results.value(QStringLiteral("shortcuts")));
                        SetState(State::kBound);
                        if (!described) ListShortcuts();
                      });
}

void PortalHotKeys::ListShortcuts() {
  PortalRequest::Call(bus_, QString::fromLatin1(kInterface), QStringLiteral("ListShortcuts"),
                      {QVariant::fromValue(QDBusObjectPath(session_)), QVariantMap()}, this,
                      [this](const PortalResponse& response) {
                        if (response.code != PortalResponse::kSuccess) return;
                        if (TakeTriggers(response.results.value(QStringLiteral("shortcuts"))) &&
                            OnTriggersChanged) {
                          OnTriggersChanged();
                        }
                      });
}

bool PortalHotKeys::TakeTriggers(const QVariant& shortcuts) {
  if (!shortcuts.canConvert<QDBusArgument>()) return false;
  const auto list = qdbus_cast<QList<PortalShortcut>>(shortcuts.value<QDBusArgument>());
  std::map<int, QString> triggers;
  for (const PortalShortcut& shortcut : list) {
    const QString trigger =
        shortcut.properties.value(QStringLiteral("trigger_description")).toString();
    for (const HotKey& hotKey : hotKeys_) {
      if (hotKey.id == shortcut.id && !trigger.isEmpty()) triggers[hotKey.index] = trigger;
    }
  }
  if (triggers.empty()) return false;
  triggers_ = std::move(triggers);
  return true;
}

void PortalHotKeys::Release() {
  if (session_.isEmpty()) return;
  bus_.disconnect(QString::fromLatin1(kPortalService), QString::fromLatin1(kPortalPath),
                  QString::fromLatin1(kInterface), QStringLiteral("Activated"), this,
                  SLOT(Activated(QDBusMessage)));
  bus_.disconnect(QString::fromLatin1(kPortalService), QString::fromLatin1(kPortalPath),
                  QString::fromLatin1(kInterface), QStringLiteral("ShortcutsChanged"), this,
                  SLOT(ShortcutsChanged(QDBusMessage)));
  ClosePortalSession(bus_, session_);
  session_.clear();
}

void PortalHotKeys::Activated(const QDBusMessage& message) {
  const QVariantList arguments = message.arguments();
  if (state_ != State::kBound || arguments.size() < 2 ||
      ObjectPathOf(arguments.at(0)) != session_) {
    return;
  }
  const QString id = arguments.at(1).toString();
  for (const HotKey& hotKey : hotKeys_) {
    if (hotKey.id == id && OnHotKey) OnHotKey(hotKey.index);
  }
}

void PortalHotKeys::ShortcutsChanged(const QDBusMessage& message) {
  const QVariantList arguments = message.arguments();
  if (arguments.size() < 2 || ObjectPathOf(arguments.at(0)) != session_) return;
  if (TakeTriggers(arguments.at(1)) && OnTriggersChanged) OnTriggersChanged();
}

void PortalHotKeys::SetState(State state) {
  state_ = state;
  if (OnStateChanged) OnStateChanged(state);
}

}  // namespace sumlet
