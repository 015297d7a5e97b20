#include "pad/text_code_page.h"

#include <iconv.h>
#include <langinfo.h>
#include <locale.h>

#include <cerrno>
#include <cstddef>

#include "pad/pad_services.h"

namespace sumlet {
namespace {

constexpr const char* kUtf8 = "UTF-8";
constexpr const char* kReplacement = "\xEF\xBF\xBD";  // U+FFFD in UTF-8

// One iconv conversion descriptor, closed when it goes out of scope.
class Converter {
 public:
  Converter(const char* to, const char* from) : cd_(iconv_open(to, from)) {}
  ~Converter() {
    if (valid()) iconv_close(cd_);
  }
  Converter(const Converter&) = delete;
  Converter& operator=(const Converter&) = delete;

  bool valid() const { return cd_ != reinterpret_cast<iconv_t>(-1); }

  // Converts as much of [in, in + inLeft) as it can, appending to `out`. Returns 0 when
  // everything was converted, else the errno (EILSEQ, EINVAL) with `in` and `inLeft` at
  // the byte that stopped it.
  int convert(const char*& in, std::size_t& inLeft, std::string& out) {
    char buffer[256];
    while (true) {
      char* outPtr = buffer;
      std::size_t outLeft = sizeof buffer;
      // iconv's prototype wants a non-const input pointer but never writes through it.
      char* inPtr = const_cast<char*>(in);
      const std::size_t result = iconv(cd_, in ? &inPtr : nullptr, &inLeft, &outPtr, &outLeft);
      const int error = result == static_cast<std::size_t>(-1) ? errno : 0;
      in = inPtr;
      out.append(buffer, static_cast<std::size_t>(outPtr - buffer));
      if (error != E2BIG) return error;
    }
  }

  // Writes whatever a stateful code page needs to return to its initial state.
  void flush(std::string& out) {
    const char* none = nullptr;
    std::size_t zero = 0;
    convert(none, zero, out);
  }

 private:
  iconv_t cd_;
};

bool known(const std::string& name) {
  return Converter(name.c_str(), kUtf8).valid() && Converter(kUtf8, name.c_str()).valid();
}

// Length of the well-formed UTF-8 character at `p`, or 0 when the bytes form none.
std::size_t utf8Length(const unsigned char* p, std::size_t left) {
  const unsigned char lead = p[0];
  std::size_t length = 0;
  unsigned char low = 0x80, high = 0xBF;  // allowed range of the second byte
  if (lead < 0x80) return 1;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) low = 0xA0;   // no overlong forms
    if (lead == 0xED) high = 0x9F;  // no surrogates
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;  // nothing above U+10FFFF
  } else {
    return 0;
  }
  if (left < length || p[1] < low || p[1] > high) return 0;
  for (std::size_t i = 2; i < length; ++i) {
    if (p[i] < 0x80 || p[i] > 0xBF) return 0;
  }
  return length;
}

}  // namespace

TextCodePage TextCodePage::Open(const std::string& name, ErrorReport* report) {
  if (name.empty()) {
    // A locale charset that iconv cannot convert would make every conversion a no-op.
    std::string charset = LocaleCharset();
    return TextCodePage(known(charset) ? std::move(charset) : kUtf8);
  }
  if (known(name)) return TextCodePage(name);
  if (report) report->ShowError("コードページ '" + name + "' は使えません。UTF-8 を使います。");
  return TextCodePage(kUtf8);
}

std::string TextCodePage::LocaleCharset() {
  // A locale object of its own leaves the process locale, shared by every thread, alone.
  const locale_t locale = newlocale(LC_CTYPE_MASK, "", static_cast<locale_t>(0));
  if (locale == static_cast<locale_t>(0)) return kUtf8;
  std::string charset = nl_langinfo_l(CODESET, locale);
  freelocale(locale);
  // The C locale's plain ASCII would turn every non-ASCII character into "?".
  if (charset.empty() || charset == "ANSI_X3.4-1968" || charset == "ASCII") return kUtf8;
  return charset;
}

std::string TextCodePage::Encode(const std::string& utf8) const {
  Converter converter(name_.c_str(), kUtf8);
  if (!converter.valid()) return utf8;
  std::string out;
  const char* in = utf8.data();
  std::size_t left = utf8.size();
  while (left > 0) {
    if (converter.convert(in, left, out) == 0) break;
    // Either a character the code page lacks or a byte that is not UTF-8: one "?" for it,
    // converted too so that a stateful code page stays consistent.
    std::size_t skip = utf8Length(reinterpret_cast<const unsigned char*>(in), left);
    if (skip == 0) skip = 1;
    in += skip;
    left -= skip;
    const char* mark = "?";
    std::size_t markLeft = 1;
    converter.convert(mark, markLeft, out);
  }
  converter.flush(out);
  return out;
}

std::string TextCodePage::Decode(const std::string& bytes) const {
  Converter converter(kUtf8, name_.c_str());
  std::string decoded;
  if (!converter.valid()) {
    decoded = bytes;
  } else {
    const char* in = bytes.data();
    std::size_t left = bytes.size();
    while (left > 0) {
      if (converter.convert(in, left, decoded) == 0) break;
      decoded += kReplacement;
      ++in;
      --left;
    }
    converter.flush(decoded);
  }
  std::string out;
  out.reserve(decoded.size());
  for (const char c : decoded) {
    if (c == '\0') {
      out += kReplacement;
    } else {
      out += c;
    }
  }
  return out;
}

}  // namespace sumlet
