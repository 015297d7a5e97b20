// A page file of any bytes in any code page that the program accepts: loaded and saved
// without an edit it must give back the same bytes; an editable page must give back the
// same bytes from its text alone, and a line typed before it must leave those bytes alone
// (behind a byte-order mark, which stays first).
//
// Input: the first byte chooses the code page, the rest is the page file.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "base/text_code_page.h"
#include "fuzz/fuzz_support.h"
#include "shell/storage/memo_pages.h"

namespace {

using sumlet::TextCodePage;

using sumlet::fuzz::Require;

struct CodePage {
  TextCodePage page;
  bool stateless;  // no shift states, no byte-order mark
};

const std::vector<CodePage>& CodePages() {
  static const std::vector<CodePage> pages = [] {
    const std::pair<const char*, bool> names[] = {
        {"UTF-8", true},        {"SHIFT_JIS", true},  {"CP932", true},    {"EUC-JP", true},
        {"ISO-8859-1", true},   {"UTF-16LE", true},   {"UTF-16BE", true}, {"UTF-32BE", true},
        {"GB18030", true},      {"BIG5-HKSCS", true}, {"UTF-16", false},  {"UTF-32", false},
        {"ISO-2022-JP", false}, {"UTF-7", false},
    };
    std::vector<CodePage> list;
    for (const auto& [name, stateless] : names) {
      list.push_back({TextCodePage::Open(name, nullptr), stateless});
      Require(list.back().page.Name() == name);
    }
    return list;
  }();
  return pages;
}

// Well-formed UTF-8 without NUL, every line break a CR LF.
bool PadText(const std::string& text) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c == 0) return false;
    if (c == '\r' && (i + 1 >= text.size() || text[i + 1] != '\n')) return false;
    if (c == '\n' && (i == 0 || text[i - 1] != '\r')) return false;
    if (c < 0x80) continue;
    std::size_t length = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC2 ? 2 : 0;
    if (length == 0 || c > 0xF4 || i + length > text.size()) return false;
    for (std::size_t k = 1; k < length; ++k) {
      if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) return false;
    }
    i += length - 1;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const CodePage& codePage = CodePages()[data[0] % CodePages().size()];
  const TextCodePage& page = codePage.page;
  const std::string bytes(reinterpret_cast<const char*>(data + 1), size - 1);
  const std::filesystem::path path = "memo0.txt";

  const sumlet::PageFile file = sumlet::PageFromBytes(bytes, page);
  Require(PadText(file.text));
  Require(sumlet::PageBytes(file, file.text, page, path) == bytes);

  const TextCodePage::Exact exact = page.DecodeExactly(bytes);
  Require(exact.exact == file.editable);
  if (!exact.exact) {
    Require(!codePage.stateless);
    return 0;
  }
  Require(page.EncodeExactly(exact.text) == bytes);

  const std::string typed = "1+2\r\n=3\r\n";
  const std::string edited = sumlet::PageBytes(file, typed + file.text, page, path);
  if (codePage.stateless && file.text.find('\r') == std::string::npos) {
    // A UTF-8 byte-order mark stays first, ahead of what is typed.
    Require(edited == file.mark + *page.EncodeExactly(typed) + bytes.substr(file.mark.size()));
  }
  return 0;
}
