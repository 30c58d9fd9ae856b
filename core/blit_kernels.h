// The row kernels behind the blitters: the portable ones, which run everywhere, and wider
// ones for processors that have them, picked once at first use. Tests pick the portable set
// to check it on machines that would otherwise never run it.
#pragma once

enum class BlitKernelSet {
    Best,      // the widest the processor supports
    Portable,  // plain C++ words and loops
};

void SelectBlitKernels(BlitKernelSet set);
// True when the wide set is in use.
bool UsingWideBlitKernels();
