/*
 * Turns a StorageText value into a message in Japanese or English. One overload picks the pattern
 * from a constant table; the other takes that pattern and fills in its placeholders. Some texts
 * are reasons that go inside another message, so a caller can build the reason first and pass it
 * as an argument.
 */
#include "shell/storage/storage_texts.h"

namespace sumlet {
namespace {

// Rows carry no key: they follow the order of the StorageText enumerators, English before
// Japanese, so both must change together. Numbered placeholders leave word order free:
// kCodePageCannotSave puts the file (%2) first in English but the code page (%1) first in
// Japanese.
constexpr texts::TextTable<StorageText> kStorageTexts = {{
    {"Cannot write '%1': %2", "'%1' に書き込めません: %2"},
    {"Cannot read '%1': %2", "'%1' を読み込めません: %2"},
    {"Cannot create '%1': %2", "'%1' を作成できません: %2"},
    {"Cannot remove '%1': %2", "'%1' を削除できません: %2"},
    {"Not a regular file", "通常のファイルではありません"},
    {"Larger than %1 bytes", "%1 バイトを超えています"},
    {"Cannot save the read-only page '%1'", "'%1' は読み取り専用のページのため保存できません"},
    {"Code page %1 cannot write the original bytes back",
     "コードページ %1 では元のバイトに書き戻せません"},
    {"Cannot save '%2': some characters are not in code page %1",
     "コードページ %1 で表せない文字があるため '%2' に保存できません"},
    {"No place to save the pages: %1",
     "保存できる場所がないため、ページの内容は保存できません: %1"},
    {"All %2 names from '%1' on are taken", "'%1' から %2 個の名前がすべて使われています"},
    {"Cannot find the executable: %1", "実行ファイルの場所が分かりません: %1"},
    {"'%1' cannot hold the settings and the pages: %2",
     "'%1' は設定とページの置き場所に使えません: %2"},
    {"it is a symbolic link; replace it with a folder of your own",
     "シンボリックリンクです。自分のフォルダに置き換えてください"},
    {"it is not a folder", "フォルダではありません"},
    {"it belongs to another user (uid %1)", "別のユーザー (uid %1) のものです"},
    {"other users may write into it (mode %1), and its mode cannot be changed: %2",
     "他のユーザーも書き込めます (モード %1)。モードを変更できません: %2"},
    {"its parent folder '%1' belongs to another user (uid %2)",
     "親フォルダ '%1' は別のユーザー (uid %2) のものです"},
    {"other users may replace what is in its parent folder '%1' (mode %2)",
     "親フォルダ '%1' の中身は他のユーザーも入れ替えられます (モード %2)"},
    {"Cannot save '%1': the page is larger than %2 bytes, which the next start would not read",
     "ページが %2 バイトを超え、次の起動で読み込めなくなるため '%1' に保存できません"},
}};

}  // namespace

std::string StorageMessage(StorageText text, int language) {
  return std::string(texts::InLanguage(kStorageTexts, text, language));
}

// The result owns its characters, so the views in args need to last only for the call.
std::string StorageMessage(StorageText text, std::initializer_list<std::string_view> args,
                           int language) {
  return texts::Format(StorageMessage(text, language), args);
}

}  // namespace sumlet
