#include "platform/native/codec_library.h"

#include "platform/native/decompressor.h"
#include "platform/platform.h"

#ifdef ORRELIN_CODEC_LIBRARY

#include <algorithm>
#include <cstring>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libswscale/swscale.h>
}

namespace native {

struct LibraryCodec {
    AVCodecContext* context = nullptr;
    AVPacket* packet = nullptr;
    AVFrame* frame = nullptr;
    SwsContext* scaler = nullptr;
    std::vector<uint8_t> rgb;         // one converted frame, rows of 3 x width bytes
    uint8_t cube[4096] = {};          // top four bits of red, green, blue -> output index
    uint8_t palette[AVPALETTE_SIZE];  // the input's colours, handed over with the first frame
    bool paletteDue = false;
    ColorEntry framePalette[256] = {};  // of the latest palette picture
    bool framePaletteSeen = false;
    bool draining = false;  // told that no more frames come
};

namespace {

constexpr uint32_t kHeaderBytes = sizeof(BitmapInfoHeader);
constexpr uint32_t kCompressionNone = 0;
constexpr uint32_t kCompressionBitFields = 3;
constexpr int64_t kMostPixels = int64_t{1} << 26;

AVCodecID CodecFor(uint32_t code) {
    const AVCodecTag* const tags[] = {avformat_get_riff_video_tags(), nullptr};
    return code == 0 ? AV_CODEC_ID_NONE : av_codec_get_id(tags, code);
}

// The codec of a stream: the format's compression, as the movie's frames are coded, else the
// handler code; uncompressed and bit-field rows are raw video.
AVCodecID CodecOf(uint32_t handler, const BitmapInfoHeader& in) {
    if (in.compression == kCompressionNone || in.compression == kCompressionBitFields) {
        return AV_CODEC_ID_RAWVIDEO;
    }
    const AVCodecID byCompression = CodecFor(in.compression);
    return byCompression != AV_CODEC_ID_NONE ? byCompression : CodecFor(handler);
}

void BuildCube(const ColorEntry* colors, int32_t count, uint8_t* cube) {
    for (int i = 0; i < 4096; ++i) {
        const int red = ((i >> 8) & 15) * 16;
        const int green = ((i >> 4) & 15) * 16;
        const int blue = (i & 15) * 16;
        cube[i] = static_cast<uint8_t>(NearestEntry(colors, 0, count - 1, red, green, blue));
    }
}

// What follows the header inside its own size goes to the codec, as a movie file's format
// extension; raw rows stored bottom-up are marked so, the library's own convention.
bool SetExtraData(AVCodecContext* context, const BitmapInfoHeader& in, const uint8_t* format) {
    static const char kBottomUp[] = "BottomUp";
    const uint32_t extension = in.size - kHeaderBytes;
    const bool bottomUp = context->codec_id == AV_CODEC_ID_RAWVIDEO && in.height > 0;
    const size_t bytes = extension + (bottomUp ? sizeof kBottomUp : 0);
    if (bytes == 0) {
        return true;
    }
    context->extradata = static_cast<uint8_t*>(av_mallocz(bytes + AV_INPUT_BUFFER_PADDING_SIZE));
    if (context->extradata == nullptr) {
        return false;
    }
    std::memcpy(context->extradata, format + kHeaderBytes, extension);
    if (bottomUp) {
        std::memcpy(context->extradata + extension, kBottomUp, sizeof kBottomUp);
    }
    context->extradata_size = static_cast<int>(bytes);
    return true;
}

// The input's colour table as the library's palette (0xAARRGGBB words), for codecs whose
// frames are palette indices.
void TakePalette(LibraryCodec& codec, const BitmapInfoHeader& in, uint32_t inputBytes,
                 const uint8_t* format) {
    if (in.bitCount > 8) {
        return;
    }
    const uint32_t listed = in.clrUsed != 0 ? std::min<uint32_t>(in.clrUsed, 256) : 256;
    const uint32_t count = std::min(listed, (inputBytes - in.size) / 4);
    uint32_t words[256] = {};
    for (uint32_t i = 0; i < count; ++i) {
        const uint8_t* c = format + in.size + 4 * i;
        words[i] = 0xFF000000u | static_cast<uint32_t>(c[2]) << 16 | c[1] << 8 | c[0];
    }
    std::memcpy(codec.palette, words, sizeof words);
    codec.paletteDue = count > 0;
}

void WriteIndices(const AVFrame& frame, const EightBitRows& out) {
    const int32_t width = std::min(out.width, frame.width);
    const int32_t height = std::min(out.height, frame.height);
    for (int32_t y = 0; y < height; ++y) {
        std::memcpy(out.FromTop(y), frame.data[0] + static_cast<ptrdiff_t>(y) * frame.linesize[0],
                    static_cast<size_t>(width));
    }
}

// The palette picture's colours (data[1]: 256 words 0xAARRGGBB); true when they differ from
// the ones handed out last.
bool TakeFramePalette(LibraryCodec& codec, const AVFrame& frame) {
    if (frame.data[1] == nullptr) {
        return false;
    }
    ColorEntry colors[256];
    for (int i = 0; i < 256; ++i) {
        uint32_t word;
        std::memcpy(&word, frame.data[1] + 4 * i, sizeof word);
        colors[i] = ColorEntry{static_cast<uint8_t>(word), static_cast<uint8_t>(word >> 8),
                               static_cast<uint8_t>(word >> 16), 0};
    }
    if (codec.framePaletteSeen && std::memcmp(colors, codec.framePalette, sizeof colors) == 0) {
        return false;
    }
    std::memcpy(codec.framePalette, colors, sizeof colors);
    codec.framePaletteSeen = true;
    return true;
}

bool WriteThroughCube(LibraryCodec& codec, const AVFrame& frame, const EightBitRows& out) {
    const auto format = static_cast<AVPixelFormat>(frame.format);
    codec.scaler = sws_getCachedContext(
        codec.scaler, frame.width, frame.height, format, frame.width, frame.height,
        AV_PIX_FMT_RGB24, SWS_BICUBIC | SWS_BITEXACT | SWS_ACCURATE_RND, nullptr, nullptr, nullptr);
    if (codec.scaler == nullptr) {
        return false;
    }
    const int stride = 3 * frame.width;
    codec.rgb.resize(static_cast<size_t>(stride) * frame.height);
    uint8_t* planes[4] = {codec.rgb.data(), nullptr, nullptr, nullptr};
    int strides[4] = {stride, 0, 0, 0};
    sws_scale(codec.scaler, frame.data, frame.linesize, 0, frame.height, planes, strides);
    const int32_t width = std::min(out.width, frame.width);
    const int32_t height = std::min(out.height, frame.height);
    for (int32_t y = 0; y < height; ++y) {
        const uint8_t* p = codec.rgb.data() + static_cast<ptrdiff_t>(y) * stride;
        uint8_t* row = out.FromTop(y);
        for (int32_t x = 0; x < width; ++x, p += 3) {
            row[x] = codec.cube[(p[0] >> 4) << 8 | (p[1] >> 4) << 4 | p[2] >> 4];
        }
    }
    return true;
}

// Writes the picture the codec has just given: Ok, NewPalette, or a refusal.
int32_t WritePicture(LibraryCodec& codec, const AVFrame& frame, const EightBitRows& out) {
    if (frame.format == AV_PIX_FMT_PAL8) {
        WriteIndices(frame, out);
        return TakeFramePalette(codec, frame) ? platform::kDecompressNewPalette
                                              : platform::kDecompressOk;
    }
    return WriteThroughCube(codec, frame, out) ? platform::kDecompressOk
                                               : platform::kDecompressBadFormat;
}

// Takes the pictures the codec has ready, at most `most` of them; the last one stays in out.
// DontDraw when none was ready, a refusal when the codec could not decode its data.
int32_t ReceivePictures(LibraryCodec& codec, const EightBitRows& out, int most) {
    bool wrote = false;
    bool newColors = false;
    for (int k = 0; k < most; ++k) {
        const int received = avcodec_receive_frame(codec.context, codec.frame);
        if (received == AVERROR(EAGAIN) || received == AVERROR_EOF) {
            break;
        }
        if (received < 0) {
            return platform::kDecompressBadFormat;
        }
        const int32_t written = WritePicture(codec, *codec.frame, out);
        av_frame_unref(codec.frame);
        if (written < 0) {
            return written;
        }
        wrote = true;
        newColors = newColors || written == platform::kDecompressNewPalette;
    }
    if (!wrote) {
        return platform::kDecompressDontDraw;
    }
    return newColors ? platform::kDecompressNewPalette : platform::kDecompressOk;
}

}  // namespace

bool CodecLibraryPresent() {
    return true;
}

bool CodecLibraryKnows(uint32_t handler) {
    const AVCodecID id = CodecFor(handler);
    return id != AV_CODEC_ID_NONE && avcodec_find_decoder(id) != nullptr;
}

LibraryCodec* OpenLibraryCodec(uint32_t handler, const BitmapInfoHeader* input, uint32_t inputBytes,
                               const ColorEntry* outputColors, int32_t colorCount) {
    if (input == nullptr || outputColors == nullptr || colorCount < 1 || colorCount > 256 ||
        inputBytes < kHeaderBytes || input->size < kHeaderBytes || input->size > inputBytes) {
        return nullptr;
    }
    const BitmapInfoHeader& in = *input;
    const int64_t rows = in.height < 0 ? -int64_t{in.height} : in.height;
    if (in.width <= 0 || rows == 0 || in.width * rows > kMostPixels) {
        return nullptr;
    }
    // Damaged frames are answered by the result; the library's own messages would only
    // repeat it on the program's error output.
    av_log_set_level(AV_LOG_QUIET);
    const AVCodec* decoder = avcodec_find_decoder(CodecOf(handler, in));
    if (decoder == nullptr) {
        return nullptr;
    }
    auto* codec = new LibraryCodec;
    const auto* format = reinterpret_cast<const uint8_t*>(input);
    codec->context = avcodec_alloc_context3(decoder);
    codec->packet = av_packet_alloc();
    codec->frame = av_frame_alloc();
    AVCodecContext* context = codec->context;
    bool ready = context != nullptr && codec->packet != nullptr && codec->frame != nullptr;
    if (ready) {
        context->width = in.width;
        context->height = static_cast<int>(rows);
        context->codec_tag = in.compression;
        context->bits_per_coded_sample = in.bitCount;
        // One thread holds no pictures back beyond the codec's own order; bit-exact decoding
        // gives every machine the same picture.
        context->thread_count = 1;
        context->flags |= AV_CODEC_FLAG_BITEXACT;
        ready = SetExtraData(context, in, format) && avcodec_open2(context, decoder, nullptr) == 0;
    }
    if (!ready) {
        CloseLibraryCodec(codec);
        return nullptr;
    }
    TakePalette(*codec, in, inputBytes, format);
    BuildCube(outputColors, colorCount, codec->cube);
    return codec;
}

int32_t DecodeLibraryFrame(LibraryCodec* codec, const uint8_t* data, uint32_t size,
                           const EightBitRows& out) {
    if (codec == nullptr || size > INT32_MAX - AV_INPUT_BUFFER_PADDING_SIZE) {
        return platform::kDecompressBadFormat;
    }
    AVPacket* packet = codec->packet;
    if (av_new_packet(packet, static_cast<int>(size)) < 0) {
        return platform::kDecompressUnsupported;
    }
    if (size > 0) {
        std::memcpy(packet->data, data, size);
    }
    packet->flags = AV_PKT_FLAG_KEY;
    if (codec->paletteDue) {
        uint8_t* side = av_packet_new_side_data(packet, AV_PKT_DATA_PALETTE, AVPALETTE_SIZE);
        if (side != nullptr) {
            std::memcpy(side, codec->palette, AVPALETTE_SIZE);
            codec->paletteDue = false;
        }
    }
    const int sent = avcodec_send_packet(codec->context, packet);
    av_packet_unref(packet);
    if (sent < 0) {
        return platform::kDecompressBadFormat;
    }
    // A frame's data makes at most the picture it completes: take whatever is ready.
    return ReceivePictures(*codec, out, INT32_MAX);
}

int32_t DrainLibraryFrame(LibraryCodec* codec, const EightBitRows& out) {
    if (codec == nullptr) {
        return platform::kDecompressBadFormat;
    }
    if (!codec->draining) {
        codec->draining = true;
        if (avcodec_send_packet(codec->context, nullptr) < 0) {
            return platform::kDecompressDontDraw;
        }
    }
    return ReceivePictures(*codec, out, 1);
}

bool LibraryFramePalette(const LibraryCodec* codec, ColorEntry colors[256]) {
    if (codec == nullptr || !codec->framePaletteSeen) {
        return false;
    }
    std::memcpy(colors, codec->framePalette, sizeof codec->framePalette);
    return true;
}

void CloseLibraryCodec(LibraryCodec* codec) {
    if (codec == nullptr) {
        return;
    }
    sws_freeContext(codec->scaler);
    av_frame_free(&codec->frame);
    av_packet_free(&codec->packet);
    avcodec_free_context(&codec->context);
    delete codec;
}

}  // namespace native

#else  // without the library: no decoder for anything

namespace native {

struct LibraryCodec {};

bool CodecLibraryPresent() {
    return false;
}

bool CodecLibraryKnows(uint32_t) {
    return false;
}

LibraryCodec* OpenLibraryCodec(uint32_t, const BitmapInfoHeader*, uint32_t, const ColorEntry*,
                               int32_t) {
    return nullptr;
}

int32_t DecodeLibraryFrame(LibraryCodec*, const uint8_t*, uint32_t, const EightBitRows&) {
    return platform::kDecompressUnsupported;
}

int32_t DrainLibraryFrame(LibraryCodec*, const EightBitRows&) {
    return platform::kDecompressUnsupported;
}

bool LibraryFramePalette(const LibraryCodec*, ColorEntry*) {
    return false;
}

void CloseLibraryCodec(LibraryCodec*) {}

}  // namespace native

#endif
