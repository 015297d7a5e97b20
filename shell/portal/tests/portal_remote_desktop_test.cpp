/*
 * Runs the remote desktop session against a fake portal process on a private session bus and
 * compares the portal's own call log with exact text. The fixture owns the session object and
 * collects its restore tokens, while each test starts its portal before starting the session. Key
 * tests filter the log for "key " lines, where + is a press, - a release and the rest the keysym
 * in hex.
 */
#include "shell/portal/portal_remote_desktop.h"

#include <gtest/gtest.h>

#include "pad/in_place_calculation.h"
#include "shell/portal/tests/portal_test_support.h"

namespace sumlet {
namespace {

using testing::Eventually;
using testing::FakePortal;
using State = PortalRemoteDesktop::State;

class RemoteDesktopTest : public ::testing::Test {
 protected:
  RemoteDesktopTest() {
    desktop_.OnRestoreToken = [this](const QString& token) { tokens_.append(token); };
  }
  // Runs the event loop until the state leaves kStarting, for at most ten seconds; after a
  // time-out it returns kStarting, which fails the caller's check. The wait ends at once if the
  // state is not kStarting when desktop_.Start() returns.
  State Start(const QString& token) {
    desktop_.Start(token);
    (void)Eventually([this] { return desktop_.CurrentState() != State::kStarting; });
    return desktop_.CurrentState();
  }

  // Built before the test body makes its FakePortal, so construction happens with no portal on the
  // bus.
  PortalRemoteDesktop desktop_{FakePortal::Bus()};
  QStringList tokens_;
};

TEST_F(RemoteDesktopTest, TheRestoreTokenOfOneStartOpensTheNext) {
  FakePortal portal;
  ASSERT_EQ(Start(""), State::kReady);
  EXPECT_TRUE(desktop_.ClipboardEnabled());
  desktop_.Close();
  ASSERT_EQ(tokens_.size(), 1);
  ASSERT_EQ(Start(tokens_[0]), State::kReady);
  ASSERT_EQ(tokens_.size(), 2);
  EXPECT_NE(tokens_[0], tokens_[1]);
  const QStringList calls = portal.Calls();
  // The first start sends an empty token, the second the one issued by the first, not the new
  // tokens_[1].
  EXPECT_EQ(calls.filter("RemoteDesktop.SelectDevices"),
            (QStringList{
                "RemoteDesktop.SelectDevices types=1 persist_mode=2 restore_token=",
                "RemoteDesktop.SelectDevices types=1 persist_mode=2 restore_token=" + tokens_[0]}));
  // Clipboard access is asked for before each start.
  EXPECT_EQ(calls.filter(QRegularExpression("RequestClipboard|Start")),
            (QStringList{"Clipboard.RequestClipboard", "RemoteDesktop.Start",
                         "Clipboard.RequestClipboard", "RemoteDesktop.Start"}));
}

TEST_F(RemoteDesktopTest, KeysGoOutAsKeysymsInTheirOrder) {
  FakePortal portal;
  desktop_.SendKey(kVkShift, true);  // before the start: nowhere
  ASSERT_EQ(Start(""), State::kReady);
  for (auto [key, down] : {std::pair{kVkShift, true},
                           {kVkDelete, true},
                           {kVkDelete, false},
                           {kVkShift, false},
                           {kVkControl, true},
                           {kVkV, true},
                           {0xFF, true}}) {
    desktop_.SendKey(key, down);
  }
  // Eight SendKey calls give six lines: the Shift before the start and the key 0xFF leave none.
  EXPECT_EQ(portal.Calls().filter("key "), (QStringList{"key +ffe1", "key +ffff", "key -ffff",
                                                        "key -ffe1", "key +ffe3", "key +76"}));
}

// A call that fails leaves the keys after it in doubt: no further press goes out, and the end
// of the sequence releases every key it still holds, the refused one too.
TEST_F(RemoteDesktopTest, AfterAFailedKeyOnlyReleasesGoOutAndTheEndReleasesTheRest) {
  FakePortal portal({"--refuse-key", "76"});  // v
  ASSERT_EQ(Start(""), State::kReady);
  // Shift and Delete are pressed after the refused V, so neither ffe1 nor ffff may appear in the
  // log.
  for (auto [key, down] : {std::pair{kVkControl, true},
                           {kVkV, true},
                           {kVkV, false},
                           {kVkShift, true},
                           {kVkDelete, true},
                           {kVkControl, false}}) {
    desktop_.SendKey(key, down);
  }
  EXPECT_EQ(portal.Calls().filter("key "),
            (QStringList{"key +ffe3", "key +76", "key -76", "key -ffe3", "key -76", "key -ffe3"}));
  desktop_.EndSequence();
  // The next sequence presses again, and its end releases what it left down.
  desktop_.SendKey(kVkShift, true);
  desktop_.EndSequence();
  EXPECT_EQ(portal.Calls().filter("key ").mid(6), (QStringList{"key +ffe1", "key -ffe1"}));
}

TEST_F(RemoteDesktopTest, ADeclinedOrMissingSessionIsUnavailable) {
  for (const QStringList& options : {QStringList{"--deny-remote-desktop"},
                                     QStringList{"--interfaces", "Registry,GlobalShortcuts"}}) {
    SCOPED_TRACE(options.join(' ').toStdString());
    FakePortal portal(options);
    EXPECT_EQ(Start(""), State::kUnavailable);
    EXPECT_TRUE(tokens_.isEmpty());
  }
  // The loop's last portal is gone by now: its destructor waits until the bus has dropped the
  // name.
  EXPECT_EQ(Start(""), State::kUnavailable);  // no portal at all
}

}  // namespace
}  // namespace sumlet
