// fontcheck FACE...: for each face asked for, the font Windows gives and
// whether it has glyphs for Japanese text, one line each (UTF-8):
//   asked=FACE face=NAME font=POSTSCRIPT-NAME missing=N (tab-separated)
// FACE is a face name, "" for none (the 12-pixel DEFAULT_CHARSET request of
// the select window and the probe's measurements), or one of @system, @gui,
// @caption, @menu, @message for the stock and the non-client fonts.
#include <windows.h>

#include <cstdio>
#include <cwchar>
#include <string>

namespace {

const wchar_t JAPANESE_TEXT[] = L"項目を選んでください";
const DWORD NAME_TABLE = 0x656D616E;  // 'name', as GetFontData takes a tag
const int POSTSCRIPT_NAME_ID = 6;

int be16(const unsigned char* p) {
    return p[0] << 8 | p[1];
}

std::string utf8(const wchar_t* text) {
    char buf[512];
    int n = WideCharToMultiByte(CP_UTF8, 0, text, -1, buf, sizeof buf, nullptr, nullptr);
    return n > 0 ? std::string(buf) : std::string();
}

// The PostScript name from the selected font file's own name table: it names
// the file that draws, whatever face name the font was found by.
std::string postscript_name(HDC dc) {
    DWORD size = GetFontData(dc, NAME_TABLE, 0, nullptr, 0);
    if (size == GDI_ERROR || size < 6) return "";
    std::string table(size, '\0');
    if (GetFontData(dc, NAME_TABLE, 0, &table[0], size) != size) return "";
    auto* t = reinterpret_cast<const unsigned char*>(table.data());
    int count = be16(t + 2), strings = be16(t + 4);
    for (int i = 0; i < count && 6 + 12 * (i + 1) <= static_cast<int>(size); i++) {
        const unsigned char* record = t + 6 + 12 * i;
        int platform = be16(record), id = be16(record + 6), length = be16(record + 8), offset = be16(record + 10);
        if (id != POSTSCRIPT_NAME_ID || strings + offset + length > static_cast<int>(size)) continue;
        const unsigned char* text = t + strings + offset;
        std::string name;
        // Macintosh names are single bytes, Windows ones UTF-16 big-endian.
        int step = platform == 1 ? 1 : 2;
        for (int k = step - 1; k < length; k += step) name += static_cast<char>(text[k]);
        return name;
    }
    return "";
}

LOGFONTW face_request(const wchar_t* face) {
    LOGFONTW lf = {};
    lf.lfHeight = 12;
    lf.lfWeight = FW_NORMAL;
    lf.lfCharSet = DEFAULT_CHARSET;
    wcsncpy(lf.lfFaceName, face, LF_FACESIZE - 1);
    return lf;
}

// The font of a request; false for an unknown @ name.
bool make_font(const wchar_t* asked, HFONT* font, bool* owned) {
    *owned = false;
    if (!wcscmp(asked, L"@system")) return (*font = static_cast<HFONT>(GetStockObject(SYSTEM_FONT))) != nullptr;
    if (!wcscmp(asked, L"@gui")) return (*font = static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT))) != nullptr;
    LOGFONTW lf;
    if (asked[0] == L'@') {
        NONCLIENTMETRICSW m = {};
        m.cbSize = sizeof m;
        if (!SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof m, &m, 0)) return false;
        if (!wcscmp(asked, L"@caption")) lf = m.lfCaptionFont;
        else if (!wcscmp(asked, L"@menu")) lf = m.lfMenuFont;
        else if (!wcscmp(asked, L"@message")) lf = m.lfMessageFont;
        else return false;
    } else {
        lf = face_request(asked);
    }
    *owned = true;
    return (*font = CreateFontIndirectW(&lf)) != nullptr;
}

int report(HDC dc, const wchar_t* asked) {
    HFONT font;
    bool owned;
    if (!make_font(asked, &font, &owned)) {
        fprintf(stderr, "fontcheck: no font for %s\n", utf8(asked).c_str());
        return 1;
    }
    HGDIOBJ old = SelectObject(dc, font);
    wchar_t face[LF_FACESIZE] = L"";
    GetTextFaceW(dc, LF_FACESIZE, face);
    WORD glyphs[32];
    int n = static_cast<int>(wcslen(JAPANESE_TEXT)), missing = 0;
    if (GetGlyphIndicesW(dc, JAPANESE_TEXT, n, glyphs, GGI_MARK_NONEXISTING_GLYPHS) == GDI_ERROR) missing = n;
    else
        for (int i = 0; i < n; i++) missing += glyphs[i] == 0xFFFF;
    std::string file_name = postscript_name(dc);
    SelectObject(dc, old);
    if (owned) DeleteObject(font);
    printf("asked=%s\tface=%s\tfont=%s\tmissing=%d\n", utf8(asked).c_str(), utf8(face).c_str(), file_name.c_str(),
           missing);
    return 0;
}

}  // namespace

int main() {
    int argc = 0;
    wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
    if (!argv || argc < 2) {
        fprintf(stderr, "usage: fontcheck FACE...\n");
        return 2;
    }
    HDC dc = CreateCompatibleDC(nullptr);
    int rc = 0;
    for (int i = 1; i < argc; i++) rc |= report(dc, argv[i]);
    DeleteDC(dc);
    fflush(stdout);
    return rc;
}
