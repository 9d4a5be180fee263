#include "shell_text.h"

namespace {
const char caption_load[] = "スクリプトロードエラー";
const char caption_syntax[] = "スクリプトシンタックスエラー";
}  // namespace

const FatalMessage fatal_messages[kFatalCount + 1] = {
    {"", ""},
    {"複数のスクリプトファイルを一度に指定しないでください。\n実行できません。", caption_load},
    {"スクリプトファイルをドラッグ＆ドロップするか、\n正しいスクリプトファイル名を指定してください。", caption_load},
    {"スクリプトを実行するための十分なメモリーがありません。", caption_load},
    {"スクリプトの読み込みに失敗しました。", caption_load},
    {"スクリプトの文法に問題があります。\nエラーログを参照してください。", caption_syntax},
};

const char name_mutex[] = "VXSCRIPT";
const char name_window_class[] = "VXSCRIPT";
const char name_window_title[] = "VXS";
const char name_console_class[] = "ConsoleWindowClass";
const char name_error_log[] = "\\vxs_error.log";
const char name_debug_log[] = "\\debug.log";
const char text_tray_tip[] = "Norvik Vodozu Script";

const char name_taskbar_class[] = "Shell_TrayWnd";
const char name_notify_class[] = "TrayNotifyWnd";
const char name_toolbar_class[] = "ToolbarWindow32";
