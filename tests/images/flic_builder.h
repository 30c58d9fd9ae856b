// A tiny FLIC writer for the reader's tests: files are assembled field by field from chunks
// whose data the tests write byte by byte.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/byte_writers.h"

namespace flictest {

using testbytes::Writer;

struct Chunk {
    uint16_t type;
    std::vector<uint8_t> data;
    int64_t sizeField = -1;  // what the header says; -1: the real size (6 + data)
};

using Frame = std::vector<Chunk>;

struct FlicFile {
    bool flc = true;
    uint16_t width = 4;
    uint16_t height = 3;
    uint16_t depth = 8;
    uint32_t speed = 30;
    int32_t frameCount = -1;   // -1: all frames but the last (the ring frame)
    bool writeOffsets = true;  // FLC: fill in the first and second frame offsets
    std::vector<Frame> frames;
    uint16_t magic = 0;  // 0: the one of flc
};

inline std::vector<uint8_t> FrameRecord(const Frame& frame) {
    Writer body;
    for (const Chunk& chunk : frame) {
        const int64_t size =
            chunk.sizeField >= 0 ? chunk.sizeField : static_cast<int64_t>(6 + chunk.data.size());
        body.U32(static_cast<uint32_t>(size)).U16(chunk.type).Raw(chunk.data);
    }
    Writer record;
    record.U32(static_cast<uint32_t>(16 + body.bytes.size()))
        .U16(0xF1FA)
        .U16(static_cast<uint32_t>(frame.size()))
        .Zeros(8)
        .Raw(body.bytes);
    return record.bytes;
}

inline std::vector<uint8_t> Build(const FlicFile& f) {
    std::vector<std::vector<uint8_t>> records;
    for (const Frame& frame : f.frames) {
        records.push_back(FrameRecord(frame));
    }
    const uint32_t first = 128;
    const uint32_t second = records.empty() ? 128 : 128 + static_cast<uint32_t>(records[0].size());
    const int32_t count =
        f.frameCount >= 0 ? f.frameCount : static_cast<int32_t>(f.frames.size()) - 1;
    Writer h;
    h.U32(0)  // file size, patched below
        .U16(f.magic != 0 ? f.magic : (f.flc ? 0xAF12 : 0xAF11))
        .U16(static_cast<uint32_t>(count < 0 ? 0 : count))
        .U16(f.width)
        .U16(f.height)
        .U16(f.depth)
        .U16(0)  // flags
        .U32(f.speed)
        .Zeros(60);  // creation data, aspect ratio
    const bool offsets = f.flc && f.writeOffsets;
    h.U32(offsets ? first : 0).U32(offsets ? second : 0).Zeros(40);
    for (const auto& r : records) {
        h.Raw(r);
    }
    testbytes::Set32(h.bytes, 0, static_cast<uint32_t>(h.bytes.size()));
    return h.bytes;
}

// A run-length chunk holding a whole picture (rows of width bytes), as literal packets.
inline Chunk RunLengthOf(const std::vector<uint8_t>& pixels, int width, int height) {
    Writer d;
    for (int y = 0; y < height; ++y) {
        Writer line;
        int packets = 0;
        for (int x = 0; x < width;) {
            const int n = width - x < 127 ? width - x : 127;
            line.S8(-n);
            for (int i = 0; i < n; ++i) {
                line.U8(pixels[static_cast<size_t>(y) * width + x + i]);
            }
            x += n;
            ++packets;
        }
        d.U8(static_cast<uint32_t>(packets)).Raw(line.bytes);
    }
    return Chunk{15, d.bytes};
}

// A colour-256 chunk setting entries first ... first + n - 1 to the given triples.
inline Chunk Color256(int first, const std::vector<uint8_t>& rgb) {
    Writer d;
    d.U16(1).U8(static_cast<uint32_t>(first)).U8(static_cast<uint32_t>(rgb.size() / 3)).Raw(rgb);
    return Chunk{4, d.bytes};
}

}  // namespace flictest
