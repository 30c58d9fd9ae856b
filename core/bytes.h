// Copy and fill routines for runs of bytes, shared by the blitters and the decoders.
#pragma once

#include <cstdint>

// Copies count bytes; nothing when count <= 0. The ranges may overlap.
void CopyBytes(void* destination, const void* source, int32_t count);
// Writes count copies of value's low byte; nothing when count <= 0.
void FillBytes(void* destination, uint32_t value, int32_t count);
// Writes count copies of the 16-bit pattern, low byte first (2 x count bytes), whatever the
// destination's alignment; nothing when count <= 0.
void FillWords(void* destination, uint16_t pattern, int32_t count);
