#include "shell/storage/ini_file.h"

#include <algorithm>
#include <climits>

#include "shell/storage/atomic_file.h"

namespace sumlet {
namespace {

std::string_view Trim(std::string_view text) {
  const auto first = text.find_first_not_of(" \t");
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

bool SameName(std::string_view a, std::string_view b) {
  return std::ranges::equal(a, b, [](unsigned char x, unsigned char y) {
    return (x >= 'A' && x <= 'Z' ? x + 32 : x) == (y >= 'A' && y <= 'Z' ? y + 32 : y);
  });
}

// The name of a "[name]" line.
std::optional<std::string_view> SectionName(std::string_view line) {
  line = Trim(line);
  const auto close = line.find(']');
  if (line.empty() || line.front() != '[' || close == std::string_view::npos) return std::nullopt;
  return Trim(line.substr(1, close - 1));
}

struct KeyLine {
  std::string_view key;
  std::string_view value;
};

std::optional<KeyLine> ParseKeyLine(std::string_view line) {
  line = Trim(line);
  if (line.empty() || line.front() == ';' || line.front() == '#') return std::nullopt;
  const auto equals = line.find('=');
  if (equals == std::string_view::npos || equals == 0) return std::nullopt;
  return KeyLine{Trim(line.substr(0, equals)), Trim(line.substr(equals + 1))};
}

// Leading blanks, an optional sign, decimal digits up to the first other character;
// saturates instead of overflowing.
int LeadingInteger(std::string_view text) {
  std::size_t i = text.find_first_not_of(" \t");
  if (i == std::string_view::npos) return 0;
  const bool negative = text[i] == '-';
  if (text[i] == '-' || text[i] == '+') ++i;
  long long value = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    value = std::min(value * 10 + (text[i] - '0'), static_cast<long long>(INT_MAX) + 1);
  }
  if (negative) return static_cast<int>(-value);
  return static_cast<int>(std::min(value, static_cast<long long>(INT_MAX)));
}

}  // namespace

IniFile::IniFile(std::filesystem::path path) : path_(std::move(path)) {
  if (const std::optional<std::string> content = ReadFileIfExists(path_, kMaxBytes)) {
    Parse(*content);
  }
}

IniFile::IniFile(std::filesystem::path path, std::string_view content) : path_(std::move(path)) {
  Parse(content);
}

void IniFile::Parse(std::string_view content) {
  std::string_view rest = content;
  // Editors on other systems start a UTF-8 file with a byte-order mark: it is no part of the
  // first line, which would otherwise not read as a section. Every one goes: the file is
  // written without, and a second mark would otherwise read as no mark at the next start.
  while (rest.starts_with("\xEF\xBB\xBF")) rest.remove_prefix(3);
  while (!rest.empty()) {
    const auto end = rest.find('\n');
    std::string_view line = rest.substr(0, end);
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines_.emplace_back(line);
  }
}

std::optional<std::size_t> IniFile::FindKey(std::string_view section, std::string_view key) const {
  bool inSection = false;
  for (std::size_t i = 0; i < lines_.size(); ++i) {
    if (const auto name = SectionName(lines_[i])) {
      inSection = SameName(*name, section);
    } else if (inSection) {
      const auto parsed = ParseKeyLine(lines_[i]);
      if (parsed && SameName(parsed->key, key)) return i;
    }
  }
  return std::nullopt;
}

int IniFile::GetInt(std::string_view section, std::string_view key, int defaultValue) const {
  const std::optional<std::string> value = GetString(section, key);
  if (!value || value->empty()) return defaultValue;
  return LeadingInteger(*value);
}

std::optional<std::string> IniFile::GetString(std::string_view section,
                                              std::string_view key) const {
  const auto index = FindKey(section, key);
  if (!index) return std::nullopt;
  std::string_view value = ParseKeyLine(lines_[*index])->value;
  if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
      value.back() == value.front()) {
    value = value.substr(1, value.size() - 2);
  }
  return std::string(value);
}

void IniFile::SetString(std::string_view section, std::string_view key, std::string_view value) {
  if (const auto index = FindKey(section, key)) {
    // The key keeps the spelling it already has in the file.
    lines_[*index] = std::string(ParseKeyLine(lines_[*index])->key) + "=" + std::string(value);
    return;
  }
  const std::string line = std::string(key) + "=" + std::string(value);
  // After the last key line of the first section of that name, else after its header.
  std::optional<std::size_t> insertAt;
  bool inSection = false;
  for (std::size_t i = 0; i < lines_.size(); ++i) {
    if (const auto name = SectionName(lines_[i])) {
      if (insertAt) break;
      inSection = SameName(*name, section);
      if (inSection) insertAt = i + 1;
    } else if (inSection && ParseKeyLine(lines_[i])) {
      insertAt = i + 1;
    }
  }
  if (insertAt) {
    lines_.insert(lines_.begin() + static_cast<std::ptrdiff_t>(*insertAt), line);
  } else {
    lines_.push_back("[" + std::string(section) + "]");
    lines_.push_back(line);
  }
}

std::string IniFile::Text() const {
  std::string content;
  for (const std::string& line : lines_) content += line + "\r\n";
  return content;
}

void IniFile::Save() const {
  WriteFileAtomically(path_, Text(), kPrivateFileMode, kPrivateFileMode);
}

}  // namespace sumlet
