// Internal to the Win32 backend: the row kernel of the true-colour present, which turns 8-bit
// colour indices into the 32-bit pixels of a true-colour section through a 256-entry table.
#pragma once

#include <cstdint>

namespace platform::win32 {

enum class ExpandKernel {
    Best,      // SSE2 where the processor has it
    Portable,  // plain C++, for processors without SSE2 (and tests that check it)
};

// out[i] = table[in[i]] for count pixels.
void ExpandIndices(uint32_t* out, const uint8_t* in, int count, const uint32_t table[256],
                   ExpandKernel kernel = ExpandKernel::Best);

}  // namespace platform::win32
