#pragma once

// What the window says, once, about the hotkeys and window features the session allows; in
// Japanese, translated by TForm1.

#include <QtGlobal>

namespace sumlet {

inline constexpr char kNoHotKeysNotice[] = QT_TRANSLATE_NOOP(
    "sumlet::TForm1",
    "このデスクトップではグローバルホットキーが使えません。デスクトップの設定で "
    "「sumlet --toggle」をショートカットキーに割り当てると、表示/非表示を切り替えられます。");
inline constexpr char kHotKeysDeclinedNotice[] = QT_TRANSLATE_NOOP(
    "sumlet::TForm1",
    "ホットキーの登録が取り消されました。デスクトップの設定で「sumlet --toggle」を"
    "ショートカットキーに割り当てると、表示/非表示を切り替えられます。");
inline constexpr char kHotKeysNotBoundNotice[] = QT_TRANSLATE_NOOP(
    "sumlet::TForm1",
    "デスクトップがホットキーを登録しませんでした。デスクトップのショートカット設定で SUMLET の"
    "ホットキーにキーを割り当てるか、「sumlet "
    "--toggle」をショートカットキーに割り当ててください。");
inline constexpr char kNoInPlaceNotice[] = QT_TRANSLATE_NOOP(
    "sumlet::TForm1",
    "その場で計算 (ホットキー 2) には、X11 セッションか、このデスクトップのリモートデスクトップ"
    "許可が必要です。");
// Hotkey 2 with a Wayland window in front, on a desktop whose portal has no clipboard: the
// program cannot read that window's selection, so it types nothing at all.
inline constexpr char kNoClipboardNotice[] = QT_TRANSLATE_NOOP(
    "sumlet::TForm1",
    "その場で計算 (ホットキー 2) は、このデスクトップでは使えません。デスクトップのポータルに"
    "クリップボードの機能がなく、ほかのアプリケーションの選択範囲を受け取れないためです。");
inline constexpr char kNoClipboardForWaylandNotice[] = QT_TRANSLATE_NOOP(
    "sumlet::TForm1",
    "その場で計算 (ホットキー 2) は、このデスクトップでは X11 のアプリケーションにだけ使えます。"
    "デスクトップのポータルにクリップボードの機能がなく、Wayland のアプリケーションの選択範囲を"
    "受け取れないためです。");
// Hotkey 2 whose cut did not take the clipboard: nothing selected, or an input method's
// composition that kept the keys.
inline constexpr char kSelectionNotTakenNotice[] = QT_TRANSLATE_NOOP(
    "sumlet::TForm1",
    "その場で計算 (ホットキー 2) は何も入力しませんでした。切り取り (Shift+Delete) で"
    "クリップボードが変わらず、選択範囲を受け取れなかったためです (選択がないときや、"
    "入力中の文字が確定していないときなど)。");
inline constexpr char kClipboardDeclinedNotice[] = QT_TRANSLATE_NOOP(
    "sumlet::TForm1",
    "その場で計算 (ホットキー 2) には、クリップボードを使う許可が必要ですが、デスクトップが"
    "許可しませんでした。");
inline constexpr char kWaylandWindowNotice[] = QT_TRANSLATE_NOOP(
    "sumlet::TForm1",
    "Wayland では、ウィンドウの位置、画面端への吸着、タスクバーに出さないことはデスクトップが"
    "決めます。");
// An X11 window manager that places the window as it pleases, or keeps it under others.
inline constexpr char kPlacementNotHonouredNotice[] = QT_TRANSLATE_NOOP(
    "sumlet::TForm1",
    "このデスクトップでは、ウィンドウの位置と画面端への吸着はデスクトップが決めます。");
inline constexpr char kTopNotHonouredNotice[] = QT_TRANSLATE_NOOP(
    "sumlet::TForm1", "このデスクトップでは、ウィンドウを常に手前に表示できません。");
inline constexpr char kPlacementAndTopNotHonouredNotice[] = QT_TRANSLATE_NOOP(
    "sumlet::TForm1",
    "このデスクトップでは、ウィンドウの位置と画面端への吸着はデスクトップが決め、ウィンドウを"
    "常に手前に表示することもできません。");

// The tray icon's tooltip where no global hotkey works.
inline constexpr char kNoHotKeysTip[] =
    QT_TRANSLATE_NOOP("sumlet::TForm1", "SUMLET (ホットキーは使えません)");

// The desktop's own description of the two hotkeys, and their lines in the quick help.
inline constexpr char kShowHideDescription[] =
    QT_TRANSLATE_NOOP("sumlet::TForm1", "SUMLET を表示/非表示");
inline constexpr char kInPlaceDescription[] =
    QT_TRANSLATE_NOOP("sumlet::TForm1", "選択した式をその場で計算");

}  // namespace sumlet
