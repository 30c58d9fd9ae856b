// The AVI reader over small movies written field by field: 4 x 3 run-length frames, each
// either a fill of the whole picture or one pixel painted over the frame before, so the
// picture after any sequence of frames can be worked out and a frame decoded out of order
// shows.
#include "images/avi.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/bounded_reader.h"
#include "platform/headless/headless.h"
#include "tests/support/byte_writers.h"

namespace {

using testbytes::Bytes;
using testbytes::Chunk;
using testbytes::List;
using testbytes::Writer;

// A row of four 8-bit pixels is exactly one 32-bit word, so uncompressed frames of this width need
// no padding at the end of their rows.
constexpr int32_t kWidth = 4;
constexpr int32_t kHeight = 3;

// A frame: value painted over the whole picture, or at one pixel (x, line from the top).
struct FrameOp {
    // When set, the value covers the whole picture and x and y are not looked at. Such a frame
    // does not depend on what came before it, which makes it fit to be a key frame.
    bool fill;
    uint8_t value;
    int x = 0;
    int y = 0;
};
FrameOp Fill(uint8_t v) {
    return FrameOp{true, v};
}
FrameOp Pixel(int x, int y, uint8_t v) {
    return FrameOp{false, v, x, y};
}

// The run-length data of a frame (lines are stored from the bottom).
Bytes Encode(const FrameOp& op) {
    Bytes out;
    if (op.fill) {
        for (int line = 0; line < kHeight; ++line) {
            // A run of four pixels of the value, then 0 0, which ends the line. Three of these
            // cover the picture.
            out.insert(out.end(), {static_cast<uint8_t>(kWidth), op.value, 0, 0});
        }
    } else {
        const int line = kHeight - 1 - op.y;
        // The command 0 2 moves right and up from the current position. As it comes first, the
        // position is still the bottom left corner, and the distances equal the coordinates.
        // Pixel(3, 2, 6) becomes 0 2 3 0 1 6. Pixels that are skipped keep their value from the
        // frame before.
        out.insert(out.end(),
                   {0, 2, static_cast<uint8_t>(op.x), static_cast<uint8_t>(line), 1, op.value});
    }
    // The pair 0 1 ends the picture, after a fill as after a single pixel.
    out.insert(out.end(), {0, 1});
    return out;
}

// The picture the frames leave, from the top, one hex digit per pixel, rows split by '|'.
std::string Expected(const std::vector<FrameOp>& ops, size_t through) {
    // The picture starts as zeros, which shows where a sequence does not begin with a fill.
    uint8_t px[kHeight][kWidth] = {};
    // Replays the operations from the start up to and including frame through, without any
    // seeking, so the result is independent of how the reader reached the frame. An index past the
    // end stops at the last operation.
    for (size_t k = 0; k <= through && k < ops.size(); ++k) {
        const FrameOp& op = ops[k];
        for (int y = 0; y < kHeight; ++y) {
            for (int x = 0; x < kWidth; ++x) {
                if (op.fill || (x == op.x && y == op.y)) {
                    px[y][x] = op.value;
                }
            }
        }
    }
    std::string s;
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            // One digit shows the low four bits, so the values in a test should stay below 16: 17
            // would look the same as 1.
            s += "0123456789ABCDEF"[px[y][x] & 15];
        }
        s += y + 1 < kHeight ? "|" : "";
    }
    return s;
}

// Gives a part of a bitmap in the notation of Expected, so the two can be compared as strings. It
// starts at topRow and goes down by rowStep, which works for either row order in memory. The part
// must lie inside the bitmap, since nothing is clipped here.
std::string Picture(const mBitmap& b, int32_t x0 = 0, int32_t y0 = 0, int32_t w = kWidth,
                    int32_t h = kHeight) {
    std::string s;
    for (int32_t y = y0; y < y0 + h; ++y) {
        for (int32_t x = x0; x < x0 + w; ++x) {
            s += "0123456789ABCDEF"[b.format.topRow[y * b.format.rowStep + x] & 15];
        }
        s += y + 1 < y0 + h ? "|" : "";
    }
    return s;
}

// Builds a stream format as a 40-byte bitmap header followed by its colour table. Compression 1 is
// 8-bit run-length data and 0 is uncompressed. A negative height keeps its bit pattern through the
// cast and means rows stored from the top. With colors 0 no table follows the header.
Bytes VideoFormat(int32_t width, int32_t height, uint32_t compression = 1, uint16_t bits = 8,
                  int colors = 16) {
    Writer w;
    w.U32(40).U32(static_cast<uint32_t>(width)).U32(static_cast<uint32_t>(height));
    w.U16(1).U16(bits).U32(compression);
    w.U32(0).U32(0).U32(0);                       // image size, resolution
    w.U32(static_cast<uint32_t>(colors)).U32(0);  // colours used, important
    for (int i = 0; i < colors; ++i) {
        // Entries are stored blue, green, red, reserved. The three ramps differ so that swapped
        // components show: entry 3 is blue 48, green 3, red 252. With 16 colours the blue ramp
        // ends at 240 and still fits its byte.
        w.bytes.insert(w.bytes.end(), {static_cast<uint8_t>(i * 16), static_cast<uint8_t>(i),
                                       static_cast<uint8_t>(255 - i), 0});
    }
    return w.bytes;
}

Bytes SoundFormat(uint32_t rate, uint16_t bits, uint16_t channels) {
    // Bytes per sample frame: one for 8-bit mono, four for 16-bit stereo. The byte rate in the
    // format is this times the sample rate, so 22050 Hz in 8-bit mono is 22050 bytes per second.
    const uint32_t align = channels * bits / 8u;
    return Writer{}
        .U16(1)
        .U16(channels)
        .U32(rate)
        .U32(rate * align)
        .U16(align)
        .U16(bits)
        .U16(0)
        .bytes;
}

// What the builder writes into one stream's header and format. The defaults describe a run-length
// video stream that fits the movie; tests change single fields to reach one behaviour of the
// reader at a time.
struct Stream {
    const char* type = "vids";
    const char* handler = "MRLE";
    uint16_t priority = 0;
    uint32_t initialFrames = 0;
    uint32_t length = 0;
    uint32_t suggested = 0;
    Bytes format = VideoFormat(kWidth, kHeight);
};

Stream Audio(uint16_t priority = 0, uint32_t length = 200) {
    Stream s;
    s.type = "auds";
    // A tag takes four bytes, so a stream without a handler code spells out four zeros.
    s.handler = "\0\0\0\0";
    s.priority = priority;
    s.length = length;
    s.format = SoundFormat(22050, 8, 1);
    return s;
}

Bytes StreamHeader(const Stream& s) {
    Writer w;
    w.Tag(s.type).Tag(s.handler);
    w.U32(0);                  // flags
    w.U16(s.priority).U16(0);  // priority, language
    w.U32(s.initialFrames);
    // Rate over scale gives 15 frames per second. Sound streams get the same pair; their playing
    // time is expected to follow from the sample rate in the format instead, as 2205 samples at
    // 22050 Hz make 100 ms.
    w.U32(1).U32(15);  // scale, rate
    w.U32(0).U32(s.length).U32(s.suggested);
    w.U32(0xFFFFFFFF).U32(0);                  // quality, sample size
    w.U16(0).U16(0).U16(kWidth).U16(kHeight);  // frame rectangle
    return w.bytes;
}

// Describes a movie and writes it as bytes. Tests add chunks with Frame and Append, adjust fields,
// then call Build, which leaves the movie unchanged, so a copy can be altered to give a variant.
// Fields that default to -1 are worked out from the contents; setting them makes the header
// disagree with the data.
struct Movie {
    uint32_t microseconds = 66666;
    // Bit 0x10 says that the file has an index. It does not follow the index field below, so a
    // movie can claim an index it lacks.
    uint32_t flags = 0x10;
    int32_t frames = -1;  // -1: the number of video chunks of stream 0
    // Wider than the 32-bit field it fills, so that 0xFFFFFFFF can be written as a count while -1
    // still means the true number of streams.
    int64_t streamCount = -1;
    int32_t width = kWidth;
    int32_t height = kHeight;
    std::vector<Stream> streams{Stream{}};
    Bytes movi;  // the chunks after the list's type
    bool index = true;
    int keyEvery = 1;
    bool absoluteOffsets = false;
    // Limits how many chunks the index lists; the default lists them all. A smaller number gives
    // an index that ends before the movie does.
    size_t indexEntries = SIZE_MAX;
    int32_t videoChunks = 0;

    Movie& Frame(const FrameOp& op, const char* id = "00dc") {
        Append(Chunk(id, Encode(op)));
        // Counts stream 0 alone, since the header's frame count comes from here. Append does not
        // look into the bytes it is given, so a test that adds video chunks through it, or inside
        // a list, must raise videoChunks itself.
        if (std::strncmp(id, "00", 2) == 0) {
            videoChunks += 1;
        }
        return *this;
    }
    Movie& Append(const Bytes& bytes) {
        movi.insert(movi.end(), bytes.begin(), bytes.end());
        return *this;
    }

    Bytes Header() const {
        Writer avih;
        avih.U32(microseconds).U32(0).U32(0).U32(flags);
        // The count written is whatever frames says, even if it exceeds the chunks present; that
        // is how a movie with too little data is made.
        avih.U32(static_cast<uint32_t>(frames >= 0 ? frames : videoChunks)).U32(0);
        avih.U32(static_cast<uint32_t>(streamCount >= 0 ? streamCount : streams.size()));
        avih.U32(0).U32(static_cast<uint32_t>(width)).U32(static_cast<uint32_t>(height));
        avih.U32(0).U32(0).U32(0).U32(0);
        Bytes hdrl = Chunk("avih", avih.bytes);
        for (const Stream& s : streams) {
            // The stream header comes before the format inside each stream list, and the lists
            // follow the main header in stream order. That order gives the streams their numbers,
            // which chunk ids such as 01wb refer to.
            const Bytes strl = List(
                "strl",
                Writer{}.Raw(Chunk("strh", StreamHeader(s))).Raw(Chunk("strf", s.format)).bytes);
            hdrl.insert(hdrl.end(), strl.begin(), strl.end());
        }
        return List("hdrl", hdrl);
    }

    // One entry per chunk of the movie data, inside "rec " lists too; video frames are key
    // frames every keyEvery.
    Bytes Index(size_t moviFileOffset) const {
        Writer w;
        size_t entries = 0;
        int video = 0;
        size_t p = 0;
        // Needs a whole chunk header of 8 bytes before it reads id and size.
        while (p + 8 <= movi.size() && entries < indexEntries) {
            const uint32_t id = LoadLE32(&movi[p]);
            const uint32_t size = LoadLE32(&movi[p + 4]);
            if (id == FourCC("LIST")) {
                // Steps over the list's id, size and type, 12 bytes, and not over its contents, so
                // that the chunks inside get entries like those outside. The list itself gets
                // none.
                p += 12;
                continue;
            }
            uint32_t entryFlags = 0;
            if ((id & 0xFFFF) == FourCC("00")) {
                // Flag 0x10 marks a key frame. The count runs over the chunks of stream 0: with
                // keyEvery 10, frames 0, 10, 20 and so on are marked.
                entryFlags = video % keyEvery == 0 ? 0x10 : 0;
                video += 1;
            }
            // Relative offsets count from the list's type field, which is four bytes before the
            // first chunk, so that chunk has offset 4. The absolute form adds the place of the
            // type field in the file.
            const size_t offset = absoluteOffsets ? moviFileOffset + 4 + p : p + 4;
            w.U32(id).U32(entryFlags).U32(static_cast<uint32_t>(offset)).U32(size);
            entries += 1;
            // Chunks start at even offsets, so an odd size is followed by a padding byte: 7 bytes
            // of data take 8 + 7 + 1 = 16.
            p += 8 + size + (size & 1);
        }
        return Chunk("idx1", w.bytes);
    }

    Bytes Build() const {
        const Bytes hdrl = Header();
        const Bytes moviList = List("movi", movi);
        Bytes body = Writer{}.Tag("AVI ").Raw(hdrl).Raw(moviList).bytes;
        if (index) {
            // 12 bytes of file id, size and form type come first, then the header list, then the
            // movie list's own id and size. Index relies on this when it writes absolute offsets.
            const size_t moviOffset = 12 + hdrl.size() + 8;  // the list's type field
            const Bytes idx = Index(moviOffset);
            body.insert(body.end(), idx.begin(), idx.end());
        }
        // The size counts what follows it, the form type included, and so is 8 less than the
        // length of the file.
        return Writer{}.Tag("RIFF").U32(static_cast<uint32_t>(body.size())).Raw(body).bytes;
    }
};

std::string TempPath(const std::string& name) {
    // The process id keeps test programs that run at the same time from overwriting each other's
    // movies.
    return (std::filesystem::temp_directory_path() /
            ("orrelin-avi-" + name + "-" + std::to_string(getpid()) + ".avi"))
        .string();
}

// Holds what the movie tests share: a fresh headless platform, the temporary files and a target
// bitmap. As a member, stage outlives the images declared inside a test, which hold a use of it
// once it is their target.
class AviTest : public ::testing::Test {
  protected:
    void SetUp() override { headless::Reset(); }
    void TearDown() override {
        for (const std::string& p : paths_) {
            std::remove(p.c_str());
        }
    }

    std::string Write(const Bytes& bytes) {
        // Numbered by the files written so far, so a test can write several movies without
        // replacing one that is still open.
        const std::string path = TempPath(std::to_string(paths_.size()));
        // The stream is a temporary and closes at the end of the statement, so the bytes are in
        // the file before its path is returned.
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()),
                   static_cast<std::streamsize>(bytes.size()));
        paths_.push_back(path);
        return path;
    }
    bool OpenMovie(mImageAVI& image, const Bytes& bytes) {
        return image.OpenFile(Write(bytes).c_str()) && image.Open();
    }
    // A running total over all decompressors since the platform was reset. Tests take it before
    // and after a step and compare the difference, which shows how many frames the reader really
    // decoded to get there.
    static int64_t Decoded() { return headless::DecompressorState().frames; }

    mBitmap stage{kWidth, kHeight, 8};
    std::vector<std::string> paths_;
};

std::vector<FrameOp> Sequence(int count, int keyEvery) {
    std::vector<FrameOp> ops;
    for (int k = 0; k < count; ++k) {
        // Fills open each group and single pixels build on them. In Sequence(40, 10), frame 30
        // fills with 1 + 30 / 10 = 4, and frame 35 sets the pixel at x = 35 % 4 = 3, y = 8 % 3 = 2
        // to 35 % 16 = 3.
        ops.push_back(k % keyEvery == 0 ? Fill(static_cast<uint8_t>(1 + k / keyEvery))
                                        : Pixel(k % kWidth, (k / kWidth) % kHeight,
                                                static_cast<uint8_t>(k % 16)));
    }
    return ops;
}

Movie MovieOf(const std::vector<FrameOp>& ops, int keyEvery = 1) {
    Movie m;
    // Where a test relies on the index this must match the fills in ops: decoding that starts at a
    // pixel frame would lack the picture beneath the pixel.
    m.keyEvery = keyEvery;
    for (const FrameOp& op : ops) {
        m.Frame(op);
    }
    return m;
}

// ---- Open -------------------------------------------------------------------------------------

TEST_F(AviTest, OpenFillsTheRecordsFromTheHeaders) {
    const Movie m = MovieOf({Fill(1), Pixel(0, 0, 2), Fill(3)});
    mImageAVI image;
    EXPECT_EQ(image.imageInfo.typeTag, 0u);
    EXPECT_EQ(image.frameInfo.currentFrame, 0);
    EXPECT_EQ(image.autoQueue, 0);
    ASSERT_TRUE(OpenMovie(image, m.Build()));
    EXPECT_EQ(image.imageInfo.typeTag, kTypeAvi);
    EXPECT_EQ(image.imageInfo.frameCount, 3);
    EXPECT_EQ(image.imageInfo.width, kWidth);
    EXPECT_EQ(image.imageInfo.height, kHeight);
    const FrameInfo& f = image.frameInfo;
    EXPECT_EQ(f.delay, 66);  // 66666 microseconds
    EXPECT_EQ(f.width, kWidth);
    EXPECT_EQ(f.bitsPerPixel, 8);
    EXPECT_EQ(f.planes, 1);
    EXPECT_EQ(f.changedRect.right, kWidth);
    EXPECT_EQ(f.changedRect.bottom, kHeight);
    EXPECT_EQ(f.transparentIndex, 0);
    EXPECT_EQ(f.paletteChanged, 1);
    EXPECT_EQ(f.currentFrame, 0);
    // Open makes frame 0 current but decodes nothing; the first Draw does that.
    EXPECT_EQ(image.lastDecoded, -1);
    // The palette is the frame bitmap's table with the format's colours.
    ASSERT_EQ(f.palette, image.frameBitmap.GetColorTable());
    EXPECT_EQ(f.palette[3].blue, 48);
    EXPECT_EQ(f.palette[3].green, 3);
    EXPECT_EQ(f.palette[3].red, 252);
    // The file stands at the first movie chunk; the index was found.
    EXPECT_EQ(image.ReadOffset(), image.moviStart);
    // The index lies behind the movie data, so Open has to look past the data for it and then go
    // back, which the read offset above confirms.
    EXPECT_NE(image.indexStart, 0);
    EXPECT_EQ(std::memcmp(&image.videoChunkPrefix, "00", 2), 0);
    // No audio stream: nothing to play.
    EXPECT_EQ(image.deviceInfo->trackCount, 0);
    EXPECT_EQ(image.Play(0, 0), 0);
    EXPECT_EQ(headless::DecompressorState().open, 1);
    EXPECT_TRUE(headless::Reports().empty());
    // Open again reads from where the file stands, which is no RIFF header.
    EXPECT_FALSE(image.Open());
    // The failed second Open leaves the records and the decompressor in place, and the Draw below
    // still gives frame 0.
    EXPECT_EQ(image.imageInfo.typeTag, kTypeAvi);
    image.SetTarget(&stage);
    EXPECT_EQ(image.Draw(0, 0, nullptr), 0);
    EXPECT_EQ(Picture(stage), "1111|1111|1111");
}

TEST_F(AviTest, HandlerCodeChoosesTheDecompressor) {
    struct Case {
        const char* handler;
        Bytes format;
        // The code the decompressor was asked for, which may differ from the one in the file: "RLE
        // " is asked for as "MRLE", while "mrle" keeps its small letters.
        const char* opened;
        bool opens;
        bool opensWithLibrary;  // where the codec library takes what the own decoders do not
    };
    const Case cases[] = {
        {"RLE ", VideoFormat(kWidth, kHeight), "MRLE", true, true},
        {"mrle", VideoFormat(kWidth, kHeight), "mrle", true, true},
        {"\0\0\0\0", VideoFormat(kWidth, kHeight), "\0\0\0\0", true, true},
        {"cvid", VideoFormat(kWidth, kHeight), "cvid", false, true},
        {"zzzz", VideoFormat(kWidth, kHeight), "zzzz", false, false},
        {"DIB ", VideoFormat(kWidth, kHeight, 0, 24), "DIB ", false, true},
        // No decompressor takes a stream of another size than the movie.
        {"MRLE", VideoFormat(kWidth + 1, kHeight), "MRLE", false, false},
    };
    const bool library = headless::CodecLibraryPresent();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.opened);
        Movie m = MovieOf({Fill(5)});
        m.streams[0].handler = c.handler;
        m.streams[0].format = c.format;
        mImageAVI image;
        EXPECT_EQ(OpenMovie(image, m.Build()), library ? c.opensWithLibrary : c.opens);
        // Checked for refused movies too, since the platform records the code even if no
        // decompressor accepts it.
        EXPECT_EQ(headless::DecompressorState().lastHandler, FourCC(c.opened));
        EXPECT_TRUE(headless::Reports().empty());
    }
    // Each image has gone at the end of its pass, and its decompressor must have gone with it.
    EXPECT_EQ(headless::DecompressorState().open, 0);
}

TEST_F(AviTest, UncompressedFramesAreCopied) {
    Movie m;
    m.streams[0].handler = "DIB ";
    m.streams[0].format = VideoFormat(kWidth, kHeight, 0);
    // Bottom row first.
    m.Append(Chunk("00db", {1, 1, 2, 2, 3, 3, 4, 4, 5, 5, 6, 6}));
    // Set by hand because Append does not count frames; left at 0, the header would announce an
    // empty movie.
    m.videoChunks = 1;
    mImageAVI image;
    ASSERT_TRUE(OpenMovie(image, m.Build()));
    image.SetTarget(&stage);
    EXPECT_EQ(image.Draw(0, 0, nullptr), 0);
    EXPECT_EQ(Picture(stage), "5566|3344|1122");
}

// A 24-bit movie decodes through the codec library into the 8-bit frame, each colour the
// frame palette's nearest to its top four bits of red, green and blue.
TEST_F(AviTest, DeepColourMovieDecodesThroughTheCodecLibrary) {
    if (!headless::CodecLibraryPresent()) {
        GTEST_SKIP() << "built without the codec library";
    }
    Movie m;
    m.streams[0].handler = "DIB ";
    m.streams[0].format = VideoFormat(kWidth, kHeight, 0, 24, 0);
    const uint8_t colours[][3] = {{200, 10, 30}, {0, 255, 0}, {17, 34, 250}};  // red, green, blue
    for (const auto& c : colours) {
        Bytes frame;
        for (int32_t row = 0; row < kHeight; ++row) {
            for (int32_t x = 0; x < kWidth; ++x) {
                // Uncompressed 24-bit pixels are stored blue first, the reverse of the table
                // above.
                frame.insert(frame.end(), {c[2], c[1], c[0]});
            }
            // Four pixels take 12 bytes, which gives (4 - 0) % 4 = 0 bytes of padding. A width of
            // 5 would take 15 bytes and need one more.
            frame.resize(frame.size() + (4 - kWidth * 3 % 4) % 4, 0);  // rows of whole words
        }
        m.Append(Chunk("00db", frame));
        m.videoChunks += 1;
    }
    mImageAVI image;
    ASSERT_TRUE(OpenMovie(image, m.Build()));
    image.SetTarget(&stage);
    for (int frame = 0; frame < 3; ++frame) {
        SCOPED_TRACE(frame);
        image.SeekFrame(frame, 0);
        ASSERT_EQ(image.Draw(0, 0, nullptr), frame);
        // The mask drops the low four bits, and the fields run blue, green, red. The first colour,
        // red 200, green 10, blue 30, becomes red 192, green 0, blue 16 before the nearest palette
        // entry is looked up.
        const ColorEntry wanted{static_cast<uint8_t>(colours[frame][2] & 0xF0),
                                static_cast<uint8_t>(colours[frame][1] & 0xF0),
                                static_cast<uint8_t>(colours[frame][0] & 0xF0), 0};
        const uint8_t index = static_cast<uint8_t>(image.frameBitmap.NearestColor(wanted));
        const uint8_t* top = image.frameBitmap.format.topRow;
        // Three corners are enough to catch a picture that is shifted, too short or decoded with
        // the wrong row length, as the frame has a single colour.
        EXPECT_EQ(top[0], index);
        EXPECT_EQ(top[kWidth - 1], index);
        EXPECT_EQ((top + (kHeight - 1) * image.frameBitmap.format.rowStep)[0], index);
    }
    EXPECT_TRUE(headless::Reports().empty());
}

TEST_F(AviTest, StreamChoiceByPriority) {
    struct Case {
        const char* name;
        uint16_t first, second;
        int32_t video;
    };
    // A later stream takes over if its priority is at least as high: 0 after 0 replaces, 3 after 5
    // does not.
    const Case cases[] = {
        {"equal video priorities take the later stream", 0, 0, 1},
        {"a lower later priority keeps the first", 5, 3, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Movie m;
        m.streams = {Stream{}, Stream{}, Audio()};
        m.streams[0].priority = c.first;
        m.streams[1].priority = c.second;
        m.Frame(Fill(1), "00dc").Frame(Fill(2), "01dc");
        m.frames = 1;
        mImageAVI image;
        ASSERT_TRUE(OpenMovie(image, m.Build()));
        EXPECT_EQ(image.videoStream, c.video);
        // Streams are numbered across all kinds, so the sound stream behind two video streams is
        // number 2.
        EXPECT_EQ(image.audioStream, 2);
        image.SetTarget(&stage);
        EXPECT_EQ(image.Draw(0, 0, nullptr), 0);
        EXPECT_EQ(Picture(stage), c.video == 0 ? "1111|1111|1111" : "2222|2222|2222");
    }
}

TEST_F(AviTest, SelectTrackChoosesTheAudioStreamOfTheNextOpen) {
    struct Case {
        int selectTrack;  // -1: none
        int32_t chosen;
    };
    // Stream 1 has priority 50, stream 2 priority 0: without a choice the first wins.
    for (const Case& c : {Case{-1, 1}, Case{2, 2}}) {
        SCOPED_TRACE(c.selectTrack);
        Movie m;
        m.streams = {Stream{}, Audio(50), Audio(0)};
        m.Frame(Fill(1));
        mImageAVI image;
        if (c.selectTrack >= 0) {
            EXPECT_EQ(image.SelectTrack(c.selectTrack), c.selectTrack);
            // The choice made before Open is kept with a priority of 99, above the 50 of stream 1,
            // so reading the stream headers does not replace it.
            EXPECT_EQ(image.audioPriority, 99u);
        }
        ASSERT_TRUE(OpenMovie(image, m.Build()));
        EXPECT_EQ(image.audioStream, c.chosen);
        // Sound chunks are named by the stream's number in two digits and then "wb": stream 2 is
        // looked for as 02wb.
        const char expected[4] = {'0', static_cast<char>('0' + c.chosen), 'w', 'b'};
        EXPECT_EQ(std::memcmp(image.audioChunkId, expected, 4), 0);
        // Both sound streams count as tracks, whichever one was chosen.
        EXPECT_EQ(image.deviceInfo->trackCount, 2);
    }
}

TEST_F(AviTest, SoundBuffersHoldOneFrameAndTenMilliseconds) {
    Movie m;
    // 2205 samples of 8-bit mono at 22050 Hz are 2205 bytes and last 100 ms, which the checks
    // below expect in the format.
    m.streams = {Stream{}, Audio(0, 2205)};
    m.Frame(Fill(1));
    mImageAVI image;
    ASSERT_TRUE(OpenMovie(image, m.Build()));
    // 66 + 10 ms at 22050 bytes per second is 1675.8 bytes, rounded up to 4.
    EXPECT_EQ(image.bufferSize, 1676);
    EXPECT_EQ(image.bufferCount, 2);  // initial frames 0, plus 2
    EXPECT_EQ(image.audioFormat->sampleRate, 22050u);
    EXPECT_EQ(image.audioFormat->lengthSamples, 2205u);
    EXPECT_EQ(image.audioFormat->dataBytes, 2205u);
    EXPECT_EQ(image.audioFormat->lengthMs, 100u);
    EXPECT_EQ(image.deviceInfo->timeFormat, kTimeMilliseconds);
}

TEST_F(AviTest, DrawFeedsTheAudioChunksItPasses) {
    Movie m;
    m.streams = {Stream{}, Audio(0, 300)};
    const Bytes first(100, 0x41), second(100, 0x42), third(100, 0x43);
    // Each sound chunk lies in front of a frame: the first before frame 0, the second, in the
    // list, before frame 1, the third before frame 2. Drawing a frame therefore reads past exactly
    // one of them, and the byte values tell which of them was played.
    m.Append(Chunk("01wb", first)).Frame(Fill(1));
    m.Append(List("rec ",
                  Writer{}.Raw(Chunk("01wb", second)).Raw(Chunk("00dc", Encode(Fill(2)))).bytes));
    m.Append(Chunk("01wb", third)).Frame(Fill(3));
    m.videoChunks += 1;  // the one inside the list
    mImageAVI image;
    ASSERT_TRUE(OpenMovie(image, m.Build()));
    image.SetTarget(&stage);
    // Silent until played: the chunks are passed over.
    EXPECT_EQ(image.Draw(0, 0, nullptr), 0);
    EXPECT_EQ(headless::WaveState().writes, 0);

    ASSERT_EQ(image.Play(0, 0), 1);
    EXPECT_EQ(headless::WaveState().writes, 0);  // nothing is queued by the device's notices
    for (int k = 1; k <= 2; ++k) {
        image.SeekFrame(k, 0);
        EXPECT_EQ(image.Draw(0, 0, nullptr), k);
        // 100 bytes last less than 5 ms at this rate, so 20 ms let a chunk play out before the
        // next Draw queues another.
        headless::AdvanceClock(20);
        headless::PumpMessages(100);
    }
    EXPECT_EQ(Picture(stage), "3333|3333|3333");
    EXPECT_EQ(headless::WaveState().writes, 2);
    headless::AdvanceClock(100);
    headless::PumpMessages(100);
    // The first chunk is missing from what was played, because frame 0 was drawn before Play.
    Bytes expected = second;
    expected.insert(expected.end(), third.begin(), third.end());
    EXPECT_EQ(headless::PlayedWave(), expected);
    EXPECT_EQ(image.Stop(), 1);
    EXPECT_TRUE(headless::Reports().empty());
}

// ---- Frames and seeking -----------------------------------------------------------------------

TEST_F(AviTest, FramesDecodeInFileOrderPastOtherChunks) {
    const std::vector<FrameOp> ops = {Fill(1), Pixel(1, 0, 2), Pixel(3, 2, 3), Pixel(0, 1, 4)};
    Movie m;
    // Seven bytes are an odd size, so the reader must also skip the padding byte or it would lose
    // its place before the next frame.
    m.Frame(ops[0]).Append(Chunk("JUNK", Bytes(7, 0xFF)));
    m.Append(List("rec ", Chunk("00dc", Encode(ops[1]))));
    m.Append(List("rec ", Bytes{}));  // an empty list is only passed
    m.Append(Chunk("02tx", Bytes(3, 0x00)));
    // Both endings, db and dc, mark video data, and the reader has to take either one as a frame.
    m.Frame(ops[2], "00db").Frame(ops[3]);
    m.videoChunks += 1;  // the one inside the list
    for (bool memory : {false, true}) {
        SCOPED_TRACE(memory ? "memory block" : "disk file");
        // Declared before the image, so the block is still there for as long as the image may read
        // from it.
        const Bytes bytes = m.Build();
        mImageAVI image;
        if (memory) {
            ASSERT_TRUE(image.OpenMemory(bytes.data(), static_cast<int32_t>(bytes.size())));
            ASSERT_TRUE(image.Open());
        } else {
            ASSERT_TRUE(OpenMovie(image, bytes));
        }
        image.SetTarget(&stage);
        image.SetAutoAdvance(true);
        for (int k = 0; k < 4; ++k) {
            SCOPED_TRACE(testing::Message() << "frame " << k);
            const int64_t before = Decoded();
            EXPECT_EQ(image.Draw(0, 0, nullptr), k);
            // Exactly one frame is decoded per Draw: passing lists and foreign chunks must neither
            // count as a frame nor cause one to be skipped.
            EXPECT_EQ(Decoded() - before, 1);
            EXPECT_EQ(Picture(stage), Expected(ops, static_cast<size_t>(k))) << k;
        }
        // On the last frame auto-advance stays there, and the frame is only drawn again.
        const int64_t before = Decoded();
        EXPECT_EQ(image.Draw(0, 0, nullptr), 3);
        EXPECT_EQ(image.Draw(0, 0, nullptr), 3);
        EXPECT_EQ(Decoded(), before);
        EXPECT_TRUE(headless::Reports().empty());
    }
}

TEST_F(AviTest, DataThatEndsBeforeTheFrameCountEndsDraw) {
    Movie m = MovieOf({Fill(1), Fill(2)});
    // The header promises five frames while the data holds two. Draw gives 0 and 1, then -1 as
    // often as it is called, and the target keeps the last picture. Running out of data raises no
    // report.
    m.frames = 5;
    mImageAVI image;
    ASSERT_TRUE(OpenMovie(image, m.Build()));
    image.SetTarget(&stage);
    image.SetAutoAdvance(true);
    EXPECT_EQ(image.Draw(0, 0, nullptr), 0);
    EXPECT_EQ(image.Draw(0, 0, nullptr), 1);
    EXPECT_EQ(image.Draw(0, 0, nullptr), -1);
    EXPECT_EQ(image.Draw(0, 0, nullptr), -1);
    EXPECT_EQ(Picture(stage), "2222|2222|2222");
    // Going back still works.
    EXPECT_EQ(image.SeekFrame(0, 0), 0);
    EXPECT_EQ(image.Draw(0, 0, nullptr), 0);
    EXPECT_EQ(Picture(stage), "1111|1111|1111");
    EXPECT_TRUE(headless::Reports().empty());
}

TEST_F(AviTest, SeekFrameTargets) {
    // Frame 0 is the one fill, so a right picture at frame 5 needs the frames before it to have
    // been decoded in order.
    const std::vector<FrameOp> ops = Sequence(6, 100);
    mImageAVI image;
    ASSERT_TRUE(OpenMovie(image, MovieOf(ops).Build()));
    image.SetTarget(&stage);
    ASSERT_EQ(image.Draw(0, 0, nullptr), 0);
    // The next frame is made current at once and decoded by the next Draw.
    int64_t before = Decoded();
    EXPECT_EQ(image.SeekFrame(1, 0), 1);
    EXPECT_EQ(Decoded(), before);
    EXPECT_EQ(image.Draw(0, 0, nullptr), 1);
    // Relative to the frame last decoded; the frame held is current again at once.
    EXPECT_EQ(image.SeekFrame(0, 1), 1);
    // Two on from frame 1 is frame 3. The 0 returned is neither a failure nor the target: frame 2
    // has to be decoded first, and that is left to Draw. The target is already current, as the
    // next line shows.
    EXPECT_EQ(image.SeekFrame(2, 1), 0);
    EXPECT_EQ(image.frameInfo.currentFrame, 3);
    EXPECT_EQ(image.Draw(0, 0, nullptr), 3);
    EXPECT_EQ(Picture(stage), Expected(ops, 3));
    // Counted back from the end: 1 is the last frame.
    EXPECT_EQ(image.SeekFrame(1, 2), 0);
    EXPECT_EQ(image.Draw(0, 0, nullptr), 5);
    EXPECT_EQ(Picture(stage), Expected(ops, 5));
    // Outside the frames nothing changes.
    const std::pair<int32_t, int32_t> outside[] = {{6, 0}, {-1, 0}, {0, 2}, {7, 2}, {1, 1}};
    // With six frames and frame 5 held, these lead to 6, -1, 6 - 0 = 6, 6 - 7 = -1 and 5 + 1 = 6,
    // which all lie outside. SeekFrame then returns the frame it stays on.
    for (const auto& [frame, mode] : outside) {
        SCOPED_TRACE(testing::Message() << "frame " << frame << " mode " << mode);
        before = Decoded();
        EXPECT_EQ(image.SeekFrame(frame, mode), 5);
        EXPECT_EQ(image.lastDecoded, 5);
        EXPECT_EQ(Decoded(), before);
    }
}

TEST_F(AviTest, SeekingBackRestartsAtTheFirstFrame) {
    // The index of this movie marks all frames as key frames though just frame 0 is a fill. The
    // right picture at frame 2 and the three decodes show that going back starts from the first
    // frame and not from the index.
    const std::vector<FrameOp> ops = Sequence(8, 100);
    mImageAVI image;
    ASSERT_TRUE(OpenMovie(image, MovieOf(ops).Build()));
    image.SetTarget(&stage);
    image.SeekFrame(6, 0);
    ASSERT_EQ(image.Draw(0, 0, nullptr), 6);
    const int64_t before = Decoded();
    EXPECT_EQ(image.SeekFrame(2, 0), 0);
    EXPECT_EQ(image.frameInfo.currentFrame, 2);
    EXPECT_EQ(image.Draw(0, 0, nullptr), 2);
    EXPECT_EQ(Decoded() - before, 3);  // frames 0, 1 and 2
    EXPECT_EQ(Picture(stage), Expected(ops, 2));
    // Seeking draws nothing; a seek that only rewound still counts the frames after it right.
    const Rect all{0, 0, kWidth, kHeight};
    // Paints the target in a colour no frame uses, so drawing done by the seeks themselves would
    // be seen.
    stage.FillRects(9, &all, 1);
    EXPECT_EQ(image.SeekFrame(0, 0), 0);
    EXPECT_EQ(image.SeekFrame(5, 0), 0);
    EXPECT_EQ(Picture(stage), "9999|9999|9999");
    EXPECT_EQ(image.Draw(0, 0, nullptr), 5);
    EXPECT_EQ(Picture(stage), Expected(ops, 5));
}

TEST_F(AviTest, FarSeeksStartAtTheIndexKeyFrame) {
    struct Case {
        const char* name;
        bool index;
        bool absolute;
        size_t entries;
        bool breakOffsets;
        int32_t decodes;  // from frame 0 to frame 35
    };
    // Frame 0 is decoded before the seek. From key frame 30 the frames 30 to 35 make 6 decodes,
    // and from key frame 20 they make 16. Without a usable entry the reader goes on from where it
    // stands and decodes frames 1 to 35.
    const Case cases[] = {
        {"key frame 30 from the index", true, false, SIZE_MAX, false, 6},
        {"file offsets in the index", true, true, SIZE_MAX, false, 6},
        {"index that ends at frame 24 gives key frame 20", true, false, 25, false, 16},
        {"no index chunk though flagged", false, false, SIZE_MAX, false, 35},
        {"offsets that lead nowhere", true, false, SIZE_MAX, true, 35},
    };
    const std::vector<FrameOp> ops = Sequence(40, 10);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Movie m = MovieOf(ops, 10);
        m.index = c.index;
        m.absoluteOffsets = c.absolute;
        m.indexEntries = c.entries;
        Bytes bytes = m.Build();
        if (c.breakOffsets) {
            // Every entry's offset moved by 2 bytes.
            const size_t idx = bytes.size() - 40 * 16;
            // The index is the last chunk, with 16 bytes per entry: id, flags, offset, size. The
            // offset thus begins at byte 8. A moved offset no longer points at a chunk header, and
            // the reader must notice that and fall back to decoding in order.
            for (size_t e = 0; e < 40; ++e) {
                bytes[idx + e * 16 + 8] += 2;
            }
        }
        mImageAVI image;
        ASSERT_TRUE(OpenMovie(image, bytes));
        // Byte 12 is the low byte of the main header's flags. The builder writes 0x10 in all
        // cases, so a 0 here means that the reader cleared the flag when it found no index.
        EXPECT_EQ(image.mainHeader[12] & 0x10, c.index ? 0x10 : 0);
        image.SetTarget(&stage);
        ASSERT_EQ(image.Draw(0, 0, nullptr), 0);
        const int64_t before = Decoded();
        EXPECT_EQ(image.SeekFrame(35, 0), 0);
        EXPECT_EQ(image.Draw(0, 0, nullptr), 35);
        EXPECT_EQ(Decoded() - before, c.decodes);
        EXPECT_EQ(Picture(stage), Expected(ops, 35));
        // A near seek forward decodes every frame on the way.
        const int64_t near = Decoded();
        image.SeekFrame(39, 0);
        EXPECT_EQ(image.Draw(0, 0, nullptr), 39);
        // Frames 36 to 39, with no key frame among them.
        EXPECT_EQ(Decoded() - near, 4);
        EXPECT_TRUE(headless::Reports().empty());
    }
}

// ---- Drawing ----------------------------------------------------------------------------------

TEST_F(AviTest, DrawPlacesAndClipsTheFrame) {
    mBitmap big(6, 5, 8);  // outlives the image, which holds a use of it
    mImageAVI image;
    ASSERT_TRUE(OpenMovie(image, MovieOf({Fill(1)}).Build()));
    EXPECT_EQ(image.Draw(0, 0, nullptr), -1);  // no target
    EXPECT_TRUE(headless::Reports().empty());
    image.SetTarget(&big);
    // The right and bottom edges are outside the clip. At (2, 1) the frame covers columns 2 to 5
    // and rows 1 to 3, of which columns 2 to 4 and rows 1 and 2 remain.
    const Rect clip{0, 0, 5, 3};
    EXPECT_EQ(image.Draw(2, 1, &clip), 0);
    EXPECT_EQ(Picture(big, 0, 0, 6, 5), "000000|001110|001110|000000|000000");
    // At (-3, 3) just the frame's last column lands on the bitmap, at x = 0, and its third row
    // falls below the lower edge, so two pixels are painted.
    EXPECT_EQ(image.Draw(-3, 3, nullptr), 0);
    EXPECT_EQ(Picture(big, 0, 0, 6, 5), "000000|001110|001110|100000|100000");
}

TEST_F(AviTest, TransparencyAndRemap) {
    Movie m;
    // Frame 0 is 6 but for one pixel of 7 in the middle row; frame 1 a fill of another colour.
    const Bytes first = {4, 6, 0, 0, 1, 6, 1, 7, 2, 6, 0, 0, 4, 6, 0, 1};
    m.Append(Chunk("00dc", first)).Frame(Fill(2));
    m.videoChunks = 2;
    mImageAVI image;
    ASSERT_TRUE(OpenMovie(image, m.Build()));
    image.SetTarget(&stage);
    // The first frame's top-left colour becomes the transparent one, transparency stays off.
    EXPECT_EQ(image.Draw(0, 0, nullptr), 0);
    EXPECT_EQ(image.frameInfo.transparentIndex, 6);
    EXPECT_EQ(image.frameInfo.transparent, 0);
    EXPECT_EQ(image.autoTransparent, 0);
    EXPECT_EQ(image.frameInfo.paletteChanged, 0);  // the draw handed the palette over
    const Rect all{0, 0, kWidth, kHeight};
    stage.FillRects(9, &all, 1);
    image.SetTransparent(true);
    EXPECT_EQ(image.Draw(0, 0, nullptr), 0);
    // The pixels of colour 6 are left out and the 9 beneath stays; the one pixel of 7 is painted.
    EXPECT_EQ(Picture(stage), "9999|9799|9999");
    // A later frame does not change the index.
    image.SeekFrame(1, 0);
    image.Draw(0, 0, nullptr);
    EXPECT_EQ(image.frameInfo.transparentIndex, 6);

    image.SetRemap(true);
    EXPECT_EQ(image.frameInfo.paletteChanged, 0);
    EXPECT_NE(image.frameBitmap.format.blitFlags & kBlitRemap, 0u);
    image.MatchPalette();
    image.SetRemap(false);
    // With remapping on, the indices are translated while drawing and the palette counts as
    // settled. Turning it off makes the movie's own palette matter to the target again, so it is
    // marked as changed.
    EXPECT_EQ(image.frameInfo.paletteChanged, 1);
    image.SetTransparentColour(2);
    EXPECT_EQ(image.frameBitmap.format.transparentValue & 0xFF, 2u);
}

TEST_F(AviTest, DrawOpensAnImageNotYetOpen) {
    mImageAVI image;
    // Open is left out on purpose. The first Draw has to do it, and the type tag below shows that
    // it did.
    ASSERT_TRUE(image.OpenFile(Write(MovieOf({Fill(4)}).Build()).c_str()));
    image.SetTarget(&stage);
    EXPECT_EQ(image.Draw(0, 0, nullptr), 0);
    EXPECT_EQ(image.imageInfo.typeTag, kTypeAvi);
    EXPECT_EQ(Picture(stage), "4444|4444|4444");
    // The bitmap returned belongs to the caller, who deletes it.
    mBitmap* copy = image.CreateFrameBitmap(false);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(Picture(*copy), "4444|4444|4444");
    delete copy;
}

// ---- Failures ---------------------------------------------------------------------------------

struct Malformed {
    const char* name;
    Bytes bytes;
    bool opens;
};

Bytes Replace(Bytes bytes, const char* from, const char* to) {
    // Changes the first match and no other, at whatever offset it lies. Bytes without a match come
    // back as they were, and the bound written as i + 4 keeps an empty input from wrapping around.
    for (size_t i = 0; i + 4 <= bytes.size(); ++i) {
        if (std::memcmp(&bytes[i], from, 4) == 0) {
            std::memcpy(&bytes[i], to, 4);
            break;
        }
    }
    return bytes;
}

Bytes Cut(Bytes bytes, size_t n) {
    // Takes n bytes off the end, so Cut(base, base.size() - 100) keeps the first 100. Asking for
    // more than there is leaves nothing.
    bytes.resize(bytes.size() > n ? bytes.size() - n : 0);
    return bytes;
}

// The offset of the first occurrence of a four-character code, to patch the field after it.
size_t Find(const Bytes& bytes, const char* code) {
    for (size_t i = 0; i + 4 <= bytes.size(); ++i) {
        if (std::memcmp(&bytes[i], code, 4) == 0) {
            return i;
        }
    }
    // The length stands for not found. Patch32 writes nothing at or beyond the end, so a missing
    // code leaves the bytes unchanged.
    return bytes.size();
}

Bytes Patch32(Bytes bytes, size_t at, uint32_t value) {
    for (int i = 0; i < 4 && at + i < bytes.size(); ++i) {
        bytes[at + i] = static_cast<uint8_t>(value >> (8 * i));
    }
    return bytes;
}

TEST_F(AviTest, MalformedMoviesAreRefusedOrCutShort) {
    const Movie good = MovieOf(Sequence(12, 4), 4);
    const Bytes base = good.Build();
    Movie twoStreams = good;
    twoStreams.streamCount = 2;
    Movie audioOnly = good;
    audioOnly.streams = {Audio()};
    Movie shortFormat = good;
    shortFormat.streams[0].format = Bytes(10, 0);
    Movie hugeBuffer = good;
    // A buffer of nearly 4 GB is suggested for a movie of a few hundred bytes. The movie is
    // expected to open, so the suggestion must not be taken at its word.
    hugeBuffer.streams[0].suggested = 0xFFFFFFF0u;
    Movie manyStreams = good;
    manyStreams.streamCount = 0xFFFFFFFFu;
    Movie shortAudio = good;
    shortAudio.streams.push_back(Audio());
    shortAudio.streams[1].format = Bytes{1};
    // The first match is the chunk in the movie data; the index repeats the same id, but it comes
    // later in the file.
    const size_t firstFrame = Find(base, "00dc");
    Movie emptyLast = good;
    // Without an index the movie data ends the file, so the header of the empty chunk added next
    // is the last thing in it.
    emptyLast.index = false;
    emptyLast.Append(Chunk("00dc", {}));
    emptyLast.videoChunks += 1;

    // Some cuts fall on exact borders. The header cut keeps 100 bytes: 12 + 12 + 64 for the main
    // header and 12 for the start of the stream list. The first two frames take 22 and 16 bytes,
    // so the cut 40 bytes after the first frame's start leaves 2 bytes of the third chunk header,
    // and the shortened form ends exactly behind the second frame.
    const Malformed cases[] = {
        {"empty file", {}, false},
        {"not a RIFF file", Replace(base, "RIFF", "RIFX"), false},
        {"another RIFF form", Replace(base, "AVI ", "WAVE"), false},
        {"no header list", Replace(base, "hdrl", "hdrX"), false},
        {"no main header", Replace(base, "avih", "avIh"), false},
        {"no stream list", Replace(base, "strl", "strL"), false},
        {"no stream header", Replace(base, "strh", "strH"), false},
        {"no stream format", Replace(base, "strf", "strF"), false},
        {"no movie list", Replace(base, "movi", "movI"), false},
        {"fewer stream lists than streams", twoStreams.Build(), false},
        {"a stream count beyond all lists", manyStreams.Build(), false},
        {"no video stream", audioOnly.Build(), false},
        {"video format shorter than its header", shortFormat.Build(), false},
        {"header cut off", Cut(base, base.size() - 100), false},
        {"movie cut inside its data", Cut(base, base.size() - firstFrame - 40), true},
        {"suggested buffer beyond the file", hugeBuffer.Build(), true},
        {"frame chunk claiming more than the file", Patch32(base, firstFrame + 4, 0x7FFFFFF0u),
         true},
        {"form that ends inside the movie data",
         Patch32(base, 4, static_cast<uint32_t>(firstFrame + 30)), true},
        {"index entries past the file", Patch32(base, Find(base, "idx1") + 4, 0x40000000u), true},
        {"one-byte audio format", shortAudio.Build(), true},
        {"an empty frame chunk that ends the file", emptyLast.Build(), true},
    };
    // Runs each case from a disk file and from a memory block. The pairs hold pointers into cases,
    // which lives until the end of the test.
    for (const auto& [c, memory] : [&] {
             std::vector<std::pair<const Malformed*, bool>> runs;
             for (const Malformed& m : cases) {
                 runs.push_back({&m, false});
                 runs.push_back({&m, true});
             }
             return runs;
         }()) {
        SCOPED_TRACE(std::string(c->name) + (memory ? " (memory block)" : " (disk file)"));
        headless::ClearReports();
        mImageAVI image;
        if (memory) {
            // The result is not checked, nor is that of OpenFile, since an input such as the empty
            // one may already fail there. What is tested is that Open then gives the expected
            // answer.
            image.OpenMemory(c->bytes.data(), static_cast<int32_t>(c->bytes.size()));
        } else {
            image.OpenFile(Write(c->bytes).c_str());
        }
        EXPECT_EQ(image.Open(), c->opens);
        image.SetTarget(&stage);
        // Whatever opened plays to its end, seeks about and plays again without harm.
        image.SetAutoAdvance(true);
        // Two draws more than the twelve frames, so playing goes past the end of the movie.
        for (int k = 0; k < 14; ++k) {
            image.Draw(0, 0, nullptr);
        }
        // Goes both back and forward, with the frame partly outside the target. This also runs on
        // images that did not open, where these calls must be harmless too.
        for (int frame : {11, 3, 9, 0, 7}) {
            image.SeekFrame(frame, 0);
            image.Draw(1, -1, nullptr);
        }
        EXPECT_TRUE(headless::Reports().empty()) << headless::Reports().front().text;
    }
    EXPECT_EQ(headless::DecompressorState().open, 0);
}

bool Reported(ClassId id, ErrorCode code) {
    for (const headless::ReportRecord& r : headless::Reports()) {
        // Compares the beginning of the text, so a detail such as a path may follow the message.
        // The whole list is searched, and other reports do not matter.
        if (r.caption == ClassName(id) && r.text.rfind(ErrorMessage(code), 0) == 0) {
            return true;
        }
    }
    return false;
}

// A kilobyte's movie must not make the reader allocate the gigabyte frame it claims, in its
// main header or in the video stream's own header (which the decompressor reads).
TEST_F(AviTest, FramesOfMorePixelsThanAnyFrameMayHaveAreRefusedWithTheirSize) {
    Movie mainHeader = MovieOf({Fill(1)});
    mainHeader.width = 32768;
    mainHeader.height = 32767;
    Movie streamHeader = MovieOf({Fill(1)});
    streamHeader.streams[0].format = VideoFormat(32768, 32767);
    Movie topDown = MovieOf({Fill(1)});
    // A negative height means rows stored from the top. The size check has to work with 8192, not
    // -8192, and the report shows it without the sign.
    topDown.streams[0].format = VideoFormat(16384, -8192, 0);
    const struct {
        const char* name;
        Movie movie;
        const char* size;
    } cases[] = {
        {"main header", mainHeader, "32768 x 32767"},
        {"stream header", streamHeader, "32768 x 32767"},
        {"top-down stream header", topDown, "16384 x 8192"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        headless::ClearReports();
        const Bytes bytes = c.movie.Build();
        // Confirms that the file is tiny, so that the size it claims cannot be backed by data.
        ASSERT_LT(bytes.size(), 1200u);
        const std::string path = Write(bytes);
        mImageAVI image;
        ASSERT_TRUE(image.OpenFile(path.c_str()));
        EXPECT_FALSE(image.Open());
        ASSERT_EQ(headless::Reports().size(), 1u);
        EXPECT_EQ(headless::Reports()[0].caption, "mImageAVI");
        // The size stands before the path because the detail is cut to 40 characters: "32768 x
        // 32767" and the space take 14, which leaves 26 for the path.
        EXPECT_EQ(headless::Reports()[0].text,
                  "Value out of range:" + (c.size + (" " + path)).substr(0, 40));
        EXPECT_EQ(image.frameBitmap.GetBitmapInfo(), nullptr) << "no frame was made";
    }
}

// ---- Frames of the codec library --------------------------------------------------------------

// PNG pictures of 8-bit palette indices, written field by field: stored (uncompressed) deflate
// blocks inside the zlib stream, every row with filter 0.
uint32_t Crc32(const Bytes& bytes, size_t from) {
    // The caller passes from to leave out the bytes that the checksum does not cover.
    uint32_t crc = 0xFFFFFFFFu;
    for (size_t i = from; i < bytes.size(); ++i) {
        crc ^= bytes[i];
        for (int k = 0; k < 8; ++k) {
            // Subtracting the low bit from 0 gives a mask of ones or zeros, so the polynomial is
            // applied just when a 1 is shifted out.
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
        }
    }
    return ~crc;
}

void PngChunk(Bytes& png, const char* type, const Bytes& data) {
    Writer w;
    // Writer puts numbers down low byte first, so the length goes in as a zero placeholder and is
    // overwritten below in PNG order.
    w.U32(0).Tag(type).Raw(data);
    const uint32_t n = static_cast<uint32_t>(data.size());
    w.bytes[0] = static_cast<uint8_t>(n >> 24);  // PNG numbers are big-endian
    w.bytes[1] = static_cast<uint8_t>(n >> 16);
    w.bytes[2] = static_cast<uint8_t>(n >> 8);
    w.bytes[3] = static_cast<uint8_t>(n);
    // The checksum covers the type and the data but not the length, hence the start at byte 4.
    const uint32_t crc = Crc32(w.bytes, 4);
    w.bytes.insert(w.bytes.end(), {static_cast<uint8_t>(crc >> 24), static_cast<uint8_t>(crc >> 16),
                                   static_cast<uint8_t>(crc >> 8), static_cast<uint8_t>(crc)});
    png.insert(png.end(), w.bytes.begin(), w.bytes.end());
}

Bytes PalettePng(int width, int height, const std::vector<std::array<uint8_t, 3>>& colours,
                 const Bytes& indices) {
    Bytes png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    // Width and height are written as single low bytes, so pictures must be smaller than 256 each
    // way. The 8 is the bit depth and the 3 the palette colour type.
    const Bytes header = {
        0, 0, 0, static_cast<uint8_t>(width), 0, 0, 0, static_cast<uint8_t>(height), 8, 3,
        0, 0, 0};  // 8-bit palette
    PngChunk(png, "IHDR", header);
    Bytes plte;
    for (const auto& c : colours) {
        plte.insert(plte.end(), c.begin(), c.end());
    }
    PngChunk(png, "PLTE", plte);
    Bytes rows(static_cast<size_t>(height) * (width + 1), 0);  // each row behind its filter 0
    for (int y = 0; y < height; ++y) {
        // Leaves the first byte of each row at 0, the filter. For the 4 x 3 test picture that
        // makes 3 rows of 5 bytes, 15 in all.
        std::copy(indices.begin() + y * width, indices.begin() + (y + 1) * width,
                  rows.begin() + y * (width + 1) + 1);
    }
    // Adler-32 over the uncompressed rows, which the zlib stream carries at its end. The first sum
    // starts at 1, and both are kept below 65521.
    uint32_t a = 1;
    uint32_t b = 0;
    for (uint8_t v : rows) {
        a = (a + v) % 65521;
        b = (b + a) % 65521;
    }
    const uint16_t n = static_cast<uint16_t>(rows.size());
    // Two bytes of zlib header, then 1 for a final stored block, then the length and its
    // complement in 16 bits, low byte first. 15 bytes give 0F 00 F0 FF. One stored block holds at
    // most 65535 bytes, which limits the picture.
    Bytes zlib = {0x78,
                  0x01,
                  0x01,
                  static_cast<uint8_t>(n),
                  static_cast<uint8_t>(n >> 8),
                  static_cast<uint8_t>(~n),
                  static_cast<uint8_t>(~n >> 8)};
    zlib.insert(zlib.end(), rows.begin(), rows.end());
    const uint32_t adler = b << 16 | a;
    zlib.insert(zlib.end(), {static_cast<uint8_t>(adler >> 24), static_cast<uint8_t>(adler >> 16),
                             static_cast<uint8_t>(adler >> 8), static_cast<uint8_t>(adler)});
    PngChunk(png, "IDAT", zlib);
    PngChunk(png, "IEND", {});
    return png;
}

// The colour shown at (x, y) of the frame bitmap.
std::array<uint8_t, 3> ShownColour(const mImageAVI& image, int x, int y) {
    // Looks the index up in the bitmap's own colour table, so tests compare colours and do not
    // depend on which index the reader gave them.
    const BitmapFormat& f = image.frameBitmap.format;
    const ColorEntry& c = f.colorTable[f.topRow[y * f.rowStep + x]];
    return {c.red, c.green, c.blue};
}

// Palette pictures bring their own colours, as a PNG-in-AVI movie does: the stream's format
// lists 256 black entries (what encoders write), each frame its own palette. The frame is
// shown in the colours it came with, and the stage is told when they change.
TEST_F(AviTest, PalettePicturesAreShownInTheirOwnColours) {
    if (!headless::CodecLibraryPresent()) {
        GTEST_SKIP() << "built without the codec library";
    }
    Movie m;
    m.streams[0].handler = "MPNG";
    m.streams[0].format = VideoFormat(kWidth, kHeight, FourCC("MPNG"), 8, 0);
    // Bytes 32 and 33 are the low half of the count of colours used: 0 and 1 make 256. The resize
    // below adds the 256 black entries of four bytes each.
    m.streams[0].format[32] = 0;  // 256 colours used, all black
    m.streams[0].format[33] = 1;
    m.streams[0].format.resize(40 + 1024, 0);
    // Green is entry 1 here and entry 0 in the second palette, so a frame shown with the wrong
    // table gives visibly wrong colours even though the indices are the same in all three frames.
    const std::vector<std::array<uint8_t, 3>> first = {{200, 10, 30}, {0, 180, 90}};
    const std::vector<std::array<uint8_t, 3>> second = {{0, 180, 90}, {250, 250, 5}};
    const Bytes pattern = {0, 1, 1, 0, 1, 0, 0, 1, 0, 0, 1, 1};
    m.Append(Chunk("00dc", PalettePng(kWidth, kHeight, first, pattern)));
    m.Append(Chunk("00dc", PalettePng(kWidth, kHeight, first, pattern)));
    m.Append(Chunk("00dc", PalettePng(kWidth, kHeight, second, pattern)));
    m.videoChunks = 3;
    mImageAVI image;
    ASSERT_TRUE(OpenMovie(image, m.Build()));
    image.SetTarget(&stage);
    const std::vector<std::array<uint8_t, 3>>* palettes[] = {&first, &first, &second};
    // Frame 1 repeats the palette of frame 0 and must not be announced as a change; frame 2 brings
    // a new one.
    const int changed[] = {1, 0, 1};
    for (int frame = 0; frame < 3; ++frame) {
        SCOPED_TRACE(frame);
        image.SeekFrame(frame, 0);
        ASSERT_EQ(image.Draw(0, 0, nullptr), frame);
        for (int i = 0; i < kWidth * kHeight; ++i) {
            EXPECT_EQ(ShownColour(image, i % kWidth, i / kWidth), (*palettes[frame])[pattern[i]])
                << "pixel " << i;
        }
        EXPECT_EQ(image.frameInfo.paletteChanged, changed[frame]);
    }
    EXPECT_TRUE(headless::Reports().empty());
}

// An MPEG-4 movie with B-frames, made by ffmpeg: twelve pictures of one colour each. The codec
// hands each picture out a frame late, yet frame n shows picture n, the last one included,
// played through and after seeks either way.
TEST_F(AviTest, FrameNShowsPictureNWhereTheCodecHandsPicturesOutLate) {
    if (!headless::CodecLibraryPresent()) {
        GTEST_SKIP() << "built without the codec library";
    }
    const std::array<uint8_t, 3> colours[] = {
        {255, 0, 0},     {0, 255, 0}, {0, 0, 255},     {255, 255, 0}, {0, 255, 255}, {255, 0, 255},
        {255, 255, 255}, {0, 0, 0},   {128, 128, 128}, {255, 128, 0}, {0, 128, 255}, {128, 0, 255}};
    // The colour of the list nearest to what frame n shows.
    auto shown = [&](const mImageAVI& image) {
        // Taken at the middle of the 16 x 16 picture. The codec and the palette both shift colours
        // a little, so the nearest colour of the list by squared distance is used and not an exact
        // match.
        const std::array<uint8_t, 3> c = ShownColour(image, 8, 8);
        int best = -1;
        int bestDistance = 0;
        for (int k = 0; k < 12; ++k) {
            int d = 0;
            for (int i = 0; i < 3; ++i) {
                d += (c[i] - colours[k][i]) * (c[i] - colours[k][i]);
            }
            if (best < 0 || d < bestDistance) {
                best = k;
                bestDistance = d;
            }
        }
        return best;
    };
    mBitmap canvas(16, 16, 8);  // outlives the images, which hold a use of it
    mImageAVI image;
    // The path is relative, so the test has to run from the directory that holds tests.
    ASSERT_TRUE(image.OpenFile("tests/corpus/avi/generated/mpeg4-bframes.avi"));
    ASSERT_TRUE(image.Open());
    ASSERT_EQ(image.imageInfo.frameCount, 12);
    image.SetTarget(&canvas);
    image.SetAutoAdvance(true);
    for (int frame = 0; frame < 12; ++frame) {
        ASSERT_EQ(image.Draw(0, 0, nullptr), frame);
        EXPECT_EQ(shown(image), frame) << "played through";
    }
    // Mixes the kinds of seek: the frame already held, long ways back and forward, the frame next
    // in line (7 to 8) and a return near the start. Pictures the codec still holds back from the
    // old place must not appear at the new one.
    for (int frame : {11, 3, 10, 0, 7, 8, 1}) {
        image.SeekFrame(frame, 0);
        ASSERT_EQ(image.Draw(0, 0, nullptr), frame);
        EXPECT_EQ(shown(image), frame) << "after a seek";
    }
    // From the start, a far seek ahead (past the index's reach for such a codec) is right too.
    mImageAVI fresh;
    ASSERT_TRUE(fresh.OpenFile("tests/corpus/avi/generated/mpeg4-bframes.avi") && fresh.Open());
    fresh.SetTarget(&canvas);
    fresh.SeekFrame(11, 0);
    ASSERT_EQ(fresh.Draw(0, 0, nullptr), 11);
    EXPECT_EQ(shown(fresh), 11);
    EXPECT_TRUE(headless::Reports().empty());
}

// A frame the decompressor cannot decode is damage the reader reports ("Bad frame header",
// with the file), while the picture stays as it was (or as far as the frame decoded) and
// the movie plays on: a run-length frame cut inside a command, and MJPEG frames of junk.
TEST_F(AviTest, FramesTheDecompressorRefusesAreReportedAndKeepThePicture) {
    Movie cut;
    cut.Frame(Fill(1));
    // The move 0 2 1 1 leads to the middle row, second column, where one pixel of 5 is set. The 4
    // then announces a run whose colour is missing. What was decoded up to there stays, hence 1511
    // in the middle.
    cut.Append(Chunk("00dc", {0, 2, 1, 1, 1, 5, 4}));  // a pixel, then a run without its value
    cut.videoChunks += 1;
    cut.Frame(Pixel(3, 2, 6));
    const std::string path = Write(cut.Build());
    mImageAVI image;
    ASSERT_TRUE(image.OpenFile(path.c_str()) && image.Open());
    image.SetTarget(&stage);
    image.SetAutoAdvance(true);
    EXPECT_EQ(image.Draw(0, 0, nullptr), 0);
    EXPECT_TRUE(headless::Reports().empty());
    // The damaged frame still counts: Draw returns its number, so the movie goes on to frame 2 and
    // does not stop here.
    EXPECT_EQ(image.Draw(0, 0, nullptr), 1);
    EXPECT_EQ(Picture(stage), "1111|1511|1111");
    ASSERT_EQ(headless::Reports().size(), 1u);
    EXPECT_EQ(headless::Reports()[0].caption, "mImageAVI");
    EXPECT_EQ(headless::Reports()[0].text, "Bad frame header:" + path.substr(0, 40));
    EXPECT_EQ(headless::Reports()[0].icon, platform::kIconStop);
    headless::ClearReports();
    EXPECT_EQ(image.Draw(0, 0, nullptr), 2);
    // Frame 2 sets the bottom right pixel on top of what the damaged frame left behind.
    EXPECT_EQ(Picture(stage), "1111|1511|1116");
    EXPECT_TRUE(headless::Reports().empty());

    if (!headless::CodecLibraryPresent()) {
        return;
    }
    Movie junk;
    junk.streams[0].handler = "MJPG";
    junk.streams[0].format = VideoFormat(kWidth, kHeight, FourCC("MJPG"), 24, 0);
    for (int k = 0; k < 3; ++k) {
        junk.Append(Chunk("00dc", Bytes(40, static_cast<uint8_t>(0x30 + k))));
        junk.videoChunks += 1;
    }
    mImageAVI movie;
    ASSERT_TRUE(OpenMovie(movie, junk.Build()));
    movie.SetTarget(&stage);
    movie.SetAutoAdvance(true);
    // Taken from the frame bitmap before the first Draw. None of the junk frames may alter it,
    // which reading the stage would not show as directly.
    const std::string before = Picture(movie.frameBitmap);
    for (int frame = 0; frame < 3; ++frame) {
        SCOPED_TRACE(frame);
        headless::ClearReports();
        EXPECT_EQ(movie.Draw(0, 0, nullptr), frame);
        EXPECT_EQ(Picture(movie.frameBitmap), before);
        EXPECT_TRUE(Reported(kClassImageAVI, kErrorBadFrameHeader));
    }
}

TEST_F(AviTest, OutOfMemoryIsReported) {
    struct Case {
        const char* name;
        uint32_t suggested;
        // Which allocation from here on fails: 1 is the first, 2 the second. With a suggested
        // size, the chunk buffer is the second one Open makes, after the video format; with none,
        // the buffer is left to the first Draw.
        int failOpenAllocation;  // 0: none
        bool opens;
        int drawResult;
    };
    const Case cases[] = {
        {"video format", 0, 1, false, 0},
        {"suggested chunk buffer", 64, 2, false, 0},
        {"chunk buffer grown by Draw", 0, 0, true, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        headless::ClearReports();
        Movie m = MovieOf({Fill(1)});
        m.streams[0].suggested = c.suggested;
        mImageAVI image;
        ASSERT_TRUE(image.OpenFile(Write(m.Build()).c_str()));
        headless::FailAllocation(c.failOpenAllocation);
        EXPECT_EQ(image.Open(), c.opens);
        // Switched off again before the checks go on, so that a failure not yet used up cannot hit
        // a later allocation.
        headless::FailAllocation(0);
        if (c.opens) {
            image.SetTarget(&stage);
            // The movie suggests no buffer size, so Draw has to get the chunk buffer itself, and
            // that allocation fails. Draw then gives -1 but leaves the image usable: the next call
            // must decode the same frame.
            headless::FailAllocation(1);
            EXPECT_EQ(image.Draw(0, 0, nullptr), c.drawResult);
            headless::FailAllocation(0);
            // Memory back: the frame decodes.
            EXPECT_EQ(image.Draw(0, 0, nullptr), 0);
        }
        EXPECT_TRUE(Reported(kClassImageAVI, kErrorOutOfMemory));
    }
}

TEST_F(AviTest, WritingIsNotImplementedAndHoldersAreWarnedOf) {
    {
        mImageAVI image;
        EXPECT_EQ(image.WriteHeader(), 0);
        EXPECT_EQ(image.WriteFrame(1, 2, 3), 0);
        ASSERT_EQ(headless::Reports().size(), 2u);
        EXPECT_TRUE(Reported(kClassImageAVI, kErrorNotImplemented));
        headless::ClearReports();
        image.SetTarget(&stage);
        EXPECT_EQ(stage.useCount, 1);
        // Claims a holder that does not exist, so the destructor at the end of this block finds
        // the image still in use.
        image.useCount = 1;
    }
    EXPECT_EQ(stage.useCount, 0);
    // Exactly one warning, under the image's own class name: the base class must not report the
    // same count a second time. The check before it shows that the use of stage was given back all
    // the same.
    ASSERT_EQ(headless::Reports().size(), 1u);
    EXPECT_TRUE(Reported(kClassImageAVI, kErrorStillInUse));
    EXPECT_EQ(headless::Reports()[0].icon, platform::kIconExclamation);
}

}  // namespace
