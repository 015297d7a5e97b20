#pragma once

// The window's own texts that appear in no control: each in English and in Japanese, kept
// together so that every language is served from one place.

namespace sumlet {

struct UiText {
  const char* english;
  const char* japanese;
};

// The language of the window's texts; the program speaks Japanese.
inline const char* InUiLanguage(const UiText& text) {
  return text.japanese;
}

// The first Home-clear of a run.
inline constexpr UiText kHomeClearedNotice = {
    "Home cleared the page — Ctrl+Z brings it back",
    "Home キーでページを消去しました — Ctrl+Z で元に戻せます",
};

// A close that cannot write the current page: the question, after the reason.
inline constexpr UiText kUnwritablePageQuestion = {
    "The page cannot be written; ending now would lose its text.",
    "ページを書き込めないため、このまま終了すると内容が失われます。",
};
inline constexpr UiText kSaveElsewhereButton = {"Save to another file…", "別のファイルに保存…"};
inline constexpr UiText kStayButton = {"Stay", "終了しない"};

// A close that nobody could answer wrote the page elsewhere; followed by the file's path.
inline constexpr UiText kRecoveredNotice = {
    "The page could not be written when the program last ended; its text is in ",
    "前回の終了時にページを書き込めなかったため、内容を次のファイルに保存しました: ",
};
// A close that nobody can answer could write the page nowhere; followed by the reasons.
inline constexpr UiText kNotRecoveredError = {
    "The page could be written neither to its file nor to a recovery file; the program stays "
    "open: ",
    "ページをそのファイルにも回復用のファイルにも書き込めないため、終了しません: ",
};

}  // namespace sumlet
