// The row kernel of every true-colour present: 8-bit colour indices into 32-bit pixels through
// a 256-entry table of pixel values. The native display writes its rows with it into the
// framebuffer it shares with the screen's server, the Win32 backend into its kept 32-bit
// section.
#pragma once

#include <cstdint>

namespace truecolor {

enum class MapKernel {
    Best,      // SSE2 where the processor has it
    Portable,  // plain C++, for processors without SSE2 (and tests that check it)
};

// out[i] = table[in[i]] for count pixels; nothing outside out[0, count) is written.
void MapIndices(uint32_t* out, const uint8_t* in, int64_t count, const uint32_t table[256],
                MapKernel kernel = MapKernel::Best);

}  // namespace truecolor
