// What hosts and tests read of the native video decompressors: the project's own decoders take
// handlers "MRLE" and "RLE " (any case) for run-length 8-bit frames (compression 1), "DIB "
// and "RAW " for uncompressed 8-bit ones (compression 0), and handler 0 either, as the format
// says. Where the build links the codec library, every other handler it knows and every other
// format go to it.
#pragma once

#include <cstdint>

namespace native {

bool CodecLibraryPresent();

struct DecompressorActivity {
    int open = 0;              // decompressors opened and not yet closed
    int64_t frames = 0;        // frames decoded since the program started
    uint32_t lastHandler = 0;  // the handler code of the latest open, found or not
};
DecompressorActivity DecompressorState();

}  // namespace native
