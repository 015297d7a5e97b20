#include "base/text_code_page.h"

#include <iconv.h>
#include <langinfo.h>
#include <locale.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>

#include "base/error_report.h"
#include "base/texts.h"

namespace sumlet {
namespace {

constexpr const char* kUtf8 = "UTF-8";
constexpr const char* kReplacement = "\xEF\xBF\xBD";  // U+FFFD in UTF-8

// Reported once, then UTF-8 is used: "%1" the name asked for.
constexpr texts::InEachLanguage<> kUnknownCodePage = {
    "Cannot use code page '%1'. Using UTF-8.",
    "コードページ '%1' は使えません。UTF-8 を使います。",
};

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
  int Convert(const char*& in, std::size_t& inLeft, std::string& out) {
    char buffer[16384];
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

  // Back to the initial state, output dropped.
  void Reset() { iconv(cd_, nullptr, nullptr, nullptr, nullptr); }

  // Writes whatever a stateful code page needs to return to its initial state.
  void Flush(std::string& out) {
    const char* none = nullptr;
    std::size_t zero = 0;
    Convert(none, zero, out);
  }

 private:
  iconv_t cd_;
};

bool Known(const std::string& name) {
  return Converter(name.c_str(), kUtf8).valid() && Converter(kUtf8, name.c_str()).valid();
}

// Length of the well-formed UTF-8 character at `p`, or 0 when the bytes form none.
std::size_t Utf8Length(const unsigned char* p, std::size_t left) {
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

// The code point of the well-formed UTF-8 character of `length` bytes at `p`.
char32_t codePoint(const unsigned char* p, std::size_t length) {
  if (length == 1) return p[0];
  char32_t value = p[0] & (0x7F >> length);
  for (std::size_t i = 1; i < length; ++i) value = (value << 6) | (p[i] & 0x3F);
  return value;
}

// The byte that the escape at `p` stands for, or -1 when `p` holds no escape.
int EscapedByte(const unsigned char* p, std::size_t left) {
  if (left < 4 || p[0] != 0xF4 || p[1] != 0x8F || p[2] < 0xBC || p[2] > 0xBF) return -1;
  if (p[3] < 0x80 || p[3] > 0xBF) return -1;
  return ((p[2] - 0xBC) << 6) | (p[3] & 0x3F);
}

// Characters that do not survive a trip through the pad's editor as themselves.
bool PadCannotHold(char32_t c) {
  return c == 0 || c == 0x2028 || c == 0x2029 || c == 0xFDD0 || c == 0xFDD1 ||
         c >= TextCodePage::kByteEscapeBase;
}

// UTF-8 itself needs no conversion, only a check, which is many times faster than iconv.
bool IsUtf8(const std::string& name) {
  std::string plain;
  for (const char c : name) {
    if (c != '-' && c != '_') plain += static_cast<char>(c >= 'a' && c <= 'z' ? c - 32 : c);
  }
  return plain == "UTF8";
}

// The longest character of a code page without shift states, in bytes.
constexpr std::size_t kLongestCharacter = 8;

}  // namespace

std::string TextCodePage::ByteEscape(unsigned char byte) {
  return {'\xF4', '\x8F', static_cast<char>(0xBC + (byte >> 6)),
          static_cast<char>(0x80 + (byte & 0x3F))};
}

TextCodePage TextCodePage::Open(const std::string& name, ErrorReport* report) {
  if (name.empty()) {
    // A locale charset that iconv cannot Convert would make every conversion a no-op.
    std::string charset = LocaleCharset();
    return TextCodePage(Known(charset) ? std::move(charset) : kUtf8);
  }
  if (Known(name)) return TextCodePage(name);
  if (report)
    report->ShowError(
        texts::Format(kUnknownCodePage[texts::Column(texts::ProgramLanguage())], {name}));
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

bool TextCodePage::IsUtf8CodePage() const {
  return IsUtf8(name_);
}

TextCodePage::Bytes TextCodePage::EscapedBytes(const std::string& utf8) {
  Bytes bytes;
  const auto* p = reinterpret_cast<const unsigned char*>(utf8.data());
  for (std::size_t i = 0; i < utf8.size(); ++i) {
    if (const int byte = EscapedByte(p + i, utf8.size() - i); byte >= 0) {
      bytes.set(static_cast<std::size_t>(byte));
      i += 3;
    }
  }
  return bytes;
}

std::string TextCodePage::Encode(const std::string& utf8) const {
  return *Encode(utf8, false, Bytes().set());
}

std::optional<std::string> TextCodePage::EncodeExactly(const std::string& utf8) const {
  return Encode(utf8, true, Bytes().set());
}

std::optional<std::string> TextCodePage::EncodeExactly(const std::string& utf8,
                                                       const Bytes& escaped) const {
  return Encode(utf8, true, escaped);
}

std::optional<std::string> TextCodePage::Encode(const std::string& utf8, bool exactly,
                                                const Bytes& escaped) const {
  // The byte that an escape at `p` is written as, or -1 where the text holds none.
  const auto writtenByte = [&escaped](const unsigned char* p, std::size_t left) {
    const int byte = EscapedByte(p, left);
    return byte >= 0 && escaped.test(static_cast<std::size_t>(byte)) ? byte : -1;
  };
  if (IsUtf8(name_)) {
    std::string out;
    out.reserve(utf8.size());
    const auto* p = reinterpret_cast<const unsigned char*>(utf8.data());
    for (std::size_t i = 0; i < utf8.size();) {
      const std::size_t length = Utf8Length(p + i, utf8.size() - i);
      if (const int byte = writtenByte(p + i, utf8.size() - i); byte >= 0) {
        out += static_cast<char>(byte);
      } else if (length > 0) {
        out.append(utf8, i, length);
      } else if (exactly) {
        return std::nullopt;
      } else {
        out += '?';
      }
      i += std::max<std::size_t>(length, 1);
    }
    return out;
  }
  Converter converter(name_.c_str(), kUtf8);
  if (!converter.valid()) return utf8;
  std::string out;
  const auto* bytes = reinterpret_cast<const unsigned char*>(utf8.data());
  std::size_t start = 0;
  while (start < utf8.size()) {
    // The run up to the next escape goes through the converter, the escape around it, so
    // that a code page with shift states keeps its state across the escaped byte.
    std::size_t end = start;
    while (end < utf8.size() && writtenByte(bytes + end, utf8.size() - end) < 0) ++end;
    const char* in = utf8.data() + start;
    std::size_t left = end - start;
    while (left > 0) {
      if (converter.Convert(in, left, out) == 0) break;
      if (exactly) return std::nullopt;
      // Either a character the code page lacks or a byte that is not UTF-8: one "?" for it,
      // converted too so that a stateful code page stays consistent.
      std::size_t skip = Utf8Length(reinterpret_cast<const unsigned char*>(in), left);
      if (skip == 0) skip = 1;
      in += skip;
      left -= skip;
      const char* mark = "?";
      std::size_t markLeft = 1;
      converter.Convert(mark, markLeft, out);
    }
    if (end < utf8.size()) {
      out += static_cast<char>(writtenByte(bytes + end, utf8.size() - end));
      end += 4;
    }
    start = end;
  }
  converter.Flush(out);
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
      if (converter.Convert(in, left, decoded) == 0) break;
      decoded += kReplacement;
      ++in;
      --left;
    }
    converter.Flush(decoded);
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

TextCodePage::Exact TextCodePage::DecodeExactly(const std::string& bytes) const {
  std::string whole = DecodeWholly(bytes);
  if (EncodeExactly(whole) == bytes) return {std::move(whole), true};
  // Some characters come back as other bytes (a code page with two codes for one
  // character). Without shift states each character stands alone and can be checked.
  if (Stateless()) {
    std::string single = DecodeByCharacter(bytes);
    if (EncodeExactly(single) == bytes) return {std::move(single), true};
  }
  return {std::move(whole), false};
}

// One conversion of the whole text, as Encode does it the other way; the bytes that stop
// it become escapes, and so do the characters that the pad cannot hold.
std::string TextCodePage::DecodeWholly(const std::string& bytes) const {
  Converter converter(kUtf8, name_.c_str());
  std::string decoded;
  const char* in = bytes.data();
  std::size_t left = bytes.size();
  if (IsUtf8(name_)) {
    decoded.reserve(bytes.size());
    for (const auto* p = reinterpret_cast<const unsigned char*>(in); left > 0;) {
      const std::size_t length = Utf8Length(p, left);
      if (length == 0) {
        decoded += ByteEscape(*p);
        ++p;
        --left;
      } else {
        decoded.append(reinterpret_cast<const char*>(p), length);
        p += length;
        left -= length;
      }
    }
  }
  while (left > 0 && converter.valid()) {
    if (converter.Convert(in, left, decoded) == 0) break;
    decoded += ByteEscape(static_cast<unsigned char>(*in));
    ++in;
    --left;
  }
  if (converter.valid()) converter.Flush(decoded);
  for (; left > 0; ++in, --left) decoded += ByteEscape(static_cast<unsigned char>(*in));

  std::string text;
  text.reserve(decoded.size());
  Converter encoder(name_.c_str(), kUtf8);
  const auto* p = reinterpret_cast<const unsigned char*>(decoded.data());
  for (std::size_t i = 0; i < decoded.size();) {
    const std::size_t length = Utf8Length(p + i, decoded.size() - i);
    if (length == 0) {
      // iconv's UTF-8 still reads the old five- and six-byte forms and writes what they
      // hold beyond U+10FFFF, which is no text. Escaped, it cannot pass the check after the
      // decoding, so the characters are then taken one by one.
      text += ByteEscape(p[i++]);
      continue;
    }
    if (EscapedByte(p + i, decoded.size() - i) < 0 && PadCannotHold(codePoint(p + i, length)) &&
        encoder.valid()) {
      // Its bytes, as a code page without shift states writes it; the check after the
      // decoding tells whether that was right.
      std::string bytes;
      const char* in = decoded.data() + i;
      std::size_t left = length;
      encoder.Reset();
      encoder.Convert(in, left, bytes);
      encoder.Flush(bytes);
      for (const char byte : bytes) text += ByteEscape(static_cast<unsigned char>(byte));
    } else {
      text.append(decoded, i, length);
    }
    i += length;
  }
  return text;
}

// Character by character, each checked against the bytes that the code page writes for it.
std::string TextCodePage::DecodeByCharacter(const std::string& bytes) const {
  Converter decoder(kUtf8, name_.c_str());
  Converter encoder(name_.c_str(), kUtf8);
  std::string text;
  for (std::size_t i = 0; i < bytes.size();) {
    // The shortest complete character at i: `length` bytes that decode to `character`.
    std::size_t length = 0;
    std::string character;
    for (std::size_t k = 1; k <= kLongestCharacter && i + k <= bytes.size(); ++k) {
      decoder.Reset();
      const char* in = bytes.data() + i;
      std::size_t left = k;
      character.clear();
      const int error = decoder.Convert(in, left, character);
      if (error == EINVAL) continue;  // incomplete: one byte more
      if (error == 0 && left == 0) length = k;
      break;
    }
    bool kept = false;
    if (length > 0 && !character.empty()) {
      const auto* p = reinterpret_cast<const unsigned char*>(character.data());
      const std::size_t first = Utf8Length(p, character.size());
      kept = first == character.size() && !PadCannotHold(codePoint(p, first));
      if (kept) {
        encoder.Reset();
        std::string back;
        const char* in = character.data();
        std::size_t left = character.size();
        kept = encoder.Convert(in, left, back) == 0 && back == bytes.substr(i, length);
      }
    }
    if (kept) {
      text += character;
    } else {
      // A whole character that would come back otherwise is escaped whole; a byte that
      // starts none alone, and decoding resumes after it.
      for (std::size_t k = 0; k < std::max<std::size_t>(length, 1); ++k) {
        text += ByteEscape(static_cast<unsigned char>(bytes[i + k]));
      }
    }
    i += std::max<std::size_t>(length, 1);
  }
  return text;
}

// Whether writing a text piece by piece gives the bytes of writing it at once, as it does
// without shift states and byte-order marks.
bool TextCodePage::Stateless() const {
  for (const std::string probe : {"A", "\xC3\xA9", "\xE3\x81\x82", "\xE2\x82\xAC"}) {
    const std::optional<std::string> once = EncodeExactly(probe);
    if (!once) continue;
    if (EncodeExactly(probe + probe) != *once + *once) return false;
  }
  return true;
}

}  // namespace sumlet
