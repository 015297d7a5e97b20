<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en">
<context>
    <name>sumlet::OptionsPanel</name>
    <message>
        <source>バックグランド時半透明</source>
        <translation>Translucent in the background</translation>
    </message>
    <message>
        <source>画面端に吸着する</source>
        <translation>Snap to screen edges</translation>
    </message>
    <message>
        <source>常駐する</source>
        <translation>Stay resident</translation>
    </message>
    <message>
        <source>閉じるボタンで通知領域 (トレイ) に隠れます。通知領域のないデスクトップでは起動時にウィンドウを表示し、閉じるボタンで終了します</source>
        <translation>The close button hides the window in the notification area (tray). On a desktop without one, the window shows at start and the close button ends the program</translation>
    </message>
    <message>
        <source>HOMEキーで画面クリア</source>
        <translation>Home key clears the page</translation>
    </message>
    <message>
        <source>TAB画面</source>
        <translation>Page tabs</translation>
    </message>
    <message>
        <source>出力はカンマ区切り</source>
        <translation>Group digits with commas</translation>
    </message>
    <message>
        <source>ログイン時に起動する</source>
        <translation>Start at login</translation>
    </message>
</context>
<context>
    <name>sumlet::SingleInstance</name>
    <message>
        <source>%1: 別のコピーがロックを持っています</source>
        <translation>%1: another copy of the program holds the lock</translation>
    </message>
    <message>
        <source>%1: 別のコピーがロックを持っていますが、%2 で応答しません</source>
        <translation>%1: another copy of the program holds the lock, but does not answer on %2</translation>
    </message>
    <message>
        <source>SUMLET を起動できません: %1</source>
        <translation>SUMLET cannot start: %1</translation>
    </message>
</context>
<context>
    <name>sumlet::TForm1</name>
    <message>
        <source>[演算子] (上から優先順位の高いもの)</source>
        <translation>[Operators] (highest precedence first)</translation>
    </message>
    <message>
        <source> ** 累乗</source>
        <translation> ** power</translation>
    </message>
    <message>
        <source> /  除算</source>
        <translation> /  division</translation>
    </message>
    <message>
        <source> *  乗算</source>
        <translation> *  multiplication</translation>
    </message>
    <message>
        <source> %  剰余</source>
        <translation> %  remainder</translation>
    </message>
    <message>
        <source> -  減算</source>
        <translation> -  subtraction</translation>
    </message>
    <message>
        <source> +  加算</source>
        <translation> +  addition</translation>
    </message>
    <message>
        <source> &lt;&lt; 左シフト</source>
        <translation> &lt;&lt; shift left</translation>
    </message>
    <message>
        <source> &gt;&gt; 右シフト</source>
        <translation> &gt;&gt; shift right</translation>
    </message>
    <message>
        <source>[関数]</source>
        <translation>[Functions]</translation>
    </message>
    <message>
        <source>SUMLET (ホットキーは使えません)</source>
        <translation>SUMLET (hotkeys are not available)</translation>
    </message>
    <message>
        <source>変数機能</source>
        <translation>Variables</translation>
    </message>
    <message>
        <source>計算優先</source>
        <translation>Enter calculates</translation>
    </message>
    <message>
        <source>新規</source>
        <translation>New</translation>
    </message>
    <message>
        <source>開く</source>
        <translation>Open</translation>
    </message>
    <message>
        <source>名前を付けて保存</source>
        <translation>Save</translation>
    </message>
    <message>
        <source>10進数</source>
        <translation>Decimal</translation>
    </message>
    <message>
        <source>16進数</source>
        <translation>Hexadecimal</translation>
    </message>
    <message>
        <source>2進数</source>
        <translation>Binary</translation>
    </message>
    <message>
        <source>簡易ヘルプ</source>
        <translation>Quick help</translation>
    </message>
    <message>
        <source>UNDO</source>
        <translation>Undo</translation>
    </message>
    <message>
        <source>CUT</source>
        <translation>Cut</translation>
    </message>
    <message>
        <source>COPY</source>
        <translation>Copy</translation>
    </message>
    <message>
        <source>PASTE</source>
        <translation>Paste</translation>
    </message>
    <message>
        <source>DELETE</source>
        <translation>Delete</translation>
    </message>
    <message>
        <source>SelectAll</source>
        <translation>Select All</translation>
    </message>
    <message>
        <source>特殊操作</source>
        <translation>Special operations</translation>
    </message>
    <message>
        <source>文字 → アスキーコード変換</source>
        <translation>Characters → ASCII codes</translation>
    </message>
    <message>
        <source>アスキーコード → 文字変換</source>
        <translation>ASCII codes → characters</translation>
    </message>
    <message>
        <source>反転</source>
        <translation>Invert</translation>
    </message>
    <message>
        <source>終了</source>
        <translation>Quit</translation>
    </message>
    <message>
        <source>設定ファイルを読めません。既定の設定で始めます: %1</source>
        <translation>Cannot read the settings file; starting with the default settings: %1</translation>
    </message>
    <message>
        <source>設定とページを保存できる場所がありません: %1</source>
        <translation>There is no place to save the settings and the pages: %1</translation>
    </message>
    <message>
        <source>エディタでは元の内容を保てないページです</source>
        <translation>The editor cannot keep the page&apos;s content unchanged</translation>
    </message>
    <message>
        <source>ページ %1: %2 (読み取り専用)</source>
        <translation>Page %1: %2 (read-only)</translation>
    </message>
    <message>
        <source>%1 (このページは読み取り専用です)</source>
        <translation>%1 (this page is read-only)</translation>
    </message>
    <message>
        <source>このページは読み取り専用です</source>
        <translation>This page is read-only</translation>
    </message>
    <message>
        <source>[ホットキー]</source>
        <translation>[Hotkeys]</translation>
    </message>
    <message>
        <source>このデスクトップではグローバルホットキーが使えません。デスクトップの設定で 「sumlet --toggle」をショートカットキーに割り当てると、表示/非表示を切り替えられます。</source>
        <translation>Global hotkeys are not available on this desktop. Assign &quot;sumlet --toggle&quot; to a keyboard shortcut in the desktop&apos;s settings to show and hide the window.</translation>
    </message>
    <message>
        <source>ホットキーの登録が取り消されました。デスクトップの設定で「sumlet --toggle」をショートカットキーに割り当てると、表示/非表示を切り替えられます。</source>
        <translation>The hotkeys were declined. Assign &quot;sumlet --toggle&quot; to a keyboard shortcut in the desktop&apos;s settings to show and hide the window.</translation>
    </message>
    <message>
        <source>デスクトップがホットキーを登録しませんでした。デスクトップのショートカット設定で SUMLET のホットキーにキーを割り当てるか、「sumlet --toggle」をショートカットキーに割り当ててください。</source>
        <translation>The desktop did not bind the hotkeys. Give SUMLET&apos;s hotkeys keys in the desktop&apos;s shortcut settings, or assign &quot;sumlet --toggle&quot; to a keyboard shortcut there.</translation>
    </message>
    <message>
        <source>その場で計算 (ホットキー 2) は、このデスクトップでは使えません。デスクトップのポータルにクリップボードの機能がなく、ほかのアプリケーションの選択範囲を受け取れないためです。</source>
        <translation>In-place calculation (hotkey 2) is not available on this desktop: the desktop&apos;s portal offers no clipboard, so the selection of another application cannot be taken over.</translation>
    </message>
    <message>
        <source>その場で計算 (ホットキー 2) は、このデスクトップでは X11 のアプリケーションにだけ使えます。デスクトップのポータルにクリップボードの機能がなく、Wayland のアプリケーションの選択範囲を受け取れないためです。</source>
        <translation>On this desktop, in-place calculation (hotkey 2) works in X11 applications only: the desktop&apos;s portal offers no clipboard, so the selection of a Wayland application cannot be taken over.</translation>
    </message>
    <message>
        <source>その場で計算 (ホットキー 2) には、クリップボードを使う許可が必要ですが、デスクトップが許可しませんでした。</source>
        <translation>In-place calculation (hotkey 2) needs permission to use the clipboard, which the desktop did not give.</translation>
    </message>
    <message>
        <source>その場で計算 (ホットキー 2) は何も入力しませんでした。切り取り (Shift+Delete) でクリップボードが変わらず、選択範囲を受け取れなかったためです (選択がないときや、入力中の文字が確定していないときなど)。</source>
        <translation>Calculating in place (hotkey 2) typed nothing: cutting the selection (Shift+Delete) did not change the clipboard, so the selection could not be taken (as when nothing is selected, or an input method&apos;s text is not yet committed).</translation>
    </message>
    <message>
        <source>変数 %1 の値を読めないため、直すまでどの行も計算できません: %2</source>
        <translation>The value of variable %1 cannot be read, so no line can be calculated until it is corrected: %2</translation>
    </message>
    <message>
        <source>その場で計算 (ホットキー 2) には、X11 セッションか、このデスクトップのリモートデスクトップ許可が必要です。</source>
        <translation>Calculating in place (hotkey 2) needs an X11 session or this desktop&apos;s permission for remote desktop.</translation>
    </message>
    <message>
        <source>Wayland では、ウィンドウの位置、画面端への吸着、タスクバーに出さないことはデスクトップが決めます。</source>
        <translation>On Wayland the desktop decides the window&apos;s position, snapping to screen edges and keeping it off the taskbar.</translation>
    </message>
    <message>
        <source>SUMLET を表示/非表示</source>
        <translation>Show or hide SUMLET</translation>
    </message>
    <message>
        <source>選択した式をその場で計算</source>
        <translation>Calculate the selected expression in place</translation>
    </message>
    <message>
        <source>Home キーでページを消去しました — Ctrl+Z で元に戻せます</source>
        <translation>Home cleared the page — Ctrl+Z brings it back</translation>
    </message>
    <message>
        <source>ページを書き込めないため、このまま終了すると内容が失われます。</source>
        <translation>The page cannot be written; ending now would lose its text.</translation>
    </message>
    <message>
        <source>別のファイルに保存…</source>
        <translation>Save to another file…</translation>
    </message>
    <message>
        <source>終了しない</source>
        <translation>Don't quit</translation>
    </message>
    <message>
        <source>前回の終了時にページを書き込めなかったため、内容を次のファイルに保存しました: </source>
        <translation>The page could not be written when the program last ended; its text is in </translation>
    </message>
    <message>
        <source>ページをそのファイルにも回復用のファイルにも書き込めないため、終了しません: </source>
        <translation>The page could be written neither to its file nor to a recovery file; the program stays open: </translation>
    </message>
    <message>
        <source>オプション</source>
        <translation>Options</translation>
    </message>
    <message>
        <source>このデスクトップでは、ウィンドウの位置と画面端への吸着はデスクトップが決めます。</source>
        <translation>On this desktop the desktop decides the window&apos;s position and snapping to screen edges.</translation>
    </message>
    <message>
        <source>このデスクトップでは、ウィンドウを常に手前に表示できません。</source>
        <translation>On this desktop the window cannot stay on top of the others.</translation>
    </message>
    <message>
        <source>このデスクトップでは、ウィンドウの位置と画面端への吸着はデスクトップが決め、ウィンドウを常に手前に表示することもできません。</source>
        <translation>On this desktop the desktop decides the window&apos;s position and snapping to screen edges, and the window cannot stay on top of the others.</translation>
    </message>
</context>
<context>
    <name>sumlet::VariablesPanel</name>
    <message>
        <source>Loop</source>
        <translation>Loop</translation>
    </message>
</context>
</TS>
