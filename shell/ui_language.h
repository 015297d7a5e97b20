#pragma once

#include <filesystem>
#include <optional>

namespace sumlet {

// The language of a start: `chosen` on the command line wins, then the settings file's
// Language in `folder`, then the locale. Returns texts::kJapanese or texts::kEnglish.
int StartLanguage(std::optional<int> chosen, const std::optional<std::filesystem::path>& folder);

// Makes `language` the language of everything the program says: the engine's and the pad's
// texts, the window's own (translated from their Japanese source texts) and Qt's dialogs.
// Replaces what an earlier call installed; widgets made before keep their texts.
void UseProgramLanguage(int language);

}  // namespace sumlet
