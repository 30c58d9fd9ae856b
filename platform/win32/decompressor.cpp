// Video decompressors: the system's installed codecs, through the video-compression manager.
#include "platform/win32/handles.h"

#include <vfw.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace platform {

namespace {

// The headers are passed to the codec by pointer cast, and its results and the caller's flags
// cross as bare numbers with no translation, so sizes and values must match the system's exactly;
// a mismatch stops the build here.
static_assert(sizeof(BitmapInfoHeader) == sizeof(BITMAPINFOHEADER), "the system's header");
static_assert(kDecompressOk == ICERR_OK && kDecompressDontDraw == ICERR_DONTDRAW &&
                  kDecompressNewPalette == ICERR_NEWPALETTE &&
                  kDecompressUnsupported == ICERR_UNSUPPORTED &&
                  kDecompressBadFormat == ICERR_BADFORMAT && kDecompressBadSize == ICERR_BADSIZE &&
                  kDecompressBadHandle == ICERR_BADHANDLE,
              "result numbers");
static_assert(kDecompressNullFrame == ICDECOMPRESS_NULLFRAME, "flag");
static_assert(kDecompressorVideo == ICTYPE_VIDEO, "type code");

constexpr uint32_t kHeaderBytes = sizeof(BITMAPINFOHEADER);
constexpr uint32_t kTableBytes = 256 * sizeof(RGBQUAD);

// The portable pointer is the codec handle itself, not an object in memory, so it must never be
// dereferenced or deleted.
HIC ToCodec(Decompressor* decompressor) {
    return reinterpret_cast<HIC>(decompressor);
}

// Codecs read the input's colour table as its header says, whatever the caller holds, so they
// get a copy with room for all 256 colours (zero past what the caller had).
std::vector<uint8_t> PaddedInput(const BitmapInfoHeader* input, uint32_t inputBytes) {
    // A 40-byte header with four colours arrives as 56 bytes and gets a copy of 40 + 1024 = 1064,
    // the last 1008 zero. A larger size field moves the table further back, and the copy grows
    // with it. Callers must have checked that at least 40 bytes are there, since the size field is
    // read from the input.
    const uint32_t have = std::max(inputBytes, kHeaderBytes);
    const uint32_t headerSize = std::max<uint32_t>(input->size, kHeaderBytes);
    std::vector<uint8_t> copy(std::max(have, headerSize + kTableBytes), 0);
    std::memcpy(copy.data(), input, std::min(inputBytes, have));
    return copy;
}

}  // namespace

// Null when no installed codec accepts the type and handler. A handle that was opened is given
// back through CloseDecompressor.
Decompressor* OpenDecompressor(uint32_t type, uint32_t handler) {
    return reinterpret_cast<Decompressor*>(ICOpen(type, handler, ICMODE_FASTDECOMPRESS));
}

int32_t BeginDecompress(Decompressor* decompressor, const BitmapInfoHeader* input,
                        uint32_t inputBytes, const BitmapInfoHeader* output) {
    // The length check has to come before PaddedInput, which reads the header. A null decompressor
    // also reports a bad format, not a bad handle.
    if (decompressor == nullptr || input == nullptr || output == nullptr ||
        inputBytes < kHeaderBytes) {
        return kDecompressBadFormat;
    }
    // The codec sees this copy only during the call; it is freed on return.
    std::vector<uint8_t> in = PaddedInput(input, inputBytes);
    return static_cast<int32_t>(ICSendMessage(ToCodec(decompressor), ICM_DECOMPRESS_BEGIN,
                                              reinterpret_cast<DWORD_PTR>(in.data()),
                                              reinterpret_cast<DWORD_PTR>(output)));
}

int32_t GetDecompressPalette(Decompressor* decompressor, const BitmapInfoHeader* input,
                             uint32_t inputBytes, BitmapInfoHeader* output) {
    if (decompressor == nullptr || input == nullptr || output == nullptr ||
        inputBytes < kHeaderBytes) {
        return kDecompressBadFormat;
    }
    std::vector<uint8_t> in = PaddedInput(input, inputBytes);
    // The codec writes its colours straight behind the caller's output header, which is not
    // padded, so the caller must provide room for the table.
    return static_cast<int32_t>(ICSendMessage(ToCodec(decompressor), ICM_DECOMPRESS_GET_PALETTE,
                                              reinterpret_cast<DWORD_PTR>(in.data()),
                                              reinterpret_cast<DWORD_PTR>(output)));
}

int32_t DecompressFrame(Decompressor* decompressor, uint32_t flags, const BitmapInfoHeader* input,
                        uint32_t inputBytes, const void* data, uint32_t dataBytes,
                        const BitmapInfoHeader* output, void* pixels) {
    if (decompressor == nullptr || input == nullptr || output == nullptr ||
        inputBytes < kHeaderBytes || pixels == nullptr) {
        return kDecompressBadFormat;
    }
    // The codec learns the frame's length from the input header's image size.
    std::vector<uint8_t> in = PaddedInput(input, inputBytes);
    // Only the private copy is changed; the caller's header keeps its own image size.
    reinterpret_cast<BITMAPINFOHEADER*>(in.data())->biSizeImage = dataBytes;
    return static_cast<int32_t>(ICDecompress(
        ToCodec(decompressor), flags, reinterpret_cast<BITMAPINFOHEADER*>(in.data()),
        const_cast<void*>(data),
        reinterpret_cast<BITMAPINFOHEADER*>(const_cast<BitmapInfoHeader*>(output)), pixels));
}

// Ends the decompression started by BeginDecompress but leaves the codec open; the codec's answer
// is dropped.
void EndDecompress(Decompressor* decompressor) {
    if (decompressor != nullptr) {
        ICSendMessage(ToCodec(decompressor), ICM_DECOMPRESS_END, 0, 0);
    }
}

// Sends no end message itself, so EndDecompress belongs before it. The handle is invalid
// afterwards.
void CloseDecompressor(Decompressor* decompressor) {
    if (decompressor != nullptr) {
        ICClose(ToCodec(decompressor));
    }
}

}  // namespace platform
