// screenshot FILE.png: saves a picture of the whole virtual screen, so that a
// script author running headless can see what the script saw.
//
// The picture is compressed with zlib (linked statically): each row takes the
// PNG filter that leaves it the smallest sum of bytes, which keeps a shot of
// flat window surfaces at a few ten kilobytes.
#include <windows.h>
#include <zlib.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

const unsigned char PNG_SIGNATURE[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
constexpr int BYTES_PER_PIXEL = 3;  // 8-bit RGB

// The PNG row filters by their number in the format.
enum Filter : unsigned char { FILTER_NONE, FILTER_SUB, FILTER_UP, FILTER_AVERAGE, FILTER_PAETH, FILTER_COUNT };

void put32(std::vector<unsigned char>* out, uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) out->push_back(static_cast<unsigned char>(v >> shift));
}

// One chunk: length, type, data, CRC over type and data.
void put_chunk(std::vector<unsigned char>* out, const char type[4], const std::vector<unsigned char>& data) {
    put32(out, static_cast<uint32_t>(data.size()));
    size_t typed_at = out->size();
    out->insert(out->end(), type, type + 4);
    out->insert(out->end(), data.begin(), data.end());
    uLong crc = crc32(0L, out->data() + typed_at, static_cast<uInt>(out->size() - typed_at));
    put32(out, static_cast<uint32_t>(crc));
}

unsigned char paeth(int a, int b, int c) {
    int p = a + b - c, pa = abs(p - a), pb = abs(p - b), pc = abs(p - c);
    if (pa <= pb && pa <= pc) return static_cast<unsigned char>(a);
    return static_cast<unsigned char>(pb <= pc ? b : c);
}

// Byte i of `row` filtered by `filter`, given the row above (zeros for the top row).
unsigned char filtered(Filter filter, const unsigned char* row, const unsigned char* above, size_t i) {
    int left = i >= BYTES_PER_PIXEL ? row[i - BYTES_PER_PIXEL] : 0;
    int up = above[i];
    int up_left = i >= BYTES_PER_PIXEL ? above[i - BYTES_PER_PIXEL] : 0;
    switch (filter) {
    case FILTER_SUB: return static_cast<unsigned char>(row[i] - left);
    case FILTER_UP: return static_cast<unsigned char>(row[i] - up);
    case FILTER_AVERAGE: return static_cast<unsigned char>(row[i] - (left + up) / 2);
    case FILTER_PAETH: return static_cast<unsigned char>(row[i] - paeth(left, up, up_left));
    default: return row[i];
    }
}

// Appends the filter byte and the filtered row, choosing the filter whose
// bytes, read as signed, sum smallest (the usual heuristic).
void put_filtered_row(std::vector<unsigned char>* out, const unsigned char* row, const unsigned char* above,
                      size_t length) {
    Filter best = FILTER_NONE;
    uint64_t best_sum = UINT64_MAX;
    for (int f = FILTER_NONE; f < FILTER_COUNT; f++) {
        uint64_t sum = 0;
        for (size_t i = 0; i < length; i++) sum += abs(static_cast<signed char>(filtered(Filter(f), row, above, i)));
        if (sum < best_sum) best_sum = sum, best = Filter(f);
    }
    out->push_back(best);
    for (size_t i = 0; i < length; i++) out->push_back(filtered(best, row, above, i));
}

// The virtual screen as rows of RGB bytes, top row first.
bool capture(int* width, int* height, std::vector<unsigned char>* rgb) {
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

    rgb->resize(static_cast<size_t>(w) * h * BYTES_PER_PIXEL);
    unsigned char* q = rgb->data();
    for (size_t i = 0; i < bgrx.size(); i += 4) {
        *q++ = bgrx[i + 2];
        *q++ = bgrx[i + 1];
        *q++ = bgrx[i];
    }
    *width = w;
    *height = h;
    return true;
}

// The image data: filtered rows, deflated into one zlib stream.
bool image_data(int width, int height, const std::vector<unsigned char>& rgb, std::vector<unsigned char>* out) {
    size_t stride = static_cast<size_t>(width) * BYTES_PER_PIXEL;
    std::vector<unsigned char> rows;
    rows.reserve((stride + 1) * height);
    std::vector<unsigned char> zeros(stride, 0);
    for (int r = 0; r < height; r++) {
        const unsigned char* row = &rgb[r * stride];
        put_filtered_row(&rows, row, r == 0 ? zeros.data() : row - stride, stride);
    }
    uLongf size = compressBound(static_cast<uLong>(rows.size()));
    out->resize(size);
    if (compress2(out->data(), &size, rows.data(), static_cast<uLong>(rows.size()), Z_BEST_COMPRESSION) != Z_OK)
        return false;
    out->resize(size);
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        fprintf(stderr, "usage: screenshot FILE.png\n");
        return 2;
    }
    int width = 0, height = 0;
    std::vector<unsigned char> rgb, idat;
    if (!capture(&width, &height, &rgb)) {
        fprintf(stderr, "screenshot: the screen could not be read\n");
        return 1;
    }
    if (!image_data(width, height, rgb, &idat)) {
        fprintf(stderr, "screenshot: the picture could not be compressed\n");
        return 1;
    }
    std::vector<unsigned char> png(PNG_SIGNATURE, PNG_SIGNATURE + 8);
    std::vector<unsigned char> header;
    put32(&header, static_cast<uint32_t>(width));
    put32(&header, static_cast<uint32_t>(height));
    header.insert(header.end(), {8, 2, 0, 0, 0});  // 8-bit RGB, deflate, no interlace
    put_chunk(&png, "IHDR", header);
    put_chunk(&png, "IDAT", idat);
    put_chunk(&png, "IEND", {});

    FILE* f = fopen(argv[1], "wb");
    if (!f || fwrite(png.data(), 1, png.size(), f) != png.size() || fclose(f) != 0) {
        fprintf(stderr, "screenshot: cannot write %s\n", argv[1]);
        return 1;
    }
    printf("%dx%d\n", width, height);
    return 0;
}
