// Small GIF files written block by block for the reader tests: header and logical screen,
// colour tables, graphic control, looping and comment extensions, image descriptors, and an
// LZW encoder whose clear codes and end code a test chooses.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/byte_writers.h"

namespace giftest {

using testbytes::Bytes;
using testbytes::Writer;

struct Rgb {
    uint8_t red, green, blue;
};

struct LzwOptions {
    int minimumCodeSize = 2;
    bool clearFirst = true;
    int clearEvery = 0;         // a clear code after every n codes (0: never)
    bool clearWhenFull = true;  // false: the full table is used on, without a clear
    bool endCode = true;
};

// The codes of values, packed from the lowest bit up, as the decoder expects: a code's width
// grows once the decoder's table (one entry behind the encoder's) reaches it.
inline Bytes EncodeLzw(const std::vector<int>& values, const LzwOptions& o) {
    const int clear = 1 << o.minimumCodeSize;
    Bytes out;
    uint32_t accumulator = 0;
    int bits = 0;
    int size = o.minimumCodeSize + 1;
    int next = clear + 2;
    std::map<std::pair<int, int>, int> table;
    auto put = [&](int code) {
        accumulator |= static_cast<uint32_t>(code) << bits;
        bits += size;
        while (bits >= 8) {
            out.push_back(static_cast<uint8_t>(accumulator));
            accumulator >>= 8;
            bits -= 8;
        }
    };
    auto restart = [&] {
        put(clear);
        size = o.minimumCodeSize + 1;
        next = clear + 2;
        table.clear();
    };
    int emitted = 0;
    // After each code: the width the decoder reads the following code with.
    auto emit = [&](int code) {
        put(code);
        emitted += 1;
        if (next >= (1 << size) && size < 12) {
            size += 1;
        }
    };
    if (o.clearFirst) {
        restart();
    }
    int prefix = -1;
    for (int value : values) {
        if (prefix < 0) {
            prefix = value;
            continue;
        }
        const auto found = table.find({prefix, value});
        if (found != table.end()) {
            prefix = found->second;
            continue;
        }
        emit(prefix);
        if (next < 4096) {
            table[{prefix, value}] = next++;
        }
        prefix = value;
        const bool full = next == 4096 && o.clearWhenFull;
        if (full || (o.clearEvery > 0 && emitted % o.clearEvery == 0)) {
            emit(prefix);
            prefix = -1;
            restart();
        }
    }
    if (prefix >= 0) {
        emit(prefix);
    }
    if (o.endCode) {
        put(clear + 1);
    }
    if (bits > 0) {
        out.push_back(static_cast<uint8_t>(accumulator));
    }
    return out;
}

// Data as sub-blocks of at most blockSize bytes, then the terminator.
inline Bytes SubBlocks(const Bytes& data, size_t blockSize = 255, bool terminator = true) {
    Bytes out;
    for (size_t at = 0; at < data.size(); at += blockSize) {
        const size_t n = std::min(blockSize, data.size() - at);
        out.push_back(static_cast<uint8_t>(n));
        out.insert(out.end(), data.begin() + static_cast<ptrdiff_t>(at),
                   data.begin() + static_cast<ptrdiff_t>(at + n));
    }
    if (terminator) {
        out.push_back(0);
    }
    return out;
}

// The size field of a colour table of n entries (n a power of two from 2 to 256).
inline int TableBits(size_t n) {
    int bits = 0;
    while ((size_t{2} << bits) < n) {
        ++bits;
    }
    return bits;
}

struct Frame {
    int left = 0, top = 0, width = 1, height = 1;
    std::vector<int> pixels;  // row by row, in display order
    std::vector<Rgb> colors;  // the local colour table; empty for none
    bool interlaced = false;
    LzwOptions lzw;
    // The image data as written when not empty (the LZW minimum code size byte, then
    // sub-blocks), in place of the encoded pixels.
    Bytes data;
    // Graphic control: written when control is true.
    bool control = false;
    int disposal = 0;
    int delay = 0;
    int transparent = -1;
};

// Pixels in the order an interlaced frame stores its rows.
inline std::vector<int> InterlacedOrder(const std::vector<int>& pixels, int width, int height) {
    std::vector<int> out;
    const int starts[4] = {0, 4, 2, 1};
    const int steps[4] = {8, 8, 4, 2};
    for (int pass = 0; pass < 4; ++pass) {
        for (int y = starts[pass]; y < height; y += steps[pass]) {
            out.insert(out.end(), pixels.begin() + y * width, pixels.begin() + (y + 1) * width);
        }
    }
    return out;
}

struct GifFile {
    std::string version = "GIF89a";
    int width = 1, height = 1;
    std::vector<Rgb> colors;  // the global colour table; empty for none
    int background = 0;
    int loopCount = -1;  // -1: no looping extension
    std::string comment;
    std::vector<Frame> frames;
    bool trailer = true;
};

inline void PutTable(Writer& w, const std::vector<Rgb>& colors) {
    for (const Rgb& c : colors) {
        w.U8(c.red).U8(c.green).U8(c.blue);
    }
}

inline Bytes FrameBytes(const Frame& f) {
    Writer w;
    if (f.control) {
        w.U8(0x21).U8(0xF9).U8(4);
        w.U8(static_cast<uint32_t>(f.disposal << 2 | (f.transparent >= 0 ? 1 : 0)));
        w.U16(static_cast<uint32_t>(f.delay)).U8(f.transparent >= 0 ? f.transparent : 0).U8(0);
    }
    w.U8(0x2C).U16(f.left).U16(f.top).U16(f.width).U16(f.height);
    uint32_t flags = f.interlaced ? 0x40 : 0;
    if (!f.colors.empty()) {
        flags |= 0x80 | TableBits(f.colors.size());
    }
    w.U8(flags);
    PutTable(w, f.colors);
    if (!f.data.empty()) {
        return w.Raw(f.data).bytes;
    }
    const std::vector<int> stored =
        f.interlaced ? InterlacedOrder(f.pixels, f.width, f.height) : f.pixels;
    w.U8(f.lzw.minimumCodeSize).Raw(SubBlocks(EncodeLzw(stored, f.lzw)));
    return w.bytes;
}

inline Bytes BuildGif(const GifFile& g) {
    Writer w;
    for (char c : g.version) {
        w.U8(static_cast<uint8_t>(c));
    }
    w.U16(g.width).U16(g.height);
    w.U8(g.colors.empty() ? 0 : 0x80 | 0x70 | TableBits(g.colors.size()));
    w.U8(g.background).U8(0);
    PutTable(w, g.colors);
    if (g.loopCount >= 0) {
        w.U8(0x21).U8(0xFF).U8(11);
        for (char c : std::string("NETSCAPE2.0")) {
            w.U8(static_cast<uint8_t>(c));
        }
        w.U8(3).U8(1).U16(g.loopCount).U8(0);
    }
    if (!g.comment.empty()) {
        Bytes text(g.comment.begin(), g.comment.end());
        w.U8(0x21).U8(0xFE).Raw(SubBlocks(text));
    }
    for (const Frame& f : g.frames) {
        w.Raw(FrameBytes(f));
    }
    if (g.trailer) {
        w.U8(0x3B);
    }
    return w.bytes;
}

// A still picture of width x height pixels of one colour (entry 1; entry 0 is black): the
// smallest file a user could choose as a sprite.
inline Bytes SolidGif(int width, int height, Rgb colour) {
    GifFile gif;
    gif.width = width;
    gif.height = height;
    gif.colors = {{0, 0, 0}, colour};
    Frame frame;
    frame.width = width;
    frame.height = height;
    frame.pixels.assign(static_cast<size_t>(width) * height, 1);
    gif.frames.push_back(frame);
    return BuildGif(gif);
}

}  // namespace giftest
