// A stand-in for the desktop portal on a private session bus, for the portal tests. It owns
// org.freedesktop.portal.Desktop and answers, at /org/freedesktop/portal/desktop, the
// documented methods of the host Registry and of GlobalShortcuts, RemoteDesktop and
// Clipboard, with their Request responses and signals. Behind the remote-desktop keys sits
// a one-line text field that cuts with Shift+Delete and pastes with Ctrl+V through the
// clipboard, as a desktop application would.
//
//   fake_portal [--interfaces A,B,...] [--cancel-bind] [--trigger ID=TRIGGER]...
//               [--session-handle o|s] [--deny-remote-desktop] [--no-clipboard-access]
//               [--bind-without-triggers] [--binds-in BindShortcuts|CreateSession|nowhere]
//               [--refuse-key KEYSYM]
//
// --interfaces lists the interfaces it has (default: Registry,GlobalShortcuts,RemoteDesktop,
// Clipboard); a call to another one fails as on a portal without it. --binds-in says where it
// takes the shortcuts from: BindShortcuts as the documentation says (the default), the
// options of CreateSession as KDE Plasma 5.27 does (its BindShortcuts then binds nothing and
// answers with an empty list), or nowhere (both answer, nothing is bound). --refuse-key
// answers the press of KEYSYM (hexadecimal) with an error, as a portal whose desktop went away
// mid-sequence does; the key still counts as pressed, as the desktop may have taken it. "ready" on
// standard output says that it owns the name. The tests steer and read it through
// org.sumlet.FakePortal at the same path: Calls() (what it was asked, in order), Activate(id),
// SetField(text), Field(), Clipboard().

#include <unistd.h>

#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusUnixFileDescriptor>
#include <QDBusVariant>
#include <QDBusVirtualObject>
#include <QDateTime>
#include <QSet>
#include <QStringList>
#include <cstdio>
#include <deque>

namespace {

// Serves a D-Bus object tree from one virtual object: handleMessage picks a branch by interface
// and member, records portal calls, and sends replies and signals over a single connection.
// Shortcut is the struct in which shortcut lists travel, so main registers it and its list type
// before the object goes on the bus. Keys and clipboard share one small state machine: key
// notifications are queued, HandleKeys plays them into the text field, and a paste of content that
// the session owns halts the queue. SelectionWriteDone then stores the content, inserts it and
// lets the queue run on. Command-line options are read once, in the constructor.
struct Shortcut {
  QString id;
  QVariantMap properties;
};

}  // namespace

// Has to stand at global scope, so the unnamed namespace is closed before it and opened again
// after it.
Q_DECLARE_METATYPE(Shortcut)

namespace {

// Writes the D-Bus structure (sa{sv}), one element of a shortcut list. The field order is the wire
// format and must stay the same as in operator>>.
QDBusArgument& operator<<(QDBusArgument& argument, const Shortcut& shortcut) {
  argument.beginStructure();
  argument << shortcut.id << shortcut.properties;
  argument.endStructure();
  return argument;
}

const QDBusArgument& operator>>(const QDBusArgument& argument, Shortcut& shortcut) {
  argument.beginStructure();
  argument >> shortcut.id >> shortcut.properties;
  argument.endStructure();
  return argument;
}

const QString kPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString kText = QStringLiteral("text/plain;charset=utf-8");
// X keysyms of the left Shift, the left Control, Delete and the small letter v. HandleKeys
// compares for equality, so a right-hand modifier or a capital V has no effect on the field.
constexpr int kShift = 0xffe1, kControl = 0xffe3, kDelete = 0xffff, kV = 0x76;

// A QDBusObjectPath is a type of its own and is unwrapped here; whatever else arrives is taken as
// a string, and a missing argument gives an empty one.
QString PathOf(const QVariant& value) {
  if (value.userType() == qMetaTypeId<QDBusObjectPath>()) {
    return value.value<QDBusObjectPath>().path();
  }
  return value.toString();
}

class FakePortal : public QDBusVirtualObject {
 public:
  FakePortal(QDBusConnection bus, QStringList arguments) : bus_(std::move(bus)) {
    interfaces_ = {"Registry", "GlobalShortcuts", "RemoteDesktop", "Clipboard"};
    for (int i = 1; i < arguments.size(); ++i) {
      const QString& option = arguments.at(i);
      // Peeked for every option, but only the branches that use it step over it with ++i. After a
      // flag such as --cancel-bind the next argument is therefore still read as an option.
      const QString value = i + 1 < arguments.size() ? arguments.at(i + 1) : QString();
      if (option == "--interfaces") {
        const QStringList names = value.split(',', Qt::SkipEmptyParts);
        interfaces_ = QSet<QString>(names.begin(), names.end());
        ++i;
      } else if (option == "--cancel-bind") {
        cancelBind_ = true;
      } else if (option == "--trigger") {
        // "calculate-in-place=CTRL+ALT+C" is split at the first '=' only: section 0 is the id, and
        // everything after it, further '=' included, is the trigger.
        triggers_.insert(value.section('=', 0, 0), value.section('=', 1));
        ++i;
      } else if (option == "--session-handle") {
        sessionAsPath_ = value == "o";
        ++i;
      } else if (option == "--deny-remote-desktop") {
        denyRemoteDesktop_ = true;
      } else if (option == "--no-clipboard-access") {
        clipboardAccess_ = false;
      } else if (option == "--bind-without-triggers") {
        bindTriggers_ = false;
      } else if (option == "--binds-in") {
        bindsIn_ = value;
        ++i;
      } else if (option == "--refuse-key") {
        refusedKey_ = value.toInt(nullptr, 16);
        ++i;
      }
    }
  }

  QString introspect(const QString&) const override { return {}; }

  // Returning true tells Qt that the message was taken; false, which comes only from Control for a
  // member it doesn't know, leaves the error reply to Qt. Session.Close must be tested before the
  // check against interfaces_, because Session is not in the default set and would be refused
  // there.
  bool handleMessage(const QDBusMessage& message, const QDBusConnection&) override {
    const QString interface = message.interface();
    const QString member = message.member();
    const QVariantList in = message.arguments();
    if (interface == "org.sumlet.FakePortal") return Control(message, member, in);
    if (interface == "org.freedesktop.DBus.Properties" && member == "Get") {
      // Every interface it has is at version 1.
      const QString asked = in.value(0).toString();
      if (asked.startsWith("org.freedesktop.portal.") &&
          interfaces_.contains(asked.section('.', -1)) && in.value(1).toString() == "version") {
        // Properties.Get returns a variant, hence the QDBusVariant around the number; 1u makes the
        // value inside a D-Bus uint32.
        bus_.send(message.createReply(QVariant::fromValue(QDBusVariant(1u))));
      } else {
        bus_.send(message.createErrorReply(QStringLiteral("org.freedesktop.DBus.Error.InvalidArgs"),
                                           "No such property"));
      }
      return true;
    }
    if (interface == "org.freedesktop.portal.Session" && member == "Close") {
      // Keeps the path, so a test can tell which session was closed: that of the shortcuts or that
      // of the remote desktop.
      Record("Session.Close " + message.path());
      bus_.send(message.createReply());
      return true;
    }
    const QString name = interface.section('.', -1);
    // The prefix is shorter than org.freedesktop.portal. because the host Registry lives under
    // org.freedesktop.host.portal.
    if (!interface.startsWith("org.freedesktop.") || !interfaces_.contains(name)) {
      bus_.send(message.createErrorReply(QStringLiteral("org.freedesktop.DBus.Error.UnknownMethod"),
                                         "No such interface " + interface));
      return true;
    }
    if (name == "Registry" && member == "Register") {
      Record("Registry.Register " + in.value(0).toString());
      bus_.send(message.createReply());
    } else if (member == "CreateSession") {
      const QVariantMap options = qdbus_cast<QVariantMap>(in.value(0));
      const QString token = options.value("session_handle_token").toString();
      // The path follows from the caller and its token: sender ":1.7" with token "sumlet" gives
      // ".../session/1_7/sumlet".
      const QString session = QStringLiteral("%1/session/%2/%3").arg(kPath, Sender(message), token);
      QVariantMap results{{"session_handle", sessionAsPath_
                                                 ? QVariant::fromValue(QDBusObjectPath(session))
                                                 : QVariant(session)}};
      if (name == "GlobalShortcuts") {
        // Shortcuts in the options are recorded in every mode but bound only with --binds-in
        // CreateSession, so a test can see that the client offered them even where they were
        // ignored.
        const QList<Shortcut> shortcuts = ShortcutsOf(options.value("shortcuts"));
        QStringList ids;
        for (const Shortcut& shortcut : shortcuts) ids.append(shortcut.id);
        Record(QStringLiteral("GlobalShortcuts.CreateSession %1 shortcuts=%2")
                   .arg(token, ids.join(',')));
        shortcutSession_ = session;
        if (bindsIn_ == "CreateSession") {
          // Must come before ShortcutList, which builds its answer from bound_.
          bound_ = shortcuts;
          results.insert("shortcuts", ShortcutList(true).first());
        }
      } else {
        Record(name + ".CreateSession");
        desktopSession_ = session;
      }
      Respond(message, options, 0, results);
    } else if (name == "GlobalShortcuts") {
      GlobalShortcuts(message, member, in);
    } else if (name == "RemoteDesktop") {
      RemoteDesktop(message, member, in);
    } else if (name == "Clipboard") {
      Clipboard(message, member, in);
    } else {
      bus_.send(message.createErrorReply(QStringLiteral("org.freedesktop.DBus.Error.UnknownMethod"),
                                         "No such method " + member));
    }
    return true;
  }

 private:
  // Who supplies the clipboard's content. It decides what Ctrl+V does: nothing, a direct insert,
  // or a transfer requested from the session.
  enum Owner { kNobody, kField, kSession };

  void Record(const QString& call) { calls_.append(call); }

  static QString Sender(const QDBusMessage& message) {
    return message.service().mid(1).replace('.', '_');
  }

  // Answers with the request handle, then sends the request's Response.
  void Respond(const QDBusMessage& message, const QVariantMap& options, unsigned code,
               const QVariantMap& results) {
    // Built from the caller's handle_token, so a client that knows its own bus name can work out
    // the path and subscribe to it before the call.
    const QString handle =
        QStringLiteral("%1/request/%2/%3")
            .arg(kPath, Sender(message), options.value("handle_token").toString());
    // The reply goes out before the signal. D-Bus keeps the order of messages from one sender, so
    // the caller learns the handle before the Response arrives.
    bus_.send(message.createReply(QVariant::fromValue(QDBusObjectPath(handle))));
    QDBusMessage response =
        QDBusMessage::createSignal(handle, "org.freedesktop.portal.Request", "Response");
    response.setArguments({code, results});
    bus_.send(response);
  }

  void Emit(const QString& interface, const QString& member, const QVariantList& arguments) {
    QDBusMessage signal = QDBusMessage::createSignal(kPath, interface, member);
    signal.setArguments(arguments);
    bus_.send(signal);
  }

  // Qt hands over nested D-Bus types still packed in a QDBusArgument. A missing option is an
  // invalid variant, fails the test and counts as an empty list.
  static QList<Shortcut> ShortcutsOf(const QVariant& value) {
    if (!value.canConvert<QDBusArgument>()) return {};
    return qdbus_cast<QList<Shortcut>>(value.value<QDBusArgument>());
  }

  // Returns an argument list with exactly one element, the shortcut array; callers that need the
  // bare value take first().
  QVariantList ShortcutList(bool withTriggers) const {
    QList<Shortcut> list;
    for (const Shortcut& shortcut : bound_) {
      QVariantMap properties{{"description", shortcut.properties.value("description")}};
      if (withTriggers) {
        // A --trigger given for this id wins over the client's preferred one. With
        // calculate-in-place=CTRL+ALT+C only that shortcut changes, and show-hide keeps the key it
        // asked for.
        properties.insert(
            "trigger_description",
            triggers_.value(shortcut.id,
                            shortcut.properties.value("preferred_trigger").toString()));
      }
      list.append({shortcut.id, properties});
    }
    return {QVariant::fromValue(list)};
  }

  void GlobalShortcuts(const QDBusMessage& message, const QString& member, const QVariantList& in) {
    if (member == "BindShortcuts") {
      Record("GlobalShortcuts.BindShortcuts " + PathOf(in.value(0)));
      const QList<Shortcut> shortcuts = ShortcutsOf(in.value(1));
      for (const Shortcut& shortcut : shortcuts) {
        Record(QStringLiteral("shortcut %1 %2 %3")
                   .arg(shortcut.id, shortcut.properties.value("preferred_trigger").toString(),
                        shortcut.properties.value("description").toString()));
      }
      const QVariantMap options = qdbus_cast<QVariantMap>(in.value(3));
      // Code 1 is the user's cancel. It is answered after the shortcuts were recorded but before
      // bound_ is touched.
      if (cancelBind_) {
        Respond(message, options, 1, {});
        return;
      }
      // In the other modes bound_ stays as it was, so after a bind in CreateSession the answer
      // here is an empty list while ListShortcuts still reports the shortcuts.
      if (bindsIn_ == "BindShortcuts") bound_ = shortcuts;
      Respond(
          message, options, 0,
          {{"shortcuts", bindsIn_ == "BindShortcuts" ? ShortcutList(bindTriggers_).first()
                                                     : QVariant::fromValue(QList<Shortcut>())}});
    } else if (member == "ListShortcuts") {
      Record("GlobalShortcuts.ListShortcuts");
      // Includes the triggers even with --bind-without-triggers, so a client that got none from
      // BindShortcuts can find them here.
      Respond(message, qdbus_cast<QVariantMap>(in.value(1)), 0,
              {{"shortcuts", ShortcutList(true).first()}});
    }
  }

  void RemoteDesktop(const QDBusMessage& message, const QString& member, const QVariantList& in) {
    if (member == "SelectDevices") {
      const QVariantMap options = qdbus_cast<QVariantMap>(in.value(1));
      Record(QStringLiteral("RemoteDesktop.SelectDevices types=%1 persist_mode=%2 restore_token=%3")
                 .arg(options.value("types").toUInt())
                 .arg(options.value("persist_mode").toUInt())
                 .arg(options.value("restore_token").toString()));
      Respond(message, options, 0, {});
    } else if (member == "Start") {
      Record("RemoteDesktop.Start");
      const QVariantMap options = qdbus_cast<QVariantMap>(in.value(2));
      if (denyRemoteDesktop_) {
        Respond(message, options, 1, {});
        return;
      }
      // clipboard_enabled needs both RequestClipboard before this call and access not switched off
      // by --no-clipboard-access. The counter makes each start's token new: in process 4242 the
      // second one is "token-4242-2".
      Respond(
          message, options, 0,
          {{"devices", 1u},
           {"clipboard_enabled", clipboardAccess_ && clipboardRequested_},
           // Tokens differ between runs too, as a portal's do.
           {"restore_token",
            QStringLiteral("token-%1-%2").arg(QCoreApplication::applicationPid()).arg(++tokens_)}});
    } else if (member == "NotifyKeyboardKeysym") {
      const int keysym = in.value(2).toInt();
      const bool down = in.value(3).toUInt() == 1;
      // Written as a sign and bare hexadecimal digits: pressing Shift gives "key +ffe1", releasing
      // it "key -ffe1". Tests compare these strings literally.
      Record(QStringLiteral("key %1%2").arg(down ? '+' : '-').arg(keysym, 0, 16));
      // Only the press is refused; the release of the same key gets a normal reply.
      bus_.send(down && keysym == refusedKey_
                    ? message.createErrorReply(QStringLiteral("org.freedesktop.DBus.Error.Failed"),
                                               QStringLiteral("the desktop went away"))
                    : message.createReply());
      keys_.push_back({keysym, down});
      HandleKeys();
    }
  }

  void Clipboard(const QDBusMessage& message, const QString& member, const QVariantList& in) {
    Record("Clipboard." + member);
    if (member == "RequestClipboard") {
      clipboardRequested_ = true;
      bus_.send(message.createReply());
    } else if (member == "SetSelection") {
      bus_.send(message.createReply());
      // No text travels yet: the session only claims ownership, and clipboard_ keeps its old
      // content until a paste asks for the new one.
      owner_ = kSession;
      Emit("org.freedesktop.portal.Clipboard", "SelectionOwnerChanged",
           {QVariant::fromValue(QDBusObjectPath(desktopSession_)),
            QVariantMap{{"mime_types", QStringList{kText}}, {"session_is_owner", true}}});
    } else if (member == "SelectionRead") {
      int fds[2];
      if (pipe(fds) != 0) return;
      const QByteArray bytes = clipboard_.toUtf8();
      // The whole text is written before the reader has its descriptor, so it has to fit into the
      // pipe's buffer.
      if (write(fds[1], bytes.constData(), bytes.size()) != bytes.size()) std::perror("write");
      // With the write end closed, the reader meets the end of the data after the last byte
      // instead of waiting for more.
      close(fds[1]);
      // QDBusUnixFileDescriptor duplicates the descriptor, so the original remains ours and is
      // closed below.
      bus_.send(message.createReply(QVariant::fromValue(QDBusUnixFileDescriptor(fds[0]))));
      close(fds[0]);
    } else if (member == "SelectionWrite") {
      int fds[2];
      if (pipe(fds) != 0) return;
      // The read end is kept until SelectionWriteDone, which drains and closes it.
      transfer_ = fds[0];
      bus_.send(message.createReply(QVariant::fromValue(QDBusUnixFileDescriptor(fds[1]))));
      // Our copy of the write end must go as well: while it is open, the read loop in
      // SelectionWriteDone would never see the end of the data.
      close(fds[1]);
    } else if (member == "SelectionWriteDone") {
      bus_.send(message.createReply());
      // The writer has closed its end: the pipe reads to its end.
      QByteArray bytes;
      char chunk[1024];
      // The test of transfer_ skips the loop when no SelectionWrite came before, and the reset to
      // -1 further down keeps a repeated call from reading a closed descriptor.
      for (ssize_t n; transfer_ >= 0 && (n = read(transfer_, chunk, sizeof chunk)) > 0;) {
        bytes.append(chunk, n);
      }
      if (transfer_ >= 0) close(transfer_);
      transfer_ = -1;
      // The third argument says whether the write succeeded; after a failure the earlier clipboard
      // text stays.
      if (in.value(2).toBool()) clipboard_ = QString::fromUtf8(bytes);
      if (pastePending_) {
        // Cleared before HandleKeys, which stops at once while it is set. A failed transfer
        // inserts an empty text, so the paste ends and the waiting keys are still played.
        pastePending_ = false;
        Insert(in.value(2).toBool() ? clipboard_ : QString());
        HandleKeys();
      }
    }
  }

  // The text field behind the keys: keys wait while a paste waits for its content.
  void HandleKeys() {
    while (!pastePending_ && !keys_.empty()) {
      // Copied rather than referenced, because pop_front destroys the element.
      const auto [keysym, down] = keys_.front();
      keys_.pop_front();
      // Modifiers are followed on press and release, so this comes before releases are skipped;
      // for other keys only the press counts.
      if (keysym == kShift) shift_ = down;
      if (keysym == kControl) control_ = down;
      if (!down) continue;
      if (keysym == kDelete && shift_ && anchor_ != caret_) {
        // The caret may stand on either side of the anchor. After SetField("1+2") they are 3 and
        // 0, so 0 to 3 is cut: the clipboard gets "1+2", the field becomes empty and both move to
        // 0.
        const qsizetype from = std::min(anchor_, caret_), to = std::max(anchor_, caret_);
        clipboard_ = field_.mid(from, to - from);
        field_.remove(from, to - from);
        anchor_ = caret_ = from;
        owner_ = kField;
        Emit("org.freedesktop.portal.Clipboard", "SelectionOwnerChanged",
             {QVariant::fromValue(QDBusObjectPath(desktopSession_)),
              QVariantMap{{"mime_types", QStringList{kText}}, {"session_is_owner", false}}});
      } else if (keysym == kV && control_) {
        if (owner_ == kSession) {
          // Ends the loop with the later keys still queued. The release of V and of Control, and a
          // second Ctrl+V, take effect only after SelectionWriteDone, as if the application were
          // busy.
          pastePending_ = true;
          Emit("org.freedesktop.portal.Clipboard", "SelectionTransfer",
               {QVariant::fromValue(QDBusObjectPath(desktopSession_)), kText, ++serial_});
        } else if (owner_ == kField) {
          Insert(clipboard_);
        }
      }
    }
  }

  // Replaces the selection, or inserts at the caret when there is none, and leaves the caret
  // behind the text. With "1+2" and both positions at 3, inserting "=3" gives "1+2=3" and moves
  // them to 5.
  void Insert(const QString& text) {
    const qsizetype from = std::min(anchor_, caret_), to = std::max(anchor_, caret_);
    field_.replace(from, to - from, text);
    anchor_ = caret_ = from + text.size();
  }

  // The tests' own calls are not recorded, so Calls() shows only what the client under test asked
  // of the portal.
  bool Control(const QDBusMessage& message, const QString& member, const QVariantList& in) {
    if (member == "Calls") {
      bus_.send(message.createReply(calls_));
    } else if (member == "Activate") {
      const QString id = in.value(0).toString();
      const qulonglong now = QDateTime::currentMSecsSinceEpoch();
      // One activation is a press and a release with the same timestamp. Both signals are sent
      // before the reply, so they are already on their way when the test's call returns.
      for (const char* signal : {"Activated", "Deactivated"}) {
        Emit("org.freedesktop.portal.GlobalShortcuts", signal,
             {QVariant::fromValue(QDBusObjectPath(shortcutSession_)), id, now, QVariantMap()});
      }
      bus_.send(message.createReply());
    } else if (member == "SetField") {
      field_ = in.value(0).toString();
      // Selects the whole text, with the caret at its end, so that a cut takes all of it.
      anchor_ = 0;
      caret_ = field_.size();
      bus_.send(message.createReply());
    } else if (member == "Field") {
      bus_.send(message.createReply(field_));
    } else if (member == "Clipboard") {
      bus_.send(message.createReply(clipboard_));
    } else {
      return false;
    }
    return true;
  }

  QDBusConnection bus_;
  QSet<QString> interfaces_;
  QMap<QString, QString> triggers_;
  bool cancelBind_ = false;
  bool sessionAsPath_ = false;  // the portal itself sends session_handle as a string
  bool denyRemoteDesktop_ = false;
  // 0 means that no key is refused.
  int refusedKey_ = 0;
  bool clipboardAccess_ = true;
  bool bindTriggers_ = true;
  QString bindsIn_ = QStringLiteral("BindShortcuts");
  bool clipboardRequested_ = false;
  QStringList calls_;
  // The latest session of each kind, which the signals name as their subject.
  QString shortcutSession_, desktopSession_;
  QList<Shortcut> bound_;
  int tokens_ = 0;

  QString field_;
  // Offsets into field_; equal values mean that nothing is selected.
  qsizetype anchor_ = 0, caret_ = 0;
  bool shift_ = false, control_ = false;
  // Keysym and direction, in order of arrival; keys stay here while a paste is pending.
  std::deque<std::pair<int, bool>> keys_;
  QString clipboard_;
  Owner owner_ = kNobody;
  bool pastePending_ = false;
  unsigned serial_ = 0;
  // Read end of the pipe of a running SelectionWrite, or -1 when there is none.
  int transfer_ = -1;
};

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  // Both types need registering before they can be marshalled: the struct, and the list of it that
  // the portal's methods carry.
  qDBusRegisterMetaType<Shortcut>();
  qDBusRegisterMetaType<QList<Shortcut>>();
  QDBusConnection bus = QDBusConnection::sessionBus();
  FakePortal portal(bus, app.arguments());
  // The object is registered before the name, so whoever sees the name appear finds the object
  // already there. SubPath also routes calls on the session paths below kPath to it.
  if (!bus.registerVirtualObject(kPath, &portal, QDBusConnection::SubPath) ||
      !bus.registerService(QStringLiteral("org.freedesktop.portal.Desktop"))) {
    std::fprintf(stderr, "fake_portal: cannot serve on the session bus\n");
    return 1;
  }
  std::printf("ready\n");
  // Standard output is buffered in full when it goes to a pipe, so without the flush a parent
  // process waiting for "ready" would not get it while the event loop runs.
  std::fflush(stdout);
  return app.exec();
}
