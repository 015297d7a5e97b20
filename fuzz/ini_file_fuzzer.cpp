// The settings file read, changed and written as the program does at its close, on any
// bytes: nothing may throw, every line that is not one of the written keys is kept in its
// order, and reading the result gives back what was written.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "shell/storage/ini_file.h"
#include "shell/storage/settings.h"

namespace {

using sumlet::FormSettings;

using sumlet::fuzz::Require;

// Lines as the reader takes them: split at LF, one CR before it dropped.
std::vector<std::string> Lines(std::string_view text) {
  std::vector<std::string> lines;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.emplace_back(line);
  }
  return lines;
}

std::string Lower(std::string_view text) {
  std::string lower(text);
  for (char& c : lower) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
  }
  return lower;
}

// A line that may be one of the keys the close writes, which it may replace.
bool MayBeAWrittenKey(std::string_view line) {
  static const std::vector<std::string> kKeys = [] {
    std::vector<std::string> keys = sumlet::SettingKeys();
    for (std::string& key : keys) key = Lower(key);
    return keys;
  }();
  const std::size_t equals = line.find('=');
  if (equals == std::string_view::npos) return false;
  std::string_view key = line.substr(0, equals);
  const auto first = key.find_first_not_of(" \t");
  if (first == std::string_view::npos) return false;
  key = key.substr(first, key.find_last_not_of(" \t") - first + 1);
  return std::ranges::find(kKeys, Lower(key)) != kKeys.end();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view content(reinterpret_cast<const char*>(data), size);
  constexpr sumlet::ScreenSize kScreen{1920, 1080};
  constexpr sumlet::ScreenSize kWorkArea{1920, 1040};

  sumlet::IniFile ini("sumlet.ini", content);
  const FormSettings loaded = sumlet::LoadSettings(ini, kScreen, kWorkArea);
  Require(loaded.top >= 0 && loaded.top <= kScreen.height);
  Require(loaded.left >= 0 && loaded.left <= kScreen.width);
  Require(loaded.width >= 1 && loaded.width <= kWorkArea.width);
  Require(loaded.height >= 1 && loaded.height <= kWorkArea.height);

  FormSettings changed = loaded;
  changed.nowTab = static_cast<int>(size % 10);
  changed.dec = !changed.dec;
  changed.sepa = !changed.sepa;
  changed.width = std::max(1, changed.width - 1);
  sumlet::SaveSettings(ini, changed);
  const std::string written = ini.Text();

  const FormSettings reread =
      sumlet::LoadSettings(sumlet::IniFile("sumlet.ini", written), kScreen, kWorkArea);
  Require(reread == changed);

  // The lines that are not written keys appear in the same order in what is written.
  // Leading byte-order marks are read past and not written back.
  std::string_view text = content;
  while (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
  const std::vector<std::string> before = Lines(text);
  const std::vector<std::string> after = Lines(written);
  std::size_t at = 0;
  for (const std::string& line : before) {
    if (MayBeAWrittenKey(line)) continue;
    while (at < after.size() && after[at] != line) ++at;
    Require(at < after.size());
    ++at;
  }
  Require(after.size() <= before.size() + sumlet::SettingKeys().size() + 2);
  return 0;
}
