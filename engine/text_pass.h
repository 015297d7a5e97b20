#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// The text passes of the compile. They work in place on one buffer, so that a line of several
// megabytes is never copied from pass to pass, and search for their short words themselves:
// the library's searches call memcmp at every candidate, which dominates on a long text full
// of one-letter names.
namespace sumlet::text_pass {

// The first occurrence of `word` at or after `from`, or npos.
std::size_t FindFirst(std::string_view text, std::string_view word, std::size_t from);

// The last occurrence of `word` that ends at or before `end`, or npos.
std::size_t FindLast(std::string_view text, std::string_view word, std::size_t end);

// Makes room for `size` bytes, allocating exactly that much when the text must move.
void EnsureCapacity(std::string& text, std::size_t size);

// Replaces all non-overlapping occurrences of `from`, left to right, in one pass; text that a
// replacement produces is not searched again. A `from` that is replaced by something longer
// must not overlap itself (as ")(", "(", "ln" or one letter cannot). Whether there was one.
bool ReplaceAll(std::string& text, std::string_view from, std::string_view to);

}  // namespace sumlet::text_pass
