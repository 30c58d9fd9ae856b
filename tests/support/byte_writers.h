// Byte writers for test fixtures: little-endian fields, four-character codes and RIFF chunks,
// so a fixture is written field by field and reads like its layout. Put16/Put32/PutTag append
// to a byte vector; Writer chains the same fields.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <vector>

namespace testbytes {

using Bytes = std::vector<uint8_t>;

inline void Put16(Bytes& out, uint32_t v) {
    out.push_back(static_cast<uint8_t>(v));
    out.push_back(static_cast<uint8_t>(v >> 8));
}
inline void Put32(Bytes& out, uint32_t v) {
    Put16(out, v & 0xFFFF);
    Put16(out, v >> 16);
}
// A four-character code as it lies in a file ("RIFF", "fmt ").
inline void PutTag(Bytes& out, const char* code) {
    for (int i = 0; i < 4; ++i) {
        out.push_back(static_cast<uint8_t>(code[i]));
    }
}
// Overwrites the 32-bit field at `at`: sizes known only once the rest is written, or a lie.
inline void Set32(Bytes& out, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) {
        out[at + i] = static_cast<uint8_t>(v >> (8 * i));
    }
}
// Byte by byte: GCC's i686 optimiser takes a range insert into a small vector for an overflow.
inline void Append(Bytes& out, const Bytes& more) {
    for (uint8_t c : more) {
        out.push_back(c);
    }
}

struct Writer {
    Bytes bytes;

    Writer& U8(uint32_t v) {
        bytes.push_back(static_cast<uint8_t>(v));
        return *this;
    }
    Writer& S8(int32_t v) { return U8(static_cast<uint8_t>(static_cast<int8_t>(v))); }
    Writer& U16(uint32_t v) {
        Put16(bytes, v);
        return *this;
    }
    Writer& S16(int32_t v) { return U16(static_cast<uint16_t>(static_cast<int16_t>(v))); }
    Writer& U32(uint32_t v) {
        Put32(bytes, v);
        return *this;
    }
    Writer& Tag(const char* code) {
        PutTag(bytes, code);
        return *this;
    }
    Writer& Raw(const Bytes& more) {
        Append(bytes, more);
        return *this;
    }
    Writer& Raw(std::initializer_list<uint8_t> more) {
        bytes.insert(bytes.end(), more.begin(), more.end());
        return *this;
    }
    Writer& Zeros(size_t n) {
        bytes.insert(bytes.end(), n, 0);
        return *this;
    }
};

inline Bytes Join(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& part : parts) {
        Append(out, part);
    }
    return out;
}

// A RIFF chunk: code, size (the data's, or `declared` when a test wants another), the data and
// a pad byte after odd-sized data.
inline Bytes Chunk(const char* id, const Bytes& data, int64_t declared = -1) {
    Writer w;
    w.Tag(id)
        .U32(declared >= 0 ? static_cast<uint32_t>(declared) : static_cast<uint32_t>(data.size()))
        .Raw(data);
    if (data.size() % 2 == 1) {
        w.U8(0);
    }
    return w.bytes;
}
// A chunk whose data opens with a four-character type: "LIST" and "RIFF".
inline Bytes Typed(const char* id, const char* type, const Bytes& body, int64_t declared = -1) {
    return Chunk(id, Writer{}.Tag(type).Raw(body).bytes, declared);
}
inline Bytes List(const char* type, const Bytes& body) {
    return Typed("LIST", type, body);
}
inline Bytes Riff(const char* form, const Bytes& body) {
    return Typed("RIFF", form, body);
}

}  // namespace testbytes
