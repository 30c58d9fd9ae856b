/*
 * Pins down what a plain mAudio gives its derived players: its starting records, playback calls
 * that do nothing, track selection, and the conversions between time, samples and bytes. The
 * fixture holds one mAudio, and SetUp resets the headless platform before each test. The
 * conversion tests write the format record directly through SetFormat, choose a time format where
 * it matters, and compare with results worked out by hand.
 */
#include <gtest/gtest.h>

#include "audio/audio.h"
#include "platform/headless/headless.h"

namespace {

// The cases fill this by position, so the order matters: {22050, 16, 1} is 16-bit mono.
struct Format {
    uint32_t rate, bits, channels;
};

class AudioInterface : public ::testing::Test {
  protected:
    void SetUp() override { headless::Reset(); }
    void SetFormat(Format f) {
        audio.audioFormat->sampleRate = f.rate;
        audio.audioFormat->bitsPerSample = f.bits;
        audio.audioFormat->channels = f.channels;
    }
    mAudio audio;
};

TEST_F(AudioInterface, FreshObjectHasBaseRecords) {
    EXPECT_EQ(audio.audioFormat->sampleRate, 1u);
    EXPECT_EQ(audio.audioFormat->bitsPerSample, 8u);
    EXPECT_EQ(audio.audioFormat->channels, 1u);
    EXPECT_EQ(audio.deviceInfo->deviceKind, 0u);
    EXPECT_EQ(audio.deviceInfo->trackCount, 0);
    // -1 stands for no selected track, which fits a track count of 0.
    EXPECT_EQ(audio.deviceInfo->currentTrack, -1);
    EXPECT_EQ(audio.deviceInfo->timeFormat, kTimeMilliseconds);
}

TEST_F(AudioInterface, PlaybackDefaultsDoNothing) {
    char buffer[4] = {};
    EXPECT_EQ(audio.ReadSoundHeader(0), 0);
    EXPECT_EQ(audio.WriteSoundHeader(0), 0);
    EXPECT_EQ(audio.SeekSound(10, 0), 0);
    EXPECT_EQ(audio.Play(0, 1), 0);
    EXPECT_EQ(audio.Pause(), 0);
    EXPECT_EQ(audio.Stop(), 0);
    EXPECT_EQ(audio.SetVolume(1, 1), 0);
    EXPECT_EQ(audio.ReadSamples(buffer, 4), 0);
    // Unlike its neighbours, the default WriteSamples answers 1.
    EXPECT_EQ(audio.WriteSamples(buffer, 4), 1);
    EXPECT_EQ(audio.deviceInfo->playing, 0);
    EXPECT_TRUE(headless::Reports().empty());
}

TEST_F(AudioInterface, SelectTrackNeedsAnExistingTrack) {
    EXPECT_EQ(audio.SelectTrack(0), -1);
    EXPECT_EQ(audio.deviceInfo->currentTrack, -1);
    audio.deviceInfo->trackCount = 2;
    EXPECT_EQ(audio.SelectTrack(1), 1);
    // Two tracks are numbered 0 and 1, so 2 is refused and the answer is the track still selected.
    EXPECT_EQ(audio.SelectTrack(2), 1);
}

TEST_F(AudioInterface, PositionConversionsFollowTimeFormat) {
    struct Case {
        Format format;
        int timeFormat;
        uint32_t value, toBytes, fromBytes;
    };
    // fromBytes takes the same value as a byte count. 500 bytes of 16-bit mono are 250 samples or
    // 11.3 ms, cut to 11; 1000 bytes of 16-bit stereo are 250 samples per channel or 5.67 ms, cut
    // to 5. The unknown time format 7 behaves like bytes.
    const Case cases[] = {
        // 500 ms of 22050 Hz 16-bit mono are 11025 samples, 22050 bytes.
        {{22050, 16, 1}, kTimeMilliseconds, 500, 22050, 11},
        {{22050, 16, 1}, kTimeSamples, 500, 1000, 250},
        {{22050, 16, 1}, kTimeBytes, 500, 500, 500},
        {{22050, 16, 1}, 7, 500, 500, 500},
        // Stereo counts both channels' samples; the ms rounding is per channel.
        {{44100, 16, 2}, kTimeMilliseconds, 1000, 176400, 5},
        // The base format (1 Hz, 8 bits, mono): 500 ms round up to one sample of one byte.
        {{1, 8, 1}, kTimeMilliseconds, 500, 1, 500000},
        {{1, 8, 1}, kTimeBytes, 500, 500, 500},
    };
    for (const Case& c : cases) {
        SetFormat(c.format);
        audio.SetTimeFormat(c.timeFormat);
        EXPECT_EQ(audio.PositionToBytes(c.value), c.toBytes)
            << c.format.rate << "/" << c.timeFormat;
        EXPECT_EQ(audio.BytesToPosition(c.value), c.fromBytes)
            << c.format.rate << "/" << c.timeFormat;
    }
}

TEST_F(AudioInterface, ConversionsRoundAsSpecified) {
    SetFormat({11025, 8, 1});
    EXPECT_EQ(audio.TimeToSamples(1, 0, 0), 12u);  // 11.025 rounds up
    // The arguments are milliseconds, seconds, minutes: one second and one minute make 61 s.
    EXPECT_EQ(audio.TimeToSamples(0, 1, 1), 61u * 11025u);
    EXPECT_EQ(audio.SamplesToMs(11024), 999u);  // truncates
    SetFormat({22050, 4, 1});
    EXPECT_EQ(audio.SamplesToBytes(3), 2u);  // 12 bits need 2 bytes
    EXPECT_EQ(audio.BytesToSamples(3), 6u);
    SetFormat({22050, 12, 1});
    EXPECT_EQ(audio.BytesToSamples(2), 2u);  // 16 bits hold 1.33 samples, rounded up
}

// Long sounds: the products pass 32 bits long before the results do.
TEST_F(AudioInterface, ConversionsOfLongSoundsKeepTheirRange) {
    struct Case {
        const char* name;
        Format format;
        uint32_t bytes, ms;  // the same stretch of sound
    };
    // In the first case 5292000 samples times 1000 is 5292000000, above the 4294967295 that 32
    // bits hold, although the answer is only 60000 ms.
    const Case cases[] = {
        {"60 s of 44.1 kHz 16-bit stereo", {44100, 16, 2}, 10584000, 60000},
        {"100 s of 44.1 kHz 16-bit stereo", {44100, 16, 2}, 17640000, 100000},
        {"120 s of 44.1 kHz 8-bit mono", {44100, 8, 1}, 5292000, 120000},
        {"an hour of 48 kHz 16-bit stereo", {48000, 16, 2}, 691200000, 3600000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetFormat(c.format);
        audio.SetTimeFormat(kTimeMilliseconds);
        EXPECT_EQ(audio.BytesToMs(c.bytes), c.ms);
        EXPECT_EQ(audio.PositionToBytes(c.ms), c.bytes);
        EXPECT_EQ(audio.BytesToPosition(c.bytes), c.ms);
        EXPECT_EQ(audio.TimeToBytes(0, c.ms / 1000, 0), c.bytes);
    }
    // Beyond 32 bits the result is held at the largest value, not wrapped round.
    SetFormat({44100, 16, 2});
    // A million minutes of stereo at 44100 Hz would be about 5.3 million million samples.
    EXPECT_EQ(audio.TimeToSamples(0, 0, 1000000), UINT32_MAX);
    EXPECT_EQ(audio.SamplesToBytes(UINT32_MAX), UINT32_MAX);
}

// A class that replaces one conversion changes the composed ones.
class DoubledSamples : public mAudio {
  public:
    uint32_t SamplesToBytes(uint32_t samples) override { return samples * 2; }
};

TEST_F(AudioInterface, ComposedConversionsDispatchVirtually) {
    DoubledSamples doubled;
    // At 1000 Hz mono, 10 ms are 10 samples. The base's 8-bit format would make them 10 bytes, so
    // 20 shows that the override was called.
    doubled.audioFormat->sampleRate = 1000;
    EXPECT_EQ(doubled.TimeToBytes(10, 0, 0), 20u);
    EXPECT_EQ(doubled.PositionToBytes(10), 20u);
}

TEST_F(AudioInterface, ZeroFormatFieldsDoNotDivideByZero) {
    SetFormat({0, 0, 0});
    // Each zero field counts as 1: 10 samples at 1 Hz last 10000 ms, and 80 bits hold 80 one-bit
    // samples.
    EXPECT_EQ(audio.SamplesToMs(10), 10000u);
    EXPECT_EQ(audio.BytesToSamples(10), 80u);
}

}  // namespace
