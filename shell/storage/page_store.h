#pragma once

#include <array>
#include <filesystem>
#include <optional>
#include <string>

#include "base/text_code_page.h"
#include "shell/storage/memo_pages.h"

namespace sumlet {

// The ten pages of the pad. The current page is kept as its file held it, so that it is
// written back unchanged while the pad does not change it; the others live in their files.
// Without a folder for files the ten pages live in memory for as long as the program runs.
class PageStore {
 public:
  static constexpr int kPages = 10;

  // `folder` holds the page files; without one, `problem` says why there is none.
  PageStore(std::optional<std::filesystem::path> folder, std::string problem);

  const std::optional<std::filesystem::path>& Folder() const { return folder_; }
  // Why there is no folder.
  const std::string& Problem() const { return problem_; }
  const TextCodePage& CodePage() const { return codePage_; }
  // The code page of the pages opened from now on.
  void SetCodePage(const TextCodePage& codePage) { codePage_ = codePage; }

  // Reads `page` and makes it the current page. A file that cannot be read gives an empty
  // page that is never written, with the error as its problem.
  const PageFile& Open(int page);
  int CurrentNumber() const { return current_; }
  PageFile& Current() { return page_; }
  const PageFile& Current() const { return page_; }

  // Stores the pad's text as the current page: in its file, or in memory without a folder.
  // Throws FileError when it cannot be stored; nothing has changed then.
  void Store(const std::string& padText);
  // Stores as at the close: also throws when, without a folder, any page holds text, which
  // ending the program would lose.
  void StoreAtClose(const std::string& padText);

 private:
  std::optional<std::filesystem::path> folder_;
  std::string problem_;
  TextCodePage codePage_ = TextCodePage::Open("UTF-8", nullptr);
  int current_ = 0;
  PageFile page_;
  std::array<std::string, kPages> memory_;  // without a folder
};

}  // namespace sumlet
