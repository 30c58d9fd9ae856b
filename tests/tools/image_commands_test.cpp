#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#if defined(ORRELIN_HAVE_PNG)
#include <png.h>
#endif

#include "platform/headless/headless.h"
#include "tests/images/flic_builder.h"
#include "tests/images/picture_builders.h"
#include "tools/orrelin_tool/image_file.h"

namespace {

using flictest::Build;
using flictest::Color256;
using flictest::FlicFile;
using flictest::RunLengthOf;

std::string Slurp(std::FILE* f) {
    std::rewind(f);
    std::string text;
    char buffer[256];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof(buffer), f)) > 0) {
        text.append(buffer, n);
    }
    return text;
}

class ImageCommands : public ::testing::Test {
  protected:
    void SetUp() override {
        headless::Reset();
        out_ = std::tmpfile();
        err_ = std::tmpfile();
        dir_ = testing::TempDir();
        if (!dir_.empty() && dir_.back() == '/') {
            dir_.pop_back();
        }
    }
    void TearDown() override {
        std::fclose(out_);
        std::fclose(err_);
    }
    std::string Write(const std::string& name, const std::vector<uint8_t>& bytes) {
        const std::string path = dir_ + "/" + name;
        std::FILE* f = std::fopen(path.c_str(), "wb");
        std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
        return path;
    }
    // Two frames of 3 x 2: red then green pixels on entry 1.
    FlicFile TwoFrames() {
        FlicFile f;
        f.width = 3;
        f.height = 2;
        f.speed = 40;
        const std::vector<uint8_t> ones{0, 1, 1, 1, 1, 0};
        f.frames = {{Color256(1, {255, 0, 0}), RunLengthOf(ones, 3, 2)},
                    {Color256(1, {0, 255, 0})},
                    {Color256(1, {255, 0, 0})}};
        return f;
    }

    std::FILE* out_;
    std::FILE* err_;
    std::string dir_;
};

TEST_F(ImageCommands, InfoPrintsImageAndFrameInformation) {
    const std::string path = Write("o_info.FLC", Build(TwoFrames()));
    EXPECT_EQ(RunInfoTo({path}, out_, err_), 0);
    EXPECT_EQ(Slurp(out_),
              "type: FLC\nframes: 2\nsize: 3 x 2\nframe size: 3 x 2\ndelay: 40 ms\nbits: 8\n"
              "planes: 1\npalette: yes\ntransparent index: 0\n");
    EXPECT_EQ(Slurp(err_), "");
}

TEST_F(ImageCommands, UnreadableFilesFailWithTheReports) {
    FlicFile f = TwoFrames();
    f.magic = 0x1111;
    const std::string bad = Write("o_bad.fli", Build(f));
    EXPECT_EQ(RunInfoTo({bad}, out_, err_), 1);
    EXPECT_NE(Slurp(err_).find("mImageFlic: File type error:" + bad.substr(0, 20)),
              std::string::npos);
    EXPECT_EQ(RunInfoTo({dir_ + "/o_picture.xyz"}, out_, err_), 1);
    EXPECT_EQ(RunInfoTo({}, out_, err_), 2);
    EXPECT_EQ(RunFramesTo({bad, dir_, "--first"}, out_, err_), 2);
    EXPECT_EQ(RunFramesTo({bad, dir_, "--count", "-1"}, out_, err_), 2);
}

#if defined(ORRELIN_HAVE_PNG)
// The RGB value of pixel (x, y) of a PNG file.
std::vector<int> PngPixel(const std::string& path, int x, int y) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str())) {
        return {};
    }
    image.format = PNG_FORMAT_RGB;
    std::vector<png_byte> pixels(PNG_IMAGE_SIZE(image));
    png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr);
    const size_t at = (static_cast<size_t>(y) * image.width + x) * 3;
    return {pixels[at], pixels[at + 1], pixels[at + 2]};
}

TEST_F(ImageCommands, FramesWritesEachFrameThroughItsPalette) {
    const std::string path = Write("o_frames.flc", Build(TwoFrames()));
    ASSERT_EQ(RunFramesTo({path, dir_, "--first", "1", "--count", "5"}, out_, err_), 0);
    EXPECT_EQ(Slurp(out_), dir_ + "/frame_0001.png\n");
    EXPECT_EQ(PngPixel(dir_ + "/frame_0001.png", 1, 0), (std::vector<int>{0, 255, 0}));
    ASSERT_EQ(RunFramesTo({path, dir_}, out_, err_), 0);
    EXPECT_EQ(PngPixel(dir_ + "/frame_0000.png", 1, 1), (std::vector<int>{255, 0, 0}));
    EXPECT_EQ(PngPixel(dir_ + "/frame_0000.png", 0, 0), (std::vector<int>{0, 0, 0}));
}

TEST_F(ImageCommands, FramesMakesAMissingOutputFolder) {
    const std::string path = Write("o_folder.flc", Build(TwoFrames()));
    const std::string folder = dir_ + "/new_folder";
    ASSERT_EQ(RunFramesTo({path, folder, "--count", "1"}, out_, err_), 0);
    EXPECT_EQ(PngPixel(folder + "/frame_0000.png", 1, 1), (std::vector<int>{255, 0, 0}));
    // A folder that cannot be made (its parent is a file) fails without writing anything.
    EXPECT_EQ(RunFramesTo({path, path + "/below", "--count", "1"}, out_, err_), 1);
}

// Readers are picked by extension; a deep-colour picture has no palette and is written in the
// canvas's own colours, and each DCX page is a frame.
TEST_F(ImageCommands, PicturesByExtension) {
    picturetest::BmpFile bmp;
    bmp.width = 1;
    bmp.height = 1;
    bmp.bits = 24;
    bmp.rows = {{0, 0, 255}};
    const std::string bmpPath = Write("o_red.Bmp", picturetest::BuildBmp(bmp));
    ASSERT_EQ(RunFramesTo({bmpPath, dir_}, out_, err_), 0);
    EXPECT_EQ(PngPixel(dir_ + "/frame_0000.png", 0, 0), (std::vector<int>{255, 0, 0}));

    picturetest::PcxFile page;
    page.xMax = 1;
    page.bytesPerLine = 2;
    page.encoded = {0xC2, 1};
    page.headerColors = {ColorEntry{0, 0, 0, 0}, ColorEntry{0, 200, 0, 0}};
    const std::vector<uint8_t> pcx = picturetest::BuildPcx(page);
    std::vector<uint8_t> dcx;
    picturetest::Put32(dcx, 987654321);
    picturetest::Put32(dcx, 4100);
    picturetest::Put32(dcx, 4100 + static_cast<uint32_t>(pcx.size()));
    dcx.resize(4100, 0);
    dcx.insert(dcx.end(), pcx.begin(), pcx.end());
    dcx.insert(dcx.end(), pcx.begin(), pcx.end());
    const std::string dcxPath = Write("o_pages.dcx", dcx);
    ASSERT_EQ(RunFramesTo({dcxPath, dir_}, out_, err_), 0);
    EXPECT_EQ(Slurp(out_),
              dir_ + "/frame_0000.png\n" + dir_ + "/frame_0000.png\n" + dir_ + "/frame_0001.png\n");
    EXPECT_EQ(PngPixel(dir_ + "/frame_0001.png", 1, 0), (std::vector<int>{0, 200, 0}));

    const std::string pcxPath = Write("o_page.pcx", pcx);
    ASSERT_EQ(RunInfoTo({pcxPath}, out_, err_), 0);
    EXPECT_NE(Slurp(out_).find("type: PCX\nframes: 1\nsize: 2 x 1\n"), std::string::npos);
    EXPECT_EQ(Slurp(err_), "");
}

// Info names the BMP variant it read: header, compression, bit fields, row order.
TEST_F(ImageCommands, InfoNamesTheBmpVariant) {
    picturetest::BmpFile rle;
    rle.width = 2;
    rle.height = 1;
    rle.colors.assign(2, ColorEntry{});
    rle.compression = 1;
    rle.pixelData = {2, 1, 0, 1};
    picturetest::BmpFile fields;
    fields.width = 1;
    fields.height = 1;
    fields.bits = 16;
    fields.headerSize = 124;
    fields.compression = 3;
    fields.masks = {0xF800, 0x07E0, 0x001F};
    fields.topDown = true;
    fields.rows = {{0, 0}};
    const struct {
        const char* name;
        picturetest::BmpFile file;
        const char* variant;
    } cases[] = {
        {"o_rle.bmp", rle, "variant: 40-byte information header, run-length 8-bit, bottom-up\n"},
        {"o_fields.bmp", fields,
         "variant: 124-byte information header, bit fields (red 0000F800, green 000007E0, blue "
         "0000001F, alpha 00000000), top-down\n"},
    };
    for (const auto& c : cases) {
        const std::string path = Write(c.name, picturetest::BuildBmp(c.file));
        ASSERT_EQ(RunInfoTo({path}, out_, err_), 0) << c.name;
        EXPECT_NE(Slurp(out_).find(c.variant), std::string::npos) << Slurp(out_);
    }
}
#endif

}  // namespace
