// A tiny FLIC writer for the reader's tests: files are assembled field by field from chunks
// whose data the tests write byte by byte.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

namespace flictest {

// Little-endian byte writer.
struct Bytes {
    std::vector<uint8_t> v;

    Bytes& U8(uint32_t x) {
        v.push_back(static_cast<uint8_t>(x));
        return *this;
    }
    Bytes& S8(int32_t x) { return U8(static_cast<uint8_t>(static_cast<int8_t>(x))); }
    Bytes& U16(uint32_t x) { return U8(x).U8(x >> 8); }
    Bytes& S16(int32_t x) { return U16(static_cast<uint16_t>(static_cast<int16_t>(x))); }
    Bytes& U32(uint32_t x) { return U16(x).U16(x >> 16); }
    Bytes& Raw(std::initializer_list<uint8_t> bytes) {
        v.insert(v.end(), bytes.begin(), bytes.end());
        return *this;
    }
    Bytes& Append(const std::vector<uint8_t>& bytes) {
        v.insert(v.end(), bytes.begin(), bytes.end());
        return *this;
    }
    Bytes& Zeros(size_t n) {
        v.insert(v.end(), n, 0);
        return *this;
    }
};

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
    Bytes body;
    for (const Chunk& chunk : frame) {
        const int64_t size =
            chunk.sizeField >= 0 ? chunk.sizeField : static_cast<int64_t>(6 + chunk.data.size());
        body.U32(static_cast<uint32_t>(size)).U16(chunk.type).Append(chunk.data);
    }
    Bytes record;
    record.U32(static_cast<uint32_t>(16 + body.v.size()))
        .U16(0xF1FA)
        .U16(static_cast<uint32_t>(frame.size()))
        .Zeros(8)
        .Append(body.v);
    return record.v;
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
    Bytes h;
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
        h.Append(r);
    }
    const uint32_t total = static_cast<uint32_t>(h.v.size());
    h.v[0] = static_cast<uint8_t>(total);
    h.v[1] = static_cast<uint8_t>(total >> 8);
    h.v[2] = static_cast<uint8_t>(total >> 16);
    h.v[3] = static_cast<uint8_t>(total >> 24);
    return h.v;
}

// A run-length chunk holding a whole picture (rows of width bytes), as literal packets.
inline Chunk RunLengthOf(const std::vector<uint8_t>& pixels, int width, int height) {
    Bytes d;
    for (int y = 0; y < height; ++y) {
        Bytes line;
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
        d.U8(static_cast<uint32_t>(packets)).Append(line.v);
    }
    return Chunk{15, d.v};
}

// A colour-256 chunk setting entries first ... first + n - 1 to the given triples.
inline Chunk Color256(int first, const std::vector<uint8_t>& rgb) {
    Bytes d;
    d.U16(1).U8(static_cast<uint32_t>(first)).U8(static_cast<uint32_t>(rgb.size() / 3)).Append(rgb);
    return Chunk{4, d.v};
}

}  // namespace flictest
