/*
 * Writes pictures as 8-bit RGB or RGBA PNG files. The two public writers share one encoder
 * routine, which opens the file, asks a callback for each row from the top down and passes it to
 * libpng; the callbacks turn 32-bit window pixels or palette indexes into colour bytes. Without
 * ORRELIN_HAVE_PNG the encoder is a stub that fails. A false result comes with errno set, so
 * callers read it before anything else can change it.
 */
#include "tools/orrelin_tool/png_file.h"

#if defined(ORRELIN_HAVE_PNG)
#include <png.h>
#endif

#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <functional>
#include <vector>

#include "core/bitmap.h"

namespace {

// Fills one row of width x 3 RGB bytes (x 4 RGBA bytes with alpha).
using RowSource = std::function<void(int y, uint8_t* rgb)>;

#if defined(ORRELIN_HAVE_PNG)
bool WriteRgbPng(const std::string& path, int width, int height, bool fast, bool alpha,
                 const RowSource& fillRow) {
    if (width <= 0 || height <= 0) {
        errno = EINVAL;
        return false;
    }
    std::FILE* out = std::fopen(path.c_str(), "wb");
    if (out == nullptr) {
        return false;
    }
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png != nullptr ? png_create_info_struct(png) : nullptr;
    std::vector<png_byte> row(static_cast<size_t>(width) * (alpha ? 4 : 3));
    // libpng reports an error by jumping back to this setjmp, so this one branch cleans up after a
    // failure in the png calls below. The info test comes first because png_jmpbuf needs a valid
    // png, and info is null whenever png is. The row buffer is built before the setjmp, so its
    // destructor runs on this way out too.
    if (info == nullptr || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        std::fclose(out);
        // The encoder's failures are those of writing: a full disk, mostly.
        errno = EIO;
        return false;
    }
    png_init_io(png, out);
    if (fast) {
        png_set_compression_level(png, 1);
        png_set_filter(png, 0, PNG_FILTER_NONE);
    }
    png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
                 alpha ? PNG_COLOR_TYPE_RGB_ALPHA : PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int y = 0; y < height; ++y) {
        fillRow(y, row.data());
        png_write_row(png, row.data());
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    // Buffered bytes may reach the disk only at the close, so a full disk can show first here.
    return std::fclose(out) == 0;
}
#else
bool WriteRgbPng(const std::string&, int, int, bool, bool, const RowSource&) {
    errno = ENOSYS;
    return false;
}
#endif

}  // namespace

bool CanWritePng() {
#if defined(ORRELIN_HAVE_PNG)
    return true;
#else
    return false;
#endif
}

bool WriteFramebufferPng(const std::string& path, const headless::Framebuffer& picture) {
    return WriteRgbPng(path, picture.width, picture.height, false, false, [&](int y, uint8_t* rgb) {
        for (int x = 0; x < picture.width; ++x) {
            // A pixel of 0x00FF8040 becomes the bytes 255, 128, 64; its top eight bits are
            // dropped.
            const uint32_t pixel = picture.At(x, y);
            rgb[3 * x] = static_cast<uint8_t>(pixel >> 16);
            rgb[3 * x + 1] = static_cast<uint8_t>(pixel >> 8);
            rgb[3 * x + 2] = static_cast<uint8_t>(pixel);
        }
    });
}

bool WriteBitmapPng(const std::string& path, const mBitmap& bitmap, const ColorEntry* palette,
                    int32_t transparentIndex) {
    const BitmapFormat& f = bitmap.format;
    if (palette == nullptr || f.bitsPerPixel != 8) {
        errno = EINVAL;
        return false;
    }
    // An index outside 0 to 255, such as the default -1, is no error: the picture is written with
    // three channels.
    const bool alpha = transparentIndex >= 0 && transparentIndex <= 255;
    const int channels = alpha ? 4 : 3;
    return WriteRgbPng(path, f.width, f.height, true, alpha, [&](int y, uint8_t* out) {
        const uint8_t* source = f.topRow + static_cast<ptrdiff_t>(y) * f.rowStep;
        for (int x = 0; x < f.width; ++x) {
            const ColorEntry c = palette[source[x]];
            uint8_t* pixel = out + channels * x;
            pixel[0] = c.red;
            pixel[1] = c.green;
            pixel[2] = c.blue;
            if (alpha) {
                pixel[3] = source[x] == transparentIndex ? 0 : 255;
            }
        }
    });
}
