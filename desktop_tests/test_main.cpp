#include <gtest/gtest.h>

#include "desktop_tests/child_process.h"

// A test that leaves a process running fails, whoever started the process: the X servers,
// window managers, buses and programs of one test never meet the next one.
int main(int argc, char** argv) {
  sumlet::testing::BecomeReaper();
  ::testing::InitGoogleTest(&argc, argv);
  return sumlet::testing::StatusWithNothingLeft(RUN_ALL_TESTS());
}
