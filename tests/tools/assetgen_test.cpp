// The asset generator's FLC encoder and the committed assets, checked with a small decoder of
// its own (written from the format, not from the encoder) and, where present, with ffmpeg.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#if defined(ORRELIN_HAVE_PNG)
#include <png.h>
#endif

#include "assets/embedded_assets.h"
#include "saver/scene.h"
#include "tools/assetgen/bitmap_files.h"
#include "tools/assetgen/flic_writer.h"

namespace {

using Frame = std::vector<uint8_t>;

// What Decode learned from one file. On failure ok stays false, error names the place, and the
// vectors keep the records reached so far. On success each of the three vectors holds frameCount +
// 1 entries, so index frameCount is the ring frame.
struct DecodedFlic {
    bool ok = false;
    std::string error;
    uint32_t fileSize = 0;
    uint16_t magic = 0;
    int frameCount = 0;
    int width = 0;
    int height = 0;
    int depth = 0;
    uint32_t speed = 0;
    uint32_t firstFrameOffset = 0;
    uint32_t secondFrameOffset = 0;
    std::vector<uint32_t> recordOffsets;
    std::vector<std::vector<uint16_t>> chunkTypes;  // per frame record
    std::vector<Frame> pictures;                    // after each record, ring frame included
    uint8_t palette[256][3] = {};
};

// Reads little-endian values inside [begin, end); any read past the end fails the decode.
class Reader {
  public:
    // The limit is cut to the data's size, so no read can leave the buffer even when a length
    // field in the file is too large. A begin past the end is accepted and makes the first read
    // fail.
    Reader(const std::vector<uint8_t>& data, size_t begin, size_t limit)
        : bytes(data), at(begin), end(std::min(limit, data.size())) {}
    // Failure sticks: after one short read every later read returns 0 without moving. Callers can
    // therefore read several fields in a row and test Failed() once.
    bool Has(size_t n) const { return !failed && at + n <= end; }
    uint8_t U8() { return Has(1) ? bytes[at++] : Fail(); }
    // Operands of | are evaluated in no fixed order, so the bytes are taken one statement
    // at a time.
    uint16_t U16() {
        uint16_t low = U8();
        return static_cast<uint16_t>(low | (U8() << 8));
    }
    uint32_t U32() {
        uint32_t low = U16();
        return low | (static_cast<uint32_t>(U16()) << 16);
    }
    bool Failed() const { return failed; }

  private:
    uint8_t Fail() {
        failed = true;
        return 0;
    }
    // Held by reference, so the vector must outlive the reader and must not be resized meanwhile.
    const std::vector<uint8_t>& bytes;
    size_t at;
    size_t end;
    bool failed = false;
};

// Chunk type 15, a full picture: every line is filled from the left, whatever the picture held
// before. A count of zero or more repeats the next byte, a negative one copies that many literal
// bytes: 3, 9 gives 9 9 9, and 0xFE, 4, 5 gives 4 5. The line delta uses the signs the other way
// round.
bool DecodeRunLength(Reader& r, DecodedFlic& flic, Frame& picture) {
    for (int y = 0; y < flic.height; ++y) {
        r.U8();  // packet count, not trusted
        int x = 0;
        while (x < flic.width && !r.Failed()) {
            int count = static_cast<int8_t>(r.U8());
            int n = count >= 0 ? count : -count;
            // A zero count would leave x where it is and loop forever, and it is also what a
            // failed read returns. A packet running past the width would spill into the next line.
            if (n == 0 || x + n > flic.width) {
                return false;
            }
            uint8_t value = count >= 0 ? r.U8() : 0;
            for (int i = 0; i < n; ++i) {
                picture[static_cast<size_t>(y) * flic.width + x++] = count >= 0 ? value : r.U8();
            }
        }
    }
    return !r.Failed();
}

// Chunk type 7, a change to the previous picture: only the lines and columns named are written, so
// the picture must still hold the frame before. The line position carries on from one coded line
// to the next, and packets count in pairs of pixels.
bool DecodeLineDelta(Reader& r, DecodedFlic& flic, Frame& picture) {
    int lines = r.U16();
    int y = 0;
    for (int line = 0; line < lines && !r.Failed(); ++line) {
        int16_t word;
        int lastByte = -1;
        // Words with the top bit set come before the line's packet count, and the first word
        // without it is that count. A failed read gives a word that is not negative, which ends
        // the loop too.
        while ((word = static_cast<int16_t>(r.U16())) < 0 && !r.Failed()) {
            // Bit 14 tells the two kinds apart. 0xFFFD is -3 and has it set, so y moves down 3
            // lines; 0x8007 has it clear and sets the last pixel to 7.
            if (word & 0x4000) {
                y -= word;
            } else {
                lastByte = word & 0xFF;
            }
        }
        // Skips only ever move y down, so the lower bound needs no test. This must come before the
        // row address is formed.
        if (y >= flic.height) {
            return false;
        }
        uint8_t* row = &picture[static_cast<size_t>(y) * flic.width];
        int x = 0;
        for (int p = 0; p < word && !r.Failed(); ++p) {
            // The skip is one byte, at most 255 columns. Wider gaps take packets with a count of
            // 0, which move x and write nothing: column 580 can be reached by skips of 255, 255
            // and 70.
            x += r.U8();
            int count = static_cast<int8_t>(r.U8());
            int words = count >= 0 ? count : -count;
            // Count 3 copies six literal bytes, while -3 repeats one pair three times; both cover
            // six columns and must fit in the line.
            if (x + 2 * words > flic.width) {
                return false;
            }
            uint8_t fill[2] = {0, 0};
            if (count < 0) {
                fill[0] = r.U8();
                fill[1] = r.U8();
            }
            for (int i = 0; i < 2 * words; ++i) {
                row[x++] = count >= 0 ? r.U8() : fill[i & 1];
            }
        }
        if (lastByte >= 0) {
            row[flic.width - 1] = static_cast<uint8_t>(lastByte);
        }
        ++y;
    }
    return !r.Failed();
}

// Chunk type 4: each packet skips some entries, then gives red, green and blue for a run of them.
// The index carries on between packets, and entries that no packet names keep their earlier
// colour.
bool DecodeColor256(Reader& r, DecodedFlic& flic) {
    int packets = r.U16();
    int index = 0;
    for (int p = 0; p < packets && !r.Failed(); ++p) {
        index += r.U8();
        int count = r.U8();
        // A byte cannot hold 256, so 0 stands for it: one packet with skip 0 and count 0 replaces
        // the whole table.
        count = count == 0 ? 256 : count;
        if (index + count > 256) {
            return false;
        }
        for (int i = 0; i < count; ++i, ++index) {
            for (int k = 0; k < 3; ++k) {
                flic.palette[index][k] = r.U8();
            }
        }
    }
    return !r.Failed();
}

// Reads the header, then walks the frame records by their sizes and hands each chunk to its
// decoder. The first thing that does not fit ends the walk with ok still false, so a test should
// check ok before it uses the pictures.
DecodedFlic Decode(const std::vector<uint8_t>& bytes) {
    DecodedFlic flic;
    Reader header(bytes, 0, 128);
    flic.fileSize = header.U32();
    flic.magic = header.U16();
    flic.frameCount = header.U16();
    flic.width = header.U16();
    flic.height = header.U16();
    flic.depth = header.U16();
    // The flags are not kept, but they must be read to bring the reader to the speed at offset 16.
    header.U16();
    flic.speed = header.U32();
    // The offsets of the first two frame records lie at bytes 80 and 84 of the 128-byte header.
    Reader offsets(bytes, 80, 88);
    flic.firstFrameOffset = offsets.U32();
    flic.secondFrameOffset = offsets.U32();
    if (header.Failed() || offsets.Failed()) {
        flic.error = "short header";
        return flic;
    }
    // One picture is carried through all the records, since a delta stores only what differs from
    // the picture before. A copy is kept after each record.
    Frame picture(static_cast<size_t>(flic.width) * flic.height, 0);
    size_t at = flic.firstFrameOffset;
    // The header's count leaves out the ring frame, so one record more is read: 150 frames mean
    // 151 records.
    for (int record = 0; record <= flic.frameCount; ++record) {
        Reader frame(bytes, at, bytes.size());
        uint32_t size = frame.U32();
        uint16_t magic = frame.U16();
        int chunks = frame.U16();
        // A record holds at least its own 16-byte header. That minimum also makes the walk move
        // forward with every record.
        if (frame.Failed() || magic != 0xF1FA || size < 16 || at + size > bytes.size()) {
            flic.error = "bad frame record " + std::to_string(record);
            return flic;
        }
        flic.recordOffsets.push_back(static_cast<uint32_t>(at));
        flic.chunkTypes.emplace_back();
        size_t chunkAt = at + 16;
        for (int c = 0; c < chunks; ++c) {
            Reader chunkHeader(bytes, chunkAt, at + size);
            uint32_t chunkSize = chunkHeader.U32();
            uint16_t type = chunkHeader.U16();
            // Six bytes are the chunk's size and type. A smaller size would place the body's end
            // before its start, and a size of 0 would never reach the next chunk.
            if (chunkHeader.Failed() || chunkSize < 6 || chunkAt + chunkSize > at + size) {
                flic.error = "bad chunk in record " + std::to_string(record);
                return flic;
            }
            flic.chunkTypes.back().push_back(type);
            // The body reader stops at this chunk's end, so a decoder that asks for too much fails
            // instead of reading the next chunk. Bytes left over are accepted, which allows for
            // padding.
            Reader body(bytes, chunkAt + 6, chunkAt + chunkSize);
            bool decoded = type == 4    ? DecodeColor256(body, flic)
                           : type == 15 ? DecodeRunLength(body, flic, picture)
                           : type == 7  ? DecodeLineDelta(body, flic, picture)
                                        : false;
            if (!decoded) {
                flic.error = "chunk type " + std::to_string(type) + " in record " +
                             std::to_string(record) + " does not decode";
                return flic;
            }
            chunkAt += chunkSize;
        }
        flic.pictures.push_back(picture);
        at += size;
    }
    flic.ok = true;
    return flic;
}

// A file that cannot be opened gives an empty vector, so callers test for that or let Decode
// report a short header. Paths are relative to the working directory.
std::vector<uint8_t> ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A linear congruential generator whose state the caller keeps, so the same seed gives the same
// pixels on every run. The top byte is returned because the low bits of such a generator repeat
// after short periods.
uint32_t Noise(uint32_t& state) {
    state = state * 1664525u + 1013904223u;
    return state >> 24;
}

// One round trip for the encoder. Pixels that paint leaves alone stay equal to the previous frame,
// which is how a case decides what the delta has to skip.
struct SequenceCase {
    const char* name;
    int width;
    int height;
    int frames;
    // Sets pixel values of frame f; starts from a copy of the previous frame.
    std::function<void(int f, int width, Frame& frame, uint32_t& seed)> paint;
};

// Encodes each painted sequence, decodes it again and compares every picture, then checks the
// file's structure: header fields, record offsets and the chunk types of each record.
TEST(FlicWriter, DecodesBackToEveryFrameAndLoopsThroughTheRingFrame) {
    const SequenceCase cases[] = {
        {"noise", 10, 6, 4,
         [](int, int, Frame& frame, uint32_t& seed) {
             for (uint8_t& p : frame) {
                 p = static_cast<uint8_t>(Noise(seed));
             }
         }},
        {"odd width: changes in the last column only", 7, 5, 3,
         [](int f, int w, Frame& frame, uint32_t&) {
             for (size_t y = 0; y < frame.size() / w; ++y) {
                 frame[y * w + w - 1] = static_cast<uint8_t>(f * 10 + y);
             }
         }},
        {"column skip wider than one packet can skip", 600, 3, 3,
         [](int f, int w, Frame& frame, uint32_t&) {
             frame[static_cast<size_t>(w) + 580] = static_cast<uint8_t>(f + 1);
             frame[2 * static_cast<size_t>(w) + 599] = static_cast<uint8_t>(f + 7);
         }},
        {"runs and literals longer than one packet", 300, 4, 3,
         [](int f, int w, Frame& frame, uint32_t& seed) {
             for (int x = 0; x < w; ++x) {
                 frame[x] = static_cast<uint8_t>(f == 1 ? 9 : Noise(seed));
                 frame[static_cast<size_t>(w) * 3 + x] = static_cast<uint8_t>(f == 2 ? 4 : x);
             }
         }},
        {"unchanged lines and an unchanged frame", 16, 40, 5,
         [](int f, int w, Frame& frame, uint32_t&) {
             if (f != 3) {
                 frame[5] = static_cast<uint8_t>(f + 1);
                 frame[39 * static_cast<size_t>(w) + 2] = static_cast<uint8_t>(f + 2);
             }
         }},
        {"single frame", 12, 12, 1,
         [](int, int, Frame& frame, uint32_t& seed) {
             // Only the values 0 to 3 occur, so short runs and single pixels mix.
             for (uint8_t& p : frame) {
                 p = static_cast<uint8_t>(Noise(seed) & 3);
             }
         }},
    };
    for (const SequenceCase& c : cases) {
        SCOPED_TRACE(c.name);
        assetgen::FlicAnimation animation;
        animation.width = c.width;
        animation.height = c.height;
        animation.speed = 30;
        for (int i = 0; i < 256; ++i) {
            animation.palette[i] = {static_cast<uint8_t>(i), static_cast<uint8_t>(255 - i), 7};
        }
        // Seeded anew for each case, so a case paints the same frames wherever it stands in the
        // list.
        uint32_t seed = 12345;
        Frame frame(static_cast<size_t>(c.width) * c.height, 0);
        for (int f = 0; f < c.frames; ++f) {
            c.paint(f, c.width, frame, seed);
            animation.frames.push_back(frame);
        }
        std::vector<uint8_t> bytes = assetgen::EncodeFlic(animation);
        DecodedFlic flic = Decode(bytes);
        ASSERT_TRUE(flic.ok) << flic.error;
        EXPECT_EQ(flic.fileSize, bytes.size());
        EXPECT_EQ(flic.magic, 0xAF12);
        EXPECT_EQ(flic.frameCount, c.frames);
        EXPECT_EQ(flic.speed, 30u);
        EXPECT_EQ(flic.firstFrameOffset, 128u);
        // A player that loops shows the ring frame and then goes on from here, because the ring
        // frame has already brought back frame 0.
        EXPECT_EQ(flic.secondFrameOffset, flic.recordOffsets[1]);
        EXPECT_EQ(flic.palette[200][0], 200);
        EXPECT_EQ(flic.palette[200][1], 55);
        for (int f = 0; f < c.frames; ++f) {
            EXPECT_EQ(flic.pictures[f], animation.frames[f]) << "frame " << f;
        }
        // The last record, applied to the last frame, must give frame 0 again.
        EXPECT_EQ(flic.pictures[c.frames], animation.frames[0]) << "the ring frame";
        // The first record carries the palette and a full picture, since there is nothing before
        // it to differ from. The later records hold one delta each, and the ring record of a
        // single frame holds no chunk.
        EXPECT_EQ(flic.chunkTypes[0], (std::vector<uint16_t>{4, 15}));
        for (int r = 1; r <= c.frames; ++r) {
            EXPECT_EQ(flic.chunkTypes[r],
                      c.frames == 1 ? std::vector<uint16_t>{} : std::vector<uint16_t>{7})
                << "record " << r;
        }
    }
}

// What one committed file must contain. The pictures are square, so size is both width and height;
// speed is the milliseconds per frame.
struct AssetCase {
    const char* path;
    int size;
    int frames;
    uint32_t speed;
    size_t maxBytes;  // what the saver's file can afford to carry
};

// The _2x files repeat the frame count and speed of their scale-1 files at twice the side. 150
// frames at 30 ms make a loop of 4.5 seconds.
const AssetCase kAssets[] = {
    {"assets/large.flc", 130, 150, 30, 1500000},
    {"assets/small.flc", 70, 150, 30, 500000},
    {"assets/large_2x.flc", 260, 150, 30, 4500000},
    {"assets/small_2x.flc", 140, 150, 30, 1000000},
    {"assets/settings_large.flc", 90, 1, 10, 20000},
    {"assets/settings_small.flc", 90, 1, 10, 20000},
};

// Checks each file on its own, then compares the palettes across all of them.
TEST(CommittedAssets, AreTheAnimationsTheSaverExpects) {
    std::vector<std::vector<uint8_t>> palettes;
    for (const AssetCase& c : kAssets) {
        SCOPED_TRACE(c.path);
        std::vector<uint8_t> bytes = ReadFile(c.path);
        ASSERT_FALSE(bytes.empty());
        EXPECT_LT(bytes.size(), c.maxBytes);
        DecodedFlic flic = Decode(bytes);
        ASSERT_TRUE(flic.ok) << flic.error;
        EXPECT_EQ(flic.magic, 0xAF12);
        EXPECT_EQ(flic.width, c.size);
        EXPECT_EQ(flic.height, c.size);
        EXPECT_EQ(flic.depth, 8);
        EXPECT_EQ(flic.frameCount, c.frames);
        EXPECT_EQ(flic.speed, c.speed);
        EXPECT_EQ(flic.secondFrameOffset, flic.recordOffsets[1]);
        EXPECT_EQ(flic.chunkTypes[0], (std::vector<uint16_t>{4, 15}));
        for (int r = 1; r <= c.frames; ++r) {
            EXPECT_EQ(flic.chunkTypes[r],
                      c.frames == 1 ? std::vector<uint16_t>{} : std::vector<uint16_t>{7})
                << "frame " << r;
        }
        EXPECT_EQ(flic.pictures[c.frames], flic.pictures[0]) << "the ring frame returns to 0";
        // The ring frame is among the 151 pictures, and more than 75 of them must differ. For a
        // single frame the bound is 0, so its one picture is enough.
        std::set<Frame> distinct(flic.pictures.begin(), flic.pictures.end());
        EXPECT_GT(distinct.size(), static_cast<size_t>(c.frames) / 2) << "the figure moves";
        for (size_t f = 0; f < flic.pictures.size(); ++f) {
            const Frame& picture = flic.pictures[f];
            EXPECT_EQ(picture[0], 0) << "transparent top-left, frame " << f;
            for (uint8_t p : picture) {
                // Indices 1 to 9 and 246 to 255 are kept out because a palette display has its
                // static colours there; index 0 is the transparent one.
                ASSERT_TRUE(p == 0 || (p >= 10 && p <= 245)) << "frame " << f << " uses " << int(p);
            }
            // The figure stays inside a transparent border: no sprite shows a cut edge.
            auto at = [&](int x, int y) { return picture[static_cast<size_t>(y) * c.size + x]; };
            const int last = c.size - 1;
            for (int i = 0; i < c.size; ++i) {
                // The four edge pixels are combined with |, so the result is 0 only when all of
                // them are transparent.
                ASSERT_EQ(at(i, 0) | at(i, last) | at(0, i) | at(last, i), 0)
                    << "border pixel " << i << " of frame " << f;
            }
        }
        palettes.emplace_back(&flic.palette[0][0], &flic.palette[0][0] + 768);
    }
    // One palette for all: black outside 10-245, (6, 6, 14) at 10, white at 245, and a true
    // black among the picture colours so the stage stays black when hues turn.
    const std::vector<uint8_t>& p = palettes[0];
    for (size_t i = 1; i < palettes.size(); ++i) {
        EXPECT_EQ(palettes[i], p) << "palette " << i;
    }
    for (int i : {0, 5, 9, 246, 250, 255}) {
        EXPECT_EQ(p[i * 3] | p[i * 3 + 1] | p[i * 3 + 2], 0) << "entry " << i;
    }
    // Entry 10 starts at byte 30, three bytes to an entry; entry 245 below starts at byte 735.
    EXPECT_EQ((std::vector<uint8_t>(p.begin() + 30, p.begin() + 33)),
              (std::vector<uint8_t>{6, 6, 14}));
    EXPECT_EQ((std::vector<uint8_t>(p.begin() + 735, p.begin() + 738)),
              (std::vector<uint8_t>{255, 255, 255}));
    // The search covers only the picture's own range, since the entries outside it are black
    // anyway and would always satisfy it.
    bool black = false;
    for (int i = 10; i <= 245; ++i) {
        black = black || (p[i * 3] | p[i * 3 + 1] | p[i * 3 + 2]) == 0;
    }
    EXPECT_TRUE(black);
}

// How a picture at twice the size compares with the picture of the same frame at scale 1, on
// the black stage (a transparent pixel counts as black).
struct ScaleComparison {
    // Mean difference per channel (0-255) between the scale-1 picture and the larger one
    // reduced to its size by averaging each 2 x 2 block, over the pixels either covers.
    double reducedError = 0;
    // Share of the pixels either covers that one of them covers and the other does not (a
    // reduced pixel is covered when at least two of its four are).
    double outlineMismatch = 0;
    // Share of the larger picture's covered 2 x 2 blocks whose four pixels are not one index,
    // as they would all be in a copy with doubled pixels.
    double detailedBlocks = 0;
};

// Sets each scale-1 pixel against the 2 x 2 block at the same place in the larger picture. It
// expects square pictures with the larger exactly twice the side; the caller checks this first, as
// nothing here tests the indices.
ScaleComparison CompareScales(const DecodedFlic& normal, const Frame& small,
                              const DecodedFlic& twice, const Frame& large) {
    const int size = normal.width;
    const int side = twice.width;
    auto colour = [](const DecodedFlic& flic, uint8_t index, int k) {
        return index == 0 ? 0 : static_cast<int>(flic.palette[index][k]);
    };
    double error = 0;
    int covered = 0, mismatched = 0, blocks = 0, detailed = 0;
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
            const uint8_t block[4] = {
                large[(2 * y) * side + 2 * x], large[(2 * y) * side + 2 * x + 1],
                large[(2 * y + 1) * side + 2 * x], large[(2 * y + 1) * side + 2 * x + 1]};
            const int opaque =
                (block[0] != 0) + (block[1] != 0) + (block[2] != 0) + (block[3] != 0);
            const uint8_t one = small[static_cast<size_t>(y) * size + x];
            // Ground that is transparent in both is left out, otherwise a wide empty border would
            // pull the mean error toward 0.
            if (opaque == 0 && one == 0) {
                continue;
            }
            ++covered;
            mismatched += (one != 0) != (opaque >= 2);
            for (int k = 0; k < 3; ++k) {
                int sum = 0;
                for (uint8_t index : block) {
                    sum += colour(twice, index, k);
                }
                // Channels of 100, 100, 104 and 104 average 102; against 100 that is a difference
                // of 2, which adds 2/3 since the error is a mean over three channels.
                error += std::abs(sum / 4.0 - colour(normal, one, k)) / 3;
            }
            // Only fully covered blocks are judged, so a block cut by the figure's outline does
            // not pass for detail inside it.
            if (opaque == 4) {
                ++blocks;
                detailed += !(block[0] == block[1] && block[0] == block[2] && block[0] == block[3]);
            }
        }
    }
    ScaleComparison result;
    // With no covered pixel, or no full block, the figures are 0 rather than a division by zero.
    result.reducedError = covered > 0 ? error / covered : 0;
    result.outlineMismatch = covered > 0 ? static_cast<double>(mismatched) / covered : 0;
    result.detailedBlocks = blocks > 0 ? static_cast<double>(detailed) / blocks : 0;
    return result;
}

// The animation at twice the size of one kind shows each frame's figure where the scale-1
// frame shows it, twice as large and in the same colours, but with the detail of its own
// resolution: it was rendered at that size, not enlarged.
void ExpectSameFramesRenderedSharper(const char* normalPath, const char* twicePath) {
    // A failed ASSERT leaves only this function, so the caller still goes on to its next pair of
    // files.
    SCOPED_TRACE(twicePath);
    const DecodedFlic normal = Decode(ReadFile(normalPath));
    const DecodedFlic twice = Decode(ReadFile(twicePath));
    ASSERT_TRUE(normal.ok) << normal.error;
    ASSERT_TRUE(twice.ok) << twice.error;
    // CompareScales and the picture lookups below index by these sizes, so a mismatch has to stop
    // here.
    ASSERT_EQ(twice.width, 2 * normal.width);
    ASSERT_EQ(twice.height, 2 * normal.height);
    ASSERT_EQ(twice.frameCount, normal.frameCount);
    EXPECT_EQ(twice.speed, normal.speed) << "the same motion in the same time";
    EXPECT_TRUE(std::equal(&twice.palette[0][0], &twice.palette[0][0] + 768, &normal.palette[0][0]))
        << "one colour table, so the colour animation turns both alike";
    // Every frame: the reduced picture is close to its scale-1 frame (a few levels per
    // channel, nearly the same outline) and closer to it than to the frames before and after
    // it, so the larger sprite turns in step; and most blocks hold detail of their own.
    const int frames = normal.frameCount;
    for (int f = 0; f < frames; ++f) {
        SCOPED_TRACE("frame " + std::to_string(f));
        const Frame& large = twice.pictures[f];
        const ScaleComparison same = CompareScales(normal, normal.pictures[f], twice, large);
        // The neighbours wrap around the loop: with 150 frames, the one before frame 0 is 149.
        // Adding frames first keeps the remainder from going negative.
        const ScaleComparison before =
            CompareScales(normal, normal.pictures[(f + frames - 1) % frames], twice, large);
        const ScaleComparison after =
            CompareScales(normal, normal.pictures[(f + 1) % frames], twice, large);
        ASSERT_LT(same.reducedError, 6.0);
        ASSERT_LT(same.outlineMismatch, 0.05);
        // The comparison is strict, so it also requires neighbouring frames to differ from each
        // other.
        ASSERT_LT(same.reducedError, before.reducedError);
        ASSERT_LT(same.reducedError, after.reducedError);
        ASSERT_GT(same.detailedBlocks, 0.3) << "looks like doubled pixels";
    }
}

TEST(CommittedAssets, TwiceSizeAnimationsShowTheSameFramesRenderedSharper) {
    ExpectSameFramesRenderedSharper("assets/large.flc", "assets/large_2x.flc");
    ExpectSameFramesRenderedSharper("assets/small.flc", "assets/small_2x.flc");
}

// Little-endian, as icon and bitmap files store numbers. The top byte is widened before the shift
// because shifting it as an int could run into the sign bit. The caller makes sure that four bytes
// are there.
uint32_t Le32(const std::vector<uint8_t>& b, size_t at) {
    return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (static_cast<uint32_t>(b[at + 3]) << 24);
}

// Big-endian, the order PNG uses; the same demand on the caller.
uint32_t Be32(const std::vector<uint8_t>& b, size_t at) {
    return (static_cast<uint32_t>(b[at]) << 24) | (b[at + 1] << 16) | (b[at + 2] << 8) | b[at + 3];
}

// One image of an icon with the values its directory states for it. The bytes start at the image
// itself, so offsets into them count from the PNG signature or the bitmap header.
struct IconEntry {
    int size;  // the directory's byte, 0 meaning 256
    int bits;
    bool png;
    std::vector<uint8_t> bytes;
};

// The entries of an .ico file, each checked against its directory record: a PNG with its
// size in the header, or a bitmap of picture and mask of exactly the stated length.
std::vector<IconEntry> ReadIcon(const std::vector<uint8_t>& ico) {
    std::vector<IconEntry> entries;
    // ASSERT cannot be used in a function that returns a value, so each check that guards a read
    // is repeated as a plain condition.
    EXPECT_GE(ico.size(), 6u);
    if (ico.size() < 6) {
        return entries;
    }
    EXPECT_EQ(ico[2] | (ico[3] << 8), 1) << "an icon, not a cursor";
    const int count = ico[4] | (ico[5] << 8);
    EXPECT_GE(ico.size(), 6u + 16u * count);
    // Six header bytes and 16 for each entry. The condition repeats the size check, so a directory
    // that is cut short yields no entries.
    for (int i = 0; i < count && ico.size() >= 6u + 16u * count; ++i) {
        SCOPED_TRACE(testing::Message() << "directory entry " << i);
        const size_t record = 6 + 16 * static_cast<size_t>(i);
        IconEntry entry;
        entry.size = ico[record];
        EXPECT_EQ(ico[record + 1], entry.size) << "square";
        entry.bits = ico[record + 6] | (ico[record + 7] << 8);
        const uint32_t length = Le32(ico, record + 8), offset = Le32(ico, record + 12);
        // Added in 64 bits, as two large 32-bit fields could wrap around to a small sum.
        EXPECT_LE(static_cast<uint64_t>(offset) + length, ico.size());
        // 40 bytes are a whole bitmap header and also reach past byte 25, the last PNG field read
        // below. An entry that fails is left out of the result.
        if (static_cast<uint64_t>(offset) + length > ico.size() || length < 40) {
            ADD_FAILURE() << "entry " << i << " is cut short";
            continue;
        }
        entry.bytes.assign(ico.begin() + offset, ico.begin() + offset + length);
        const uint32_t pixels = entry.size == 0 ? 256 : static_cast<uint32_t>(entry.size);
        // Two bytes are enough to tell the kinds apart, since a bitmap starts with its header
        // size.
        entry.png = entry.bytes[0] == 0x89 && entry.bytes[1] == 'P';
        if (entry.png) {
            // Eight bytes of signature and four of chunk length come first, so the type is at 12,
            // followed by width at 16, height at 20, depth at 24 and colour type at 25.
            EXPECT_EQ(Be32(entry.bytes, 12), 0x49484452u) << "IHDR first";
            EXPECT_EQ(Be32(entry.bytes, 16), pixels);
            EXPECT_EQ(Be32(entry.bytes, 20), pixels);
            EXPECT_EQ(entry.bytes[24], 8) << "8 bits a channel";
            EXPECT_EQ(entry.bytes[25], 6) << "RGBA";
        } else {
            EXPECT_EQ(Le32(entry.bytes, 4), pixels);
            EXPECT_EQ(Le32(entry.bytes, 8), 2 * pixels) << "picture and mask";
            EXPECT_EQ(entry.bytes[14], entry.bits);
            const size_t colors = entry.bits == 8 ? 1024 : 0;
            // Rows are padded to four bytes in the picture and in the one-bit mask. At 24 pixels
            // and 8 bits a row takes 24 bytes and a mask row 4, so the length is 40 + 1024 + 576 +
            // 96 = 1736.
            const size_t stride = (static_cast<size_t>(pixels) * entry.bits + 31) / 32 * 4;
            const size_t mask = (static_cast<size_t>(pixels) + 31) / 32 * 4 * pixels;
            EXPECT_EQ(length, 40 + colors + stride * pixels + mask);
        }
        entries.push_back(entry);
    }
    return entries;
}

// Small sizes in 8 bits for old displays and in 32 bits with alpha; 256 pixels as PNG only.
TEST(CommittedAssets, IconHoldsEverySizeTheShellAsksFor) {
    std::set<std::tuple<int, int, bool>> images;
    for (const IconEntry& entry : ReadIcon(ReadFile("assets/orrelin.ico"))) {
        images.insert({entry.size, entry.bits, entry.png});
    }
    // Size 0 is the 256-pixel image. With two depths for each of the four small sizes the set
    // holds nine kinds.
    std::set<std::tuple<int, int, bool>> expected = {{0, 32, true}};
    for (int size : {16, 24, 32, 48}) {
        expected.insert({size, 8, false});
        expected.insert({size, 32, false});
    }
    EXPECT_EQ(images, expected);
}

// An image given as PNG is stored as those bytes alone, its size byte 0 for 256; the others get
// an 8-bit and a 32-bit bitmap each, whose masks clear what is transparent.
TEST(IconEncoder, StoresPngImagesAsTheyAreAndBitmapsWithMasks) {
    assetgen::IconImage small;
    small.size = 16;
    small.rgba.assign(16 * 16 * 4, 0);
    small.index.assign(16 * 16, 0);
    small.rgba[3] = 255;  // only the top-left pixel is opaque
    small.index[0] = 20;
    assetgen::IconImage large;
    large.size = 256;
    // The PNG signature and the start of an IHDR chunk for 256 x 256 pixels, the fields ReadIcon
    // checks.
    large.png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', 0, 0, 0, 13, 'I', 'H', 'D',
                 'R',  0,   0,   1,   0,    0,    0,    1,    0, 8, 6, 0,  0,   0};
    large.png.resize(40, 0);  // a header's worth: the encoder copies, it does not decode
    const std::vector<uint8_t> ico = assetgen::EncodeIcon({small, large}, assetgen::Palette{});
    const std::vector<IconEntry> entries = ReadIcon(ico);
    // Two bitmaps from the small image and one entry from the PNG.
    ASSERT_EQ(entries.size(), 3u);
    std::set<std::tuple<int, int, bool>> kinds;
    for (const IconEntry& entry : entries) {
        SCOPED_TRACE(testing::Message() << "size " << entry.size << ", " << entry.bits << " bits");
        kinds.insert({entry.size, entry.bits, entry.png});
        if (entry.png) {
            EXPECT_EQ(entry.bytes, large.png);
            continue;
        }
        // The mask's rows are bottom-up after the picture: the top row is the last one.
        const size_t colors = entry.bits == 8 ? 1024 : 0;
        // The picture takes 256 bytes at 8 bits and 1024 at 32. A mask row of 16 pixels needs two
        // bytes and is padded to four, so the top row starts 60 bytes into the mask, at 1380 or
        // 1124.
        const size_t picture = (16u * entry.bits / 8 + 3) / 4 * 4 * 16;
        const size_t topMaskRow = 40 + colors + picture + 15 * 4;
        // The highest bit is the leftmost pixel and a clear bit lets the picture show, so 0x7F
        // opens only the first of the eight.
        EXPECT_EQ(entry.bytes[topMaskRow], 0x7F) << entry.bits << " bits: pixel 0 shows";
        EXPECT_EQ(entry.bytes[40 + colors + picture], 0xFF)
            << entry.bits << " bits: bottom row clear";
    }
    EXPECT_EQ(kinds, (std::set<std::tuple<int, int, bool>>{
                         {16, 8, false}, {16, 32, false}, {0, 32, true}}));
}

#if defined(ORRELIN_HAVE_PNG)
struct DecodedPng {
    uint32_t width = 0;
    uint32_t height = 0;
    std::vector<uint8_t> rgba;  // top row first; empty when the file does not decode
};

// Decodes in libpng's two steps: the first reads the header, the second the pixels. On failure of
// either, rgba is empty and the sizes stay 0.
DecodedPng DecodePng(const std::vector<uint8_t>& bytes) {
    DecodedPng decoded;
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, bytes.data(), bytes.size())) {
        return decoded;
    }
    // Set before the buffer is sized, because PNG_IMAGE_SIZE depends on the format: four bytes a
    // pixel here.
    image.format = PNG_FORMAT_RGBA;
    decoded.rgba.resize(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, decoded.rgba.data(), 0, nullptr)) {
        decoded.rgba.clear();
        return decoded;
    }
    decoded.width = image.width;
    decoded.height = image.height;
    return decoded;
}

// The 256-pixel image decodes, with the figure on a transparent ground.
TEST(CommittedAssets, IconPngDecodes) {
    for (const IconEntry& entry : ReadIcon(ReadFile("assets/orrelin.ico"))) {
        if (!entry.png) {
            continue;
        }
        const DecodedPng image = DecodePng(entry.bytes);
        const std::vector<uint8_t>& rgba = image.rgba;
        ASSERT_FALSE(rgba.empty());
        ASSERT_EQ(image.width, 256u);
        int opaque = 0;
        // Alpha is the fourth byte of each pixel. The count must exceed a quarter of the picture,
        // 16384 pixels.
        for (size_t i = 3; i < rgba.size(); i += 4) {
            opaque += rgba[i] == 255;
        }
        EXPECT_EQ(rgba[3], 0) << "transparent corner";
        EXPECT_GT(opaque, 256 * 256 / 4) << "the figure fills the picture";
    }
}

// The Linux desktop's icon is the Windows icon's figure: every size of the theme is there, and
// at each size the .ico holds too it shows the same pixels (the 256-pixel one is the very PNG).
TEST(CommittedAssets, ThemeIconsShowTheWindowsIconsFigure) {
    std::vector<IconEntry> windows;
    for (IconEntry& entry : ReadIcon(ReadFile("assets/orrelin.ico"))) {
        if (entry.bits == 32) {
            // The directory's 0 becomes 256, so that the sizes below can be looked up directly.
            entry.size = entry.size == 0 ? 256 : entry.size;
            windows.push_back(entry);
        }
    }
    for (int size : {16, 22, 24, 32, 48, 64, 128, 256}) {
        const std::string side = std::to_string(size);
        const std::string path = "assets/hicolor/" + side + "x" + side + "/apps/orrelin.png";
        SCOPED_TRACE(path);
        const std::vector<uint8_t> bytes = ReadFile(path);
        const DecodedPng theme = DecodePng(bytes);
        ASSERT_FALSE(theme.rgba.empty()) << "missing or not a PNG";
        EXPECT_EQ(theme.width, static_cast<uint32_t>(size));
        EXPECT_EQ(theme.height, static_cast<uint32_t>(size));
        auto same = std::find_if(windows.begin(), windows.end(),
                                 [size](const IconEntry& entry) { return entry.size == size; });
        // For a size the icon does not hold, such as 22, decoding and the dimensions are all there
        // is to check.
        if (same == windows.end()) {
            continue;
        }
        if (same->png) {
            EXPECT_EQ(bytes, same->bytes);
            continue;
        }
        // The bitmap's rows are BGRA, bottom-up, after the 40-byte header.
        std::vector<uint8_t> fromIco(theme.rgba.size());
        for (int y = 0; y < size; ++y) {
            for (int x = 0; x < size; ++x) {
                const uint8_t* from = &same->bytes[40 + ((size - 1 - y) * size + x) * 4];
                uint8_t* to = &fromIco[(static_cast<size_t>(y) * size + x) * 4];
                to[0] = from[2];
                to[1] = from[1];
                to[2] = from[0];
                to[3] = from[3];
            }
        }
        EXPECT_TRUE(theme.rgba == fromIco) << "the pixels differ from the .ico's";
    }
}
#endif

// Compares the embedded table with the files entry by entry, so the order of the list matters too.
// The drop of 14 is the BMP file header, which a bitmap resource does not carry.
TEST(EmbeddedAssets, ServeTheCommittedFilesUnderTheirResourceIds) {
    struct Expected {
        uint32_t id;
        const char* type;
        const char* path;
        size_t drop;
    };
    const Expected expected[] = {
        {116, "FLIC", "assets/large.flc", 0},
        {118, "FLIC", "assets/small.flc", 0},
        {122, "FLIC", "assets/settings_large.flc", 0},
        {124, "FLIC", "assets/settings_small.flc", 0},
        {130, "BITMAP", "assets/hue.bmp", 14},
        {216, "FLIC", "assets/large_2x.flc", 0},
        {218, "FLIC", "assets/small_2x.flc", 0},
    };
    // The loop below indexes the table by position, so a different count has to end the test here.
    ASSERT_EQ(EmbeddedAssetCount(), std::size(expected));
    const EmbeddedAsset* assets = EmbeddedAssets();
    for (size_t i = 0; i < std::size(expected); ++i) {
        SCOPED_TRACE(expected[i].path);
        std::vector<uint8_t> file = ReadFile(expected[i].path);
        ASSERT_GT(file.size(), expected[i].drop);
        EXPECT_EQ(assets[i].id, expected[i].id);
        EXPECT_STREQ(assets[i].type, expected[i].type);
        EXPECT_EQ(std::vector<uint8_t>(assets[i].data, assets[i].data + assets[i].size),
                  std::vector<uint8_t>(file.begin() + expected[i].drop, file.end()));
    }
    // The scene opens each sprite animation by its constant; the frame size says which it got.
    const std::pair<uint32_t, int> sprites[] = {{kLargeSpriteResource, 130},
                                                {kSmallSpriteResource, 70},
                                                {kLargeSpriteResource2x, 260},
                                                {kSmallSpriteResource2x, 140}};
    for (const auto& [id, size] : sprites) {
        const EmbeddedAsset* end = assets + EmbeddedAssetCount();
        // The capture id = id makes a copy, since C++17 does not let a lambda capture a structured
        // binding by name alone.
        const EmbeddedAsset* found = std::find_if(assets, end, [id = id](const EmbeddedAsset& a) {
            return a.id == id && std::strcmp(a.type, kSpriteResourceType) == 0;
        });
        ASSERT_NE(found, end) << "resource " << id;
        // The width is at bytes 8 and 9 of the FLC header, after the file size, the magic and the
        // frame count.
        ASSERT_GE(found->size, 12u);
        EXPECT_EQ(found->data[8] | (found->data[9] << 8), size) << "resource " << id;
    }
    // The bitmap resource: a 280 x 15, 8-bit DIB whose first column is red, with the
    // spectrum running through green and blue (rows are stored bottom-up).
    const EmbeddedAsset& hue = assets[4];
    // Header, 256 colours of four bytes, and 15 rows of 280 bytes, which need no padding: 5264
    // bytes in all.
    ASSERT_GE(hue.size, 40u + 1024u + 280u * 15u);
    std::vector<uint8_t> dib(hue.data, hue.data + hue.size);
    EXPECT_EQ(Le32(dib, 0), 40u);
    EXPECT_EQ(Le32(dib, 4), 280u);
    EXPECT_EQ(Le32(dib, 8), 15u);
    EXPECT_EQ(dib[14], 8);
    // Looks up column x of the first stored row, the picture's bottom line, in the colour table.
    // Entries there are blue, green, red, and are returned as red, green, blue.
    auto color = [&](int x) {
        const uint8_t* entry = &dib[40 + 4 * dib[40 + 1024 + x]];
        return std::vector<int>{entry[2], entry[1], entry[0]};
    };
    EXPECT_EQ(color(0), (std::vector<int>{255, 0, 0}));
    EXPECT_EQ(color(93)[1], 255) << "green a third of the way";
    EXPECT_EQ(color(187)[2], 255) << "blue two thirds of the way";
    EXPECT_GT(color(279)[0], 200) << "back toward red at the end";
}

#ifndef _WIN32
// ffmpeg, a decoder of its own, must see the same pictures (ring frame included).
TEST(CommittedAssets, DecodeAlikeInFfmpeg) {
    if (std::system("ffmpeg -version > /dev/null 2>&1") != 0) {
        GTEST_SKIP() << "ffmpeg is not installed";
    }
    for (const AssetCase& c : kAssets) {
        SCOPED_TRACE(c.path);
        DecodedFlic flic = Decode(ReadFile(c.path));
        ASSERT_TRUE(flic.ok) << flic.error;
        std::string command =
            std::string("ffmpeg -v error -i ") + c.path + " -f rawvideo -pix_fmt rgb24 -";
        FILE* pipe = popen(command.c_str(), "r");
        ASSERT_NE(pipe, nullptr);
        std::vector<uint8_t> rgb;
        uint8_t chunk[65536];
        size_t n;
        // The pipe is read to its end before it is closed; ffmpeg could not finish writing
        // otherwise, and its exit status is checked next.
        while ((n = std::fread(chunk, 1, sizeof chunk, pipe)) > 0) {
            rgb.insert(rgb.end(), chunk, chunk + n);
        }
        ASSERT_EQ(pclose(pipe), 0);
        // Raw video has no headers, so frames are told apart by size alone: 130 x 130 pixels take
        // 50700 bytes.
        size_t frameBytes = static_cast<size_t>(c.size) * c.size * 3;
        ASSERT_EQ(rgb.size() % frameBytes, 0u);
        size_t frames = rgb.size() / frameBytes;
        // The decoder may deliver the ring frame as a picture of its own or leave it out, so both
        // c.frames and one more are accepted.
        ASSERT_GE(frames, static_cast<size_t>(c.frames));
        ASSERT_LE(frames, flic.pictures.size());
        for (size_t f = 0; f < frames; ++f) {
            std::vector<uint8_t> ours;
            for (uint8_t p : flic.pictures[f]) {
                // Indices are turned into colours with the palette left at the end of decoding,
                // which holds for every frame as long as only the first record sets one.
                ours.insert(ours.end(), flic.palette[p], flic.palette[p] + 3);
            }
            ASSERT_TRUE(std::equal(ours.begin(), ours.end(), rgb.begin() + f * frameBytes))
                << "frame " << f;
        }
    }
}
#endif

}  // namespace
