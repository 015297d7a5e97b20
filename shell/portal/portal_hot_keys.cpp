/*
 * Binds a list of hot keys to a portal session and reports state, triggers and presses through
 * callbacks. Bind starts a chain of asynchronous requests: CreateSession, then BindShortcuts
 * unless the first answer already lists every key with a trigger, then ListShortcuts if gaps
 * remain. TakeShortcuts matches each list that arrives against hotKeys_ and fills triggers_.
 * Presses are passed on only in State::kBound and for session_, which Release closes and clears.
 */
#include "shell/portal/portal_hot_keys.h"

#include <QDBusArgument>
#include <QDBusMetaType>
#include <QDBusObjectPath>

#include "shell/common/virtual_keys.h"
#include "shell/portal/portal_request.h"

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

// The macro has to stand at global scope, which is why the namespaces are closed before it and
// opened again after it.
Q_DECLARE_METATYPE(sumlet::PortalShortcut)

namespace sumlet {
namespace {

// The begin and end calls make the two fields one D-Bus structure; operator>> must read them in
// the same order.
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

// Qt can only marshal custom types that are registered, and the list needs its own registration
// besides its element. The static makes this happen once per process.
void RegisterTypes() {
  static const bool registered = [] {
    qDBusRegisterMetaType<PortalShortcut>();
    qDBusRegisterMetaType<QList<PortalShortcut>>();
    return true;
  }();
  (void)registered;
}

}  // namespace

// Ctrl and Alt with a key named F8 give "CTRL+ALT+F8". A key without a name gives an empty string
// even with modifiers, and Shortcuts then leaves the preferred trigger out.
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

void PortalHotKeys::Bind(std::vector<HotKey> hotKeys, const QString& sessionToken) {
  hotKeys_ = std::move(hotKeys);
  triggers_.clear();
  SetState(State::kBinding);
  const QVariantMap options{{QStringLiteral("session_handle_token"), sessionToken},
                            {QStringLiteral("shortcuts"), Shortcuts()}};
  PortalRequest::Call(
      bus_, QString::fromLatin1(kInterface), QStringLiteral("CreateSession"), {options}, this,
      [this](const PortalResponse& response) {
        // `error` is tested before `code`: it decides between a missing portal and, for whatever
        // other error, a missing interface.
        if (!response.error.isEmpty()) {
          SetState(IsNoPortalError(response.error) ? State::kNoPortal : State::kNoInterface);
          return;
        }
        // Everything later needs the session's path, so a success without one still counts as
        // failed.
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
        // A second bind would open the desktop's settings on Plasma 5.27 at every start.
        if (TakeShortcuts(response.results.value(QStringLiteral("shortcuts"))) &&
            triggers_.size() == hotKeys_.size()) {
          // Two tests led here: every key is listed, and each has a trigger. Three keys listed
          // with only two triggers still go on to BindShortcuts.
          SetState(State::kBound);
          return;
        }
        BindShortcuts();
      });
}

// CreateSession and BindShortcuts both send this list, so they describe the same keys. A key
// without a trigger is still offered, with its description alone.
QVariant PortalHotKeys::Shortcuts() const {
  QList<PortalShortcut> shortcuts;
  for (const HotKey& hotKey : hotKeys_) {
    QVariantMap properties{{QStringLiteral("description"), hotKey.description}};
    const QString trigger = PortalTrigger(hotKey.key);
    if (!trigger.isEmpty()) properties.insert(QStringLiteral("preferred_trigger"), trigger);
    shortcuts.append({hotKey.id, properties});
  }
  return QVariant::fromValue(shortcuts);
}

void PortalHotKeys::BindShortcuts() {
  PortalRequest::Call(
      bus_, QString::fromLatin1(kInterface), QStringLiteral("BindShortcuts"),
      {QVariant::fromValue(QDBusObjectPath(session_)), Shortcuts(), QString(), QVariantMap()}, this,
      [this](const PortalResponse& response) {
        if (response.code != PortalResponse::kSuccess) {
          SetState(response.code == PortalResponse::kCancelled ? State::kCancelled
                                                               : State::kFailed);
          return;
        }
        const bool listed = TakeShortcuts(response.results.value(QStringLiteral("shortcuts")));
        // With three keys listed and one trigger known, the state is already kBound and
        // ListShortcuts only looks for the other triggers. With a key unlisted, it stays kBinding
        // until that answer.
        if (listed) SetState(State::kBound);
        // The list of the session's shortcuts decides what the answer left open: whether they
        // are bound at all, or their triggers.
        if (!listed || triggers_.size() < hotKeys_.size()) ListShortcuts();
      });
}

void PortalHotKeys::ListShortcuts() {
  PortalRequest::Call(bus_, QString::fromLatin1(kInterface), QStringLiteral("ListShortcuts"),
                      {QVariant::fromValue(QDBusObjectPath(session_)), QVariantMap()}, this,
                      [this](const PortalResponse& response) {
                        // A copy, because TakeShortcuts may replace triggers_ before the
                        // comparison below.
                        const std::map<int, QString> known = triggers_;
                        const bool listed =
                            response.code == PortalResponse::kSuccess &&
                            TakeShortcuts(response.results.value(QStringLiteral("shortcuts")));
                        // The state tells why the list was asked for. While still binding, the
                        // answer settles the outcome and the state change is the only notice;
                        // afterwards only changed triggers are reported.
                        if (state_ == State::kBinding) {
                          SetState(listed ? State::kBound : State::kNotBound);
                        } else if (triggers_ != known && OnTriggersChanged) {
                          OnTriggersChanged();
                        }
                      });
}

// Returns whether every hot key is in the list, whether or not it has a trigger. If two of three
// keys are listed and one has a trigger, the result is false, yet that trigger is kept. A value
// that is missing or not a D-Bus argument changes nothing.
bool PortalHotKeys::TakeShortcuts(const QVariant& shortcuts) {
  if (!shortcuts.canConvert<QDBusArgument>()) return false;
  const auto list = qdbus_cast<QList<PortalShortcut>>(shortcuts.value<QDBusArgument>());
  std::map<int, QString> triggers;
  std::size_t listed = 0;
  for (const HotKey& hotKey : hotKeys_) {
    for (const PortalShortcut& shortcut : list) {
      if (hotKey.id != shortcut.id) continue;
      ++listed;
      const QString trigger =
          shortcut.properties.value(QStringLiteral("trigger_description")).toString();
      if (!trigger.isEmpty()) triggers[hotKey.index] = trigger;
      // The first entry with the id decides; a repeated one must not raise `listed` a second time.
      break;
    }
  }
  // A list without a single trigger leaves the known ones in place. Otherwise the whole map is
  // replaced, so a key that the new list gives no trigger loses its old one.
  if (!triggers.empty()) triggers_ = std::move(triggers);
  return listed == hotKeys_.size();
}

void PortalHotKeys::Release() {
  // An empty session_ means that no signals are connected, so the destructor may follow an earlier
  // Release.
  if (session_.isEmpty()) return;
  bus_.disconnect(QString::fromLatin1(kPortalService), QString::fromLatin1(kPortalPath),
                  QString::fromLatin1(kInterface), QStringLiteral("Activated"), this,
                  SLOT(Activated(QDBusMessage)));
  bus_.disconnect(QString::fromLatin1(kPortalService), QString::fromLatin1(kPortalPath),
                  QString::fromLatin1(kInterface), QStringLiteral("ShortcutsChanged"), this,
                  SLOT(ShortcutsChanged(QDBusMessage)));
  // The signals are disconnected first, and session_ is cleared last because closing needs it. The
  // state is not changed or reported here.
  ClosePortalSession(bus_, session_);
  session_.clear();
}

void PortalHotKeys::Activated(const QDBusMessage& message) {
  const QVariantList arguments = message.arguments();
  if (state_ != State::kBound || arguments.size() < 2 ||
      ObjectPathOf(arguments.at(0)) != session_) {
    return;
  }
  // The portal knows a hot key by its id, the callback by its index. An id that matches no hot key
  // is ignored.
  const QString id = arguments.at(1).toString();
  for (const HotKey& hotKey : hotKeys_) {
    if (hotKey.id == id && OnHotKey) OnHotKey(hotKey.index);
  }
}

void PortalHotKeys::ShortcutsChanged(const QDBusMessage& message) {
  const QVariantList arguments = message.arguments();
  if (arguments.size() < 2 || ObjectPathOf(arguments.at(0)) != session_) return;
  const std::map<int, QString> known = triggers_;
  // The result is left unused: a changed list updates the triggers but does not take back kBound.
  TakeShortcuts(arguments.at(1));
  if (triggers_ != known && OnTriggersChanged) OnTriggersChanged();
}

void PortalHotKeys::SetState(State state) {
  // Set before the callback, so that whatever it calls here already sees the new state.
  state_ = state;
  if (OnStateChanged) OnStateChanged(state);
}

}  // namespace sumlet
