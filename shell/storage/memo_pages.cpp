#include "shell/storage/memo_pages.h"

#include <optional>

#include "shell/storage/atomic_file.h"

namespace sumlet {

std::filesystem::path PagePath(const std::filesystem::path& folder, int page) {
  return folder / ("memo" + std::to_string(page) + ".txt");
}

std::string LoadPage(const std::filesystem::path& path, const TextCodePage& codePage) {
  const std::optional<std::string> bytes = ReadFileIfExists(path);
  if (!bytes) return "";
  const std::string text = codePage.Decode(*bytes);
  std::string page;
  page.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r' || text[i] == '\n') {
      page += "\r\n";
      if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
    } else {
      page += text[i];
    }
  }
  return page;
}

void SavePage(const std::filesystem::path& path, const std::string& utf8Text,
              const TextCodePage& codePage) {
  WriteFileAtomically(path, codePage.Encode(utf8Text));
}

}  // namespace sumlet
