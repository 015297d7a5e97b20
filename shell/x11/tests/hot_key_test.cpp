/*
 * Checks how a press is dispatched by calling DoHotKey and HotKeyPressed directly, without key
 * grabs or X events. Order is observed through one list shared by the raise callback and the
 * handler. The last test covers the refusal of grabs off X11.
 */
#include "shell/x11/hot_key.h"

#include <gtest/gtest.h>

#include <QWidget>
#include <stdexcept>
#include <vector>

#include "engine/engine_errors.h"

namespace sumlet {
namespace {

struct Fixture {
  Fixture() : hook(new THookHotKey(&owner)) {
    // Replaces the real raise, so 0 is reserved and the tests use hotkey indexes from 1.
    hook->BringOwnerToFront = [this] { events.push_back(0); };
  }
  QWidget owner;
  THookHotKey* hook;        // owned by `owner`
  std::vector<int> events;  // 0 = owner brought to the front, else the hotkey's index
};

TEST(HotKeyTest, ActivateDecidesWhetherTheOwnerComesFirst) {
  Fixture f;
  EXPECT_TRUE(f.hook->Activate());
  f.hook->OnHotKey = [&](THookHotKey* sender, int index) {
    EXPECT_EQ(sender, f.hook);
    f.events.push_back(index);
  };
  f.hook->DoHotKey(2);
  // The order matters: the raise is recorded before the handler's index.
  EXPECT_EQ(f.events, (std::vector<int>{0, 2}));

  f.events.clear();
  f.hook->SetActivate(false);
  f.hook->DoHotKey(1);
  EXPECT_EQ(f.events, (std::vector<int>{1}));
}

TEST(HotKeyTest, WithoutHandlerNothingHappens) {
  Fixture f;
  f.hook->DoHotKey(1);
  EXPECT_TRUE(f.events.empty()) << "the owner was brought to the front without a handler";
}

TEST(HotKeyTest, ActivateIsAProperty) {
  Fixture f;
  // setProperty returns true only for a property declared with Q_PROPERTY; an undeclared name
  // would become a dynamic property and return false.
  ASSERT_TRUE(f.hook->setProperty("Activate", false));
  EXPECT_FALSE(f.hook->Activate());
  EXPECT_EQ(f.hook->property("Activate").toBool(), false);
}

TEST(HotKeyTest, HandlerErrorsAreReportedAndTheNextPressIsHandled) {
  QWidget owner;
  auto* hook = new THookHotKey(&owner);
  hook->SetActivate(false);
  std::vector<std::string> reports;
  hook->OnError = [&](const std::string& message) { reports.push_back(message); };
  int calls = 0;
  hook->OnHotKey = [&](THookHotKey*, int index) {
    ++calls;
    if (index == 1) throw EMissMatchingBracket("bracket");
    if (index == 2) throw std::runtime_error("other");
  };
  // Presses 1 and 2 throw, 3 does not: three calls but two reports, and neither error escapes to
  // the test.
  hook->HotKeyPressed(1);
  hook->HotKeyPressed(2);
  hook->HotKeyPressed(3);
  EXPECT_EQ(calls, 3);
  EXPECT_EQ(reports, (std::vector<std::string>{"bracket", "other"}));
}

TEST(HotKeyTest, NoGrabsWithoutAnXDisplay) {
  if (THookHotKey::Available()) GTEST_SKIP() << "the tests run on an X display";
  Fixture f;
  // 0x0013 is Pause without modifiers, a key the table knows, so the missing display is what makes
  // this fail.
  EXPECT_FALSE(f.hook->AddHotKey(1, 0x0013));
  // The failed add must leave nothing registered under the id.
  EXPECT_FALSE(f.hook->RemoveHotKey(1));
}

}  // namespace
}  // namespace sumlet
