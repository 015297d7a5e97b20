/*
 * Picks the variable names out of an expression and stores them in the parser. The work happens on
 * a copy: spaces are removed, function words and "pi" are erased, and the rest is scanned from
 * left to right for runs that begin with an ASCII letter. Names to leave out arrive as one comma
 * text and are compared without regard to case. The outcome replaces names_ as a whole, and
 * namesChanged_ is raised with it.
 */
#include <algorithm>
#include <string_view>
#include <vector>

#include "engine/functions.h"
#include "engine/maths_parser.h"

namespace sumlet {
namespace {

bool IsBlankOrControl(unsigned char c) {
  return c >= 1 && c <= ' ';
}

// Changes ASCII letters only and keeps the length, so a position in the result is the same
// position in the input; EraseAllIgnoringCase relies on that.
std::string Lower(std::string text) {
  for (char& c : text) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return text;
}

// A comma text: items separated by commas, blanks and control characters; an item in
// double quotes may hold them, a doubled quote standing for one.
std::vector<std::string> SplitCommaText(std::string_view text) {
  if (auto nul = text.find('\0'); nul != std::string_view::npos) text = text.substr(0, nul);
  std::vector<std::string> items;
  std::size_t i = 0;
  auto skipBlanks = [&] {
    while (i < text.size() && IsBlankOrControl(static_cast<unsigned char>(text[i]))) ++i;
  };
  skipBlanks();
  while (i < text.size()) {
    std::string item;
    if (text[i] == '"') {
      ++i;
      while (i < text.size()) {
        if (text[i] == '"') {
          if (i + 1 < text.size() && text[i + 1] == '"') {
            item += '"';
            i += 2;
            continue;
          }
          ++i;
          break;
        }
        item += text[i++];
      }
    } else {
      const std::size_t start = i;
      while (i < text.size() && text[i] != ',' &&
             !IsBlankOrControl(static_cast<unsigned char>(text[i]))) {
        ++i;
      }
      item.assign(text, start, i - start);
    }
    items.push_back(std::move(item));
    skipBlanks();
    if (i < text.size() && text[i] == ',') {
      // A comma as the very last character still yields an empty item: "a," gives "a" and "".
      if (i + 1 == text.size()) items.emplace_back();
      ++i;
      skipBlanks();
    }
  }
  return items;
}

// `word` must be lower case and not empty: an empty one would be found at `done` again and again,
// and the loop would not end.
void EraseAllIgnoringCase(std::string& text, std::string_view word) {
  std::string lowered = Lower(text);
  std::string kept;
  std::size_t done = 0;
  for (std::size_t at = lowered.find(word); at != std::string::npos;
       at = lowered.find(word, done)) {
    kept.append(text, done, at - done);
    done = at + word.size();
  }
  kept.append(text, done, std::string::npos);
  text.swap(kept);
}

bool IsAsciiLetter(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

}  // namespace

std::string TMathsParser::GetValueName(const std::string& text) {
  const std::size_t end = text.find_first_of(")*+-/]^}");
  return text.substr(0, end);
}

void TMathsParser::DetectVariables(const std::string& expression,
                                   const std::string& excludedNames) {
  if (expression.empty()) return;
  std::vector<std::string> excluded = SplitCommaText(excludedNames);
  for (std::string& name : excluded) name = Lower(std::move(name));

  std::string work = expression;
  work.erase(std::remove(work.begin(), work.end(), ' '), work.end());
  for (const FunctionRow& function : kFunctions) {
    if (!function.detectedWord.empty()) EraseAllIgnoringCase(work, function.detectedWord);
  }
  EraseAllIgnoringCase(work, "pi");
  // With nothing left the old names stay, whereas "1+2" goes on and clears them.
  if (work.empty()) return;

  // Only the first eight distinct names can be kept, so collecting stops there; the number
  // of occurrences is not limited.
  std::vector<std::string> found;
  for (std::size_t i = 0; i < work.size() && found.size() < kVariables;) {
    if (!IsAsciiLetter(work[i])) {
      ++i;
      continue;
    }
    std::string candidate = GetValueName(work.substr(i));
    if (std::find(excluded.begin(), excluded.end(), Lower(candidate)) != excluded.end()) {
      ++i;
      continue;
    }
    // The candidate begins with a letter, which never ends a name, so this moves at least one
    // byte.
    i += candidate.size();
    // Case counts here, unlike for the excluded names: "a" and "A" take two places.
    if (std::find(found.begin(), found.end(), candidate) == found.end()) {
      found.push_back(std::move(candidate));
    }
  }
  for (int v = 0; v < kVariables; ++v) {
    names_[v] = v < static_cast<int>(found.size()) ? found[v] : std::string();
  }
  namesChanged_ = true;
}

}  // namespace sumlet
