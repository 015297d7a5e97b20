/*
 * Holds the pad's current page and moves its text to and from a file or, without a folder, a slot
 * in memory. Open sets the page that later Store calls write to and discards the previous one, so
 * changed text must be stored before another page is opened.
 */
#include "shell/storage/page_store.h"

#include <algorithm>
#include <utility>

#include "shell/storage/atomic_file.h"
#include "shell/storage/storage_texts.h"

namespace sumlet {

PageStore::PageStore(std::optional<std::filesystem::path> folder, std::string problem)
    : folder_(std::move(folder)), problem_(std::move(problem)) {}

const PageFile& PageStore::Open(int page) {
  current_ = std::clamp(page, 0, kPages - 1);
  page_ = PageFile{};
  if (!folder_) {
    page_.text = memory_[current_];
    return page_;
  }
  try {
    page_ = LoadPage(PagePath(*folder_, current_), codePage_);
  } catch (const FileError& error) {
    // The failed page still becomes the current one; this kind makes SavePage refuse changed text
    // for it.
    page_.kind = PageFile::Kind::kUnreadable;
    page_.editable = false;
    page_.problem = error.what();
  }
  return page_;
}

void PageStore::Store(const std::string& padText) {
  if (!folder_) {
    memory_[current_] = padText;
    page_.text = padText;
    return;
  }
  SavePage(PagePath(*folder_, current_), padText, codePage_, page_);
}

void PageStore::StoreAtClose(const std::string& padText) {
  Store(padText);
  if (folder_) return;
  if (std::ranges::any_of(memory_, [](const std::string& text) { return !text.empty(); })) {
    throw FileError(StorageText::kNowhereToSave, {problem_});
  }
}

}  // namespace sumlet
