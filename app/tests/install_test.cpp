// What an installed sumlet promises beyond its calculations: its version and a manual page
// that documents everything the usage text offers.

#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>

#include "app/tests/cli_test_support.h"
#include "sumlet/app_info.h"

namespace sumlet::testing {
namespace {

TEST(InstallTest, VersionIsTheProjectsVersion) {
  const RunResult r = RunSumlet({"--version"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, std::string("sumlet ") + kVersion + "\n");
  EXPECT_EQ(r.err, "");
}

// Every subcommand and option that `sumlet --help` prints stands in the manual page, so the
// two cannot drift apart unnoticed.
TEST(InstallTest, ManualPageCoversEveryCommandAndOption) {
  const RunResult help = RunSumlet({"--help"});
  ASSERT_EQ(help.status, 0) << help.err;

  std::ifstream file(SUMLET_MANUAL_PAGE);
  ASSERT_TRUE(file) << SUMLET_MANUAL_PAGE;
  std::stringstream source;
  source << file.rdbuf();
  // troff writes a hyphen as "\-".
  const std::string manual = std::regex_replace(source.str(), std::regex(R"(\\-)"), "-");

  std::set<std::string> words;
  const std::regex option(R"((^|[\s\[|])(--?[a-z][a-z-]*))");
  const std::regex command(R"(^\s*sumlet ([a-z]+))");
  std::istringstream lines(help.out);
  for (std::string line; std::getline(lines, line);) {
    for (std::sregex_iterator it(line.begin(), line.end(), option), end; it != end; ++it) {
      words.insert((*it)[2]);
    }
    std::smatch match;
    if (std::regex_search(line, match, command)) words.insert("sumlet " + match[1].str());
  }
  ASSERT_GT(words.size(), 20u) << help.out;
  for (const std::string& word : words) {
    EXPECT_NE(manual.find(word), std::string::npos) << word << " is not in the manual page";
  }
}

}  // namespace
}  // namespace sumlet::testing
