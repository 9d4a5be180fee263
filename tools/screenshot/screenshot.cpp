// screenshot FILE.png: saves a picture of the whole virtual screen, so that a
// script author running headless can see what the script saw.
//
// The PNG is written without compression (stored deflate blocks): the file is
// larger, but the tool needs nothing beyond GDI.
#include <windows.h>

#include <cstdint>
#include <cstdio>
#include <vector>

namespace {

constexpr size_t STORED_BLOCK_MAX = 65535;  // bytes in one stored deflate block
const unsigned char PNG_SIGNATURE[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

uint32_t crc_table[256];

void make_crc_table() {
    for (uint32_t n = 0; n < 256; n++) {
        uint32_t c = n;
        for (int k = 0; k < 8; k++) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        crc_table[n] = c;
    }
}

uint32_t crc32_of(const std::vector<unsigned char>& bytes) {
    uint32_t c = 0xFFFFFFFFu;
    for (unsigned char b : bytes) c = crc_table[(c ^ b) & 0xFF] ^ (c >> 8);
    return c ^ 0xFFFFFFFFu;
}

uint32_t adler32_of(const std::vector<unsigned char>& bytes) {
    uint32_t a = 1, b = 0;
    for (unsigned char x : bytes) {
        a = (a + x) % 65521;
        b = (b + a) % 65521;
    }
    return (b << 16) | a;
}

void put32(std::vector<unsigned char>* out, uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) out->push_back(static_cast<unsigned char>(v >> shift));
}

// One chunk: length, type, data, CRC over type and data.
void put_chunk(std::vector<unsigned char>* out, const char type[4], const std::vector<unsigned char>& data) {
    put32(out, static_cast<uint32_t>(data.size()));
    std::vector<unsigned char> typed(type, type + 4);
    typed.insert(typed.end(), data.begin(), data.end());
    out->insert(out->end(), typed.begin(), typed.end());
    put32(out, crc32_of(typed));
}

// A zlib stream of stored blocks.
std::vector<unsigned char> zlib_stored(const std::vector<unsigned char>& raw) {
    std::vector<unsigned char> z = {0x78, 0x01};
    size_t pos = 0;
    do {
        size_t n = raw.size() - pos < STORED_BLOCK_MAX ? raw.size() - pos : STORED_BLOCK_MAX;
        bool last = pos + n == raw.size();
        z.push_back(last ? 1 : 0);
        z.push_back(static_cast<unsigned char>(n));
        z.push_back(static_cast<unsigned char>(n >> 8));
        z.push_back(static_cast<unsigned char>(~n));
        z.push_back(static_cast<unsigned char>(~n >> 8));
        z.insert(z.end(), raw.begin() + pos, raw.begin() + pos + n);
        pos += n;
    } while (pos < raw.size());
    put32(&z, adler32_of(raw));
    return z;
}

// The virtual screen as rows of RGB bytes, each row led by filter byte 0.
bool capture(int* width, int* height, std::vector<unsigned char>* rows) {
    int x = GetSystemMetrics(SM_XVIRTUALSCREEN), y = GetSystemMetrics(SM_YVIRTUALSCREEN);
    int w = GetSystemMetrics(SM_CXVIRTUALSCREEN), h = GetSystemMetrics(SM_CYVIRTUALSCREEN);
    if (w <= 0 || h <= 0) return false;
    HDC screen = GetDC(nullptr);
    HDC memory = CreateCompatibleDC(screen);
    HBITMAP bitmap = CreateCompatibleBitmap(screen, w, h);
    HGDIOBJ old = SelectObject(memory, bitmap);
    BitBlt(memory, 0, 0, w, h, screen, x, y, SRCCOPY);
    SelectObject(memory, old);

    BITMAPINFO info = {};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = w;
    info.bmiHeader.biHeight = -h;  // top row first
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    std::vector<unsigned char> bgrx(static_cast<size_t>(w) * h * 4);
    bool ok = GetDIBits(memory, bitmap, 0, h, bgrx.data(), &info, DIB_RGB_COLORS) == h;
    DeleteObject(bitmap);
    DeleteDC(memory);
    ReleaseDC(nullptr, screen);
    if (!ok) return false;

    rows->clear();
    rows->reserve(static_cast<size_t>(w * 3 + 1) * h);
    for (int r = 0; r < h; r++) {
        rows->push_back(0);
        const unsigned char* p = &bgrx[static_cast<size_t>(r) * w * 4];
        for (int c = 0; c < w; c++, p += 4) {
            rows->push_back(p[2]);
            rows->push_back(p[1]);
            rows->push_back(p[0]);
        }
    }
    *width = w;
    *height = h;
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        fprintf(stderr, "usage: screenshot FILE.png\n");
        return 2;
    }
    int width = 0, height = 0;
    std::vector<unsigned char> rows;
    if (!capture(&width, &height, &rows)) {
        fprintf(stderr, "screenshot: the screen could not be read\n");
        return 1;
    }
    make_crc_table();
    std::vector<unsigned char> png(PNG_SIGNATURE, PNG_SIGNATURE + 8);
    std::vector<unsigned char> header;
    put32(&header, static_cast<uint32_t>(width));
    put32(&header, static_cast<uint32_t>(height));
    header.insert(header.end(), {8, 2, 0, 0, 0});  // 8-bit RGB, deflate, no interlace
    put_chunk(&png, "IHDR", header);
    put_chunk(&png, "IDAT", zlib_stored(rows));
    put_chunk(&png, "IEND", {});

    FILE* f = fopen(argv[1], "wb");
    if (!f || fwrite(png.data(), 1, png.size(), f) != png.size() || fclose(f) != 0) {
        fprintf(stderr, "screenshot: cannot write %s\n", argv[1]);
        return 1;
    }
    printf("%dx%d\n", width, height);
    return 0;
}
