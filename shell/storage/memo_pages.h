#pragma once

#include <filesystem>
#include <string>

#include "pad/text_code_page.h"

namespace sumlet {

// The file of pad page `page` (0 to 9): FOLDER/memoN.txt.
std::filesystem::path PagePath(const std::filesystem::path& folder, int page);

// The page's text as the pad holds it: UTF-8 with CR LF line breaks. The file's bytes are
// in `codePage`; every lone CR and lone LF becomes CR LF. A missing file is an empty page.
// Throws FileError.
std::string LoadPage(const std::filesystem::path& path, const TextCodePage& codePage);

// Writes the pad's text (UTF-8, CR LF) in `codePage` and otherwise unchanged, replacing the
// file atomically. Throws FileError.
void SavePage(const std::filesystem::path& path, const std::string& utf8Text,
              const TextCodePage& codePage);

}  // namespace sumlet
