// The hotkey table through the portal: a third, test-only row is bound with its own keys and
// description, and its activation runs its own handler.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <memory>
#include <vector>

#include "shell/hot_key_table.h"
#include "shell/portal/portal_host.h"
#include "shell/portal/portal_hot_keys.h"
#include "shell/portal/tests/portal_test_support.h"
#include "shell/session_notices.h"

namespace sumlet {
namespace {

using testing::Eventually;
using testing::FakePortal;

// Follows table rows the whole way: PortalShortcutList turns them into the bind request, and an
// activation comes back as an index that FindHotKey resolves to the row's handler. In 0xC074 the
// high byte 0xC0 gives CTRL+ALT and the low byte 0x74 gives F5, hence the trigger expected below.
TEST(HotKeyTablePortalTest, AThirdRowIsBoundAndRunsItsHandler) {
  FakePortal portal;
  std::vector<int> ran;
  const HotKeyTable table{
      {1, "show-hide", 0x0013, kShowHideDescription, [&] { ran.push_back(1); }},
      {2, "calculate-in-place", 0x2013, kInPlaceDescription, [&] { ran.push_back(2); }},
      {3, "third-hotkey", 0xC074, "the third hotkey", [&] { ran.push_back(3); }},
  };
  // Declared after the portal, so it is destroyed first, while the portal still owns its name on
  // the bus.
  PortalHotKeys keys(FakePortal::Bus());
  keys.OnHotKey = [&](int index) {
    if (const HotKeyRow* row = FindHotKey(table, index)) row->handler();
  };
  // Bind runs in the registration's callback, so the test has to let events run before the state
  // can settle.
  RegisterPortalHost(FakePortal::Bus(), "org.sumlet.Sumlet", &keys,
                     [&] { keys.Bind(PortalShortcutList(table), "sumlet"); });
  ASSERT_TRUE(Eventually([&] { return keys.CurrentState() != PortalHotKeys::State::kBinding; }));
  ASSERT_EQ(keys.CurrentState(), PortalHotKeys::State::kBound);
  const QStringList calls = portal.Calls();
  EXPECT_TRUE(calls.contains(
      "GlobalShortcuts.CreateSession sumlet shortcuts=show-hide,calculate-in-place,third-hotkey"))
      << calls.join('\n').toStdString();
  EXPECT_TRUE(calls.contains("shortcut third-hotkey CTRL+ALT+F5 the third hotkey"))
      << calls.join('\n').toStdString();
  EXPECT_EQ(keys.Triggers(),
            (std::map<int, QString>{{1, "Pause"}, {2, "SHIFT+Pause"}, {3, "CTRL+ALT+F5"}}));

  // Activated against the table's order, so that 3, 1 can only come from the activations
  // themselves.
  portal.Activate("third-hotkey");
  portal.Activate("show-hide");
  EXPECT_TRUE(Eventually([&] { return ran.size() == 2; }));
  EXPECT_EQ(ran, (std::vector<int>{3, 1}));
  keys.Release();
}

}  // namespace
}  // namespace sumlet
