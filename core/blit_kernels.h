// The row kernels behind the blitters: the portable ones, which run everywhere, and wider
// ones for processors that have them, picked once at first use. Tests pick the narrower sets
// to check them on machines that would otherwise never run them.
#pragma once

enum class BlitKernelSet {
    Best,      // the widest the processor supports
    Avx2,      // 256-bit kernels even where 512-bit ones would run (portable without AVX2)
    Portable,  // plain C++ words and loops
};

void SelectBlitKernels(BlitKernelSet set);
// True when a vector set (256- or 512-bit) is in use.
bool UsingWideBlitKernels();
