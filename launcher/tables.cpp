/*
 * Constant data behind the launcher's decisions and messages. Some arrays are searched up to their
 * count, others are indexed by enum value, so there the row order matters.
 */
#include "tables.h"

namespace vxci {

const OptionWord OPTION_WORDS[] = {
    {L"-hidden", OPTION_HIDDEN},
    {L"-autoinstall", OPTION_AUTOINSTALL},
};
const size_t OPTION_WORD_COUNT = sizeof OPTION_WORDS / sizeof OPTION_WORDS[0];

const wchar_t* const PROMPT_NAMES[] = {L"cmd.exe", L"powershell.exe"};
const size_t PROMPT_NAME_COUNT = sizeof PROMPT_NAMES / sizeof PROMPT_NAMES[0];

// The leading backslash joins the name to a folder whose last backslash was removed.
const wchar_t SETTINGS_FILE_NAME[] = L"\\VXCInst.ini";
const wchar_t SETTINGS_KEY[] = L"exe";

#define VXCI_CAPTION L"VXCInst エラー"
#define VXCI_ENDS L"\r\n\r\n終了します。\r\n"

// Indexed by MessageId, so rows must keep the enum's order.
const MessageText MESSAGES[MSG_COUNT] = {
    {L"無効なオプションが指定されました。\r\nオプション指定した場合、-hidden または "
     L"-autoinstallのみ有効です。" VXCI_ENDS,
     VXCI_CAPTION},
    {L"VXCInst.iniファイルがありません。" VXCI_ENDS, VXCI_CAPTION},
    {L"32bit OS用の定義がありません。" VXCI_ENDS, VXCI_CAPTION},
    {L"32bit OS用のファイルがありません。" VXCI_ENDS, VXCI_CAPTION},
    {L"64bit OS用の定義がありません。" VXCI_ENDS, VXCI_CAPTION},
    {L"64bit OS用のファイルがありません。" VXCI_ENDS, VXCI_CAPTION},
    {L"ファイル実行に失敗しました。\r\n%s\r\n\r\n%s\r\n", L"実行エラー"},
};

// Indexed by WordSize; each row pairs a section with its own two messages.
const WordSizeEntry WORD_SIZE_ENTRIES[2] = {
    {L"OS32", MSG_NO_ENTRY_32, MSG_NO_FILE_32},
    {L"OS64", MSG_NO_ENTRY_64, MSG_NO_FILE_64},
};

}  // namespace vxci
