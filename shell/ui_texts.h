#pragma once

// The window's own texts that appear in no control, in Japanese; TForm1 translates them.

#include <QCoreApplication>
#include <QString>
#include <QtGlobal>

namespace sumlet {

// A text of the window in the language of the program: the texts of its pieces are all in
// TForm1's context (QT_TRANSLATE_NOOP("sumlet::TForm1", ...)).
inline QString WindowTr(const char* text) {
  return QCoreApplication::translate("sumlet::TForm1", text);
}

// A variable field that holds no integer, which stops every line: %1 the variable's name, %2
// the reason.
inline constexpr char kUnreadableFieldNotice[] = QT_TRANSLATE_NOOP(
    "sumlet::TForm1", "変数 %1 の値を読めないため、直すまでどの行も計算できません: %2");

// The first Home-clear of a run.
inline constexpr char kHomeClearedNotice[] =
    QT_TRANSLATE_NOOP("sumlet::TForm1", "Home キーでページを消去しました — Ctrl+Z で元に戻せます");

// A close that cannot write the current page: the question, after the reason.
inline constexpr char kUnwritablePageQuestion[] = QT_TRANSLATE_NOOP(
    "sumlet::TForm1", "ページを書き込めないため、このまま終了すると内容が失われます。");
inline constexpr char kSaveElsewhereButton[] =
    QT_TRANSLATE_NOOP("sumlet::TForm1", "別のファイルに保存…");
inline constexpr char kStayButton[] = QT_TRANSLATE_NOOP("sumlet::TForm1", "終了しない");

// A close that nobody could answer wrote the page elsewhere; followed by the file's path.
inline constexpr char kRecoveredNotice[] = QT_TRANSLATE_NOOP(
    "sumlet::TForm1",
    "前回の終了時にページを書き込めなかったため、内容を次のファイルに保存しました: ");
// A close that nobody can answer could write the page nowhere; followed by the reasons.
inline constexpr char kNotRecoveredError[] = QT_TRANSLATE_NOOP(
    "sumlet::TForm1",
    "ページをそのファイルにも回復用のファイルにも書き込めないため、終了しません: ");

}  // namespace sumlet
