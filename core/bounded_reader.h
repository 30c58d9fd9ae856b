// Reading outside data: little-endian loads, four-character codes, and a reader bounded by a
// byte budget over an mFile's buffered bytes. Every reader decodes through these, so a size
// field from a file can never make a parser read past its chunk or past the data.
//
// Ownership: a BoundedReader borrows its mFile for its own lifetime and owns nothing; the bytes
// it hands out are the file's, valid until the next take.
#pragma once

#include <cstdint>

#include "core/file.h"

constexpr uint16_t LoadLE16(const uint8_t* p) {
    return static_cast<uint16_t>(p[0] | p[1] << 8);
}
constexpr int16_t LoadSignedLE16(const uint8_t* p) {
    return static_cast<int16_t>(LoadLE16(p));
}
constexpr uint32_t LoadLE32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
           static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}
constexpr int32_t LoadSignedLE32(const uint8_t* p) {
    return static_cast<int32_t>(LoadLE32(p));
}

// Four-character codes as they lie in a file: four bytes in reading order, loaded with
// LoadLE32. FourCC("RIFF") reads at most four characters and stops at a terminator.
constexpr uint32_t FourCC(char a, char b, char c, char d) {
    return static_cast<uint32_t>(static_cast<uint8_t>(a)) |
           static_cast<uint32_t>(static_cast<uint8_t>(b)) << 8 |
           static_cast<uint32_t>(static_cast<uint8_t>(c)) << 16 |
           static_cast<uint32_t>(static_cast<uint8_t>(d)) << 24;
}
constexpr uint32_t FourCC(const char* code) {
    uint32_t value = 0;
    for (int i = 0; i < 4 && code != nullptr && code[i] != '\0'; ++i) {
        value |= static_cast<uint32_t>(static_cast<uint8_t>(code[i])) << (8 * i);
    }
    return value;
}

// The bytes of one chunk (or record) at the file's read pointer: every read is debited from
// the budget first, and the budget is never more than the caller allows, so no read passes
// the chunk or the data. The first read that does not fit fails the reader for good.
// The reader takes from a window of the file's buffered data (mFile::Window) and asks for a
// new one only when a take does not fit in it. Every take moves the file's read pointer on as
// well, so the file stands just past the last byte taken; while a reader is in use, the file
// is read and moved only through it (a reader does not follow a move made behind its back).
class BoundedReader {
  public:
    BoundedReader(mFile& file, int64_t budget) : file_(file), budget_(budget < 0 ? 0 : budget) {}

    // n contiguous bytes at the read pointer (n at most the file's wrap area), or null (and
    // failed from then on).
    const uint8_t* Take(int32_t n);
    // True when n more bytes lie inside the budget and the data; reads nothing.
    bool HaveData(int32_t n);
    // Consumes count bytes, copying the first `writable` of them to destination.
    bool Copy(uint8_t* destination, int64_t count, int32_t writable);
    // Consumes count bytes without looking at them.
    bool Skip(int64_t count);

    uint16_t TakeLE16();  // 0 once failed
    uint32_t TakeLE32();  // 0 once failed

    int64_t Remaining() const { return budget_; }
    bool Failed() const { return failed_; }

  private:
    // A window of at least n bytes at the file's read pointer; false when the data has fewer.
    bool Load(int32_t n);

    mFile& file_;
    const uint8_t* next_ = nullptr;  // the next byte to take, in the file's window
    int32_t loaded_ = 0;             // bytes of data in the window from next_ on
    int64_t budget_;
    bool failed_ = false;
};
