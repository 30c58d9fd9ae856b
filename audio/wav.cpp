#include "audio/wav.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "core/bounded_reader.h"

// How malformed data is handled. A "fmt " chunk too short for the fields the player reads is
// "Bad chunk type", one longer than the file "File read error", and either leaves no sound
// header; a missing "fmt " or "data" chunk leaves none without a report. A "data" chunk that
// claims more than the file holds is warned about ("File read error") and played as far as
// the file goes. A raw stream's header is read as far as the file has it (the rest of the
// format block stays 0), and the stream ends where its file ends. A read that fails during
// playback gives that buffer fewer bytes (or none) and the pass goes on after it.

namespace {

constexpr uint32_t kKindWave = FourCC("WAVE");
constexpr uint32_t kNoSize = 0xFFFFFFFFu;
constexpr uint32_t kFieldsSize = 16;  // channels, rate and bits all lie in the first 16 bytes
// The format record with its extra-size word; a larger block holds at most 65535 extra bytes.
constexpr uint32_t kFormatRecordSize = 18;
constexpr uint32_t kLargestFormat = kFormatRecordSize + 0xFFFF;
constexpr int32_t kLargestBuffer = 1 << 20;
constexpr int32_t kMostBuffers = 256;
const char kWindowClass[] = "mAudio";
// The extensible record: the format record with 22 extra bytes, its sample kind a GUID whose
// first word is the plain format's tag.
constexpr uint16_t kExtensibleTag = 0xFFFE;
constexpr uint32_t kExtensibleSize = 40;
constexpr uint32_t kSubFormatOffset = 24;
const uint8_t kPcmSubFormat[16] = {0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x10, 0x00,
                                   0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};

// Many tools write PCM of any depth and channel layout in the extensible record; its samples
// are plain PCM, so the block becomes the plain record every device takes (the channel mask
// only names speakers).
void MakeExtensiblePcmPlain(uint8_t* format, uint32_t bytes) {
    if (bytes < kExtensibleSize || LoadLE16(format) != kExtensibleTag ||
        LoadLE16(format + 16) < kExtensibleSize - kFormatRecordSize ||
        std::memcmp(format + kSubFormatOffset, kPcmSubFormat, sizeof kPcmSubFormat) != 0) {
        return;
    }
    format[0] = static_cast<uint8_t>(platform::kWaveFormatPcm);
    format[1] = static_cast<uint8_t>(platform::kWaveFormatPcm >> 8);
    format[16] = 0;  // no extra bytes
    format[17] = 0;
}

struct FormatBit {
    uint32_t bit;
    int32_t bits;
    int32_t rate;
    int32_t channels;
};
// Walked in this order; the last format the device has wins.
const FormatBit kFormatBits[] = {
    {platform::kWaveFormat1M08, 8, 11025, 1},  {platform::kWaveFormat1S08, 8, 11025, 2},
    {platform::kWaveFormat2M08, 8, 22050, 1},  {platform::kWaveFormat2S08, 8, 22050, 2},
    {platform::kWaveFormat4M08, 8, 44100, 1},  {platform::kWaveFormat4S08, 8, 44100, 2},
    {platform::kWaveFormat1M16, 16, 11025, 1}, {platform::kWaveFormat1S16, 16, 11025, 2},
    {platform::kWaveFormat2M16, 16, 22050, 1}, {platform::kWaveFormat2S16, 16, 22050, 2},
    {platform::kWaveFormat4M16, 16, 44100, 1}, {platform::kWaveFormat4S16, 16, 44100, 2},
};

// Players that have a notice window now. A notice is acted on only when its window belongs
// to one of them and its header to that player's ring, so a late notice never reaches memory
// that has been freed.
std::vector<mAudioWAV*>& Playbacks() {
    static std::vector<mAudioWAV*> players;
    return players;
}

}  // namespace

mAudioWAV::mAudioWAV() {
    deviceInfo->trackCount = 1;
    deviceInfo->currentTrack = 0;
    ProbeDevice();
}

mAudioWAV::~mAudioWAV() {
    if (deviceInfo->playing) {
        Stop();
    }
    ReleaseSound();
}

// ---- Device probing -----------------------------------------------------------------------

void mAudioWAV::ProbeDevice() {
    AudioDeviceInfo& info = *deviceInfo;
    info.deviceCount =
        static_cast<int32_t>(std::min<uint32_t>(platform::WaveOutDeviceCount(), INT32_MAX));
    if (info.deviceCount == 0) {
        return;
    }
    info.deviceKind = kKindWave;
    info.deviceId = platform::kWaveMapper;
    platform::WaveOutCaps caps{};
    bool answered = platform::GetWaveOutCaps(info.deviceId, &caps);
    if (!answered) {
        info.deviceId = 0;
        answered = platform::GetWaveOutCaps(info.deviceId, &caps);
    }
    if (!answered) {
        return;
    }
    for (const FormatBit& f : kFormatBits) {
        if (caps.formats & f.bit) {
            info.bestBits = f.bits;
            info.bestRate = f.rate;
            info.bestChannels = f.channels;
        }
    }
    info.volumeCaps = ((caps.support & platform::kWaveCapsVolume) ? 1 : 0) |
                      ((caps.support & platform::kWaveCapsLRVolume) ? 2 : 0);
    info.leftVolume = info.rightVolume = 0;
    if (info.volumeCaps & 1) {
        ReadVolume();
    }
}

// The mapper has no volume of its own; its levels are device 0's.
void mAudioWAV::ReadVolume() {
    AudioDeviceInfo& info = *deviceInfo;
    uint32_t volume = 0;
    if (!platform::GetWaveOutVolume(info.deviceId == platform::kWaveMapper ? 0 : info.deviceId,
                                    &volume)) {
        return;
    }
    info.leftVolume = static_cast<uint16_t>(volume & 0xFFFFu);
    info.rightVolume =
        (info.volumeCaps & 2) ? static_cast<uint16_t>(volume >> 16) : info.leftVolume;
}

// ---- Sound headers --------------------------------------------------------------------------

int mAudioWAV::ReadSoundHeader(int rawHeaderBytes) {
    if (!file.isOpen) {
        return 0;
    }
    FreeFormat();
    if (OpenRiff("WAVE")) {
        return ReadWaveHeader();
    }
    return ReadRawHeader(rawHeaderBytes);
}

// Takes a format block of blockBytes (zero-filled, so fields a short header lacks read as 0)
// with readBytes of it read from the file position, and the fields the player uses.
bool mAudioWAV::TakeFormat(uint32_t blockBytes, uint32_t readBytes) {
    formatMemory = platform::AllocateBlock(blockBytes);
    if (formatMemory == nullptr) {
        Error(kClassAudioWAV, kErrorOutOfMemory);
        return false;
    }
    format = static_cast<uint8_t*>(platform::LockBlock(formatMemory));
    if (format == nullptr) {
        Error(kClassAudioWAV, kErrorMemLock);
        FreeFormat();
        return false;
    }
    formatBytes = blockBytes;
    // As much of it as the file has; the block is zero-filled beyond.
    const int64_t present = std::max<int64_t>(int64_t{file.size} - ReadOffset(), 0);
    const int64_t taken = std::min<int64_t>(readBytes, present);
    BoundedReader(*this, taken).Copy(format, taken, static_cast<int32_t>(taken));
    audioFormat->channels = LoadLE16(format + 2);
    audioFormat->sampleRate = LoadLE32(format + 4);
    audioFormat->bitsPerSample = LoadLE16(format + 14);
    return true;
}

void mAudioWAV::FreeFormat() {
    if (formatMemory != nullptr) {
        platform::UnlockBlock(formatMemory);
        platform::FreeBlock(formatMemory);
    }
    formatMemory = nullptr;
    format = nullptr;
    formatBytes = 0;
}

int mAudioWAV::ReadWaveHeader() {
    if (!FindChunk("fmt ")) {
        return 0;
    }
    const uint32_t size = lastChunkSize;
    const int64_t present = static_cast<int64_t>(file.size) - ReadOffset();
    // Too short for the fields the player reads, or longer than the file: not a sound header.
    if (size < kFieldsSize) {
        Error(kClassAudioWAV, kErrorBadChunkType, file.name);
        return 0;
    }
    if (size > present) {
        Error(kClassAudioWAV, kErrorFileRead, file.name);
        return 0;
    }
    const uint32_t kept = std::min(size, kLargestFormat);
    if (!TakeFormat(std::max(kept, kFormatRecordSize), kept)) {
        return 0;
    }
    MakeExtensiblePcmPlain(format, formatBytes);
    SeekChunkEnd();
    if (!FindChunk("data")) {
        FreeFormat();
        return 0;
    }
    dataOffset = ReadOffset();
    uint32_t dataBytes = lastChunkSize;
    const int64_t samplesPresent =
        std::max<int64_t>(static_cast<int64_t>(file.size) - dataOffset, 0);
    // A data chunk that claims more than the file holds is played as far as the file goes.
    if (dataBytes > samplesPresent) {
        Warning(kClassAudioWAV, kErrorFileRead, file.name);
        dataBytes = static_cast<uint32_t>(samplesPresent);
    }
    audioFormat->dataBytes = dataBytes;
    audioFormat->lengthSamples = BytesToSamples(dataBytes);
    audioFormat->lengthMs = SamplesToMs(audioFormat->lengthSamples);
    deviceInfo->position = 0;
    return 1;
}

int mAudioWAV::ReadRawHeader(int rawHeaderBytes) {
    const uint32_t wanted =
        rawHeaderBytes > 0 ? static_cast<uint32_t>(rawHeaderBytes) : kFieldsSize;
    const uint32_t kept = std::min(wanted, kLargestFormat);
    if (!TakeFormat(std::max(kept, kFormatRecordSize), kept)) {
        return 0;
    }
    MakeExtensiblePcmPlain(format, formatBytes);
    if (wanted > kept) {
        MoveTo(int64_t{ReadOffset()} + (wanted - kept));  // extra bytes no device reads
    }
    audioFormat->dataBytes = kNoSize;
    audioFormat->lengthSamples = 0;
    audioFormat->lengthMs = 0;
    dataOffset = 0;
    rawDataOffset_ = ReadOffset();
    deviceInfo->position = 0;
    return 1;
}

int mAudioWAV::WriteSoundHeader(int) {
    Error(kClassAudioWAV, kErrorNotImplemented);
    return 0;
}

// ---- Positions and samples ------------------------------------------------------------------

int mAudioWAV::SeekSound(int position, int whence) {
    if (deviceInfo->playing) {
        return 0;
    }
    if (formatMemory == nullptr && ReadSoundHeader(0) == 0) {
        return 0;
    }
    const uint32_t bytes = PositionToBytes(static_cast<uint32_t>(position));
    uint32_t at = static_cast<uint32_t>(deviceInfo->position);
    switch (whence) {
        case 0:
            at = bytes;
            break;
        case 1:
            at += bytes;
            break;
        case 2:
            at = audioFormat->dataBytes - bytes;
            break;
        default:
            break;
    }
    deviceInfo->position = static_cast<int32_t>(at);
    return static_cast<int>(BytesToPosition(at));
}

int mAudioWAV::ReadSamples(void* buffer, int count) {
    const uint32_t bytes = PositionToBytes(static_cast<uint32_t>(count));
    Read(buffer, static_cast<int32_t>(std::min<uint32_t>(bytes, INT32_MAX)));
    return static_cast<int>(bytes);
}

int mAudioWAV::WriteSamples(const void* buffer, int count) {
    const uint32_t bytes = PositionToBytes(static_cast<uint32_t>(count));
    Write(buffer, static_cast<int32_t>(std::min<uint32_t>(bytes, INT32_MAX)));
    return static_cast<int>(bytes);
}

int mAudioWAV::SelectTrack(int) {
    deviceInfo->position = 0;
    return 0;
}

void mAudioWAV::SetBuffering(int size, int count) {
    const uint64_t bytes = PositionToBytes(static_cast<uint32_t>(size));
    const uint64_t rounded = (bytes + 3) & ~uint64_t{3};
    bufferSize = static_cast<int32_t>(std::clamp<uint64_t>(rounded, 4, kLargestBuffer));
    bufferCount = std::clamp(count, 1, kMostBuffers);
}

// ---- Playback -------------------------------------------------------------------------------

int mAudioWAV::Play(int length, int count) {
    AudioDeviceInfo& info = *deviceInfo;
    if (info.deviceKind != kKindWave) {
        return 0;
    }
    if (info.playing) {
        if (!info.paused) {
            return 0;
        }
        platform::RestartWaveOut(device);
        info.paused = 0;
        return 1;
    }
    if (formatMemory == nullptr && ReadSoundHeader(0) == 0) {
        return 0;
    }
    // The samples are read straight into the device buffers, which only a disk file can do.
    if (!file.isOpen || (file.isMemory & 1)) {
        return 0;
    }
    const uint32_t at = static_cast<uint32_t>(info.position);
    const uint32_t remaining = at < audioFormat->dataBytes ? audioFormat->dataBytes - at : 0;
    passLength =
        length == 0 ? audioFormat->dataBytes : PositionToBytes(static_cast<uint32_t>(length));
    passLength = std::min(passLength, remaining);
    if (passLength == 0) {
        return 0;  // nothing to play from here: no pass could ever end
    }

    platform::RegisterWindowClass(windowModule, kWindowClass, AudioWindowProc);
    if (!OpenNoticeWindow()) {
        Error(kClassAudioWAV, kErrorBadProgInst);
        return 0;
    }
    device = platform::OpenWaveOut(info.deviceId, format, formatBytes, window);
    if (device == nullptr) {
        DestroyNoticeWindow();
        return 0;
    }
    if (!BuildRing()) {
        CloseDevice();
        return 0;
    }
    currentBuffer = firstBuffer;
    playCount = count;
    passStart = info.position;
    StartPass();
    // A device that took no buffer at all would never send the notice that ends playback.
    if (autoQueue && RingIdle()) {
        CloseDevice();
        return 0;
    }
    return 1;
}

bool mAudioWAV::OpenNoticeWindow() {
    window = platform::CreateAppWindow(windowModule, kWindowClass, "", platform::kStyleDisabled, 0,
                                       0, 0, 0, 0, nullptr);
    if (window == nullptr) {
        return false;
    }
    Playbacks().push_back(this);
    return true;
}

void mAudioWAV::DestroyNoticeWindow() {
    if (window == nullptr) {
        return;
    }
    auto& players = Playbacks();
    players.erase(std::remove(players.begin(), players.end(), this), players.end());
    platform::DestroyAppWindow(window);
    window = nullptr;
}

// Stops early once the buffers hold the whole pass, so a short sound gets fewer of them.
bool mAudioWAV::BuildRing() {
    firstBuffer = nullptr;
    ringBufferSize_ = static_cast<uint32_t>(std::clamp(bufferSize, 4, kLargestBuffer));
    AudioBuffer* last = nullptr;
    const int32_t most = std::clamp(bufferCount, 1, kMostBuffers);
    for (int32_t i = 1; i <= most; ++i) {
        platform::MemoryBlock* memory =
            platform::AllocateBlock(sizeof(AudioBuffer) + ringBufferSize_);
        auto* buffer = static_cast<AudioBuffer*>(platform::LockBlock(memory));
        if (buffer == nullptr) {
            platform::FreeBlock(memory);
            FreeRing();
            return false;
        }
        buffer->next = nullptr;
        buffer->memory = memory;
        buffer->header = platform::WaveHeader{};
        buffer->header.data = reinterpret_cast<uint8_t*>(buffer + 1);
        buffer->header.bufferLength = ringBufferSize_;
        buffer->header.flags = platform::kWaveHeaderDone;
        buffer->header.user = reinterpret_cast<uintptr_t>(this);
        (last != nullptr ? last->next : firstBuffer) = buffer;
        last = buffer;
        if (static_cast<uint64_t>(i) * ringBufferSize_ >= passLength) {
            break;
        }
    }
    last->next = firstBuffer;
    return true;
}

// Frees a whole ring, or the open chain of one still being built.
void mAudioWAV::FreeRing() {
    for (AudioBuffer* b = firstBuffer; b != nullptr; b = b->next) {
        if (b->next == firstBuffer) {
            b->next = nullptr;
            break;
        }
    }
    AudioBuffer* b = firstBuffer;
    while (b != nullptr) {
        AudioBuffer* next = b->next;
        platform::MemoryBlock* memory = b->memory;
        platform::UnlockBlock(memory);
        platform::FreeBlock(memory);
        b = next;
    }
    firstBuffer = nullptr;
    currentBuffer = nullptr;
}

// True when the device holds none of the ring's buffers.
bool mAudioWAV::RingIdle() const {
    AudioBuffer* b = firstBuffer;
    do {
        if (b == nullptr) {
            return true;
        }
        if (!(b->header.flags & platform::kWaveHeaderDone)) {
            return false;
        }
        b = b->next;
    } while (b != firstBuffer);
    return true;
}

bool mAudioWAV::OwnsHeader(const platform::WaveHeader* header) const {
    AudioBuffer* b = firstBuffer;
    do {
        if (b == nullptr) {
            return false;
        }
        if (&b->header == header) {
            return true;
        }
        b = b->next;
    } while (b != firstBuffer);
    return false;
}

int mAudioWAV::StartPass() {
    bytesLeft = passLength;
    deviceInfo->position = passStart;
    passDelivered_ = 0;
    if (dataOffset != 0) {
        const int64_t target = int64_t{dataOffset} + passStart;
        if (ReadOffset() != target) {
            MoveTo(target);
        }
    } else if (autoQueue) {
        // A raw stream the player reads itself starts every pass at its first sample.
        const int64_t target = int64_t{rawDataOffset_} + passStart;
        if (ReadOffset() != target) {
            MoveTo(target);
        }
    } else if (passStart != 0) {
        // The caller feeds the buffers from where its file stands.
        MoveTo(int64_t{ReadOffset()} + passStart);
    }
    if (autoQueue) {
        QueueNextBuffer(0);
        QueueNextBuffer(0);
    }
    deviceInfo->playing = 1;
    return 1;
}

// Reads up to n bytes at the file position straight into the buffer's data; returns how many
// came. The file is switched back to its own buffer at once, so it never keeps a pointer into
// memory the device is playing.
// After a failed read the file still moves past the n bytes (as far as it goes), so the
// samples that follow keep their place in the pass.
uint32_t mAudioWAV::ReadIntoBuffer(AudioBuffer* buffer, uint32_t n) {
    const int64_t start = ReadOffset();
    SetBuffer(buffer->header.data, static_cast<int32_t>(n), 0);
    Refill(nullptr);
    const uint32_t got = static_cast<uint32_t>(file.dataEnd - file.dataStart);
    file.readPtr = file.dataEnd;
    file.position = ReadOffset();
    SetBuffer(nullptr, 0, 0);
    if (got < n && ReadOffset() < start + n) {
        MoveTo(start + n);  // held at the end of the data
    }
    return got;
}

int mAudioWAV::QueueNextBuffer(int maxBytes) {
    if (bytesLeft == 0 || currentBuffer == nullptr || device == nullptr) {
        return 0;
    }
    AudioBuffer* next = currentBuffer->next;
    platform::WaveHeader& header = next->header;
    if (!(header.flags & platform::kWaveHeaderDone)) {
        return 1;
    }
    AudioBuffer* previous = currentBuffer;
    currentBuffer = next;
    // The ring's own size: SetBuffering during playback only applies to the next ring.
    const uint32_t room = ringBufferSize_;
    uint32_t n = (maxBytes > 0 && static_cast<uint32_t>(maxBytes) <= room)
                     ? static_cast<uint32_t>(maxBytes)
                     : room;
    n = std::min(n, bytesLeft);
    bytesLeft -= n;
    header.bufferLength = n;
    const uint32_t got = ReadIntoBuffer(next, n);
    if (got < n) {
        header.bufferLength = got;
        // A stream without a size ends where its file ends.
        if (audioFormat->dataBytes == kNoSize) {
            bytesLeft = 0;
        }
    }
    passDelivered_ += got;

    header.flags = 0;
    if (!platform::PrepareWaveHeader(device, &header) ||
        !platform::WriteWaveHeader(device, &header)) {
        // The buffer stays free and the sound ends with what the device already has.
        if (header.flags & platform::kWaveHeaderPrepared) {
            platform::UnprepareWaveHeader(device, &header);
        }
        header.flags = platform::kWaveHeaderDone;
        currentBuffer = previous;
        bytesLeft = 0;
        playCount = 0;
        return 0;
    }
    if (bytesLeft == 0) {
        EndOfPassQueued();
    }
    return 0;
}

// The last buffer of a pass is with the device: the next pass follows at once, or the sound
// ends when that buffer comes back. A pass that found no samples at all is the last one.
void mAudioWAV::EndOfPassQueued() {
    if (passDelivered_ == 0) {
        playCount = 0;
        return;
    }
    playCount -= 1;
    if (playCount == 0) {
        return;
    }
    if (playCount < 0) {
        playCount = 0;
    }
    StartPass();
}

intptr_t mAudioWAV::AudioWindowProc(platform::Window* window, uint32_t message, uintptr_t wParam,
                                    intptr_t lParam) {
    if (message != platform::kMsgWaveDone) {
        return platform::DefaultWindowProcedure(window, message, wParam, lParam);
    }
    mAudioWAV* player = nullptr;
    for (mAudioWAV* p : Playbacks()) {
        if (p->window == window) {
            player = p;
        }
    }
    auto* header = reinterpret_cast<platform::WaveHeader*>(lParam);
    if (player == nullptr || !player->OwnsHeader(header)) {
        return 0;  // a late notice of a ring that is gone
    }
    platform::UnprepareWaveHeader(player->device, header);
    if (wParam != reinterpret_cast<uintptr_t>(player->device)) {
        player->CloseDevice();
        return 0;
    }
    player->deviceInfo->position += static_cast<int32_t>(header->bufferLength);
    if (player->bytesLeft == 0 && header == &player->currentBuffer->header) {
        player->CloseDevice();
        return 0;
    }
    if (player->autoQueue) {
        player->QueueNextBuffer(0);
    }
    if (player->bytesLeft == 0 && player->RingIdle()) {
        player->CloseDevice();
    }
    return 0;
}

int mAudioWAV::Pause() {
    AudioDeviceInfo& info = *deviceInfo;
    if (!info.playing) {
        return 0;
    }
    if (info.paused) {
        return 1;
    }
    if (!platform::PauseWaveOut(device)) {
        return 0;
    }
    info.paused = 1;
    return 1;
}

int mAudioWAV::Stop() {
    if (deviceInfo->playing) {
        platform::ResetWaveOut(device);
        CloseDevice();
    }
    return 1;
}

int mAudioWAV::SetVolume(int left, int right) {
    AudioDeviceInfo& info = *deviceInfo;
    if (info.deviceKind != kKindWave || !(info.volumeCaps & 1)) {
        return 0;
    }
    const uint32_t l = static_cast<uint32_t>(left) & 0xFFFFu;
    const uint32_t r = static_cast<uint32_t>(right) & 0xFFFFu;
    const uint32_t volume = (info.volumeCaps & 2) ? (r << 16 | l) : (l + r) / 2;
    platform::SetWaveOutVolume(info.deviceId == platform::kWaveMapper ? 0 : info.deviceId, volume);
    ReadVolume();
    return 1;
}

// ---- Closing --------------------------------------------------------------------------------

// Buffers still with the device are called back first and every header is unprepared, so
// the close cannot be refused and no buffer is freed while the device may touch it.
void mAudioWAV::CloseDevice() {
    if (device != nullptr) {
        if (!RingIdle()) {
            platform::ResetWaveOut(device);
        }
        AudioBuffer* b = firstBuffer;
        do {
            if (b == nullptr) {
                break;
            }
            if (b->header.flags & platform::kWaveHeaderPrepared) {
                platform::UnprepareWaveHeader(device, &b->header);
            }
            b = b->next;
        } while (b != firstBuffer);
        platform::CloseWaveOut(device);
        device = nullptr;
    }
    DestroyNoticeWindow();
    SetBuffer(nullptr, 0, 0);
    FreeRing();
    deviceInfo->playing = 0;
    deviceInfo->paused = 0;
    deviceInfo->position = 0;
    bytesLeft = 0;
    if (releasePending) {
        releasePending = 0;
        ReleaseSound();
    }
}

void mAudioWAV::ReleaseSound() {
    if (deviceInfo->paused) {
        Stop();
    }
    if (deviceInfo->playing) {
        releasePending = 1;
        return;
    }
    FreeFormat();
    Close();
}
