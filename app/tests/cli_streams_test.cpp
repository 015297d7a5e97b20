// The command lines against standard streams that fail: an output that cannot be written,
// an input that cannot be read, and how their output reaches a pipe.

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "app/tests/cli_test_support.h"

namespace sumlet {
namespace {

using namespace sumlet::testing;

// A failed run: status 1 and one line on stderr that starts with `reason`.
void ExpectOneLineReason(const RunResult& r, const std::string& reason, const std::string& what) {
  EXPECT_EQ(r.status, 1) << what;
  const std::vector<std::string> err = Lines(r.err);
  EXPECT_EQ(err.size(), 1u) << what << ": " << r.err;
  EXPECT_TRUE(r.err.starts_with(reason)) << what << ": " << r.err;
  EXPECT_TRUE(r.err.ends_with("\n")) << what;
}

struct Command {
  std::vector<std::string> args;
  std::string input;  // written to standard input, which is then closed
};

const std::vector<Command> kEverySubcommand = {
    {{"eval", "1+2"}, ""},
    {{"eval"}, "1+2\n2*3\n"},
    {{"root", "x*x-2", "0", "2", "0.001"}, ""},
    {{"integrate", "x", "0", "1", "4"}, ""},
    {{"optimum", "x*(4-x)", "0", "4", "0", "max"}, ""},
    {{"vars", "x+y"}, ""},
    {{"help"}, ""},
    {{"--help"}, ""},
    {{"eval", "--help"}, ""},
    {{"calc", "1+2"}, ""},
    {{"calc"}, "1+2\n"},
    {{"calc", "--loop", "1:3", "i"}, ""},
    {{"calc", "--help"}, ""},
    {{"serial", "--help"}, ""},
    {{"--version"}, ""},
};

TEST(CliStreamsTest, AnOutputThatCannotBeWrittenFailsEverySubcommandWithAReason) {
  for (const auto& output : kUnwritableOutputs) {
    for (const Command& command : kEverySubcommand) {
      Child child(command.args, kJapaneseMessages, {Streams::Input::kPipe, output.output});
      child.Write(command.input);
      ExpectOneLineReason(child.Finish(), "sumlet: cannot write the output: ",
                          Joined(command.args) + " " + output.name);
    }
  }
}

// `trap '' PIPE; yes 1+2 | sumlet calc | head -1` must end: the reader leaves after one line
// while the input never ends.
TEST(CliStreamsTest, AReaderThatLeavesEndsAnEndlessInput) {
  const struct {
    std::vector<std::string> args;
    std::string firstAnswer;
  } rows[] = {{{"calc"}, "=3"}, {{"eval"}, "3"}, {{"calc", "--loop", "1:2"}, "i=1: =3"}};
  std::string block;
  for (int i = 0; i < 1000; ++i) block += "1+2\n";
  for (const auto& row : rows) {
    Child child(row.args);
    std::thread writer([&child, &block] {
      const auto deadline =
          std::chrono::steady_clock::now() + std::chrono::milliseconds(kGuardMilliseconds);
      while (child.Write(block) && std::chrono::steady_clock::now() < deadline) {
      }
    });
    EXPECT_EQ(child.ReadLine(), row.firstAnswer) << Joined(row.args);
    child.CloseOutput();
    writer.join();  // ends once the program has closed its input by ending
    ExpectOneLineReason(child.Finish(), "sumlet: cannot write the output: ", Joined(row.args));
  }
}

TEST(CliStreamsTest, AnInputThatCannotBeReadIsAnError) {
  const std::vector<std::vector<std::string>> commands = {
      {"eval"}, {"eval", "--lang", "en"}, {"calc"}, {"calc", "--loop", "1:2"}};
  for (const Streams::Input input : {Streams::Input::kClosed, Streams::Input::kDirectory}) {
    for (const auto& args : commands) {
      const RunResult r = RunSumlet(args, kJapaneseMessages, {input, Streams::Output::kPipe});
      ExpectOneLineReason(r, "sumlet: cannot read standard input: ", Joined(args));
      EXPECT_EQ(r.out, "") << Joined(args);
    }
  }
}

// A write per line costs more than the line's evaluation: the answers to what one read
// brought in go out together.
TEST(CliStreamsTest, AnswersGoOutInOneWritePerChunkNotPerLine) {
  constexpr int kLines = 2000;
  const struct {
    std::vector<std::string> args;
    std::string prefix;  // before the number in an answer
  } rows[] = {{{"eval"}, ""}, {{"calc"}, "="}};
  for (const auto& row : rows) {
    std::string input, expected;
    for (int i = 0; i < kLines; ++i) {
      input += std::to_string(i) + "*2\n";
      expected += row.prefix + std::to_string(i * 2) + "\n";
    }
    Child child(row.args, kJapaneseMessages, {Streams::Input::kPipe, Streams::Output::kPackets});
    child.Write(input);
    child.CloseInput();
    const std::vector<std::size_t> writes = child.ReadPackets();
    const RunResult r = child.Finish();
    EXPECT_EQ(r.out, expected) << Joined(row.args);
    EXPECT_EQ(r.status, 0) << Joined(row.args);
    EXPECT_LE(writes.size(), static_cast<std::size_t>(kLines / 100))
        << Joined(row.args) << ": " << writes.size() << " writes for " << kLines << " lines";
  }
}

}  // namespace
}  // namespace sumlet
