#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace sumlet {

// An INI file read and written with the semantics of the Windows private-profile functions:
// section and key names match without regard to case, a written key replaces its line in
// place, a new key goes after the last key of its section and a new section at the end.
// Lines it does not understand (comments, blank lines, lines without "=") are kept as they
// are. Reads CR LF and LF; writes CR LF.
class IniFile {
 public:
  // The largest settings file that is read; a larger one cannot be read (see ReadFileIfExists).
  static constexpr std::size_t kMaxBytes = 1 << 20;

  // Loads the file when it exists; a missing file is an empty one. Throws FileError when
  // the file exists but cannot be read.
  explicit IniFile(std::filesystem::path path);
  // The file at `path` as if it held `content`; any bytes are taken.
  IniFile(std::filesystem::path path, std::string_view content);

  const std::filesystem::path& Path() const { return path_; }

  // As GetPrivateProfileInt: the default when the key is missing or its value empty;
  // otherwise the leading decimal integer of the value ("7abc" is 7), 0 when it has none.
  int GetInt(std::string_view section, std::string_view key, int defaultValue) const;
  // The value without the blanks around it and without one pair of enclosing quotes.
  std::optional<std::string> GetString(std::string_view section, std::string_view key) const;
  // `value` holds no line break.
  void SetString(std::string_view section, std::string_view key, std::string_view value);

  // The content that Save writes.
  std::string Text() const;
  // Writes the file atomically; throws FileError.
  void Save() const;

 private:
  void Parse(std::string_view content);
  std::optional<std::size_t> FindKey(std::string_view section, std::string_view key) const;

  std::filesystem::path path_;
  std::vector<std::string> lines_;  // without their line ends
};

}  // namespace sumlet
