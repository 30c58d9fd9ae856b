// The row kernels behind the blitters and fills: the portable ones, which run everywhere, and
// vector ones for processors that have them, picked once at first use. Tests pick the
// narrower sets to check them on machines that would otherwise never run them.
#pragma once

#include <cstddef>
#include <cstdint>

enum class BlitKernelSet {
    Best,      // the widest the processor supports (AVX2)
    Sse2,      // 128-bit kernels even where 256-bit ones would run (portable without SSE2)
    Portable,  // plain C++ words and loops
};

void SelectBlitKernels(BlitKernelSet set);
// True when a vector set (128- or 256-bit) is in use.
bool UsingWideBlitKernels();
// Sets width pixels of height rows to value; row y starts at topLeft + y * rowStep. The
// caller has clipped the rows to its bitmap.
void FillRows(uint8_t* topLeft, ptrdiff_t rowStep, int32_t width, int32_t height, uint8_t value);
