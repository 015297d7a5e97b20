#include "engine/text_pass.h"

#include <string.h>

#include <cstring>

namespace sumlet::text_pass {
namespace {

// Whether `word` starts at `at`, whose first byte is known to match.
bool MatchesAt(const char* at, std::string_view word) {
  for (std::size_t i = 1; i < word.size(); ++i) {
    if (at[i] != word[i]) return false;
  }
  return true;
}

// Replacement by a text of at most the same length: the writing never overtakes the reading.
bool ReplaceShrinking(std::string& text, std::string_view from, std::string_view to) {
  std::size_t at = FindFirst(text, from, 0);
  if (at == std::string::npos) return false;
  char* const data = text.data();
  std::size_t read = at;
  std::size_t write = at;
  while (at != std::string::npos) {
    std::memmove(data + write, data + read, at - read);
    write += at - read;
    std::memcpy(data + write, to.data(), to.size());
    write += to.size();
    read = at + from.size();
    at = FindFirst(text, from, read);
  }
  std::memmove(data + write, data + read, text.size() - read);
  text.resize(write + text.size() - read);
  return true;
}

// Replacement by a longer text, written from the right end. Searching from the right finds the
// same occurrences as from the left only because `from` cannot overlap itself.
bool ReplaceGrowing(std::string& text, std::string_view from, std::string_view to) {
  std::size_t count = 0;
  for (std::size_t at = FindFirst(text, from, 0); at != std::string::npos;
       at = FindFirst(text, from, at + from.size())) {
    ++count;
  }
  if (count == 0) return false;
  const std::size_t oldSize = text.size();
  EnsureCapacity(text, oldSize + count * (to.size() - from.size()));
  text.resize(oldSize + count * (to.size() - from.size()));
  char* const data = text.data();
  const std::string_view old(data, oldSize);
  std::size_t read = oldSize;
  std::size_t write = text.size();
  for (; count > 0; --count) {
    const std::size_t at = FindLast(old, from, read);
    const std::size_t tail = read - at - from.size();
    write -= tail;
    std::memmove(data + write, data + at + from.size(), tail);
    write -= to.size();
    std::memcpy(data + write, to.data(), to.size());
    read = at;
  }
  return true;
}

}  // namespace

std::size_t FindFirst(std::string_view text, std::string_view word, std::size_t from) {
  while (from + word.size() <= text.size()) {
    const void* first =
        std::memchr(text.data() + from, word[0], text.size() - word.size() + 1 - from);
    if (first == nullptr) break;
    const std::size_t at = static_cast<const char*>(first) - text.data();
    if (MatchesAt(text.data() + at, word)) return at;
    from = at + 1;
  }
  return std::string_view::npos;
}

std::size_t FindLast(std::string_view text, std::string_view word, std::size_t end) {
  while (end >= word.size()) {
    const void* first = memrchr(text.data(), word[0], end - word.size() + 1);
    if (first == nullptr) break;
    const std::size_t at = static_cast<const char*>(first) - text.data();
    if (MatchesAt(text.data() + at, word)) return at;
    end = at + word.size() - 1;
  }
  return std::string_view::npos;
}

void EnsureCapacity(std::string& text, std::size_t size) {
  if (text.capacity() >= size) return;
  // Reserving on an empty string allocates exactly that much; growing a full one doubles.
  std::string larger;
  larger.reserve(size);
  larger.append(text);
  text.swap(larger);
}

bool ReplaceAll(std::string& text, std::string_view from, std::string_view to) {
  return to.size() <= from.size() ? ReplaceShrinking(text, from, to)
                                  : ReplaceGrowing(text, from, to);
}

}  // namespace sumlet::text_pass
