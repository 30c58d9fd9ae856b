#include "images/avi.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include "core/bounded_reader.h"

// How malformed movies are handled. A header or list that is missing makes Open answer false;
// a frame of more pixels than any frame may have, in the main header or in the video stream's
// own header, is "Value out of range" with its size. Other sizes taken from the file (formats,
// suggested buffers, chunks) are cut to what the file holds before anything is allocated; the scan
// for the next frame never leaves the RIFF form and every step moves forward, so it ends at the
// form's end with -1. Index entries are used only when they lead to a chunk of their own id.

namespace {

constexpr uint32_t kKindNone = FourCC("NONE");

// Main header fields.
constexpr int kMicrosecondsPerFrame = 0;
constexpr int kFlags = 12;
constexpr int kTotalFrames = 16;
constexpr int kStreamCount = 24;
constexpr int kWidth = 32;
constexpr int kHeight = 36;
// Stream header fields.
constexpr int kStreamType = 0;
constexpr int kHandler = 4;
constexpr int kPriority = 12;
constexpr int kInitialFrames = 16;
constexpr int kLength = 32;
constexpr int kSuggestedBufferSize = 36;

// A stream's two digits, tens first, as the low half of a word.
uint32_t StreamDigits(int32_t stream) {
    const uint32_t n = static_cast<uint32_t>(stream);
    return static_cast<uint32_t>('0' + (n / 10) % 10) | static_cast<uint32_t>('0' + n % 10) << 8;
}

int32_t ToInt32(uint32_t value) {
    return static_cast<int32_t>(std::min<uint32_t>(value, INT32_MAX));
}

}  // namespace

mImageAVI::mImageAVI() {
    writeRefusal = {kClassImageAVI, false, 0};
    frameInfo.currentFrame = 0;
    autoQueue = 0;  // Draw feeds the buffers as it passes the audio chunks
}

mImageAVI::~mImageAVI() {
    FreeBuffers();
    ReleaseDecompressor();
    SetTarget(nullptr);
    if (useCount != 0) {
        Warning(kClassImageAVI, kErrorStillInUse);
        useCount = 0;
    }
}

void mImageAVI::FreeBuffers() {
    ReleaseBlock(videoFormatMemory);
    ReleaseBlock(chunkBufferMemory);
    videoFormat = nullptr;
    videoFormatBytes_ = 0;
    chunkBuffer = nullptr;
    chunkBufferSize = 0;
}

void mImageAVI::ReleaseDecompressor() {
    if (decompressor != nullptr) {
        platform::EndDecompress(decompressor);
        platform::CloseDecompressor(decompressor);
        decompressor = nullptr;
    }
}

// ---- Open -----------------------------------------------------------------------------------

bool mImageAVI::Open() {
    if (!OpenRiff("AVI ") || !FindList("hdrl") || !FindChunk("avih")) {
        return false;
    }
    std::memset(mainHeader, 0, sizeof mainHeader);
    Read(mainHeader, static_cast<int32_t>(std::min<uint32_t>(lastChunkSize, kMainHeaderSize)));
    imageInfo.frameCount = ToInt32(LoadLE32(mainHeader + kTotalFrames));
    imageInfo.width = ToInt32(LoadLE32(mainHeader + kWidth));
    imageInfo.height = ToInt32(LoadLE32(mainHeader + kHeight));
    frameInfo.currentFrame = 0;
    frameInfo.delay = ToInt32(LoadLE32(mainHeader + kMicrosecondsPerFrame) / 1000);
    frameInfo.width = imageInfo.width;
    frameInfo.height = imageInfo.height;
    frameInfo.changedRect = Rect{0, 0, imageInfo.width, imageInfo.height};
    frameInfo.transparentIndex = 0;
    // Whatever was open before, the movie is open again only when this succeeds, and the
    // frame bitmap holds no frame.
    imageInfo.typeTag = 0;
    lastDecoded = -1;
    heldPictures_ = 0;
    picturesLate_ = false;
    deviceInfo->trackCount = 0;
    if (!FrameSizeAllowed(kClassImageAVI, imageInfo.width, imageInfo.height)) {
        return false;
    }
    SeekChunkEnd();

    const uint32_t streams = LoadLE32(mainHeader + kStreamCount);
    for (uint32_t i = 0; i < streams; ++i) {
        if (!ReadStream(static_cast<int32_t>(std::min<uint32_t>(i, INT32_MAX)))) {
            return false;
        }
    }
    Ascend();  // out of "hdrl"
    // Without a video stream there is nothing to decode frames with.
    if (decompressor == nullptr) {
        return false;
    }
    if (deviceInfo->trackCount == 0) {
        deviceInfo->deviceKind = kKindNone;  // Play always fails
    }

    if (!FindList("movi")) {
        return false;
    }
    moviStart = ReadOffset();
    Ascend();
    imageInfo.typeTag = kTypeAvi;

    indexStart = 0;
    indexEnd = 0;
    if (LoadLE32(mainHeader + kFlags) & kHasIndex) {
        if (FindChunk("idx1")) {
            indexStart = ReadOffset();
            const int64_t end = std::min<int64_t>(
                {int64_t{indexStart} + lastChunkSize, int64_t{file.size}, int64_t{chunkEnds[0]}});
            indexEnd = static_cast<int32_t>(indexStart + std::max<int64_t>(end - indexStart, 0) /
                                                             kIndexEntrySize * kIndexEntrySize);
        } else {
            // The flag lies in the low byte.
            mainHeader[kFlags] = static_cast<uint8_t>(mainHeader[kFlags] & ~kHasIndex);
        }
    }
    Seek(moviStart, 0);
    return true;
}

// One "strl" list: its stream header, and its format taken when the stream is chosen.
bool mImageAVI::ReadStream(int32_t stream) {
    if (!FindList("strl") || !FindChunk("strh")) {
        return false;
    }
    uint8_t header[kStreamHeaderSize] = {};
    Read(header, static_cast<int32_t>(std::min<uint32_t>(lastChunkSize, kStreamHeaderSize)));
    SeekChunkEnd();
    if (!FindChunk("strf")) {
        return false;
    }
    // A format is never longer than what the file still holds.
    const int64_t present = std::max<int64_t>(int64_t{file.size} - ReadOffset(), 0);
    const uint32_t formatSize = static_cast<uint32_t>(std::min<int64_t>(lastChunkSize, present));
    const uint32_t type = LoadLE32(header + kStreamType);
    const uint32_t priority = LoadLE16(header + kPriority);
    if (type == FourCC("vids") && (priority >= videoPriority || stream == videoStream)) {
        videoPriority = priority;
        videoStream = stream;
        if (!TakeVideoStream(stream, header, formatSize)) {
            return false;
        }
    } else if (type == FourCC("auds")) {
        deviceInfo->trackCount += 1;
        if (priority >= audioPriority || stream == audioStream) {
            audioPriority = priority;
            TakeAudioStream(stream, header, formatSize);
        }
    }
    SeekChunkEnd();
    Ascend();  // out of "strl"
    return true;
}

bool mImageAVI::TakeVideoStream(int32_t stream, const uint8_t* header, uint32_t formatSize) {
    const uint32_t n = std::min<uint32_t>(formatSize, kMaxVideoFormat);
    ReleaseBlock(videoFormatMemory);
    videoFormat = nullptr;
    // The block always has room for a whole header and colour table, so a short format reads
    // as zeros and no decompressor can read past it.
    videoFormatMemory = platform::AllocateBlock(kMaxVideoFormat);
    if (videoFormatMemory == nullptr) {
        Error(kClassImageAVI, kErrorOutOfMemory);
        return false;
    }
    videoFormat = static_cast<BitmapInfoHeader*>(platform::LockBlock(videoFormatMemory));
    if (videoFormat == nullptr) {
        Error(kClassImageAVI, kErrorMemLock);
        return false;
    }
    Read(videoFormat, static_cast<int32_t>(n));
    videoFormatBytes_ = n;
    videoChunkPrefix = StreamDigits(stream);

    const uint32_t suggested = LoadLE32(header + kSuggestedBufferSize);
    if (suggested != 0) {
        // No chunk of the file is larger than the file.
        if (!ReplaceChunkBuffer(std::min<uint32_t>(suggested, ToInt32(file.size)))) {
            return false;
        }
    } else {
        chunkBufferSize = 0;
    }
    // The decompressor reads the stream's own header: it is checked before the frame it
    // would fill is made.
    if (!FrameSizeAllowed(kClassImageAVI, videoFormat->width, std::llabs(videoFormat->height)) ||
        !frameBitmap.Create(imageInfo.width, imageInfo.height, 8)) {
        return false;  // the bitmap reports its own failures
    }
    uint32_t handler = LoadLE32(header + kHandler);
    if (handler == FourCC("RLE ")) {
        handler = FourCC("MRLE");
    }
    if (!PrepareDecompressor(handler)) {
        return false;
    }
    frameInfo.palette = frameBitmap.GetColorTable();
    frameInfo.paletteChanged = frameInfo.remap ? 0 : 1;
    frameInfo.bitsPerPixel = frameBitmap.format.bitsPerPixel;
    frameInfo.planes = frameBitmap.format.planes;
    return true;
}

bool mImageAVI::PrepareDecompressor(uint32_t handler) {
    ReleaseDecompressor();
    decompressor = platform::OpenDecompressor(platform::kDecompressorVideo, handler);
    if (decompressor == nullptr) {
        return false;
    }
    BitmapInfoHeader* output = frameBitmap.GetBitmapInfo();
    if (platform::BeginDecompress(decompressor, videoFormat, videoFormatBytes_, output) !=
        platform::kDecompressOk) {
        return false;
    }
    // The colours come through a copy, so the bitmap sees its colour table change.
    struct {
        BitmapInfoHeader header;
        ColorEntry colors[256];
    } palette;
    palette.header = *output;
    std::memcpy(palette.colors, frameBitmap.GetColorTable(), sizeof palette.colors);
    platform::GetDecompressPalette(decompressor, videoFormat, videoFormatBytes_, &palette.header);
    frameBitmap.SetColorTable(palette.colors, 0, 256);
    // A codec maps the frames' colours onto the output's table as it stands at the begin, so
    // decompression begins again with the table the frames will be shown with.
    platform::EndDecompress(decompressor);
    return platform::BeginDecompress(decompressor, videoFormat, videoFormatBytes_, output) ==
           platform::kDecompressOk;
}

void mImageAVI::TakeAudioStream(int32_t stream, const uint8_t* header, uint32_t formatSize) {
    audioStream = stream;
    const uint32_t digits = StreamDigits(stream);
    audioChunkId[0] = static_cast<char>(digits & 0xFF);
    audioChunkId[1] = static_cast<char>(digits >> 8);
    audioChunkId[2] = 'w';
    audioChunkId[3] = 'b';
    // The format is read as a raw stream's header. A format that happened to begin like a
    // RIFF form must not move the movie's own list levels.
    const int32_t depth = riffDepth;
    int32_t ends[kMaxRiffDepth + 1];
    std::memcpy(ends, chunkEnds, sizeof ends);
    ReadSoundHeader(static_cast<int>(std::max<uint32_t>(formatSize, 1)));
    riffDepth = depth;
    std::memcpy(chunkEnds, ends, sizeof ends);

    audioFormat->lengthSamples = LoadLE32(header + kLength);
    audioFormat->lengthMs = SamplesToMs(audioFormat->lengthSamples);
    audioFormat->dataBytes = SamplesToBytes(audioFormat->lengthSamples);
    SetTimeFormat(kTimeMilliseconds);
    // Each buffer holds the sound of one frame and 10 ms more.
    const uint32_t initial = LoadLE32(header + kInitialFrames);
    SetBuffering(frameInfo.delay + 10, static_cast<int>(std::min<uint32_t>(initial, 1 << 16)) + 2);
}

bool mImageAVI::ReplaceChunkBuffer(uint32_t size) {
    ReleaseBlock(chunkBufferMemory);
    chunkBuffer = nullptr;
    chunkBufferSize = 0;
    chunkBufferMemory = platform::AllocateBlock(size);
    if (chunkBufferMemory == nullptr) {
        Error(kClassImageAVI, kErrorOutOfMemory);
        return false;
    }
    chunkBuffer = static_cast<uint8_t*>(platform::LockBlock(chunkBufferMemory));
    if (chunkBuffer == nullptr) {
        Error(kClassImageAVI, kErrorMemLock);
        platform::FreeBlock(chunkBufferMemory);
        chunkBufferMemory = nullptr;
        return false;
    }
    chunkBufferSize = static_cast<int32_t>(size);
    return true;
}

int mImageAVI::SelectTrack(int index) {
    deviceInfo->currentTrack = index;
    audioStream = index;
    const uint32_t digits = StreamDigits(index);
    audioChunkId[0] = static_cast<char>(digits & 0xFF);
    audioChunkId[1] = static_cast<char>(digits >> 8);
    audioPriority = 99;
    return index;
}

// ---- Drawing --------------------------------------------------------------------------------

int mImageAVI::Draw(int32_t x, int32_t y, const Rect* clip) {
    // While seeking nothing is drawn, so the frames are decoded even without a target.
    if (target == nullptr && !seeking) {
        return -1;
    }
    if (imageInfo.typeTag != kTypeAvi && !Open()) {
        return -1;
    }
    bool newColors = false;
    if (lastDecoded != frameInfo.currentFrame) {
        if (!DecodeNextFrame()) {
            return -1;
        }
        newColors = colorsChanged_;
        lastDecoded = frameInfo.currentFrame;
        if (autoTransparent) {
            const bool wasTransparent = frameInfo.transparent != 0;
            const uint8_t* corner = frameBitmap.format.topRow;
            SetTransparentColour(corner != nullptr ? corner[0] : 0);
            SetTransparent(wasTransparent);
        }
    }
    if (!seeking) {
        BlitFrame(x, y, clip);
        frameInfo.paletteChanged = 0;
    }
    // Colours a picture brought are for the stage to take over after this Draw (or the
    // seek's last one).
    if (newColors && !frameInfo.remap) {
        frameInfo.paletteChanged = 1;
    }
    if (frameInfo.autoAdvance || seeking) {
        const int32_t last = std::max(imageInfo.frameCount - 1, 0);
        frameInfo.currentFrame = std::min(frameInfo.currentFrame + 1, last);
    }
    return lastDecoded;
}

bool mImageAVI::DecodeNextFrame() {
    colorsChanged_ = false;
    for (;;) {
        if (!ReadNextVideoChunk()) {
            // The data has ended: what the decompressor still holds comes out one by one.
            if (heldPictures_ == 0) {
                return false;
            }
            heldPictures_ -= 1;
            return TakeDecompressed(platform::DecompressFrame(
                decompressor, platform::kDecompressNullFrame, videoFormat, videoFormatBytes_,
                nullptr, 0, frameBitmap.GetBitmapInfo(), frameBitmap.GetBits()));
        }
        if (frameBytes_ == 0) {
            return true;  // a chunk without data repeats the picture
        }
        const int32_t result = platform::DecompressFrame(
            decompressor, 0, videoFormat, videoFormatBytes_, chunkBuffer, frameBytes_,
            frameBitmap.GetBitmapInfo(), frameBitmap.GetBits());
        if (result != platform::kDecompressDontDraw) {
            TakeDecompressed(result);
            return true;
        }
        // This frame's picture comes with a later chunk.
        heldPictures_ += 1;
        picturesLate_ = true;
    }
}

bool mImageAVI::TakeDecompressed(int32_t result) {
    if (result == platform::kDecompressNewPalette) {
        TakeDecompressorPalette();
    } else if (result < 0) {
        // The frame keeps the picture before it; that it is damaged is said all the same.
        Error(kClassImageAVI, kErrorBadFrameHeader, file.name);
    }
    return result != platform::kDecompressDontDraw;
}

void mImageAVI::TakeDecompressorPalette() {
    struct {
        BitmapInfoHeader header;
        ColorEntry colors[256];
    } palette;
    palette.header = *frameBitmap.GetBitmapInfo();
    std::memcpy(palette.colors, frameBitmap.GetColorTable(), sizeof palette.colors);
    platform::GetDecompressPalette(decompressor, videoFormat, videoFormatBytes_, &palette.header);
    if (std::memcmp(palette.colors, frameBitmap.GetColorTable(), sizeof palette.colors) != 0) {
        frameBitmap.SetColorTable(palette.colors, 0, 256);
        colorsChanged_ = true;
    }
}

bool mImageAVI::ReadNextVideoChunk() {
    SetBuffer(nullptr, 0, 0);
    // The scan runs at the form's level: lists are entered and their level dropped again, so
    // only the form's end bounds it.
    riffDepth = 0;
    const uint32_t audioId = LoadLE32(reinterpret_cast<const uint8_t*>(audioChunkId));
    for (;;) {
        const int64_t at = ReadOffset();
        const int64_t formEnd = std::min<int64_t>(static_cast<uint32_t>(chunkEnds[0]), file.size);
        BoundedReader form(*this, formEnd - at);
        if (!form.HaveData(8)) {
            return false;
        }
        // A list header is 12 bytes; a chunk at the very end has only its 8.
        const bool listRoom = form.HaveData(12);
        const uint8_t* header = file.readPtr;
        const uint32_t id = LoadLE32(header);
        if (id == FourCC("LIST") && listRoom && LoadLE32(header + 4) >= 4 &&
            LoadLE32(header + 8) == FourCC("rec ")) {
            if (!FindList("rec ")) {
                return false;
            }
            riffDepth -= 1;
            continue;
        }
        const char name[5] = {static_cast<char>(header[0]), static_cast<char>(header[1]),
                              static_cast<char>(header[2]), static_cast<char>(header[3]), 0};
        if ((id & 0xFFFF) == videoChunkPrefix) {
            if (!FindChunk(name)) {
                return false;
            }
            if (!ReadFrameChunk()) {
                Seek(static_cast<int32_t>(at), 0);  // the next Draw tries this frame again
                return false;
            }
            return true;
        }
        if (id == audioId) {
            if (!FindChunk(name)) {
                return false;
            }
            FeedSound();
            SeekChunkEnd();
            continue;
        }
        if (!SkipChunk()) {
            return false;
        }
    }
}

// Reads the video chunk just entered straight into chunkBuffer, growing it when needed.
bool mImageAVI::ReadFrameChunk() {
    const int64_t present = std::max<int64_t>(int64_t{file.size} - ReadOffset(), 0);
    const uint32_t size = static_cast<uint32_t>(std::min<int64_t>(lastChunkSize, present));
    if (size > static_cast<uint32_t>(chunkBufferSize) && !ReplaceChunkBuffer(size)) {
        return false;
    }
    frameBytes_ = 0;
    if (size > 0 && (file.isMemory & 1)) {
        // A memory block cannot be read into another buffer in place; copy the frame.
        frameBytes_ =
            static_cast<uint32_t>(std::max(Read(chunkBuffer, static_cast<int32_t>(size)), 0));
    } else if (size > 0) {
        SetBuffer(chunkBuffer, static_cast<int32_t>(size), 0);
        Refill(nullptr);
        frameBytes_ = static_cast<uint32_t>(file.dataEnd - file.dataStart);
        file.readPtr = file.dataEnd;
        file.position = ReadOffset();
        SetBuffer(nullptr, 0, 0);
    }
    frameBytes_ = std::min(frameBytes_, size);
    SeekChunkEnd();
    return true;
}

// Hands the audio chunk just entered to the next free device buffer, when the sound plays.
void mImageAVI::FeedSound() {
    if (!deviceInfo->playing) {
        return;
    }
    const int64_t present = std::max<int64_t>(int64_t{file.size} - ReadOffset(), 0);
    const int64_t size = std::min<int64_t>(lastChunkSize, present);
    // A chunk without samples would ask for a whole buffer of what follows.
    if (size > 0) {
        QueueNextBuffer(static_cast<int>(std::min<int64_t>(size, INT32_MAX)));
    }
    SetBuffer(nullptr, 0, 0);
}

void mImageAVI::BlitFrame(int32_t x, int32_t y, const Rect* clip) {
    if (target != nullptr && target->format.bitsPerPixel == 8 && target->format.planes == 1) {
        BlitFrameBitmap(frameBitmap, *target, x, y, clip);
    }
}

// ---- Seeking --------------------------------------------------------------------------------

int mImageAVI::SeekFrame(int32_t frame, int32_t mode) {
    int64_t wanted = frame;
    if (mode == 1) {
        wanted = int64_t{lastDecoded} + frame;
    } else if (mode == 2) {
        wanted = int64_t{imageInfo.frameCount} - frame;
    }
    if (wanted < 0 || wanted >= imageInfo.frameCount) {
        return frameInfo.currentFrame;
    }
    const int32_t goal = static_cast<int32_t>(wanted);
    if (goal == lastDecoded || goal == lastDecoded + 1) {
        frameInfo.currentFrame = goal;
        return goal;
    }

    // lastDecoded also says which picture comes next from the file position (the one after
    // it), so it follows every move of the file: a later seek then still counts frames from
    // the right place, even when this one decodes nothing.
    bool jumped = false;
    if (goal < lastDecoded) {
        RestartAtFirstFrame();
    } else if (goal - lastDecoded > kIndexSeekDistance && indexStart != 0 && !picturesLate_) {
        SetBuffer(nullptr, 0, 0);
        const int32_t remembered = ReadOffset();
        int32_t key = 0;
        int32_t offset = 0;
        if (FindKeyFrame(goal, &key, &offset) && key > lastDecoded) {
            lastDecoded = key - 1;
            Seek(offset, 0);
            jumped = true;
        } else {
            Seek(remembered, 0);
        }
    }
    DecodeUpTo(goal);
    // A codec found to hand pictures out late on the way: the key frame's chunk was not the
    // picture of its number, so the frames are counted again from the first.
    if (jumped && picturesLate_) {
        RestartAtFirstFrame();
        DecodeUpTo(goal);
    }
    frameInfo.currentFrame = goal;
    return 0;
}

void mImageAVI::DecodeUpTo(int32_t goal) {
    seeking = 1;
    frameInfo.currentFrame = lastDecoded + 1;
    while (frameInfo.currentFrame < goal) {
        const int32_t before = frameInfo.currentFrame;
        Draw(0, 0, nullptr);
        // A Draw that fails (the data ended) does not move on: the frames left are out of reach.
        if (frameInfo.currentFrame == before) {
            break;
        }
    }
    seeking = 0;
}

void mImageAVI::RestartAtFirstFrame() {
    Seek(moviStart, 0);
    lastDecoded = -1;
    heldPictures_ = 0;
    platform::EndDecompress(decompressor);
    platform::BeginDecompress(decompressor, videoFormat, videoFormatBytes_,
                              frameBitmap.GetBitmapInfo());
}

// Video entries are frames 0, 1, 2 ... in order. An index that ends before the goal leaves
// the last key frame it listed.
bool mImageAVI::FindKeyFrame(int32_t goal, int32_t* frame, int32_t* offset) {
    bool found = false;
    int32_t video = 0;
    int64_t keyChunk = 0;
    uint32_t keyId = 0;
    if (Seek(indexStart, 0) < 0) {
        return false;
    }
    BoundedReader index(*this, int64_t{indexEnd} - indexStart);
    while (video <= goal) {
        const uint8_t* entry = index.Take(kIndexEntrySize);
        if (entry == nullptr) {
            break;
        }
        const uint32_t id = LoadLE32(entry);
        if ((id & 0xFFFF) == videoChunkPrefix) {
            if (LoadLE32(entry + 4) & kKeyFrame) {
                *frame = video;
                keyId = id;
                keyChunk = LoadLE32(entry + 8);
                found = true;
            }
            video += 1;
        }
    }
    if (!found) {
        return false;
    }
    // Offsets count from the "movi" list's type field; some writers store file offsets.
    const int64_t relative = int64_t{moviStart} - 4 + keyChunk;
    if (ChunkAt(relative, keyId)) {
        *offset = static_cast<int32_t>(relative);
        return true;
    }
    if (ChunkAt(keyChunk, keyId)) {
        *offset = static_cast<int32_t>(keyChunk);
        return true;
    }
    return false;
}

bool mImageAVI::ChunkAt(int64_t offset, uint32_t id) {
    if (offset < moviStart || offset + 8 > file.size || Seek(static_cast<int32_t>(offset), 0) < 0) {
        return false;
    }
    BoundedReader chunk(*this, int64_t{file.size} - offset);
    const uint8_t* header = chunk.Take(8);
    return header != nullptr && LoadLE32(header) == id;
}

// ---- Palette and transparency ------------------------------------------------------------------

void mImageAVI::MatchPalette() {
    if (frameInfo.remap && target != nullptr) {
        frameBitmap.BuildRemap(target);
    }
}

void mImageAVI::SetTransparent(bool on) {
    mImage::SetTransparent(on);
    frameBitmap.SetTransparent(on);
}

void mImageAVI::SetTransparentColour(int32_t index) {
    mImage::SetTransparentColour(index);
    frameBitmap.SetTransparentColour(static_cast<uint32_t>(index));
    autoTransparent = 0;
}

void mImageAVI::SetRemap(bool on) {
    mImage::SetRemap(on);
    frameBitmap.SetRemap(on);
    frameInfo.paletteChanged = on ? 0 : 1;
}
