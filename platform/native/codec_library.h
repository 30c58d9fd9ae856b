// Internal to platform/native/: video decoding through the system's codec library (libavcodec)
// for every format the project's own decoders do not know. Frames are decoded to true colour
// and mapped onto the 8-bit output's colour table through a colour cube: 4096 nearest colours
// indexed by the top four bits of red, green and blue. Frames the codec gives as palette
// indices are copied as they are, and their palette is handed on as the frames' colours.
// Codecs that code frames out of their order hand each picture out as late as they hold it;
// the pictures still held at the end come out one by one. Decoding is bit-exact, so every
// machine shows the same picture. Only the headless backend's build has the library
// (ORRELIN_CODEC_LIBRARY); the Linux program's build answers "no decoder" everywhere, so the
// hack loads a few dozen libraries instead of 160.
//
// Ownership: the caller owns a LibraryCodec from OpenLibraryCodec to CloseLibraryCodec.
#pragma once

#include <cstdint>

#include "platform/types.h"

namespace native {

struct LibraryCodec;

// The output rows by their place in the picture: pixels + stored row x stride.
struct EightBitRows {
    uint8_t* pixels;
    int32_t width;
    int32_t height;
    int64_t stride;
    bool topDown;
    uint8_t* FromTop(int32_t row) const {
        const int64_t stored = topDown ? row : height - 1 - row;
        return pixels + stored * stride;
    }
};

// True when the library has a decoder for this handler code.
bool CodecLibraryKnows(uint32_t handler);
// A decoder for frames of input (inputBytes of format; the handler code first, else the
// format's compression names the codec), mapping onto the colourCount (1 ... 256) colours at
// outputColors. Null when the library cannot decode them.
LibraryCodec* OpenLibraryCodec(uint32_t handler, const BitmapInfoHeader* input, uint32_t inputBytes,
                               const ColorEntry* outputColors, int32_t colorCount);
// Decodes one frame into out (of the input's size). kDecompressOk when a picture was written,
// kDecompressNewPalette when it also brought colours other than the last ones handed out
// (LibraryFramePalette has them), kDecompressDontDraw when the codec holds its picture back,
// a refusal when the codec cannot decode the data; out stays as it was without a picture.
int32_t DecodeLibraryFrame(LibraryCodec* codec, const uint8_t* data, uint32_t size,
                           const EightBitRows& out);
// The next picture the codec still holds, once the frames have ended; the same results
// (kDecompressDontDraw when it holds none).
int32_t DrainLibraryFrame(LibraryCodec* codec, const EightBitRows& out);
// The colours of the latest palette picture; false before there was one.
bool LibraryFramePalette(const LibraryCodec* codec, ColorEntry colors[256]);
void CloseLibraryCodec(LibraryCodec* codec);

}  // namespace native
