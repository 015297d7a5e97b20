#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pad/pad_controller.h"
#include "pad/tests/pad_test_support.h"

namespace sumlet {
namespace {

using Lines = std::vector<std::string>;
using testing::PadFixture;

// A pad whose caret stands at the end of line `caretLine`, with Min and Max set.
struct Loop : PadFixture {
  Loop(const std::string& text, const std::string& min, const std::string& max, int caretLine = 0)
      : PadFixture(text) {
    host.form.min = min;
    host.form.max = max;
    CaretAtEndOf(caretLine);
  }
  void Run() { controller.Button1Click(); }
};

TEST(LoopTest, OneLabelledLinePerValue) {
  Loop loop("i*i", "1", "3");
  loop.Run();
  EXPECT_EQ(loop.Lines(), (Lines{"i*i", "i=1: =1", "i=2: =4", "i=3: =9", ""}));
  EXPECT_EQ(loop.host.pumps, 3);
  // i keeps its last value; j is never set.
  loop.CaretAtEndOf(4);
  loop.pad.Type("i+j");
  loop.PressEnter();
  EXPECT_EQ(loop.pad.Line(5), "=3");
}

TEST(LoopTest, LinesGoBelowTheLineNotAtTheEnd) {
  Loop loop("i/2\r\nafter", "1", "2", 0);
  loop.Run();
  EXPECT_EQ(loop.Lines(), (Lines{"i/2", "i=1: = 0.500000", "i=2: =1", "after"}));
}

TEST(LoopTest, RangeChecks) {
  const struct {
    const char *min, *max;
    const char* message;  // nullptr: the loop runs
    int passes;
    const char* lastLine;
  } rows[] = {
      {"5", "4", "minの方がmaxより大きい", 0, nullptr},
      {"0", "1000", nullptr, 1001, "i=1000: =1000"},
      {"0", "1001", "min-maxの幅は1000以内にしてください", 0, nullptr},
      {"-2147483648", "2147483647", "min-maxの幅は1000以内にしてください", 0, nullptr},
      {"2147483640", "2147483647", nullptr, 8, "i=2147483647: =2147483647"},
      {"-2147483648", "-2147483646", nullptr, 3, "i=-2147483646: =-2147483646"},
      {"$10", "x12", nullptr, 3, "i=18: =18"},
  };
  for (const auto& row : rows) {
    Loop loop("i", row.min, row.max);
    loop.Run();
    if (row.message) {
      EXPECT_EQ(loop.Lines(), (Lines{"i", row.message})) << row.min << ".." << row.max;
      continue;
    }
    EXPECT_EQ(loop.host.pumps, row.passes) << row.min << ".." << row.max;
    EXPECT_EQ(LineCount(loop.pad), 1 + row.passes) << row.min << ".." << row.max;
    EXPECT_EQ(loop.pad.Line(row.passes), row.lastLine);
  }
}

TEST(LoopTest, BadBoundsGoToTheReport) {
  Loop loop("i", "a", "3");
  loop.Run();
  EXPECT_EQ(loop.pad.Text(), "i");
  EXPECT_EQ(loop.host.errors, Lines{"'a' は整数ではありません."});
}

TEST(LoopTest, NoInputLineNoLoop) {
  for (const char* text : {"=3", ""}) {
    Loop loop(text, "1", "3");
    loop.Run();
    EXPECT_EQ(loop.pad.Text(), text);
    EXPECT_EQ(loop.host.pumps, 0);
  }
}

TEST(LoopTest, ErrorGuard) {
  {  // A syntax error stops the loop quietly; earlier lines stay, no empty line is added.
    Loop loop("i*q", "1", "3");
    loop.Run();
    EXPECT_EQ(loop.Lines(), (Lines{"i*q"}));
  }
  {  // The bracket text goes below the caret, which stands behind the last line written.
    Loop loop("(i", "1", "2");
    loop.Run();
    EXPECT_EQ(loop.Lines(), (Lines{"(i", "括弧が不一致", ""}));
  }
  {  // Any other error leaves the handler; the lines written so far stay.
    Loop loop("6/(i-3)", "1", "5");
    loop.Run();
    EXPECT_EQ(loop.Lines(), (Lines{"6/(i-3)", "i=1: =-3", "i=2: =-6"}));
    EXPECT_EQ(loop.host.errors, Lines{"0 による浮動小数点数除算."});
  }
  {
    Loop loop("i*100000000000000000", "0", "2");
    loop.Run();
    EXPECT_EQ(loop.pad.Line(3), "i=2: 有効桁数オーバー");
  }
}

TEST(LoopTest, MaxIsReadBeforeEveryPass) {
  Loop loop("i", "1", "1000");
  loop.host.onPump = [&loop] {
    if (loop.host.pumps == 2) loop.host.form.max = "3";
  };
  loop.Run();
  EXPECT_EQ(loop.Lines(), (Lines{"i", "i=1: =1", "i=2: =2", "i=3: =3", ""}));

  Loop broken("i", "1", "5");
  broken.host.onPump = [&broken] { broken.host.form.max = "five"; };
  broken.Run();
  EXPECT_EQ(broken.Lines(), (Lines{"i", "i=1: =1"}));
  EXPECT_TRUE(broken.host.errors.empty());
}

TEST(LoopTest, EditsDuringTheLoopNeverTakeItOutsideThePad) {
  {  // A line typed above shifts where the later lines land.
    Loop loop("top\r\ni", "1", "3", 1);
    loop.host.onPump = [&loop] {
      if (loop.host.pumps == 1) loop.pad.InsertText({0, 0}, "new\r\n");
    };
    loop.Run();
    EXPECT_EQ(loop.Lines(), (Lines{"new", "top", "i", "i=2: =2", "i=3: =3", "i=1: =1", ""}));
  }
  {  // The whole pad emptied: the loop goes on at the end of what is there.
    Loop loop("a\r\nb\r\ni", "1", "3", 2);
    loop.host.onPump = [&loop] {
      if (loop.host.pumps == 1) loop.pad.SetText("");
    };
    loop.Run();
    EXPECT_EQ(loop.Lines(), (Lines{"", "i=2: =2", "i=3: =3", ""}));
  }
}

}  // namespace
}  // namespace sumlet
