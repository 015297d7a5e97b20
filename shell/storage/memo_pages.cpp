/*
 * Turns a page file's bytes into the pad's text and back. LoadPage hands the bytes to
 * PageFromBytes, which decodes them, notes the byte escapes and decides whether the page may be
 * edited; SavePage gets the bytes to write from PageBytes. The PageFile filled at the load must be
 * the one given to the save, since it carries the original bytes, the mark and the escapes that
 * the text alone cannot restore.
 */
#include "shell/storage/memo_pages.h"

#include <optional>
#include <string_view>
#include <utility>

#include "shell/storage/atomic_file.h"
#include "shell/storage/storage_texts.h"

namespace sumlet {
namespace {

std::string WithCrLf(const std::string& text) {
  std::string page;
  page.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    // A CR LF pair counts as one break: "a\r\r\nb" gives two, one for the lone CR and one for the
    // pair.
    if (text[i] == '\r' || text[i] == '\n') {
      page += "\r\n";
      if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
    } else {
      page += text[i];
    }
  }
  return page;
}

FileError ReadOnlyError(const std::filesystem::path& path) {
  return FileError(StorageText::kReadOnlyPage, {path.string()});
}

}  // namespace

std::filesystem::path PagePath(const std::filesystem::path& folder, int page) {
  return folder / ("memo" + std::to_string(page) + ".txt");
}

PageFile PageFromBytes(std::string bytes, const TextCodePage& codePage) {
  PageFile page;
  page.kind = PageFile::Kind::kRead;
  // The editor drops the mark from the text it is given, so it never reaches the pad.
  if (constexpr std::string_view kUtf8Mark = "\xEF\xBB\xBF";
      codePage.IsUtf8CodePage() && bytes.starts_with(kUtf8Mark)) {
    page.mark = kUtf8Mark;
  }
  // The mark is cut off only for decoding and stays in `page.bytes`. Without a mark the cut is at
  // 0 and everything is decoded.
  TextCodePage::Exact decoded = codePage.DecodeExactly(bytes.substr(page.mark.size()));
  page.bytes = std::move(bytes);
  page.escaped = TextCodePage::EscapedBytes(decoded.text);
  page.text = WithCrLf(decoded.text);
  page.editable = decoded.exact;
  if (!page.editable) {
    page.problem = StorageMessage(StorageText::kCodePageLosesBytes, {codePage.Name()});
  }
  return page;
}

PageFile LoadPage(const std::filesystem::path& path, const TextCodePage& codePage) {
  std::optional<std::string> bytes = ReadFileIfExists(path, kMaxPageBytes);
  if (!bytes) return PageFile{};
  PageFile page = PageFromBytes(std::move(*bytes), codePage);
  if (!page.editable) page.problem = "'" + path.string() + "': " + page.problem;
  return page;
}

std::string PageBytes(const PageFile& page, const std::string& padText,
                      const TextCodePage& codePage, const std::filesystem::path& path) {
  // Compared before the check for editable, so that a read-only page whose text is unchanged can
  // still be stored without an error.
  if (padText == page.text) return page.bytes;
  if (!page.editable) throw ReadOnlyError(path);
  std::optional<std::string> bytes = codePage.EncodeExactly(padText, page.escaped);
  if (!bytes) {
    throw FileError(StorageText::kCodePageCannotSave, {codePage.Name(), path.string()});
  }
  return page.mark + *bytes;
}

void SavePage(const std::filesystem::path& path, const std::string& padText,
              const TextCodePage& codePage, PageFile& page) {
  if (page.kind == PageFile::Kind::kUnreadable) {
    if (padText == page.text) return;
    throw ReadOnlyError(path);
  }
  std::string bytes = PageBytes(page, padText, codePage, path);
  // Written, it would be a page that the next start refuses to read.
  if (bytes.size() > kMaxPageBytes) {
    throw FileError(StorageText::kPageTooLarge, {path.string(), std::to_string(kMaxPageBytes)});
  }
  WriteFileAtomically(path, bytes, kPrivateFileMode, kPrivateFileMode);
  // `page` is touched only once the write has succeeded, so a throw above leaves it matching the
  // old file.
  page.kind = PageFile::Kind::kRead;
  page.bytes = std::move(bytes);
  page.text = padText;
  // Only narrows the set: an escape deleted from the text leaves it, and the same character typed
  // later is then encoded as a character.
  page.escaped &= TextCodePage::EscapedBytes(padText);
}

}  // namespace sumlet
