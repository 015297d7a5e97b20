#pragma once

#include <cstddef>
#include <filesystem>
#include <string>

#include "base/text_code_page.h"

namespace sumlet {

// The largest page file that is read or written, 8 MiB; a page beyond it cannot be read, so
// it is shown empty and never written over (see PageFile), rather than cut short.
inline constexpr std::size_t kMaxPageBytes = std::size_t{8} << 20;

// The file of pad page `page` (0 to 9): FOLDER/memoN.txt.
std::filesystem::path PagePath(const std::filesystem::path& folder, int page);

// A page as its file held it and as the pad shows it.
struct PageFile {
  enum class Kind {
    kMissing,     // no file yet: an empty page
    kRead,        // `bytes` is what the file held
    kUnreadable,  // the file is there but cannot be read: it is never written
  };
  Kind kind = Kind::kMissing;
  std::string bytes;
  // The pad's text: UTF-8 with CR LF line breaks, every lone CR and lone LF of the file
  // turned into CR LF. Bytes that the code page cannot show are byte escapes.
  std::string text;
  // The bytes that came from the file as escapes: only their escapes are written as bytes,
  // a character of the escape range typed or pasted is written as the character.
  TextCodePage::Bytes escaped;
  // A UTF-8 byte-order mark that the file began with (as Windows' Notepad writes it): no text
  // of the page, it stays in front of whatever is written.
  std::string mark;
  // False when a changed text cannot be written without changing the file's other bytes
  // (see TextCodePage::DecodeExactly), and for an unreadable file: the pad is then read-only.
  bool editable = true;
  // Why the page is not editable, for the user.
  std::string problem;
};

// The page that the file's `bytes` hold.
PageFile PageFromBytes(std::string bytes, const TextCodePage& codePage);

// Reads the page; a missing file is an empty page. Throws FileError when the file cannot be
// read: not a regular file, larger than kMaxPageBytes, or not readable.
PageFile LoadPage(const std::filesystem::path& path, const TextCodePage& codePage);

// The bytes that storing the pad's `padText` as `page` writes to `path`: the page's own bytes
// as long as the text is the one loaded, so that an unchanged page is written back byte for
// byte whatever it holds; otherwise the page's mark and the text in the code page, the byte
// escapes that the file gave as their bytes, with CR LF. Throws FileError when the page is not
// editable, or when the text holds a character that the code page lacks (it would be lost as "?").
std::string PageBytes(const PageFile& page, const std::string& padText,
                      const TextCodePage& codePage, const std::filesystem::path& path);

// Writes PageBytes to `path` atomically and makes `page` what the file now holds. An
// unreadable page is never written: unchanged it is left as it is, changed it throws; so is a
// page of more than kMaxPageBytes, which LoadPage would not read back.
// Throws FileError; `page` is then unchanged.
void SavePage(const std::filesystem::path& path, const std::string& padText,
              const TextCodePage& codePage, PageFile& page);

}  // namespace sumlet
