// The native video decompressors. The project's own decoders take run-length 8-bit
// frames and uncompressed 8-bit frames; every other format goes to the codec library where the
// build has it (codec_library.h). Every read of the own decoders is checked against the frame's
// data and every write clipped to the output rows, so a malformed frame ends early and keeps
// what it decoded.
#include <algorithm>
#include <cstring>

#include "platform/native/codec_library.h"
#include "platform/native/decompressor.h"
#include "platform/platform.h"

namespace platform {

enum class DecoderKind { RunLength, Uncompressed, Either, Library };

struct Decompressor {
    DecoderKind kind;
    uint32_t handler;
    bool begun = false;
    native::LibraryCodec* library = nullptr;  // from a begin the own decoders refused
};

}  // namespace platform

namespace {

using platform::DecoderKind;

constexpr uint32_t kHeaderBytes = sizeof(BitmapInfoHeader);
constexpr uint32_t kCompressionNone = 0;
constexpr uint32_t kCompressionRle8 = 1;
// Larger frames are refused; 8-bit rows of this many pixels in all stay far from overflow.
constexpr int64_t kMostPixels = int64_t{1} << 26;

native::DecompressorActivity gActivity;

constexpr uint32_t Code(char a, char b, char c, char d) {
    return static_cast<uint32_t>(static_cast<uint8_t>(a)) |
           static_cast<uint32_t>(static_cast<uint8_t>(b)) << 8 |
           static_cast<uint32_t>(static_cast<uint8_t>(c)) << 16 |
           static_cast<uint32_t>(static_cast<uint8_t>(d)) << 24;
}

// Handler codes compare without regard to case, as the system's do.
uint32_t LowerCode(uint32_t code) {
    uint32_t out = 0;
    for (int i = 0; i < 4; ++i) {
        uint32_t c = (code >> (8 * i)) & 0xFF;
        if (c >= 'A' && c <= 'Z') {
            c += 'a' - 'A';
        }
        out |= c << (8 * i);
    }
    return out;
}

bool KindFor(uint32_t handler, DecoderKind* kind) {
    switch (LowerCode(handler)) {
        case Code('m', 'r', 'l', 'e'):
        case Code('r', 'l', 'e', ' '):
            *kind = DecoderKind::RunLength;
            return true;
        case Code('d', 'i', 'b', ' '):
        case Code('r', 'a', 'w', ' '):
            *kind = DecoderKind::Uncompressed;
            return true;
        case 0:
            *kind = DecoderKind::Either;
            return true;
        default:
            *kind = DecoderKind::Library;
            return native::CodecLibraryKnows(handler);
    }
}

int64_t Rows(const BitmapInfoHeader& h) {
    return h.height < 0 ? -int64_t{h.height} : h.height;
}

int64_t Stride(int32_t width) {
    return (int64_t{width} * 8 + 31) / 32 * 4;
}

// What every pair of formats needs, whoever decodes it: a whole input header of a frame of
// pixels, and an 8-bit output of the same size.
int32_t CheckPair(const platform::Decompressor* d, const BitmapInfoHeader* input,
                  uint32_t inputBytes, const BitmapInfoHeader* output) {
    if (d == nullptr) {
        return platform::kDecompressBadHandle;
    }
    if (input == nullptr || output == nullptr || inputBytes < kHeaderBytes ||
        input->size < kHeaderBytes || input->size > inputBytes) {
        return platform::kDecompressBadFormat;
    }
    const BitmapInfoHeader& in = *input;
    const BitmapInfoHeader& out = *output;
    if (in.width <= 0 || in.height == 0 || in.width * Rows(in) > kMostPixels) {
        return platform::kDecompressBadFormat;
    }
    // Run-length frames are always stored bottom-up.
    if (in.compression == kCompressionRle8 && in.height < 0) {
        return platform::kDecompressBadFormat;
    }
    if (out.bitCount != 8 || out.planes != 1 || out.compression != kCompressionNone ||
        out.width != in.width || Rows(out) != Rows(in)) {
        return platform::kDecompressBadFormat;
    }
    return platform::kDecompressOk;
}

// True when the project's own decoders take the input.
bool OwnDecoderTakes(const platform::Decompressor& d, const BitmapInfoHeader& in) {
    const bool rle = in.compression == kCompressionRle8;
    const bool plain = in.compression == kCompressionNone;
    return in.bitCount == 8 && d.kind != DecoderKind::Library &&
           ((rle && d.kind != DecoderKind::Uncompressed) ||
            (plain && d.kind != DecoderKind::RunLength));
}

// The pair of formats this decompressor decodes now: its own decoders' or the library's.
int32_t Check(const platform::Decompressor* d, const BitmapInfoHeader* input, uint32_t inputBytes,
              const BitmapInfoHeader* output) {
    const int32_t result = CheckPair(d, input, inputBytes, output);
    if (result != platform::kDecompressOk) {
        return result;
    }
    return OwnDecoderTakes(*d, *input) || d->library != nullptr ? platform::kDecompressOk
                                                                : platform::kDecompressBadFormat;
}

// The own decoders write the same output rows as the codec library.
using OutputRows = native::EightBitRows;

OutputRows RowsOf(const BitmapInfoHeader& out, void* pixels) {
    return OutputRows{static_cast<uint8_t*>(pixels), out.width, static_cast<int32_t>(Rows(out)),
                      Stride(out.width), out.height < 0};
}

// Run-length frames: a count and a value paint a run; a zero byte escapes: 0 end of line,
// 1 end of picture, 2 a move right and up, 3-255 that many literal pixels, padded to an even
// number of bytes. Lines count from the bottom. Runs are clipped to the row (they never wrap),
// and a line above the picture ends the frame.
int32_t DecodeRunLength(const uint8_t* data, uint32_t size, const OutputRows& out) {
    uint32_t at = 0;
    int64_t x = 0;
    int64_t line = 0;
    auto put = [&](int64_t column, uint8_t value) {
        if (column < out.width && line < out.height) {
            out.FromTop(static_cast<int32_t>(out.height - 1 - line))[column] = value;
        }
    };
    while (line < out.height) {
        if (size - at < 2) {
            // Data that ends between commands is a frame without its end marker.
            return at == size ? platform::kDecompressOk : platform::kDecompressBadSize;
        }
        const uint8_t count = data[at];
        const uint8_t value = data[at + 1];
        at += 2;
        if (count > 0) {
            for (int i = 0; i < count && x + i < out.width; ++i) {
                put(x + i, value);
            }
            x += count;
            continue;
        }
        switch (value) {
            case 0:
                x = 0;
                line += 1;
                break;
            case 1:
                return platform::kDecompressOk;
            case 2:
                if (size - at < 2) {
                    return platform::kDecompressBadSize;
                }
                x += data[at];
                line += data[at + 1];
                at += 2;
                break;
            default: {
                const uint32_t padded = value + (value & 1u);
                if (size - at < padded) {
                    // Keep the literal pixels that are there, then stop.
                    for (uint32_t i = 0; at + i < size && i < value; ++i) {
                        put(x + i, data[at + i]);
                    }
                    return platform::kDecompressBadSize;
                }
                for (uint32_t i = 0; i < value && x + i < out.width; ++i) {
                    put(x + i, data[at + i]);
                }
                x += value;
                at += padded;
                break;
            }
        }
    }
    return platform::kDecompressOk;
}

// Uncompressed frames: rows of 4-aligned stride, bottom-up unless the height is negative. A
// short frame fills the rows it has, the last one partly.
int32_t CopyUncompressed(const BitmapInfoHeader& in, const uint8_t* data, uint32_t size,
                         const OutputRows& out) {
    const int64_t stride = Stride(in.width);
    const bool topDown = in.height < 0;
    for (int32_t stored = 0; stored < out.height; ++stored) {
        const int64_t from = stored * stride;
        if (from >= size) {
            return platform::kDecompressBadSize;
        }
        const int32_t row = topDown ? stored : out.height - 1 - stored;
        const int64_t n = std::min<int64_t>(out.width, size - from);
        std::memcpy(out.FromTop(row), data + from, static_cast<size_t>(n));
        if (n < out.width) {
            return platform::kDecompressBadSize;
        }
    }
    return platform::kDecompressOk;
}

}  // namespace

namespace platform {

Decompressor* OpenDecompressor(uint32_t type, uint32_t handler) {
    DecoderKind kind;
    gActivity.lastHandler = handler;
    if (type != kDecompressorVideo || !KindFor(handler, &kind)) {
        return nullptr;
    }
    gActivity.open += 1;
    return new Decompressor{kind, handler};
}

int32_t BeginDecompress(Decompressor* decompressor, const BitmapInfoHeader* input,
                        uint32_t inputBytes, const BitmapInfoHeader* output) {
    const int32_t result = CheckPair(decompressor, input, inputBytes, output);
    if (result != kDecompressOk) {
        return result;
    }
    native::CloseLibraryCodec(decompressor->library);
    decompressor->library = nullptr;
    decompressor->begun = false;
    if (!OwnDecoderTakes(*decompressor, *input)) {
        // The library's frames are mapped onto the colours the output's header says follow it;
        // an output without any cannot show them.
        const auto* colors = reinterpret_cast<const ColorEntry*>(output + 1);
        const int32_t count = static_cast<int32_t>(std::min<uint32_t>(output->clrUsed, 256));
        decompressor->library = count == 0 ? nullptr
                                           : native::OpenLibraryCodec(decompressor->handler, input,
                                                                      inputBytes, colors, count);
        if (decompressor->library == nullptr) {
            return kDecompressBadFormat;
        }
    }
    decompressor->begun = true;
    return kDecompressOk;
}

int32_t GetDecompressPalette(Decompressor* decompressor, const BitmapInfoHeader* input,
                             uint32_t inputBytes, BitmapInfoHeader* output) {
    const int32_t result = Check(decompressor, input, inputBytes, output);
    if (result != kDecompressOk) {
        return result;
    }
    // Palette pictures of the codec library bring their own colours; other frames keep the
    // input's, and entries the input does not list stay as they are. A deep-colour input has
    // none (what may follow its header are bit-field masks).
    auto* colors = reinterpret_cast<ColorEntry*>(reinterpret_cast<uint8_t*>(output) + kHeaderBytes);
    if (native::LibraryFramePalette(decompressor->library, colors) || input->bitCount > 8) {
        return kDecompressOk;
    }
    const uint32_t listed = input->clrUsed != 0 ? std::min<uint32_t>(input->clrUsed, 256) : 256;
    const uint32_t present = (inputBytes - input->size) / 4;
    const uint32_t n = std::min(listed, present);
    std::memcpy(colors, reinterpret_cast<const uint8_t*>(input) + input->size, n * 4);
    return kDecompressOk;
}

int32_t DecompressFrame(Decompressor* decompressor, uint32_t flags, const BitmapInfoHeader* input,
                        uint32_t inputBytes, const void* data, uint32_t dataBytes,
                        const BitmapInfoHeader* output, void* pixels) {
    const int32_t result = Check(decompressor, input, inputBytes, output);
    if (result != kDecompressOk) {
        return result;
    }
    if (!decompressor->begun || pixels == nullptr || (flags & ~kDecompressNullFrame) != 0) {
        return kDecompressUnsupported;
    }
    const uint8_t* bytes = static_cast<const uint8_t*>(data);
    if (bytes == nullptr) {
        dataBytes = 0;
    }
    const OutputRows out = RowsOf(*output, pixels);
    if (flags & kDecompressNullFrame) {
        // The own decoders hold no pictures back.
        return decompressor->library != nullptr
                   ? native::DrainLibraryFrame(decompressor->library, out)
                   : kDecompressDontDraw;
    }
    gActivity.frames += 1;
    if (decompressor->library != nullptr) {
        return native::DecodeLibraryFrame(decompressor->library, bytes, dataBytes, out);
    }
    if (input->compression == kCompressionRle8) {
        return DecodeRunLength(bytes, dataBytes, out);
    }
    return CopyUncompressed(*input, bytes, dataBytes, out);
}

void EndDecompress(Decompressor* decompressor) {
    if (decompressor != nullptr) {
        decompressor->begun = false;
        native::CloseLibraryCodec(decompressor->library);
        decompressor->library = nullptr;
    }
}

void CloseDecompressor(Decompressor* decompressor) {
    if (decompressor != nullptr) {
        EndDecompress(decompressor);
        gActivity.open -= 1;
        delete decompressor;
    }
}

}  // namespace platform

namespace native {

DecompressorActivity DecompressorState() {
    return gActivity;
}

}  // namespace native
