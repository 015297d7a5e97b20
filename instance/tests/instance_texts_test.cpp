// The single instance's reasons as a table: every one is there in every language. Their
// wording is checked where they are raised (instance_socket_test).

#include "instance/instance_texts.h"

#include <gtest/gtest.h>

#include "base/tests/text_tables.h"

namespace sumlet {
namespace {

TEST(InstanceTextsTest, EveryTextIsThereInEveryLanguage) {
  testing::ExpectEveryTextInEveryLanguage<InstanceText>(
      [](InstanceText text, int language) { return InstanceMessage(text, language); });
}

}  // namespace
}  // namespace sumlet
