/*
 * Copies and fills runs of bytes, turning away counts of zero or less first, because a negative
 * one cast to size_t would become huge.
 */
#include "core/bytes.h"

#include <cstring>

void CopyBytes(void* destination, const void* source, int32_t count) {
    if (count > 0) {
        // memmove rather than memcpy, whose result is undefined when the ranges overlap.
        std::memmove(destination, source, static_cast<size_t>(count));
    }
}

void FillBytes(void* destination, uint32_t value, int32_t count) {
    if (count > 0) {
        std::memset(destination, static_cast<int>(value & 0xFF), static_cast<size_t>(count));
    }
}

void FillWords(void* destination, uint16_t pattern, int32_t count) {
    if (count <= 0) {
        return;
    }
    // Byte stores keep the low-high order at odd addresses too; the loop vectorises.
    const uint8_t low = static_cast<uint8_t>(pattern & 0xFF);
    const uint8_t high = static_cast<uint8_t>(pattern >> 8);
    uint8_t* out = static_cast<uint8_t*>(destination);
    // Pattern 0x1234 with count 2 gives the bytes 34 12 34 12.
    for (int32_t i = 0; i < count; ++i) {
        out[2 * i] = low;
        out[2 * i + 1] = high;
    }
}
