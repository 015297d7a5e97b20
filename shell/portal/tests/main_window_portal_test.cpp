// The window on a Wayland session: its hotkeys and the in-place calculation through the fake
// portal, and what it says where the desktop offers neither.

#include <gtest/gtest.h>

#include <QRegularExpression>
#include <QSystemTrayIcon>
#include <filesystem>
#include <memory>

#include "shell/main_window.h"
#include "shell/notice_bar.h"
#include "shell/pad_view.h"
#include "shell/portal/portal_hot_keys.h"
#include "shell/portal/tests/portal_test_support.h"
#include "shell/session_notices.h"
#include "shell/storage/tests/temp_folder.h"

namespace sumlet {
namespace {

using testing::Eventually;
using testing::FakePortal;

class PortalWindowTest : public ::testing::Test {
 protected:
  // Starts the window and waits until it has heard from the portal (or its absence).
  TForm1& Start() {
    form_ = std::make_unique<TForm1>(temp_.path());
    form_->SetErrorSink([this](const std::string& text) { errors_.push_back(text); });
    form_->FormCreate();
    Eventually([this] {
      return form_->PortalHook() &&
             form_->PortalHook()->CurrentState() != PortalHotKeys::State::kBinding;
    });
    return *form_;
  }
  QString Notices() {
    return form_->Notices()->isVisibleTo(form_.get()) ? form_->Notices()->Text() : QString();
  }
  // The remote-desktop token the settings file keeps.
  std::string RestoreToken() {
    const std::string text = testing::ReadFile(temp_.path() / "sumlet.ini");
    const std::size_t at = text.find("RestoreToken=");
    if (at == std::string::npos) return {};
    const std::size_t start = at + 13;
    return text.substr(start, text.find_first_of("\r\n", start) - start);
  }
  QString ToolTip() { return form_->findChild<QSystemTrayIcon*>("TrayIcon1")->toolTip(); }

  ::sumlet::testing::TempFolder temp_{"sumlet-portal-window"};
  std::unique_ptr<TForm1> form_;
  std::vector<std::string> errors_;
};

TEST_F(PortalWindowTest, HotKeyOneHidesAndShowsTheWindow) {
  FakePortal portal;
  TForm1& form = Start();
  ASSERT_EQ(form.PortalHook()->CurrentState(), PortalHotKeys::State::kBound);
  // The same session name on every start: desktops keep the shortcuts under it.
  EXPECT_TRUE(portal.Calls().contains(
      "GlobalShortcuts.CreateSession sumlet shortcuts=show-hide,calculate-in-place"))
      << portal.Calls().join('\n').toStdString();
  ASSERT_TRUE(form.isVisible());
  EXPECT_EQ(ToolTip(), "SUMLET");  // the preferred keys were bound
  EXPECT_EQ(Notices(), "");
  portal.Activate("show-hide");
  EXPECT_TRUE(Eventually([&] { return !form.isVisible(); }));
  portal.Activate("show-hide");
  EXPECT_TRUE(Eventually([&] { return form.isVisible(); }));
}

TEST_F(PortalWindowTest, HotKeyTwoCalculatesThroughRemoteDesktopAndTheClipboardPortal) {
  {
    FakePortal portal;
    Start();
    portal.SetField("1+2");
    portal.Activate("calculate-in-place");
    // The first use asks the desktop for the session, then calculates.
    EXPECT_TRUE(Eventually([&] { return portal.Field() == "1+2=3"; }))
        << portal.Field().toStdString();
    EXPECT_EQ(portal.Clipboard(), "=3");
    EXPECT_EQ(
        portal.Calls().filter("key "),
        (QStringList{// the hotkey's keys released, but Shift, which the cut holds
                     "key -ff13", "key -ffe3", "key -ff63", "key -ffff",
                     // cut, put back, paste the result
                     "key +ffe1", "key +ffff", "key -ffff", "key -ffe1", "key +ffe3", "key +76",
                     "key -76", "key -ffe3", "key +ffe3", "key +76", "key -76", "key -ffe3",
                     // the modifiers released once more
                     "key -ffe3", "key -ffe1"}));
    EXPECT_TRUE(errors_.empty());
    form_.reset();
  }
  const std::string token = RestoreToken();
  ASSERT_FALSE(token.empty()) << "the restore token was not kept";
  // The next start brings the allowed session back with the kept token, without a dialog.
  FakePortal portal;
  Start();
  EXPECT_TRUE(Eventually([&] { return portal.Calls().contains("RemoteDesktop.Start"); }))
      << portal.Calls().join('\n').toStdString() << testing::ReadFile(temp_.path() / "sumlet.ini");
  EXPECT_TRUE(portal.Calls().contains(QString::fromStdString(
      "RemoteDesktop.SelectDevices types=1 persist_mode=2 restore_token=" + token)));
  // That token is spent: the new one replaces it.
  EXPECT_TRUE(Eventually([&] { return !RestoreToken().empty() && RestoreToken() != token; }));
}

TEST_F(PortalWindowTest, OtherBoundKeysAreShownInTheToolTipAndTheQuickHelp) {
  FakePortal portal({"--trigger", "calculate-in-place=CTRL+ALT+C"});
  TForm1& form = Start();
  EXPECT_EQ(ToolTip(), QString::fromUtf8("SUMLET\nPause  SUMLET を表示/非表示\n"
                                         "CTRL+ALT+C  選択した式をその場で計算"));
  form.ToolButton2Click();
  // After the eighteen lines of the help, which end with the functions.
  EXPECT_NE(
      form.View()->PadText().find("abs()\r\n\r\n[ホットキー]\r\n Pause  SUMLET を表示/非表示\r\n"
                                  " CTRL+ALT+C  選択した式をその場で計算\r\n"),
      std::string::npos)
      << form.View()->PadText();
}

TEST_F(PortalWindowTest, WhatTheDesktopDoesNotOfferIsSaidInTheWindow) {
  const struct {
    const char* name;
    QStringList options;  // empty: no portal at all
    const char* notice;
  } rows[] = {
      {"no portal", {}, kNoHotKeysNotice},
      {"no GlobalShortcuts",
       {"--interfaces", "Registry,RemoteDesktop,Clipboard"},
       kNoHotKeysNotice},
      {"bind cancelled", {"--cancel-bind"}, kHotKeysDeclinedNotice},
      {"nothing bound", {"--binds-in", "nowhere"}, kHotKeysNotBoundNotice},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    std::unique_ptr<FakePortal> portal;
    if (!row.options.isEmpty()) portal = std::make_unique<FakePortal>(row.options);
    Start();
    EXPECT_EQ(Notices(), QString::fromUtf8(row.notice));
    EXPECT_EQ(ToolTip(), QString::fromUtf8("SUMLET (ホットキーは使えません)"));
    form_.reset();
  }
}

// Hotkey 2 says why it cannot calculate, once, and touches nothing of the user's text: no key
// is sent, and a remote-desktop session that cannot help is not kept open.
TEST_F(PortalWindowTest, HotKeyTwoSaysWhyItCannotCalculate) {
  const struct {
    const char* name;
    QStringList options;
    const char* notice;
    bool sessionCreated;  // a remote-desktop session
  } rows[] = {
      // Plasma 5.27: nothing hands over the selection of a Wayland window.
      {"no clipboard",
       {"--interfaces", "Registry,GlobalShortcuts,RemoteDesktop"},
       kNoClipboardNotice,
       false},
      // The fake portal records no call to an interface it lacks.
      {"no remote desktop",
       {"--interfaces", "Registry,GlobalShortcuts,Clipboard"},
       kNoInPlaceNotice,
       false},
      {"clipboard not allowed", {"--no-clipboard-access"}, kClipboardDeclinedNotice, true},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    FakePortal portal(row.options);
    Start();
    portal.SetField("1+2");
    portal.Activate("calculate-in-place");
    EXPECT_TRUE(Eventually([&] { return !Notices().isEmpty(); }));
    EXPECT_EQ(Notices(), QString::fromUtf8(row.notice));
    portal.Activate("calculate-in-place");  // said once
    portal.Activate("show-hide");           // hotkey 1 works regardless
    EXPECT_TRUE(Eventually([&] { return !form_->isVisible(); }));
    EXPECT_EQ(Notices(), QString::fromUtf8(row.notice));
    EXPECT_EQ(portal.Field(), "1+2");
    const QStringList calls = portal.Calls();
    EXPECT_TRUE(calls.filter("key ").isEmpty()) << calls.join('\n').toStdString();
    EXPECT_EQ(calls.contains("RemoteDesktop.CreateSession"), row.sessionCreated);
    if (calls.contains("RemoteDesktop.Start")) {
      // The remote-desktop session's token is new each time; the hotkeys' session is "sumlet".
      const QRegularExpression closed("^Session.Close .*/session/.*/sumlet\\d+_\\d+$");
      EXPECT_TRUE(Eventually([&] { return !portal.Calls().filter(closed).isEmpty(); }))
          << "the remote-desktop session was left open";
    }
    form_.reset();
  }
}

}  // namespace
}  // namespace sumlet
