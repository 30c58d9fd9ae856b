/*
 * Turns pixel buffers into PNG data in memory through libpng, and from there into files.
 * WriteContactSheet looks up palette colours for indexed frames and passes the finished sheet to
 * WritePng, which gets its bytes from EncodePng. An encoder failure travels up as an empty vector
 * and then as false. The output file is opened only once encoding has succeeded, so a failed
 * encode leaves an existing file as it was.
 */
#include "tools/assetgen/preview.h"

#include <png.h>

#include <algorithm>
#include <cstdio>

namespace assetgen {

namespace {

void AppendToVector(png_structp png, png_bytep data, png_size_t length) {
    auto* out = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + length);
}

void FlushNothing(png_structp) {}

}  // namespace

std::vector<uint8_t> EncodePng(int width, int height, int channels,
                               const std::vector<uint8_t>& pixels) {
    std::vector<uint8_t> out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    // libpng reports errors by jumping back to this setjmp, so this branch handles both a failed
    // allocation and an error in the calls below.
    if (png == nullptr || info == nullptr || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return {};
    }
    png_set_write_fn(png, &out, AppendToVector, FlushNothing);
    png_set_compression_level(png, 9);
    png_set_IHDR(png, info, width, height, 8,
                 channels == 4 ? PNG_COLOR_TYPE_RGB_ALPHA : PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    // Rows are packed without padding, so pixels must hold height * stride bytes.
    const size_t stride = static_cast<size_t>(width) * channels;
    for (int y = 0; y < height; ++y) {
        png_write_row(png, const_cast<png_bytep>(&pixels[static_cast<size_t>(y) * stride]));
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return out;
}

bool WritePng(const std::string& path, int width, int height, const std::vector<uint8_t>& rgb) {
    const std::vector<uint8_t> bytes = EncodePng(width, height, 3, rgb);
    FILE* file = bytes.empty() ? nullptr : std::fopen(path.c_str(), "wb");
    if (file == nullptr) {
        std::fprintf(stderr, "cannot write %s\n", path.c_str());
        return false;
    }
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    // fclose comes first so that the file is closed even after a short write. Its result counts
    // because buffered bytes may fail only when flushed.
    return std::fclose(file) == 0 && written;
}

bool WriteContactSheet(const std::string& path, const std::vector<std::vector<uint8_t>>& frames,
                       int width, int height, const Palette& palette, int columns, int step,
                       int scale) {
    // Rounds up: 10 frames at step 4 give (10 + 3) / 4 = 3 cells, for frames 0, 4 and 8. Both step
    // and columns must be positive.
    int shown = static_cast<int>((frames.size() + step - 1) / step);
    int rows = (shown + columns - 1) / columns;
    int cellW = width * scale + 2, cellH = height * scale + 2;
    // The minimum of one cell keeps the sheet's size above zero when there are no frames.
    int sheetW = std::max(1, std::min(shown, columns)) * cellW;
    int sheetH = std::max(1, rows) * cellH;
    // The dark grey fill stays visible as a one-pixel border around each picture and in unused
    // cells.
    std::vector<uint8_t> rgb(static_cast<size_t>(sheetW) * sheetH * 3, 40);
    for (int n = 0; n < shown; ++n) {
        const std::vector<uint8_t>& frame = frames[static_cast<size_t>(n) * step];
        int ox = (n % columns) * cellW + 1, oy = (n / columns) * cellH + 1;
        for (int y = 0; y < height * scale; ++y) {
            for (int x = 0; x < width * scale; ++x) {
                // Integer division repeats source pixels: at scale 3, x from 0 to 2 reads column
                // 0.
                Rgb c = palette[frame[static_cast<size_t>(y / scale) * width + x / scale]];
                size_t at = (static_cast<size_t>(oy + y) * sheetW + ox + x) * 3;
                rgb[at] = c.r;
                rgb[at + 1] = c.g;
                rgb[at + 2] = c.b;
            }
        }
    }
    return WritePng(path, sheetW, sheetH, rgb);
}

}  // namespace assetgen
