/*
 * Drives the WAV player against a headless platform whose clock, message queue, memory and wave
 * device the tests control. A test builds a sound file byte by byte, writes it to a temporary
 * directory, loads it into a player, then advances the clock and pumps messages so that finished
 * buffers are noticed and refilled. Results are checked on both sides: the player's own fields,
 * and what the headless device recorded as played, opened, queued or reported. That platform state
 * is global, so it is reset before a test and between table cases. The fixture's teardown then
 * checks that blocks, windows, devices and prepared headers were all given back.
 */
#include "audio/wav.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "core/bounded_reader.h"
#include "platform/headless/headless.h"
#include "tests/support/byte_writers.h"

namespace {

using testbytes::Bytes;
using testbytes::Chunk;
using testbytes::Riff;
using testbytes::Writer;

// The i >> 8 term shifts the pattern by one every 256 bytes, since i * 7 alone would repeat with
// that period. Byte 0 is 0 and byte 16384 is 64 (16384 * 7 wraps to 0, 16384 >> 8 is 64), so a
// buffer that is swapped, lost or played twice shows up in a comparison. The whole pattern repeats
// after 65536 bytes.
Bytes Samples(size_t count, uint8_t seed = 0) {
    Bytes bytes(count);
    for (size_t i = 0; i < count; ++i) {
        bytes[i] = static_cast<uint8_t>(i * 7 + (i >> 8) + seed);
    }
    return bytes;
}

// The defaults give 22050 Hz 16-bit mono, which is 2 bytes a sample and 44100 bytes a second. The
// durations worked out in the tests below rest on that rate unless a case names another format.
struct Format {
    uint16_t tag = platform::kWaveFormatPcm;
    uint16_t channels = 1;
    uint32_t rate = 22050;
    uint16_t bits = 16;
};

// The 16-byte format record.
Bytes FormatRecord(const Format& f) {
    // Bytes for one sample across the channels: 1 * 16 / 8 = 2 for the default format, and 2 * 8 /
    // 8 = 2 for 8-bit stereo.
    const uint32_t align = f.channels * f.bits / 8;
    return Writer{}
        .U16(f.tag)
        .U16(f.channels)
        .U32(f.rate)
        .U32(f.rate * align)  // bytes per second
        .U16(align)
        .U16(f.bits)
        .bytes;
}

// fmt then data: a 44-byte header in front of the samples.
Bytes Wave(const Bytes& samples, const Format& f = Format{}) {
    return Riff("WAVE",
                Writer{}.Raw(Chunk("fmt ", FormatRecord(f))).Raw(Chunk("data", samples)).bytes);
}

// A copy of one reported notice that can be compared and printed, so a test can state its expected
// reports as a plain list.
struct Seen {
    std::string caption;
    std::string text;
    uint32_t icon;
    bool operator==(const Seen& o) const {
        return caption == o.caption && text == o.text && icon == o.icon;
    }
};
// GoogleTest picks this operator up to print a readable value when two report lists differ.
std::ostream& operator<<(std::ostream& out, const Seen& s) {
    return out << "{" << s.caption << ", \"" << s.text << "\", " << s.icon << "}";
}
// Copies the notices in the order they were raised; the comparisons therefore check order and
// number as well as content.
std::vector<Seen> Reports() {
    std::vector<Seen> seen;
    for (const auto& r : headless::Reports()) {
        seen.push_back({r.caption, r.text, r.icon});
    }
    return seen;
}

class WavTest : public testing::Test {
  protected:
    // The platform is reset before a player exists, because a player probes the device in its
    // constructor. The clock value in the directory name keeps runs apart, and create_directories
    // returns false for a directory that already exists, so a name clash fails the test here.
    void SetUp() override {
        headless::Reset();
        auto stamp = std::chrono::steady_clock::now().time_since_epoch().count();
        std::filesystem::path where =
            std::filesystem::temp_directory_path() / ("orrelin-wav-" + std::to_string(stamp));
        ASSERT_TRUE(std::filesystem::create_directories(where));
        directory = where.generic_string();
    }

    // The player goes first: its destructor stops playback and closes the file, which has to
    // happen before the directory is removed and before the counts are read. The error code
    // overload keeps a failed removal from throwing, so the leak checks still run.
    void TearDown() override {
        player.reset();
        std::error_code ignored;
        std::filesystem::remove_all(directory, ignored);
        EXPECT_EQ(headless::LiveBlocks(), 0) << "a block was not freed";
        EXPECT_EQ(headless::LiveWindows(), 0u) << "a notice window was left";
        const headless::WaveActivity wave = headless::WaveState();
        EXPECT_EQ(wave.opened, 0) << "a device was left open";
        EXPECT_EQ(wave.prepared, 0) << "a header was left prepared";
    }

    // The stream is closed when the function returns, so the bytes are on disk before a player
    // opens the path. Writing under the same name replaces the earlier file.
    std::string Write(const Bytes& bytes, const std::string& name = "sound.wav") {
        std::string where = directory + "/" + name;
        std::ofstream out(where, std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()),
                  static_cast<std::streamsize>(bytes.size()));
        return where;
    }

    // A fresh player over the bytes, its header read (unless told otherwise).
    mAudioWAV& Load(const Bytes& bytes, bool readHeader = true) {
        path = Write(bytes);
        player = std::make_unique<mAudioWAV>();
        // EXPECT is used because the ASSERT macros return without a value and do not compile in a
        // function that returns a reference.
        EXPECT_TRUE(player->OpenFile(path.c_str()));
        if (readHeader) {
            EXPECT_EQ(player->ReadSoundHeader(0), 1);
        }
        return *player;
    }

    // The device plays in 10 ms steps and its notices are delivered, until the player stops
    // or the time is up.
    void Run(uint32_t milliseconds) {
        for (uint32_t t = 0; t < milliseconds && player->deviceInfo->playing; t += 10) {
            headless::AdvanceClock(10);
            headless::PumpMessages(1000);
        }
    }
    // Ten minutes of simulated time is the limit, so playback that never ends fails the test
    // instead of hanging it.
    void RunUntilStopped() {
        Run(600000);
        EXPECT_EQ(player->deviceInfo->playing, 0) << "playback did not end";
    }

    std::string directory;
    std::string path;
    std::unique_ptr<mAudioWAV> player;
};

// ---- Headers ------------------------------------------------------------------------------

TEST_F(WavTest, ReadsTheFormatAndLocatesTheSamples) {
    struct Case {
        const char* name;
        Bytes file;
        Format format;
        uint32_t dataBytes, lengthSamples, lengthMs;
        int32_t dataOffset;
        uint32_t formatBytes;
    };
    const Format mono16;
    const Format stereo8{platform::kWaveFormatPcm, 2, 11025, 8};
    // The 16-byte record, a size word of 4 and four extra bytes make 22, which is what formatBytes
    // must report. A plain 16-byte record is expected as 18, with room for the size word that the
    // file does not hold.
    const Bytes extended = Writer{}.Raw(FormatRecord(mono16)).U16(4).U32(0xDDCCBBAA).bytes;
    const Case cases[] = {
        {"plain", Wave(Samples(1000)), mono16, 1000, 500, 22, 44, 18},
        {"stereo 8-bit", Wave(Samples(2205), stereo8), stereo8, 2205, 2205, 100, 44, 18},
        // An odd-sized chunk before "fmt " and one between the two are passed over, padding too.
        {"other chunks",
         Riff("WAVE", Writer{}
                          .Raw(Chunk("LIST", Samples(5)))
                          .Raw(Chunk("fmt ", FormatRecord(mono16)))
                          .Raw(Chunk("fact", Samples(3)))
                          .Raw(Chunk("data", Samples(10)))
                          .bytes),
         mono16, 10, 5, 0, 12 + 14 + 24 + 12 + 8, 18},
        {"extra format bytes",
         Riff("WAVE", Writer{}.Raw(Chunk("fmt ", extended)).Raw(Chunk("data", Samples(8))).bytes),
         mono16, 8, 4, 0, 12 + 8 + 22 + 8, 22},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        headless::Reset();
        mAudioWAV& p = Load(c.file);
        EXPECT_EQ(p.audioFormat->sampleRate, c.format.rate);
        EXPECT_EQ(p.audioFormat->channels, c.format.channels);
        EXPECT_EQ(p.audioFormat->bitsPerSample, c.format.bits);
        EXPECT_EQ(p.audioFormat->dataBytes, c.dataBytes);
        EXPECT_EQ(p.audioFormat->lengthSamples, c.lengthSamples);
        EXPECT_EQ(p.audioFormat->lengthMs, c.lengthMs);
        EXPECT_EQ(p.dataOffset, c.dataOffset);
        EXPECT_EQ(p.formatBytes, c.formatBytes);
        EXPECT_EQ(p.deviceInfo->position, 0);
        EXPECT_TRUE(headless::Reports().empty());
        player.reset();
    }
}

// A file without the WAVE form is read as a bare format record followed by samples up to the end
// of the file. Its length is not known, so dataBytes is 0xFFFFFFFF and both derived lengths are 0.
TEST_F(WavTest, RawStreamTakesItsFormatFromTheFirstBytes) {
    const Format f{platform::kWaveFormatPcm, 1, 11025, 8};
    const Bytes samples = Samples(3000);
    for (int headerBytes : {0, 20}) {
        SCOPED_TRACE(headerBytes);
        headless::Reset();
        Bytes header = FormatRecord(f);
        // An argument of 0 means a 16-byte header. With 20, the four bytes of 0xEE belong to the
        // header, and they would turn up in the played data if the player skipped only 16.
        header.resize(headerBytes == 0 ? 16 : static_cast<size_t>(headerBytes), 0xEE);
        mAudioWAV& p = Load(Writer{}.Raw(header).Raw(samples).bytes, false);
        ASSERT_EQ(p.ReadSoundHeader(headerBytes), 1);
        EXPECT_EQ(p.audioFormat->sampleRate, 11025u);
        EXPECT_EQ(p.audioFormat->bitsPerSample, 8u);
        EXPECT_EQ(p.audioFormat->dataBytes, 0xFFFFFFFFu);
        EXPECT_EQ(p.audioFormat->lengthSamples, 0u);
        EXPECT_EQ(p.audioFormat->lengthMs, 0u);
        EXPECT_EQ(p.dataOffset, 0);

        // The stream plays from the end of its header to the end of its file, then stops.
        ASSERT_EQ(p.Play(0, 1), 1);
        RunUntilStopped();
        EXPECT_EQ(headless::PlayedWave(), samples);

        // It plays again from its first sample, and a play count repeats it.
        headless::ClearPlayedWave();
        ASSERT_EQ(p.Play(0, 1), 1);
        RunUntilStopped();
        EXPECT_EQ(headless::PlayedWave(), samples);
        headless::ClearPlayedWave();
        ASSERT_EQ(p.Play(0, 3), 1);
        RunUntilStopped();
        Bytes thrice;
        for (int i = 0; i < 3; ++i) {
            thrice.insert(thrice.end(), samples.begin(), samples.end());
        }
        EXPECT_EQ(headless::PlayedWave(), thrice);
        player.reset();
    }
}

// The extensible record (tag 0xFFFE, a GUID naming the sample kind) as many tools write it
// for plain PCM.
Bytes Extensible(const Format& f, uint16_t validBits, uint32_t channelMask, bool pcm = true) {
    static const uint8_t kGuidTail[14] = {0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80,
                                          0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};
    Format tagged = f;
    tagged.tag = 0xFFFE;
    Writer w;
    w.Raw(FormatRecord(tagged)).U16(22).U16(validBits).U32(channelMask);
    w.U16(pcm ? platform::kWaveFormatPcm : 3);  // the sub-format's first word: PCM, float
    w.bytes.insert(w.bytes.end(), std::begin(kGuidTail), std::end(kGuidTail));
    return w.bytes;
}

// PCM in the extensible record is played as the plain PCM it is, whatever its channel mask
// and valid bits: the device is handed the plain record (which every device takes) and the
// samples unchanged. Another sub-format keeps its record and is refused by the device.
TEST_F(WavTest, ExtensiblePcmPlaysAsPlainPcm) {
    const Format stereo16{platform::kWaveFormatPcm, 2, 22050, 16};
    const Format mono8{platform::kWaveFormatPcm, 1, 11025, 8};
    const struct {
        const char* name;
        Bytes format;
        Format plain;
        bool raw;
    } cases[] = {
        {"16-bit stereo, front left and right", Extensible(stereo16, 16, 0x3), stereo16, false},
        {"8-bit mono, front centre", Extensible(mono8, 8, 0x4), mono8, false},
        {"16-bit stereo, 12 valid bits, no mask", Extensible(stereo16, 12, 0), stereo16, false},
        {"as a raw stream's header (an AVI sound)", Extensible(stereo16, 16, 0x3), stereo16, true},
    };
    const Bytes samples = Samples(3000);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        headless::Reset();
        const Bytes file =
            c.raw ? Writer{}.Raw(c.format).Raw(samples).bytes
                  : Riff("WAVE",
                         Writer{}.Raw(Chunk("fmt ", c.format)).Raw(Chunk("data", samples)).bytes);
        // The header is read by the test itself, because the raw case has to pass the record's
        // length of 40 while the RIFF cases pass 0.
        mAudioWAV& p = Load(file, false);
        ASSERT_EQ(p.ReadSoundHeader(c.raw ? static_cast<int>(c.format.size()) : 0), 1);
        ASSERT_EQ(p.Play(0, 1), 1);
        const Bytes opened = headless::OpenedWaveFormat();
        // The device must receive at least 18 bytes: the 16-byte record and the extra-size word,
        // which the check below expects to be 0.
        ASSERT_GE(opened.size(), 18u);
        EXPECT_EQ(Bytes(opened.begin(), opened.begin() + 16), FormatRecord(c.plain));
        EXPECT_EQ(LoadLE16(&opened[16]), 0) << "no extra bytes";
        RunUntilStopped();
        EXPECT_EQ(headless::PlayedWave(), samples);
        EXPECT_TRUE(headless::Reports().empty());
        player.reset();
    }
    // Reading this header succeeds, as Load expects; the refusal comes only when Play opens the
    // device. The tag stays 0xFFFE, which shows that the record was not rewritten as PCM.
    mAudioWAV& floats = Load(
        Riff("WAVE", Writer{}
                         .Raw(Chunk("fmt ", Extensible(Format{0, 1, 22050, 32}, 32, 0x4, false)))
                         .Raw(Chunk("data", samples))
                         .bytes));
    EXPECT_EQ(floats.Play(0, 1), 0);
    EXPECT_EQ(LoadLE16(floats.format), 0xFFFE);
}

// The file's own first bytes become the format record: "RI" lands in the tag and "FF" in the
// channel count, giving 0x4646. Reading still returns 1, since the values are not judged at this
// point.
TEST_F(WavTest, FileOfAnotherRiffFormIsARawStream) {
    mAudioWAV& p = Load(Riff("AVI ", Samples(40)), false);
    ASSERT_EQ(p.ReadSoundHeader(0), 1);
    EXPECT_EQ(p.audioFormat->dataBytes, 0xFFFFFFFFu);
    EXPECT_EQ(p.audioFormat->channels, static_cast<uint32_t>('F' | 'F' << 8))
        << "the first 16 bytes";
}

// ---- Playback -------------------------------------------------------------------------------

TEST_F(WavTest, PlaysTheDataOnceAndCloses) {
    const Bytes samples = Samples(40000);
    mAudioWAV& p = Load(Wave(samples));
    ASSERT_EQ(p.Play(0, 1), 1);
    EXPECT_EQ(p.deviceInfo->playing, 1);
    EXPECT_EQ(headless::LiveWindows(), 1u);
    EXPECT_EQ(headless::OpenedWaveFormat(), Writer{}.Raw(FormatRecord(Format{})).U16(0).bytes);
    EXPECT_EQ(headless::WaveState().queued, 2) << "two buffers in flight";

    Run(500);  // about half of it
    EXPECT_EQ(p.deviceInfo->playing, 1);
    // After 500 ms the device has played about 22050 bytes, but only the first buffer is finished.
    // The position moves by whole returned buffers, so it stays at 16384 until the second one ends
    // at about 743 ms.
    EXPECT_EQ(p.deviceInfo->position, 16384) << "counts what the device handed back";

    RunUntilStopped();
    EXPECT_EQ(headless::PlayedWave(), samples);
    EXPECT_EQ(p.deviceInfo->position, 0);
    EXPECT_EQ(headless::LiveWindows(), 0u);
    EXPECT_EQ(headless::WaveState().opened, 0);

    // Finished, it plays again from the beginning.
    headless::ClearPlayedWave();
    ASSERT_EQ(p.Play(0, 1), 1);
    RunUntilStopped();
    EXPECT_EQ(headless::PlayedWave(), samples);
    EXPECT_TRUE(headless::Reports().empty());
}

TEST_F(WavTest, ShortSoundsGetFewerBuffers) {
    struct Case {
        size_t bytes;
        int64_t buffers;
    };
    // The ring is sized from the data: one 16384-byte buffer if everything fits in it, otherwise
    // two. One byte more than a buffer is enough to need the second, and 100000 bytes still get no
    // more than two.
    for (const Case c : {Case{100, 1}, Case{16384, 1}, Case{16385, 2}, Case{100000, 2}}) {
        SCOPED_TRACE(c.bytes);
        headless::Reset();
        const Bytes samples = Samples(c.bytes);
        mAudioWAV& p = Load(Wave(samples));
        const int64_t before = headless::AllocationCount();
        ASSERT_EQ(p.Play(0, 1), 1);
        EXPECT_EQ(headless::AllocationCount() - before, c.buffers);
        RunUntilStopped();
        EXPECT_EQ(headless::PlayedWave(), samples);
        player.reset();
    }
}

TEST_F(WavTest, PlayCountRepeatsPassesBackToBack) {
    struct Case {
        size_t bytes;
        int count;
    };
    // The sizes cover a pass shorter than a buffer, a pass that ends partway through one and a
    // pass that fills one exactly. The played bytes must join up without padding or a gap at the
    // seams.
    for (const Case c : {Case{1000, 3}, Case{40000, 2}, Case{16384, 2}}) {
        SCOPED_TRACE(c.bytes);
        headless::Reset();
        const Bytes samples = Samples(c.bytes);
        mAudioWAV& p = Load(Wave(samples));
        ASSERT_EQ(p.Play(0, c.count), 1);
        RunUntilStopped();
        Bytes expected;
        for (int i = 0; i < c.count; ++i) {
            expected.insert(expected.end(), samples.begin(), samples.end());
        }
        EXPECT_EQ(headless::PlayedWave(), expected);
        player.reset();
    }
}

TEST_F(WavTest, PlayCountZeroRepeatsUntilStopped) {
    const Bytes samples = Samples(3000);
    mAudioWAV& p = Load(Wave(samples));
    ASSERT_EQ(p.Play(0, 0), 1);
    // 2000 ms at 44100 bytes a second is 88200 bytes, or 29.4 passes of 3000. The check below asks
    // for only 20, so it does not depend on exact buffer timing.
    Run(2000);  // some 29 passes of 68 ms
    ASSERT_EQ(p.deviceInfo->playing, 1);
    const Bytes& played = headless::PlayedWave();
    ASSERT_GE(played.size(), 20 * samples.size());
    for (size_t i = 0; i < played.size(); ++i) {
        ASSERT_EQ(played[i], samples[i % samples.size()]) << "at " << i;
    }
    EXPECT_EQ(p.Stop(), 1);
    EXPECT_EQ(p.deviceInfo->playing, 0);
    EXPECT_EQ(p.deviceInfo->position, 0);
    EXPECT_EQ(headless::WaveState().opened, 0);
    // The notices of the buffers the reset handed back go nowhere.
    EXPECT_EQ(headless::PumpMessages(1000), 0);
}

// The seek and the length are both given in the current time format, and the expected range is in
// bytes. At 44100 bytes a second, 500 ms is byte 22050 and 100 ms is 4410 bytes; 100 samples are
// 200 bytes. A length of 9000 ms from byte 66150 is cut off at the end of the data, byte 88200.
TEST_F(WavTest, LengthAndPositionSelectWhatIsPlayed) {
    const Bytes samples = Samples(44100 * 2);  // two seconds of 22050 Hz 16-bit mono
    struct Case {
        const char* name;
        int timeFormat;
        int seek;  // in the time format
        int expectSeek;
        int length;
        size_t from, to;  // bytes expected
    };
    const Case cases[] = {
        {"500 ms on, 100 ms", kTimeMilliseconds, 500, 500, 100, 22050, 22050 + 4410},
        {"length beyond the end", kTimeMilliseconds, 1500, 1500, 9000, 66150, 88200},
        {"bytes", kTimeBytes, 300, 300, 1000, 300, 1300},
        {"samples", kTimeSamples, 100, 100, 50, 200, 300},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        headless::Reset();
        mAudioWAV& p = Load(Wave(samples));
        p.SetTimeFormat(c.timeFormat);
        EXPECT_EQ(p.SeekSound(c.seek, 0), c.expectSeek);
        ASSERT_EQ(p.Play(c.length, 1), 1);
        RunUntilStopped();
        EXPECT_EQ(headless::PlayedWave(), Bytes(samples.begin() + c.from, samples.begin() + c.to));
        player.reset();
    }
}

// 100000 ms * 44100 bytes a second is 4410000000, above the 32-bit limit of 4294967295, although
// the result after dividing by 1000 is only 4410000. The conversions need a 64-bit intermediate,
// or both the seek and the play length come out wrong.
TEST_F(WavTest, LongSoundsMeasureSeekAndPlayInMilliseconds) {
    // Two minutes of 44.1 kHz 8-bit mono: 100 s lie past what 32-bit products can reach.
    const Format f{platform::kWaveFormatPcm, 1, 44100, 8};
    const Bytes samples = Samples(44100 * 120);
    mAudioWAV& p = Load(Wave(samples, f));
    EXPECT_EQ(p.audioFormat->lengthMs, 120000u);
    p.SetTimeFormat(kTimeMilliseconds);
    EXPECT_EQ(p.SeekSound(100000, 0), 100000);
    EXPECT_EQ(p.deviceInfo->position, 4410000);

    p.SeekSound(0, 0);
    // SetBuffering takes its size in the time format too, so 1000 means 1000 ms here, or 44100
    // bytes a buffer.
    p.SetBuffering(1000, 4);  // one-second buffers keep the run short
    ASSERT_EQ(p.Play(100000, 1), 1);
    RunUntilStopped();
    EXPECT_EQ(headless::PlayedWave().size(), 4410000u);
    EXPECT_TRUE(headless::PlayedWave() == Bytes(samples.begin(), samples.begin() + 4410000));
}

// Whence 0 counts from the start, 1 from the current position and 2 backwards from the end, so 200
// from the end of 1000 bytes is 800. SelectTrack returns 0 and moves the position back to the
// start.
TEST_F(WavTest, SeekSoundMovesByWhence) {
    mAudioWAV& p = Load(Wave(Samples(1000)));
    p.SetTimeFormat(kTimeBytes);
    EXPECT_EQ(p.SeekSound(100, 0), 100);
    EXPECT_EQ(p.SeekSound(50, 1), 150);
    EXPECT_EQ(p.SeekSound(200, 2), 800);
    EXPECT_EQ(p.SeekSound(7, 9), 800) << "unknown whence keeps the position";
    EXPECT_EQ(p.SelectTrack(3), 0);
    EXPECT_EQ(p.deviceInfo->position, 0);

    // Nothing left from the end of the data: nothing starts.
    p.SeekSound(0, 2);
    EXPECT_EQ(p.Play(0, 1), 0);
    EXPECT_EQ(headless::LiveWindows(), 0u);
}

// No time format is set, so this also fixes milliseconds as the default: 500 ms at 44100 bytes a
// second is byte 22050.
TEST_F(WavTest, SeekSoundReadsTheHeaderWhenNeeded) {
    mAudioWAV& p = Load(Wave(Samples(44100)), false);
    EXPECT_EQ(p.SeekSound(500, 0), 500);
    EXPECT_EQ(p.deviceInfo->position, 22050);
}

TEST_F(WavTest, PauseStopAndPlayWhilePlaying) {
    const Bytes samples = Samples(40000);
    mAudioWAV& p = Load(Wave(samples));
    EXPECT_EQ(p.Pause(), 0) << "not playing";
    EXPECT_EQ(p.Stop(), 1) << "not playing";
    // Stop on an idle player reports success without touching the device.
    EXPECT_EQ(headless::WaveState().resets, 0);

    ASSERT_EQ(p.Play(0, 1), 1);
    EXPECT_EQ(p.Play(0, 1), 0) << "already playing";
    EXPECT_EQ(p.SeekSound(0, 0), 0) << "no seeking while playing";
    EXPECT_EQ(headless::WaveState().writes, 2);

    Run(400);
    ASSERT_EQ(p.Pause(), 1);
    // A second Pause succeeds and leaves the player paused; it does not toggle.
    EXPECT_EQ(p.Pause(), 1);
    EXPECT_EQ(p.deviceInfo->paused, 1);
    const size_t before = headless::PlayedWave().size();
    Run(5000);
    EXPECT_EQ(headless::PlayedWave().size(), before) << "a paused device plays nothing";
    EXPECT_EQ(p.deviceInfo->playing, 1);

    // Play on a paused player continues the current pass instead of starting a new one, as the
    // full data heard exactly once shows below.
    EXPECT_EQ(p.Play(0, 1), 1) << "resumes";
    EXPECT_EQ(p.deviceInfo->paused, 0);
    RunUntilStopped();
    EXPECT_EQ(headless::PlayedWave(), samples);
}

// The clock never moves, so both queued buffers are still unplayed when Stop is called. They have
// to come back from the paused device with nothing heard.
TEST_F(WavTest, StopWhilePausedReturnsEverything) {
    mAudioWAV& p = Load(Wave(Samples(40000)));
    ASSERT_EQ(p.Play(0, 1), 1);
    ASSERT_EQ(p.Pause(), 1);
    EXPECT_EQ(p.Stop(), 1);
    EXPECT_EQ(p.deviceInfo->playing, 0);
    EXPECT_EQ(p.deviceInfo->paused, 0);
    EXPECT_EQ(headless::WaveState().queued, 0);
    EXPECT_TRUE(headless::PlayedWave().empty());
}

// Play count 0 makes sure the sound cannot have ended by itself before the player is destroyed. No
// message may be left for the destroyed player's window.
TEST_F(WavTest, DestroyingAPlayingPlayerStopsIt) {
    Load(Wave(Samples(40000)));
    ASSERT_EQ(player->Play(0, 0), 1);
    Run(100);
    player.reset();  // TearDown checks device, window and blocks
    EXPECT_EQ(headless::PumpMessages(1000), 0);
    EXPECT_TRUE(headless::Reports().empty()) << "the file was closed, not left open";
}

TEST_F(WavTest, TwoPlayersEachGetTheirOwnNotices) {
    const Bytes first = Samples(20000, 1);
    const Bytes second = Samples(30000, 2);
    mAudioWAV& a = Load(Wave(first));
    auto b = std::make_unique<mAudioWAV>();
    // The second file needs its own name, since writing to the default one would overwrite the
    // file that the first player has open.
    const std::string other = Write(Wave(second), "other.wav");
    ASSERT_TRUE(b->OpenFile(other.c_str()));
    ASSERT_EQ(a.Play(0, 1), 1);
    // No header was read for this player, so Play has to read it before starting.
    ASSERT_EQ(b->Play(0, 1), 1);
    EXPECT_EQ(headless::LiveWindows(), 2u);
    for (int t = 0; t < 2000 && (a.deviceInfo->playing || b->deviceInfo->playing); t += 10) {
        headless::AdvanceClock(10);
        headless::PumpMessages(1000);
    }
    EXPECT_EQ(a.deviceInfo->playing, 0);
    EXPECT_EQ(b->deviceInfo->playing, 0);
    // The headless device records both streams in one place, so only the total size is compared
    // and not the contents.
    EXPECT_EQ(headless::PlayedWave().size(), first.size() + second.size());
}

TEST_F(WavTest, SetBufferingShapesTheNextRing) {
    const Bytes samples = Samples(20000);
    mAudioWAV& p = Load(Wave(samples));
    // The 4410 bytes become 4412, the next multiple of 4.
    p.SetBuffering(100, 3);  // 100 ms of 22050 Hz 16-bit mono: 4410 bytes, rounded up
    EXPECT_EQ(p.bufferSize, 4412);
    EXPECT_EQ(p.bufferCount, 3);
    const int64_t before = headless::AllocationCount();
    ASSERT_EQ(p.Play(0, 1), 1);
    EXPECT_EQ(headless::AllocationCount() - before, 3);

    // Changed while playing, the sizes wait for the next ring: buffers are never overfilled.
    p.SetTimeFormat(kTimeBytes);
    // The ring in use has three buffers of 4412 bytes, and 20000 bytes do not fit in it, so it
    // must be refilled after this call. Refilling with the new size of 65536 would write far past
    // the end of a buffer, which is why the running ring keeps its own size.
    p.SetBuffering(65536, 1);
    RunUntilStopped();
    EXPECT_EQ(headless::PlayedWave(), samples);
}

// QueueNextBuffer returns 1 if the device still holds the whole ring and 0 otherwise. A 0 does not
// prove that anything was queued, as the last call with no data left shows.
TEST_F(WavTest, WithoutAutoQueueTheCallerFillsTheRing) {
    const Bytes samples = Samples(3000);
    mAudioWAV& p = Load(Wave(samples));
    p.autoQueue = 0;
    p.SetTimeFormat(kTimeBytes);
    p.SetBuffering(1000, 2);
    ASSERT_EQ(p.Play(0, 1), 1);
    EXPECT_EQ(headless::WaveState().writes, 0) << "nothing queued by Play";
    EXPECT_EQ(p.QueueNextBuffer(600), 0);
    EXPECT_EQ(p.QueueNextBuffer(0), 0);  // a whole buffer
    EXPECT_EQ(p.QueueNextBuffer(0), 1) << "both buffers are with the device";
    // In 20 ms the device plays about 882 bytes, enough to finish the 600-byte buffer but not the
    // 1000-byte one behind it.
    Run(20);  // 600 bytes last 14 ms, 1000 bytes 23 ms
    EXPECT_EQ(p.deviceInfo->position, 600) << "notices only count what came back";
    EXPECT_EQ(headless::WaveState().queued, 1);
    EXPECT_EQ(p.QueueNextBuffer(5000), 0);  // capped at the buffer's size
    EXPECT_EQ(p.QueueNextBuffer(0), 1);
    // The 2600 bytes queued so far run out within this time. The player has to stay active with an
    // empty ring, because 400 bytes of the sound are still to be queued.
    Run(100);
    EXPECT_EQ(p.QueueNextBuffer(0), 0);
    RunUntilStopped();
    EXPECT_EQ(headless::PlayedWave(), samples);
    EXPECT_EQ(p.QueueNextBuffer(0), 0) << "nothing left";
}

// ---- Device and volume ------------------------------------------------------------------------

TEST_F(WavTest, ProbesTheDevice) {
    using headless::WaveDeviceSetup;
    struct Case {
        const char* name;
        WaveDeviceSetup setup;
        uint32_t kind;
        int32_t deviceId, bestRate, bestBits, bestChannels, volumeCaps;
        uint16_t left, right;
    };
    // The four letters packed with the first in the lowest byte; deviceKind holds this for a wave
    // device and 0 if there is none.
    const uint32_t wave = 'W' | 'A' << 8 | 'V' << 16 | static_cast<uint32_t>('E') << 24;
    const uint32_t both = platform::kWaveCapsVolume | platform::kWaveCapsLRVolume;
    const Case cases[] = {
        {"every format",
         {1, 0x0FFF, both, true, true, 0x12345678},
         wave,
         -1,
         44100,
         16,
         2,
         3,
         0x5678,
         0x1234},
        {"8-bit only",
         {1, platform::kWaveFormat1M08 | platform::kWaveFormat2S08, both, true, true, 0x12345678},
         wave,
         -1,
         22050,
         8,
         2,
         3,
         0x5678,
         0x1234},
        {"one level",
         {1, platform::kWaveFormat4M16, platform::kWaveCapsVolume, true, true, 0x12345678},
         wave,
         -1,
         44100,
         16,
         1,
         1,
         0x5678,
         0x5678},
        {"no volume", {1, 0, 0, true, true, 0x12345678}, wave, -1, 0, 0, 0, 0, 0, 0},
        {"mapper silent",
         {1, platform::kWaveFormat1M16, both, false, true, 0x00010002},
         wave,
         0,
         11025,
         16,
         1,
         3,
         2,
         1},
        {"no answer", {2, 0x0FFF, both, true, false, 0x12345678}, wave, 0, 0, 0, 0, 0, 0, 0},
        {"no device", {0, 0x0FFF, both, true, true, 0x12345678}, 0, 0, 0, 0, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        headless::Reset();
        headless::SetWaveDevices(c.setup);
        mAudioWAV p;
        const AudioDeviceInfo& d = *p.deviceInfo;
        EXPECT_EQ(d.deviceKind, c.kind);
        EXPECT_EQ(d.deviceCount, static_cast<int32_t>(c.setup.deviceCount));
        EXPECT_EQ(d.deviceId, c.deviceId);
        EXPECT_EQ(d.bestRate, c.bestRate);
        EXPECT_EQ(d.bestBits, c.bestBits);
        EXPECT_EQ(d.bestChannels, c.bestChannels);
        EXPECT_EQ(d.volumeCaps, c.volumeCaps);
        EXPECT_EQ(d.leftVolume, c.left);
        EXPECT_EQ(d.rightVolume, c.right);
        EXPECT_EQ(d.trackCount, 1);
        EXPECT_EQ(d.currentTrack, 0);
        if (c.kind == 0) {
            EXPECT_EQ(p.SetVolume(100, 100), 0) << "no device to set";
        }
    }
}

// Levels are cut to 16 bits, so 0x11000 becomes 0x1000. The device gets right and left packed as
// 0x30001000, or with a single level the mean, (0x1000 + 0x3000) / 2 = 0x2000. Without a volume
// control the call returns 0, the device value is left alone and the stored levels stay 0.
TEST_F(WavTest, SetVolumeFollowsTheDevicesControls) {
    struct Case {
        const char* name;
        uint32_t support;
        int result;
        uint32_t deviceVolume;
        uint16_t left, right;
    };
    const Case cases[] = {
        {"left and right", platform::kWaveCapsVolume | platform::kWaveCapsLRVolume, 1, 0x30001000,
         0x1000, 0x3000},
        {"one level: the mean", platform::kWaveCapsVolume, 1, 0x2000, 0x2000, 0x2000},
        {"no control", 0, 0, 0xFFFFFFFF, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        headless::Reset();
        headless::WaveDeviceSetup setup;
        setup.support = c.support;
        headless::SetWaveDevices(setup);
        mAudioWAV p;
        EXPECT_EQ(p.SetVolume(0x11000, 0x3000), c.result) << "levels are 16-bit";
        EXPECT_EQ(headless::WaveVolume(), c.deviceVolume);
        EXPECT_EQ(p.deviceInfo->leftVolume, c.left);
        EXPECT_EQ(p.deviceInfo->rightVolume, c.right);
    }
}

// ---- Failures -------------------------------------------------------------------------------

TEST_F(WavTest, PlaybackFailuresLeaveNothingBehind) {
    struct Case {
        const char* name;
        void (*arrange)(mAudioWAV&);
        std::vector<Seen> reports;
    };
    const Case cases[] = {
        {"no device", [](mAudioWAV& p) { p.deviceInfo->deviceKind = 0; }, {}},
        {"device refuses", [](mAudioWAV&) { headless::FailWaveOpen(true); }, {}},
        {"no memory for the first buffer", [](mAudioWAV&) { headless::FailAllocation(1); }, {}},
        {"no memory for the second buffer", [](mAudioWAV&) { headless::FailAllocation(2); }, {}},
        {"header cannot be prepared", [](mAudioWAV&) { headless::FailWavePrepare(true); }, {}},
        {"no notice window",
         [](mAudioWAV&) {
             // A window procedure that answers the create message with -1 makes the creation fail.
             // Registering it under the class name "mAudio" makes it handle the window that Play
             // creates.
             platform::RegisterWindowClass(
                 windowModule, "mAudio",
                 [](platform::Window*, uint32_t message, uintptr_t, intptr_t) -> intptr_t {
                     return message == platform::kMsgCreate ? -1 : 0;
                 });
         },
         {{"mAudioWAV", "Bad ProgInst Value", platform::kIconStop}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        headless::Reset();
        mAudioWAV& p = Load(Wave(Samples(40000)));
        // The count is taken after loading, because the player already holds memory for the format
        // record. A failed Play must return to this count, not to zero.
        const int64_t blocks = headless::LiveBlocks();
        // The failure is armed only after Load, so that it hits an allocation or device call made
        // by Play and not one made while opening the file.
        c.arrange(p);
        EXPECT_EQ(p.Play(0, 1), 0);
        headless::FailAllocation(0);
        EXPECT_EQ(Reports(), c.reports);
        EXPECT_EQ(p.deviceInfo->playing, 0);
        EXPECT_EQ(headless::LiveBlocks(), blocks);
        EXPECT_EQ(headless::LiveWindows(), 0u);
        EXPECT_EQ(headless::WaveState().opened, 0);
        EXPECT_EQ(headless::WaveState().prepared, 0);
        player.reset();
    }
}

TEST_F(WavTest, RefusedPauseKeepsPlaying) {
    mAudioWAV& p = Load(Wave(Samples(40000)));
    ASSERT_EQ(p.Play(0, 1), 1);
    headless::FailWavePause(true);
    EXPECT_EQ(p.Pause(), 0);
    EXPECT_EQ(p.deviceInfo->playing, 1);
    EXPECT_EQ(p.deviceInfo->paused, 0);
    EXPECT_FALSE(headless::WaveState().paused);
    RunUntilStopped();
}

// A header is prepared for each queued buffer, so the first two play and the third fails. Playback
// must then end after 2 * 16384 bytes instead of waiting for data that will not be queued.
TEST_F(WavTest, PrepareFailingMidwayEndsWithWhatWasQueued) {
    const Bytes samples = Samples(100000);
    mAudioWAV& p = Load(Wave(samples));
    ASSERT_EQ(p.Play(0, 1), 1);
    headless::FailWavePrepare(true);
    RunUntilStopped();
    EXPECT_EQ(headless::PlayedWave(), Bytes(samples.begin(), samples.begin() + 2 * 16384));
}

// A missing or cut-off chunk fails quietly, while a malformed format record, a short read or lack
// of memory is reported with a stop icon. In either case no format memory may be left behind.
TEST_F(WavTest, HeaderFailures) {
    struct Case {
        const char* name;
        Bytes file;
        int failAllocation;
        std::vector<Seen> reports;  // "<path>" stands for the file's path
    };
    const Bytes fmt = Chunk("fmt ", FormatRecord(Format{}));
    const Case cases[] = {
        {"no fmt chunk", Riff("WAVE", Chunk("data", Samples(10))), 0, {}},
        {"no data chunk", Riff("WAVE", fmt), 0, {}},
        {"data after the form's end",
         Writer{}
             .Tag("RIFF")
             .U32(4 + 24)
             .Tag("WAVE")
             .Raw(fmt)
             .Raw(Chunk("data", Samples(10)))
             .bytes,
         0,
         {}},
        {"truncated form",
         Bytes{'R', 'I', 'F', 'F', 100, 0, 0, 0, 'W', 'A', 'V', 'E', 'f', 'm'},
         0,
         {}},
        {"fmt shorter than its fields",
         Riff("WAVE",
              Writer{}.Raw(Chunk("fmt ", Samples(14))).Raw(Chunk("data", Samples(10))).bytes),
         0,
         {{"mAudioWAV", "Bad chunk type:<path>", platform::kIconStop}}},
        {"fmt beyond the file",
         Writer{}
             .Tag("RIFF")
             .U32(1000)
             .Tag("WAVE")
             .Tag("fmt ")
             .U32(500)
             .Raw(FormatRecord(Format{}))
             .bytes,
         0,
         {{"mAudioWAV", "File read error:<path>", platform::kIconStop}}},
        {"no memory for the format",
         Wave(Samples(10)),
         1,
         {{"mAudioWAV", "Out of memory", platform::kIconStop}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        headless::Reset();
        // The header is left unread so that the allocation failure armed next counts from
        // ReadSoundHeader itself. A count of 0 arms nothing.
        mAudioWAV& p = Load(c.file, false);
        headless::FailAllocation(c.failAllocation);
        EXPECT_EQ(p.ReadSoundHeader(0), 0);
        headless::FailAllocation(0);
        std::vector<Seen> expected = c.reports;
        for (Seen& s : expected) {
            if (auto at = s.text.find("<path>"); at != std::string::npos) {
                // Messages carry at most the first 40 characters of the path, so the expected text
                // is cut the same way; 6 is the length of the marker.
                s.text.replace(at, 6, path.substr(0, 40));
            }
        }
        EXPECT_EQ(Reports(), expected);
        EXPECT_EQ(p.formatMemory, nullptr);
        player.reset();
    }
}

TEST_F(WavTest, ClosedFileHasNoHeaderAndWritingHeadersIsNotImplemented) {
    mAudioWAV p;
    EXPECT_EQ(p.ReadSoundHeader(0), 0);
    EXPECT_EQ(p.Play(0, 1), 0);
    EXPECT_TRUE(headless::Reports().empty());
    EXPECT_EQ(p.WriteSoundHeader(0), 0);
    EXPECT_EQ(Reports(),
              (std::vector<Seen>{{"mAudioWAV", "Not implemented", platform::kIconStop}}));
}

// The data chunk claims 0xFFFFFFF0 bytes but only 5000 follow. This is a warning and not a
// failure: the header is accepted and dataBytes is reduced to what the file holds. Playing twice
// shows that the second pass starts after those 5000 bytes.
TEST_F(WavTest, DataBeyondTheFileIsReportedAndCutShort) {
    const Bytes samples = Samples(5000);
    const Bytes file = Riff("WAVE", Writer{}
                                        .Raw(Chunk("fmt ", FormatRecord(Format{})))
                                        .Tag("data")
                                        .U32(0xFFFFFFF0u)
                                        .Raw(samples)
                                        .bytes);
    mAudioWAV& p = Load(file, false);
    ASSERT_EQ(p.ReadSoundHeader(0), 1);
    EXPECT_EQ(Reports(), (std::vector<Seen>{{"mAudioWAV", "File read error:" + path.substr(0, 40),
                                             platform::kIconExclamation}}));
    EXPECT_EQ(p.audioFormat->dataBytes, samples.size());
    ASSERT_EQ(p.Play(0, 2), 1);
    RunUntilStopped();
    Bytes twice = samples;
    twice.insert(twice.end(), samples.begin(), samples.end());
    EXPECT_EQ(headless::PlayedWave(), twice);
}

TEST_F(WavTest, ReadErrorPlaysAnEmptyBufferAndGoesOn) {
    const Bytes samples = Samples(40000);
    mAudioWAV& p = Load(Wave(samples));
    // Armed after Load has read the header, so the first read of samples is the one that fails.
    headless::FailDiskRead(1);
    ASSERT_EQ(p.Play(0, 1), 1);
    RunUntilStopped();
    EXPECT_EQ(Reports(), (std::vector<Seen>{{"mFile", "File read error:" + path.substr(0, 40),
                                             platform::kIconStop}}));
    // The first buffer queued came back empty; the rest of the pass is there.
    EXPECT_EQ(headless::PlayedWave(), Bytes(samples.begin() + 16384, samples.end()));
}

TEST_F(WavTest, MemoryBlockCannotBePlayed) {
    // Declared before the player, so the block outlives it.
    const Bytes file = Wave(Samples(100));
    mAudioWAV p;
    ASSERT_TRUE(p.OpenMemory(file.data(), static_cast<int32_t>(file.size())));
    EXPECT_EQ(p.ReadSoundHeader(0), 1);
    EXPECT_EQ(p.Play(0, 1), 0);
    EXPECT_TRUE(headless::Reports().empty());
}

TEST_F(WavTest, SamplesReadAndWrittenInTheTimeFormat) {
    const Bytes samples = Samples(1000);
    mAudioWAV& p = Load(Wave(samples));
    p.SetTimeFormat(kTimeSamples);
    uint8_t buffer[64] = {};
    // Reading the header leaves the file position elsewhere, so it is moved to the first sample.
    // Seek works in file bytes, unlike SeekSound.
    p.Seek(p.dataOffset, 0);
    // The count goes in as samples and the result comes back as bytes: 10 samples of 16 bits are
    // 20 bytes.
    EXPECT_EQ(p.ReadSamples(buffer, 10), 20);
    EXPECT_EQ(Bytes(buffer, buffer + 20), Bytes(samples.begin(), samples.begin() + 20));
}

}  // namespace
