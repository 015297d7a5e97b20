/*
 * Runs PortalHotKeys against a fake portal on a real D-Bus connection and checks the state it
 * settles in, the calls the portal recorded and the hotkey numbers that come back. The fixture's
 * Bind registers the host, binds two shortcuts from the registration's callback and waits until
 * the state leaves kBinding. A test starts its FakePortal, with options that choose the desktop's
 * behaviour, before it calls Bind. Activations arrive as signals, so pressed_ fills only while
 * events run.
 */
#include "shell/portal/portal_hot_keys.h"

#include <gtest/gtest.h>

#include <QObject>
#include <vector>

#include "shell/portal/portal_host.h"
#include "shell/portal/tests/portal_test_support.h"

namespace sumlet {
namespace {

using testing::Eventually;
using testing::FakePortal;
using State = PortalHotKeys::State;

// The high byte holds the modifiers and the low byte the key: 0xE074 is 0xC0 for CTRL+ALT plus
// 0x20 for SHIFT, then 0x74 for F5. Letters come out in lower case, and a key without a name, such
// as 0xFF, gives an empty trigger.
TEST(PortalTriggerTest, WritesShortcutValuesInTheXdgNotation) {
  const struct {
    std::uint16_t shortcut;
    const char* trigger;
  } rows[] = {
      {0x0013, "Pause"},      {0x2013, "SHIFT+Pause"},
      {0xC041, "CTRL+ALT+a"}, {0xE074, "CTRL+ALT+SHIFT+F5"},
      {0x0030, "0"},          {0x00FF, ""},
  };
  for (const auto& row : rows) {
    EXPECT_EQ(PortalTrigger(row.shortcut), QString::fromUtf8(row.trigger))
        << std::hex << row.shortcut;
  }
}

// The two hotkeys of the window, bound after the host registration as the window does.
class PortalHotKeysTest : public ::testing::Test {
 protected:
  // A new component each time, as each start of the window has.
  PortalHotKeys& Bind() {
    // Assigning also destroys the component of the previous round, so a test that loops over
    // portals does not carry its state along.
    keys_ = std::make_unique<PortalHotKeys>(FakePortal::Bus());
    keys_->OnHotKey = [this](int index) { pressed_.push_back(index); };
    pressed_.clear();
    RegisterPortalHost(FakePortal::Bus(), "org.sumlet.Sumlet", keys_.get(), [this] {
      keys_->Bind({{1, "show-hide", "show or hide", 0x0013},
                   {2, "calculate-in-place", "calculate in place", 0x2013}},
                  "sumlet");
    });
    // An ASSERT would need a function returning void. After a timeout the component is therefore
    // returned still in kBinding, and the caller's own state check fails as well.
    EXPECT_TRUE(Eventually([this] { return keys_->CurrentState() != State::kBinding; }));
    return *keys_;
  }

  // Belongs to the fixture, so it outlives the FakePortal that is local to a test body.
  std::unique_ptr<PortalHotKeys> keys_;
  std::vector<int> pressed_;
};

TEST_F(PortalHotKeysTest, BindsBothAndActivatedRaisesTheirNumbers) {
  // The portal's own responses carry session_handle as a string, its documentation says an
  // object path: both work.
  for (const char* handleType : {"s", "o"}) {
    SCOPED_TRACE(handleType);
    FakePortal portal({"--session-handle", handleType});
    ASSERT_TRUE(portal.Ready());
    PortalHotKeys& keys = Bind();
    ASSERT_EQ(keys.CurrentState(), State::kBound);
    const QStringList calls = portal.Calls();
    // Fatal on a mismatch, because the indexing below needs all five entries: the registration,
    // the session, the bind and one line for each shortcut.
    ASSERT_EQ(calls.size(), 5) << calls.join('\n').toStdString();
    EXPECT_EQ(calls[0], "Registry.Register org.sumlet.Sumlet");
    EXPECT_EQ(calls[1],
              "GlobalShortcuts.CreateSession sumlet shortcuts=show-hide,calculate-in-place");
    EXPECT_TRUE(
        calls[2].startsWith("GlobalShortcuts.BindShortcuts /org/freedesktop/portal/"
                            "desktop/session/"))
        << calls[2].toStdString();
    EXPECT_EQ(calls[3], "shortcut show-hide Pause show or hide");
    EXPECT_EQ(calls[4], "shortcut calculate-in-place SHIFT+Pause calculate in place");
    EXPECT_EQ(keys.Triggers(), (std::map<int, QString>{{1, "Pause"}, {2, "SHIFT+Pause"}}));

    portal.Activate("calculate-in-place");
    portal.Activate("show-hide");
    EXPECT_TRUE(Eventually([this] { return pressed_.size() == 2; }));
    EXPECT_EQ(pressed_, (std::vector<int>{2, 1}));

    // Release closes the session on the portal, and an activation after that must leave the count
    // at the two presses already seen.
    keys.Release();
    EXPECT_TRUE(portal.Calls().last().startsWith("Session.Close /org/freedesktop/portal/"));
    portal.Activate("show-hide");
    QCoreApplication::processEvents();  // the signal came before the answer to Activate
    EXPECT_EQ(pressed_.size(), 2u) << "a released hotkey still reached the program";
  }
}

// KDE Plasma 5.27 binds the shortcuts that CreateSession names, and its BindShortcuts binds
// nothing but opens System Settings; the documented portals bind in BindShortcuts. A portal
// that answers every call and binds nothing leaves the hotkeys unbound.
TEST_F(PortalHotKeysTest, BindsWhereTheDesktopTakesTheShortcuts) {
  // bindShortcutsCalled is what tells the first two rows apart, since both end in kBound. When the
  // session already brought the shortcuts, BindShortcuts must not be called at all.
  const struct {
    const char* bindsIn;
    bool bindShortcutsCalled;
    State state;
  } rows[] = {
      {"BindShortcuts", true, State::kBound},
      {"CreateSession", false, State::kBound},
      {"nowhere", true, State::kNotBound},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.bindsIn);
    FakePortal portal({"--binds-in", row.bindsIn});
    PortalHotKeys& keys = Bind();
    EXPECT_EQ(keys.CurrentState(), row.state);
    const QStringList calls = portal.Calls();
    EXPECT_EQ(calls.filter("GlobalShortcuts.BindShortcuts").size(), row.bindShortcutsCalled ? 1 : 0)
        << calls.join('\n').toStdString();
    portal.Activate("show-hide");
    if (row.state == State::kBound) {
      EXPECT_EQ(keys.Triggers(), (std::map<int, QString>{{1, "Pause"}, {2, "SHIFT+Pause"}}));
      EXPECT_TRUE(Eventually([this] { return pressed_ == std::vector<int>{1}; }));
    } else {
      // The absence of a press cannot be waited for, so the events already received are handled
      // once and the list must still be empty.
      QCoreApplication::processEvents();
      EXPECT_TRUE(pressed_.empty()) << "an unbound hotkey reached the program";
    }
  }
}

// The option overrides one shortcut only. Triggers reports what the desktop chose for 1, while 2
// keeps the preferred SHIFT+Pause.
TEST_F(PortalHotKeysTest, TheDesktopMayBindOtherKeys) {
  FakePortal portal({"--trigger", "show-hide=CTRL+ALT+S"});
  PortalHotKeys& keys = Bind();
  EXPECT_EQ(keys.CurrentState(), State::kBound);
  EXPECT_EQ(keys.Triggers(), (std::map<int, QString>{{1, "CTRL+ALT+S"}, {2, "SHIFT+Pause"}}));
}

// Here the bind succeeds without naming keys, so the component asks ListShortcuts afterwards and
// announces the answer through OnTriggersChanged. Being bound therefore does not mean that
// Triggers is complete yet.
TEST_F(PortalHotKeysTest, TriggersTheBindDoesNotDescribeAreListed) {
  FakePortal portal({"--bind-without-triggers", "--trigger", "show-hide=CTRL+ALT+S"});
  bool changed = false;
  PortalHotKeys& keys = Bind();
  // Set after Bind has returned, which works because the list's answer comes in a later turn of
  // the events.
  keys.OnTriggersChanged = [&] { changed = true; };
  EXPECT_EQ(keys.CurrentState(), State::kBound);
  EXPECT_TRUE(Eventually([&] { return changed; }));
  EXPECT_TRUE(portal.Calls().contains("GlobalShortcuts.ListShortcuts"));
  EXPECT_EQ(keys.Triggers(), (std::map<int, QString>{{1, "CTRL+ALT+S"}, {2, "SHIFT+Pause"}}));
}

// A refusal by the user has a state of its own, apart from kNotBound, where the portal answers but
// binds nothing.
TEST_F(PortalHotKeysTest, ACancelledBindBindsNothing) {
  FakePortal portal({"--cancel-bind"});
  EXPECT_EQ(Bind().CurrentState(), State::kCancelled);
  portal.Activate("show-hide");
  QCoreApplication::processEvents();
  EXPECT_TRUE(pressed_.empty());
}

TEST_F(PortalHotKeysTest, APortalWithoutGlobalShortcuts) {
  FakePortal portal({"--interfaces", "Registry,RemoteDesktop,Clipboard"});
  EXPECT_EQ(Bind().CurrentState(), State::kNoInterface);
}

// With no FakePortal the portal's name has no owner on the bus, which is told apart from a portal
// that merely lacks the interface.
TEST_F(PortalHotKeysTest, NoPortalAtAll) {
  EXPECT_EQ(Bind().CurrentState(), State::kNoPortal);
}

}  // namespace
}  // namespace sumlet
