// The Win32 video decompressors: the system's run-length codec (under Wine its built-in one)
// through the backend, and the AVI reader playing a small movie with it.
#include "platform/win32/handles.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "core/bounded_reader.h"
#include "images/avi.h"
#include "tests/support/byte_writers.h"

namespace {

using testbytes::Bytes;
using testbytes::Chunk;
using testbytes::Join;
using testbytes::List;
using testbytes::Put16;
using testbytes::Put32;
using testbytes::PutTag;
using testbytes::Riff;

// A 4 x 3 run-length stream format with four colours.
Bytes RleFormat() {
    // The block is a 40-byte bitmap header followed at once by four 4-byte colours, 56 bytes in
    // all. The "colours used" field must match the number of entries written below it.
    Bytes b;
    Put32(b, 40);
    Put32(b, 4);
    Put32(b, 3);
    Put16(b, 1);
    Put16(b, 8);
    Put32(b, 1);  // run-length 8-bit
    for (int i = 0; i < 3; ++i) {
        Put32(b, 0);  // image size, resolution
    }
    Put32(b, 4);  // colours used
    Put32(b, 0);
    for (uint8_t i = 0; i < 4; ++i) {
        // Blue sits in the low byte, then green, then red. Colour 3 therefore has blue 30 and red
        // 90, and colour 2 has green 40, the values both tests look for.
        Put32(b, static_cast<uint32_t>(10 * i) | static_cast<uint32_t>(20 * i) << 8 |
                     static_cast<uint32_t>(30 * i) << 16);
    }
    return b;
}

// Lines from the bottom: 1111, 2233, then a move to the top line's second pixel.
const Bytes kKeyFrame = {4, 1, 0, 0, 2, 2, 2, 3, 0, 0, 4, 1, 0, 1};
// The pair 0, 2 is the move escape, and the next two bytes go one pixel right and two lines up
// from the bottom left. Then 1, 3 paints a single pixel of colour 3, and 0, 1 ends the picture.
const Bytes kDeltaFrame = {0, 2, 1, 2, 1, 3, 0, 1};

// The colour table has to stay directly behind the header: the backend is given just the header's
// address and reaches the colours through it.
struct Output {
    BitmapInfoHeader header{};
    ColorEntry colors[256] = {};
    // Rows of an 8-bit bitmap are padded to four bytes. A width of 4 needs no padding, so three
    // rows take exactly 12 bytes.
    uint8_t pixels[12] = {};
    Output() {
        header.size = sizeof header;
        header.width = 4;
        header.height = 3;
        header.planes = 1;
        header.bitCount = 8;
    }
    // From the top.
    std::string Picture() const {
        std::string s;
        // With a positive height the bottom row is stored first, so row 2 is the top of the
        // picture.
        for (int row = 2; row >= 0; --row) {
            for (int x = 0; x < 4; ++x) {
                s += static_cast<char>('0' + pixels[row * 4 + x]);
            }
            s += row > 0 ? "|" : "";
        }
        return s;
    }
};

TEST(Win32Decompressor, RunLengthCodecDecodesIntoEightBitRows) {
    platform::Decompressor* d =
        platform::OpenDecompressor(platform::kDecompressorVideo, FourCC("MRLE"));
    ASSERT_NE(d, nullptr);
    const Bytes format = RleFormat();
    const auto* in = reinterpret_cast<const BitmapInfoHeader*>(format.data());
    const uint32_t inBytes = static_cast<uint32_t>(format.size());
    Output out;
    ASSERT_EQ(platform::BeginDecompress(d, in, inBytes, &out.header), platform::kDecompressOk);
    platform::GetDecompressPalette(d, in, inBytes, &out.header);
    EXPECT_EQ(out.colors[3].blue, 30);
    EXPECT_EQ(out.colors[3].red, 90);
    // The codec maps the frames' colours onto the output table it was begun with: begun again
    // with the stream's own colours, the indices come through unchanged.
    platform::EndDecompress(d);
    ASSERT_EQ(platform::BeginDecompress(d, in, inBytes, &out.header), platform::kDecompressOk);
    platform::DecompressFrame(d, 0, in, inBytes, kKeyFrame.data(),
                              static_cast<uint32_t>(kKeyFrame.size()), &out.header, out.pixels);
    EXPECT_EQ(out.Picture(), "1111|2233|1111");
    platform::EndDecompress(d);
    platform::CloseDecompressor(d);
    EXPECT_EQ(platform::OpenDecompressor(platform::kDecompressorVideo, FourCC("zz9q")), nullptr);
}

TEST(Win32Decompressor, MoviePlaysThroughTheSystemCodec) {
    Bytes avih;
    // At 100000 microseconds a frame the movie runs at ten frames a second. The later values give
    // two frames, one stream and a size of 4 x 3.
    for (uint32_t v : {100000u, 0u, 0u, 0u, 2u, 0u, 1u, 0u, 4u, 3u, 0u, 0u, 0u, 0u}) {
        Put32(avih, v);
    }
    Bytes strh;
    PutTag(strh, "vids");
    PutTag(strh, "RLE ");  // opened as "MRLE"
    // Twelve zeros after the two tags fill the 56-byte stream header. Its rate and length stay
    // zero, so the timing and frame count stand in the main header alone.
    for (int i = 0; i < 12; ++i) {
        Put32(strh, 0);
    }
    const Bytes strl = List("strl", Join({Chunk("strh", strh), Chunk("strf", RleFormat())}));
    const Bytes hdrl = List("hdrl", Join({Chunk("avih", avih), strl}));
    // No index chunk follows this list, so the frames can be found just by their place in it.
    const Bytes movi = List("movi", Join({Chunk("00dc", kKeyFrame), Chunk("00dc", kDeltaFrame)}));
    const Bytes file = Riff("AVI ", Join({hdrl, movi}));

    char dir[MAX_PATH] = {};
    GetTempPathA(MAX_PATH, dir);
    const std::string path = std::string(dir) + "orrelin-decompressor-test.avi";
    FILE* out = std::fopen(path.c_str(), "wb");
    ASSERT_NE(out, nullptr);
    std::fwrite(file.data(), 1, file.size(), out);
    std::fclose(out);

    mBitmap stage(4, 3, 8);
    {
        // The inner block ends the image before the stage it draws on, and before the file is
        // removed, since Windows may refuse to delete a file that is still open.
        mImageAVI image;
        ASSERT_TRUE(image.OpenFile(path.c_str()));
        ASSERT_TRUE(image.Open());
        EXPECT_EQ(image.frameInfo.palette[2].green, 40);
        image.SetTarget(&stage);
        image.SetAutoAdvance(true);
        std::string pictures;
        for (int k = 0; k < 2; ++k) {
            // Draw returns the number of the frame it drew, and automatic advance makes the second
            // call take frame 1.
            EXPECT_EQ(image.Draw(0, 0, nullptr), k);
            for (int y = 0; y < 3; ++y) {
                for (int x = 0; x < 4; ++x) {
                    pictures +=
                        static_cast<char>('0' + stage.format.topRow[y * stage.format.rowStep + x]);
                }
            }
            pictures += ' ';
        }
        // The two pictures differ in the second pixel alone. The delta frame paints nothing else,
        // so the other eleven pixels must survive from the key frame.
        EXPECT_EQ(pictures, "111122331111 131122331111 ");
    }
    std::remove(path.c_str());
}

}  // namespace
