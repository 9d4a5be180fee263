#include "tables.h"

namespace vxci {

const OptionWord kOptionWords[] = {
    {L"-hidden", OPTION_HIDDEN},
    {L"-autoinstall", OPTION_AUTOINSTALL},
};
const size_t kOptionWordCount = sizeof kOptionWords / sizeof kOptionWords[0];

const wchar_t* const kPromptNames[] = {L"cmd.exe", L"powershell.exe"};
const size_t kPromptNameCount = sizeof kPromptNames / sizeof kPromptNames[0];

const wchar_t kSettingsFileName[] = L"\\VXCInst.ini";
const wchar_t kSettingsKey[] = L"exe";

#define VXCI_CAPTION L"VXCInst エラー"
#define VXCI_ENDS L"\r\n\r\n終了します。\r\n"

const MessageText kMessages[MSG_COUNT] = {
    {L"無効なオプションが指定されました。\r\nオプション指定した場合、-hidden または -autoinstallのみ有効です。" VXCI_ENDS,
     VXCI_CAPTION},
    {L"VXCInst.iniファイルがありません。" VXCI_ENDS, VXCI_CAPTION},
    {L"32bit OS用の定義がありません。" VXCI_ENDS, VXCI_CAPTION},
    {L"32bit OS用のファイルがありません。" VXCI_ENDS, VXCI_CAPTION},
    {L"64bit OS用の定義がありません。" VXCI_ENDS, VXCI_CAPTION},
    {L"64bit OS用のファイルがありません。" VXCI_ENDS, VXCI_CAPTION},
    {L"ファイル実行に失敗しました。\r\n%s\r\n\r\n%s\r\n", L"実行エラー"},
};

const WordSizeEntry kWordSizeEntries[2] = {
    {L"OS32", MSG_NO_ENTRY_32, MSG_NO_FILE_32},
    {L"OS64", MSG_NO_ENTRY_64, MSG_NO_FILE_64},
};

}  // namespace vxci
