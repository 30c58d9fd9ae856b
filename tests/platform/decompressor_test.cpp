// The native backends' video decompressors: run-length and uncompressed 8-bit frames decoded
// into output rows of either order, with every malformed command cut off inside the picture.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "platform/native/decompressor.h"
#include "platform/platform.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Packs a four-character code with the first character in the lowest byte, so "MRLE" becomes
// 0x454C524D. The array reference of size 5 takes exactly four characters and the terminator; a
// literal of another length does not compile. Going through uint8_t first keeps a character with
// its high bit set from sign-extending over the other bytes.
constexpr uint32_t Code(const char (&c)[5]) {
    return static_cast<uint32_t>(static_cast<uint8_t>(c[0])) |
           static_cast<uint32_t>(static_cast<uint8_t>(c[1])) << 8 |
           static_cast<uint32_t>(static_cast<uint8_t>(c[2])) << 16 |
           static_cast<uint32_t>(static_cast<uint8_t>(c[3])) << 24;
}

// A header followed by its colour table, as a movie's stream format stores it.
struct Format {
    // Value-initialised, so the fields the constructor leaves alone, clrUsed among them, are zero
    // until a test sets them.
    BitmapInfoHeader header{};
    std::vector<ColorEntry> colors;

    // The signs are kept as given: a negative height describes input rows stored top first. The
    // tests pass compression 1 for run-length data and 0 for plain rows.
    Format(int32_t width, int32_t height, uint32_t compression, uint16_t bits = 8) {
        header.size = sizeof(BitmapInfoHeader);
        header.width = width;
        header.height = height;
        header.planes = 1;
        header.bitCount = bits;
        header.compression = compression;
    }
    // Lays out the header with the colours directly behind it, four bytes each, so three colours
    // add 12 bytes. clrUsed is not derived from the vector; a test may therefore announce more or
    // fewer colours than the block really holds.
    Bytes Block() const {
        Bytes out(sizeof header + 4 * colors.size());
        std::memcpy(out.data(), &header, sizeof header);
        // data() of an empty vector may be null, which memcpy must not be given even for zero
        // bytes.
        if (!colors.empty()) {
            std::memcpy(out.data() + sizeof header, colors.data(), 4 * colors.size());
        }
        return out;
    }
};

// An 8-bit output picture with its own rows and a marker value in every pixel, so untouched
// pixels show.
struct Output {
    // The platform calls receive only a pointer to this header, yet the palette test reads its
    // results from colors. The table must therefore stay directly behind the header, with no
    // member in between.
    BitmapInfoHeader header{};
    ColorEntry colors[256] = {};
    int32_t width;
    int32_t height;
    Bytes pixels;

    // The sign of header.height is the only record of the row order; the height member stays
    // positive for sizes and loops. The pixel buffer covers whole strides, pad bytes included.
    Output(int32_t w, int32_t h, bool topDown) : width(w), height(h) {
        header.size = sizeof header;
        header.width = w;
        header.height = topDown ? -h : h;
        header.planes = 1;
        header.bitCount = 8;
        pixels.assign(static_cast<size_t>(Stride() * h), 0xEE);
    }
    // Rounds the width up to a multiple of four bytes: 3 and 4 give 4, 5 gives 8.
    int32_t Stride() const { return (width + 3) / 4 * 4; }
    // The picture from the top, one character per pixel: '.' for the marker, else a hex digit.
    std::string Picture() const {
        std::string out;
        for (int32_t row = 0; row < height; ++row) {
            // Turns a row counted from the top into its place in memory. With three bottom-up
            // rows, row 0 is stored row 2; top-down rows need no change. Expected strings
            // therefore read the same for both output orders.
            const int32_t stored = header.height < 0 ? row : height - 1 - row;
            for (int32_t x = 0; x < width; ++x) {
                const uint8_t v = pixels[static_cast<size_t>(stored * Stride() + x)];
                // Just the low four bits are printed, so the expected pictures work with pixel
                // values below 16. 0xEE has to stay out of the test data, as it would show as
                // untouched.
                out += v == 0xEE ? '.' : "0123456789ABCDEF"[v & 15];
            }
            out += row + 1 < height ? "|" : "";
        }
        return out;
    }
};

struct Decoded {
    int32_t result;
    std::string picture;
};

// Takes one frame through open, begin, decode, end and close with a fresh decompressor and output.
// The output's height is made positive and its order comes from topDown alone, so input and output
// order can be combined freely. The picture is returned even when decoding fails, which lets
// callers check what was drawn before the error.
Decoded Decode(uint32_t handler, const Format& format, const Bytes& data, bool topDown = false) {
    Output out(format.header.width,
               format.header.height < 0 ? -format.header.height : format.header.height, topDown);
    platform::Decompressor* d = platform::OpenDecompressor(platform::kDecompressorVideo, handler);
    EXPECT_NE(d, nullptr);
    // The function returns a value, so a fatal ASSERT cannot be used here; the failed expectation
    // is recorded and an empty result returned before the null pointer is used.
    if (d == nullptr) {
        return {};
    }
    // Must outlive the calls below, because the input header pointer points into it.
    const Bytes block = format.Block();
    const auto* in = reinterpret_cast<const BitmapInfoHeader*>(block.data());
    const uint32_t inBytes = static_cast<uint32_t>(block.size());
    EXPECT_EQ(platform::BeginDecompress(d, in, inBytes, &out.header), platform::kDecompressOk);
    // An exact-size copy, so a read past the frame's data is caught.
    std::unique_ptr<uint8_t[]> exact(new uint8_t[data.size() + 1]);
    // An empty frame skips the copy but still passes a non-null pointer with size 0, unlike the
    // null frame tested further down.
    if (!data.empty()) {
        std::memcpy(exact.get(), data.data(), data.size());
    }
    const int32_t result = platform::DecompressFrame(d, 0, in, inBytes, exact.get(),
                                                     static_cast<uint32_t>(data.size()),
                                                     &out.header, out.pixels.data());
    platform::EndDecompress(d);
    platform::CloseDecompressor(d);
    return {result, out.Picture()};
}

// One command stream with the result code and the picture it must leave.
struct RleCase {
    const char* name;
    Bytes data;
    int32_t result;
    const char* picture;  // 4 x 3, from the top
};

TEST(Decompressor, RunLengthCommands) {
    // Data that stops between two commands counts as ok, even without an end marker. Data that
    // stops inside a command gives the bad-size result, and the pixels decoded up to there remain.
    const int32_t ok = platform::kDecompressOk;
    const int32_t cut = platform::kDecompressBadSize;
    // Lines are coded from the bottom up. In the first case 4,1 draws four 1s, 0,0 moves up a
    // line, 2,2 and 2,3 draw 2233, and 0,1 ends the picture. A delta adds to the current position:
    // after 1,3 the column is 1, so 0,2,2,1 leads to column 3 one line up, where 1,4 draws the 4.
    // In the overlong literal, the 3 falls outside the row but it and its pad byte are consumed,
    // so the next command is read from the right place.
    const RleCase cases[] = {
        {"runs fill lines from the bottom",
         {4, 1, 0, 0, 2, 2, 2, 3, 0, 0, 4, 4, 0, 1},
         ok,
         "4444|2233|1111"},
        {"a run is cut at the row end and never wraps",
         {9, 5, 0, 0, 1, 6, 0, 1},
         ok,
         "....|6...|5555"},
        {"end of picture early leaves the rest", {2, 7, 0, 1, 9, 9}, ok, "....|....|77.."},
        {"delta moves right and up", {0, 2, 1, 2, 1, 8, 0, 1}, ok, ".8..|....|...."},
        {"delta from a column moves from there",
         {1, 3, 0, 2, 2, 1, 1, 4, 0, 1},
         ok,
         "....|...4|3..."},
        {"odd literal run is padded", {0, 3, 1, 2, 3, 0, 1, 9, 0, 1}, ok, "....|....|1239"},
        {"even literal run has no pad", {0, 4, 1, 2, 3, 4, 0, 0, 1, 5, 0, 1}, ok, "....|5...|1234"},
        {"literal run is cut at the row end, its bytes still read",
         {2, 6, 0, 3, 1, 2, 3, 0, 0, 0, 1, 7, 0, 1},
         ok,
         "....|7...|6612"},
        {"a line above the picture ends the frame",
         {0, 0, 0, 0, 0, 0, 0, 0, 4, 9},
         ok,
         "....|....|...."},
        {"a delta above the picture ends the frame", {0, 2, 0, 200, 4, 9}, ok, "....|....|...."},
        {"data without end marker is a whole frame", {4, 1}, ok, "....|....|1111"},
        {"no data at all", {}, ok, "....|....|...."},
        {"run cut after its count", {4, 1, 3}, cut, "....|....|1111"},
        {"delta cut inside its move", {2, 1, 0, 2, 1}, cut, "....|....|11.."},
        {"literal cut keeps the pixels that came", {0, 5, 1, 2}, cut, "....|....|12.."},
        {"literal cut before its pad", {0, 3, 1, 2, 3}, cut, "....|....|123."},
    };
    // Four pixels wide, so output rows have no pad bytes; compression 1 selects run-length data.
    const Format format(4, 3, 1);
    for (const RleCase& c : cases) {
        SCOPED_TRACE(c.name);
        const Decoded d = Decode(Code("MRLE"), format, c.data);
        EXPECT_EQ(d.result, c.result);
        EXPECT_EQ(d.picture, c.picture);
    }
}

TEST(Decompressor, RunLengthIntoTopDownRows) {
    // The stream still starts with the picture's bottom line; only where the lines land in memory
    // changes. The four 1s must therefore appear in the last row here too.
    const Decoded d = Decode(Code("MRLE"), Format(4, 3, 1), {4, 1, 0, 0, 2, 2, 0, 1}, true);
    EXPECT_EQ(d.result, platform::kDecompressOk);
    EXPECT_EQ(d.picture, "....|22..|1111");
}

// The own decoders hold no picture back: a frame without data (the end of the frames, as
// the reader asks for what a codec still holds) gives nothing to draw and leaves the picture.
TEST(Decompressor, FrameWithoutDataGivesNothingOfTheOwnDecoders) {
    // Handler 0 names no codec; the compression in this format is what decides how frames are
    // decoded.
    const Format format(4, 3, 1);
    const Bytes block = format.Block();
    const auto* in = reinterpret_cast<const BitmapInfoHeader*>(block.data());
    const uint32_t inBytes = static_cast<uint32_t>(block.size());
    Output out(4, 3, false);
    platform::Decompressor* d = platform::OpenDecompressor(platform::kDecompressorVideo, 0);
    ASSERT_NE(d, nullptr);
    ASSERT_EQ(platform::BeginDecompress(d, in, inBytes, &out.header), platform::kDecompressOk);
    // A run of four 1s and the end-of-picture command, which fills the bottom row.
    const Bytes frame = {4, 1, 0, 1};
    ASSERT_EQ(platform::DecompressFrame(d, 0, in, inBytes, frame.data(), 4, &out.header,
                                        out.pixels.data()),
              platform::kDecompressOk);
    // The flag comes with a null data pointer and size 0. The answer is neither plain success nor
    // an error, so a caller can tell that there is nothing new to show.
    EXPECT_EQ(platform::DecompressFrame(d, platform::kDecompressNullFrame, in, inBytes, nullptr, 0,
                                        &out.header, out.pixels.data()),
              platform::kDecompressDontDraw);
    EXPECT_EQ(out.Picture(), "....|....|1111");
    // Flags it does not know are refused.
    EXPECT_EQ(platform::DecompressFrame(d, 0x80000000u, in, inBytes, frame.data(), 4, &out.header,
                                        out.pixels.data()),
              platform::kDecompressUnsupported);
    platform::CloseDecompressor(d);
}

TEST(Decompressor, UncompressedRowsEitherOrder) {
    // 3 x 2 pixels, stride 4: the pad byte of each row is never copied.
    const Bytes rows = {1, 2, 3, 0xAA, 4, 5, 6, 0xAA};
    // With a positive height the first stored row, 1 2 3, is the bottom one; the negative height
    // in the next call makes the same bytes start at the top.
    EXPECT_EQ(Decode(Code("DIB "), Format(3, 2, 0), rows).picture, "456|123");
    EXPECT_EQ(Decode(Code("DIB "), Format(3, -2, 0), rows).picture, "123|456");
    EXPECT_EQ(Decode(Code("DIB "), Format(3, -2, 0), rows, true).picture, "123|456");
    // Five bytes hold one full row of four and a single pixel of the next. The bottom row is
    // complete, the 4 starts the row above, and the result still reports the short data.
    const Decoded shortFrame = Decode(0, Format(3, 2, 0), {1, 2, 3, 0, 4});
    EXPECT_EQ(shortFrame.result, platform::kDecompressBadSize);
    EXPECT_EQ(shortFrame.picture, "4..|123");
}

// Opening looks at the handler alone, since the format is not passed until begin. A known handler
// can therefore open and then refuse the compression, as "MRLE" does with 0 and handler 0 does
// with 2.
TEST(Decompressor, HandlersAndTheFormatsTheyTake) {
    struct Case {
        const char* handler;
        uint32_t compression;
        bool opens;
        bool begins;
    };
    const Case cases[] = {
        {"MRLE", 1, true, true},  {"mrle", 1, true, true},   {"RLE ", 1, true, true},
        {"MRLE", 0, true, false}, {"DIB ", 0, true, true},   {"raw ", 0, true, true},
        {"DIB ", 1, true, false}, {"zzzz", 1, false, false}, {"", 1, true, true},
        {"", 0, true, true},      {"", 2, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.handler) + " " + std::to_string(c.compression));
        // Starts at zero because strlen copies nothing for the empty name, which must give handler
        // 0.
        uint32_t handler = 0;
        std::memcpy(&handler, c.handler, std::strlen(c.handler));
        platform::Decompressor* d =
            platform::OpenDecompressor(platform::kDecompressorVideo, handler);
        EXPECT_EQ(d != nullptr, c.opens);
        // The last handler asked for is recorded even when opening fails, so this check comes
        // before the null case is skipped.
        EXPECT_EQ(native::DecompressorState().lastHandler, handler);
        if (d == nullptr) {
            continue;
        }
        const Bytes in = Format(4, 3, c.compression).Block();
        Output out(4, 3, false);
        // Compared as a yes or no, so the exact refusal code is left open.
        EXPECT_EQ(platform::BeginDecompress(d, reinterpret_cast<const BitmapInfoHeader*>(in.data()),
                                            static_cast<uint32_t>(in.size()),
                                            &out.header) == platform::kDecompressOk,
                  c.begins);
        // Closed straight after begin, without an end call; the open count checked below must
        // still come back to zero.
        platform::CloseDecompressor(d);
    }
    // A valid handler is not enough: the type must be the video one as well.
    EXPECT_EQ(platform::OpenDecompressor(Code("vidx"), Code("MRLE")), nullptr);
    // Handlers of the codec library open where the build has it.
    platform::Decompressor* cinepak =
        platform::OpenDecompressor(platform::kDecompressorVideo, Code("cvid"));
    EXPECT_EQ(cinepak != nullptr, native::CodecLibraryPresent());
    // In a build without the codec library this pointer is null, so the call is made with null
    // there.
    platform::CloseDecompressor(cinepak);
    EXPECT_EQ(native::DecompressorState().open, 0);
}

// Deep-colour frames go to the codec library, and their colours onto the output's table
// through the colour cube: red, green, blue, white over black, white, red, green.
TEST(Decompressor, CodecLibraryMapsDeepColoursOntoTheOutputTable) {
    if (!native::CodecLibraryPresent()) {
        GTEST_SKIP() << "built without the codec library";
    }
    // Bytes run blue, green, red. The first four pixels are black, white, red and green, the
    // bottom row; red, green, blue and white follow as the top row. Four pixels take 12 bytes,
    // already a multiple of four, so no padding is needed.
    const Bytes bgr24 = {0, 0, 0,   255, 255, 255, 0,   0, 255, 0,   255, 0,  // bottom row first
                         0, 0, 255, 0,   255, 0,   255, 0, 0,   255, 255, 255};
    Bytes topDown24(bgr24.begin() + 12, bgr24.end());
    topDown24.insert(topDown24.end(), bgr24.begin(), bgr24.begin() + 12);
    // Five bits per colour, low byte first: 0x7C00 is red, 0x03E0 green, 0x001F blue and 0x7FFF
    // white. The rows hold the same pixels as the 24-bit data.
    const Bytes rgb555 = {0x00, 0x00, 0xFF, 0x7F, 0x00, 0x7C, 0xE0, 0x03,
                          0x00, 0x7C, 0xE0, 0x03, 0x1F, 0x00, 0xFF, 0x7F};
    const Bytes bgrx = {0, 0, 0,   0, 255, 255, 255, 0, 0,   0, 255, 0, 0,   255, 0,   0,
                        0, 0, 255, 0, 0,   255, 0,   0, 255, 0, 0,   0, 255, 255, 255, 0};
    struct Case {
        const char* name;
        const char* handler;
        Format format;
        Bytes data;
    };
    const Case cases[] = {
        {"24-bit rows", "DIB ", Format(4, 2, 0, 24), bgr24},
        {"24-bit rows top-down", "\0\0\0\0", Format(4, -2, 0, 24), topDown24},
        {"16-bit rows", "DIB ", Format(4, 2, 0, 16), rgb555},
        {"32-bit rows", "DIB ", Format(4, 2, 0, 32), bgrx},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (bool topDownOutput : {false, true}) {
            Output out(4, 2, topDownOutput);
            // Declares the whole table in use, so that the colours set below are all there to be
            // matched.
            out.header.clrUsed = 256;
            // Entries are blue, green, red, spare, so this one is red. Entry 0 keeps the black
            // from its initialiser.
            out.colors[1] = ColorEntry{0, 0, 255, 0};
            out.colors[2] = ColorEntry{0, 255, 0, 0};
            out.colors[3] = ColorEntry{255, 0, 0, 0};
            out.colors[4] = ColorEntry{255, 255, 255, 0};
            // Grey fills the rest so that black, red, green, blue and white each have one exact
            // match, at entries 0 to 4.
            for (int i = 5; i < 256; ++i) {
                out.colors[i] = ColorEntry{128, 128, 128, 0};
            }
            uint32_t handler = 0;
            // Copies four bytes whatever they are, so the name made of zeros yields handler 0.
            std::memcpy(&handler, c.handler, 4);
            platform::Decompressor* d =
                platform::OpenDecompressor(platform::kDecompressorVideo, handler);
            ASSERT_NE(d, nullptr);
            const Bytes block = c.format.Block();
            const auto* in = reinterpret_cast<const BitmapInfoHeader*>(block.data());
            const uint32_t inBytes = static_cast<uint32_t>(block.size());
            ASSERT_EQ(platform::BeginDecompress(d, in, inBytes, &out.header),
                      platform::kDecompressOk);
            EXPECT_EQ(platform::DecompressFrame(d, 0, in, inBytes, c.data.data(),
                                                static_cast<uint32_t>(c.data.size()), &out.header,
                                                out.pixels.data()),
                      platform::kDecompressOk);
            // Top row red, green, blue, white maps to 1234; bottom row black, white, red, green
            // maps to 0412. Both output orders must give this string.
            EXPECT_EQ(out.Picture(), "1234|0412") << "top-down output " << topDownOutput;
            // A frame the codec refuses (too short) leaves the picture as it was.
            EXPECT_NE(platform::DecompressFrame(d, 0, in, inBytes, c.data.data(), 3, &out.header,
                                                out.pixels.data()),
                      platform::kDecompressOk);
            EXPECT_EQ(out.Picture(), "1234|0412");
            platform::EndDecompress(d);
            platform::CloseDecompressor(d);
        }
    }
    EXPECT_EQ(native::DecompressorState().open, 0);
}

// Apart from the inputs that are refused for themselves, a case differs from a decodable 4 x 3
// run-length setup in one respect, so the name tells what is being refused.
TEST(Decompressor, BeginRefusesFormatsItCannotDecode) {
    struct Case {
        const char* name;
        Format input;
        // Shortens only the size passed to begin; the block behind the pointer stays whole.
        uint32_t inputBytes;  // 0: the whole block
        int32_t outWidth, outHeight;
        uint16_t outBits;
    };
    const Case cases[] = {
        {"24-bit input", Format(4, 3, 0, 24), 0, 4, 3, 8},
        {"8-bit output wanted", Format(4, 3, 1), 0, 4, 3, 24},
        {"other width", Format(4, 3, 1), 0, 5, 3, 8},
        {"other height", Format(4, 3, 1), 0, 4, 2, 8},
        {"run-length stored top-down", Format(4, -3, 1), 0, 4, 3, 8},
        {"no pixels", Format(0, 3, 1), 0, 0, 3, 8},
        {"header cut short", Format(4, 3, 1), 39, 4, 3, 8},
        {"frame of more pixels than decoded", Format(1 << 14, 1 << 13, 1), 0, 1 << 14, 1 << 13, 8},
    };
    // One decompressor serves all the cases. No begin on it may succeed, because the frame call at
    // the end relies on it never having been started.
    platform::Decompressor* d = platform::OpenDecompressor(platform::kDecompressorVideo, 0);
    ASSERT_NE(d, nullptr);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Bytes in = c.input.Block();
        BitmapInfoHeader out{};
        out.size = sizeof out;
        out.width = c.outWidth;
        out.height = c.outHeight;
        out.planes = 1;
        out.bitCount = c.outBits;
        EXPECT_NE(platform::BeginDecompress(
                      d, reinterpret_cast<const BitmapInfoHeader*>(in.data()),
                      c.inputBytes ? c.inputBytes : static_cast<uint32_t>(in.size()), &out),
                  platform::kDecompressOk);
    }
    // A header that claims to be longer than the format is refused too.
    Format longer(4, 3, 1);
    // The block holds no colours, so it ends with the real header and the claimed 60 bytes run
    // past it.
    longer.header.size = 60;
    const Bytes in = longer.Block();
    Output out(4, 3, false);
    EXPECT_NE(platform::BeginDecompress(d, reinterpret_cast<const BitmapInfoHeader*>(in.data()),
                                        static_cast<uint32_t>(in.size()), &out.header),
              platform::kDecompressOk);
    // Nothing is decoded before a successful begin.
    const Bytes good = Format(4, 3, 1).Block();
    const Bytes frame = {4, 1, 0, 1};
    // The format and frame are good ones, so the missing begin is the reason for the refusal; the
    // picture must keep its markers.
    EXPECT_EQ(platform::DecompressFrame(
                  d, 0, reinterpret_cast<const BitmapInfoHeader*>(good.data()),
                  static_cast<uint32_t>(good.size()), frame.data(),
                  static_cast<uint32_t>(frame.size()), &out.header, out.pixels.data()),
              platform::kDecompressUnsupported);
    EXPECT_EQ(out.Picture(), "....|....|....");
    platform::CloseDecompressor(d);
}

TEST(Decompressor, PaletteComesFromTheInputColours) {
    Format format(4, 3, 1);
    for (int i = 0; i < 3; ++i) {
        // Blue values 10, 11 and 12 identify the entries when the output table is compared.
        format.colors.push_back(ColorEntry{static_cast<uint8_t>(10 + i), 20, 30, 0});
    }
    struct Case {
        uint32_t used;
        // Reduces the stated size only. Three colours take 12 bytes; with 6 cut off, one whole
        // entry of four bytes is left, hence one listed colour although clrUsed says 3.
        uint32_t cutBytes;  // taken off the format's end
        int listed;
    };
    // clrUsed 0 means all 256, but only the colours present are read; clrUsed 2 lists two.
    const Case cases[] = {{0, 0, 3}, {2, 0, 2}, {3, 6, 1}, {300, 0, 3}};
    platform::Decompressor* d = platform::OpenDecompressor(platform::kDecompressorVideo, 0);
    ASSERT_NE(d, nullptr);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.used);
        format.header.clrUsed = c.used;
        const Bytes in = format.Block();
        Output out(4, 3, false);
        for (ColorEntry& e : out.colors) {
            // A filler that differs from the input colours, so entries the call did not write can
            // be recognised.
            e = ColorEntry{1, 1, 1, 0};
        }
        // The palette is asked for without a begin; the call works from the format it is handed.
        ASSERT_EQ(platform::GetDecompressPalette(
                      d, reinterpret_cast<const BitmapInfoHeader*>(in.data()),
                      static_cast<uint32_t>(in.size() - c.cutBytes), &out.header),
                  platform::kDecompressOk);
        // Looks one entry past the three input colours, so a write beyond the listed ones shows as
        // a lost filler value.
        for (int i = 0; i < 4; ++i) {
            EXPECT_EQ(out.colors[i].blue, i < c.listed ? 10 + i : 1) << i;
        }
    }
    platform::CloseDecompressor(d);
}

}  // namespace
