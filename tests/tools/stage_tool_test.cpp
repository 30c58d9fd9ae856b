/*
 * Runs the stage command inside the test process and judges it by its exit status, its error text
 * and the PNG it writes. Each run goes through one helper, which hands the command temporary files
 * in place of its two output streams. Bad arguments must give status 2, an animation that cannot
 * be read status 1, and a finished picture 0. Pictures are compared byte for byte between runs, or
 * decoded with libpng and checked against a small BMP built in memory. Without PNG support the
 * byte comparison is skipped and the decoding test is not compiled.
 */
#include <gtest/gtest.h>

#if defined(ORRELIN_HAVE_PNG)
#include <png.h>
#endif

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tools/orrelin_tool/stage.h"

namespace {

// The path is relative, so the test that uses it has to be started from a directory where it
// resolves.
const char kSample[] = "tests/corpus/flic/pillow/2422.flc";

// The command's normal output goes to a temporary file that is closed unread; the error text is
// collected only when the caller passes a string, and is appended to what that string already
// holds.
int RunStageTool(const Arguments& arguments, std::string* errors = nullptr) {
    std::FILE* out = std::tmpfile();
    std::FILE* err = std::tmpfile();
    const int status = RunStageTo(arguments, out, err);
    if (errors != nullptr) {
        // The command leaves the position at the end of what it wrote, and C requires a
        // repositioning between writing to and reading from the same stream.
        std::rewind(err);
        char chunk[512];
        size_t n;
        while ((n = std::fread(chunk, 1, sizeof chunk, err)) > 0) {
            errors->append(chunk, n);
        }
    }
    std::fclose(out);
    std::fclose(err);
    return status;
}

// A file that cannot be opened gives an empty vector, just as an empty file does, so callers check
// for emptiness before they compare.
std::vector<char> Bytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<char>(std::istreambuf_iterator<char>(in), {});
}

// The cases are no arguments, a missing size, a surplus argument, a zero width, a height that is
// no number, a negative sprite count, an unknown option and an option without its value. They must
// end with status 2 and a usage text.
TEST(StageToolTest, RejectsBadArguments) {
    const Arguments cases[] = {
        {},
        {"a.flc"},
        {"a.flc", "--width", "10", "--height", "10", "out.png", "extra"},
        {"a.flc", "--width", "0", "--height", "10", "out.png"},
        {"a.flc", "--width", "10", "--height", "x", "out.png"},
        {"a.flc", "--width", "10", "--height", "10", "--sprites", "-1", "out.png"},
        {"a.flc", "--width", "10", "--height", "10", "--colour", "1", "out.png"},
        {"a.flc", "--width", "10", "--height", "10", "out.png", "--steps"},
    };
    for (const Arguments& arguments : cases) {
        testing::Message line;
        for (const auto& argument : arguments) {
            line << argument << ' ';
        }
        // Adds the joined arguments to a failure message, since the two checks below read the same
        // for each case.
        SCOPED_TRACE(line);
        std::string errors;
        EXPECT_EQ(RunStageTool(arguments, &errors), 2);
        EXPECT_NE(errors.find("usage"), std::string::npos);
    }
}

// The arguments are well formed here, so status 1 tells a failure at run time from the usage
// error's 2.
TEST(StageToolTest, UnreadableAnimationFails) {
    std::string errors;
    EXPECT_EQ(RunStageTool({"no/such/file.flc", "--width", "64", "--height", "48", "/tmp/x.png"},
                           &errors),
              1);
    EXPECT_FALSE(errors.empty());
}

TEST(StageToolTest, WritesTheSameWindowPictureEveryRun) {
#if !defined(ORRELIN_HAVE_PNG)
    GTEST_SKIP() << "built without PNG output";
#endif
    // Stops early with a clear message if the sample is absent; otherwise the runs below would
    // fail for a less obvious reason.
    ASSERT_FALSE(Bytes(kSample).empty()) << kSample << " is not there";
    const std::string first = testing::TempDir() + "stage_tool_first.png";
    const std::string second = testing::TempDir() + "stage_tool_second.png";
    const std::string other = testing::TempDir() + "stage_tool_other.png";
    const Arguments base = {kSample, "--width", "400", "--height", "300", "--sprites", "5"};
    Arguments a = base, b = base, c = base;
    // The first two runs differ only in their output name, and the third also takes one step more.
    // Equal files therefore show a repeatable run, and the unequal one shows that the step count
    // reaches the picture.
    a.insert(a.end(), {"--steps", "20", first});
    b.insert(b.end(), {"--steps", "20", second});
    c.insert(c.end(), {"--steps", "21", other});
    ASSERT_EQ(RunStageTool(a), 0);
    ASSERT_EQ(RunStageTool(b), 0);
    ASSERT_EQ(RunStageTool(c), 0);
    const std::vector<char> picture = Bytes(first);
    // Guards the iterator arithmetic on the next line, which reaches four bytes into the vector.
    ASSERT_GT(picture.size(), 8u);
    // The PNG signature starts with a byte that is not ASCII; the three letters follow at offsets
    // 1 to 3.
    EXPECT_EQ(std::string(picture.begin() + 1, picture.begin() + 4), "PNG");
    EXPECT_EQ(picture, Bytes(second));
    EXPECT_NE(picture, Bytes(other));  // the sprites moved on
    std::remove(first.c_str());
    std::remove(second.c_str());
    std::remove(other.c_str());
}

#if defined(ORRELIN_HAVE_PNG)

struct Rgb {
    int red;
    int green;
    int blue;
};

// Returns the pixels row by row from the top, or an empty vector on failure, in which case width
// and height stay as the caller set them.
std::vector<Rgb> ReadPng(const std::string& path, int* width, int* height) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str())) {
        return {};
    }
    // Must come after the header is read and before the size is computed: it asks libpng for three
    // bytes a pixel whatever the file stores, and PNG_IMAGE_SIZE depends on it.
    image.format = PNG_FORMAT_RGB;
    std::vector<uint8_t> bytes(PNG_IMAGE_SIZE(image));
    if (png_image_finish_read(&image, nullptr, bytes.data(), 0, nullptr) == 0) {
        return {};
    }
    *width = static_cast<int>(image.width);
    *height = static_cast<int>(image.height);
    std::vector<Rgb> pixels;
    for (size_t i = 0; i + 2 < bytes.size(); i += 3) {
        pixels.push_back(Rgb{bytes[i], bytes[i + 1], bytes[i + 2]});
    }
    return pixels;
}

// Writes the lowest byte first: 822, which is 0x336, becomes 36 03 00 00 in four bytes.
void StoreLE(uint8_t* at, uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) {
        at[i] = static_cast<uint8_t>(value >> (8 * i));
    }
}

// A 16 x 16 24-bit BMP whose quadrants are the four given colours (top left, top right,
// bottom left, bottom right).
void WriteQuadrantBmp(const std::string& path, const Rgb (&quadrants)[4]) {
    constexpr int kSide = 16;
    constexpr uint32_t kRowBytes = kSide * 3;  // already a multiple of four
    constexpr uint32_t kPixelOffset = 54;
    // 54 + 48 * 16 = 822 bytes, zero-filled, so header fields not stored below, compression among
    // them, stay 0.
    std::vector<uint8_t> file(kPixelOffset + kRowBytes * kSide);
    file[0] = 'B';
    file[1] = 'M';
    StoreLE(&file[2], static_cast<uint32_t>(file.size()), 4);
    StoreLE(&file[10], kPixelOffset, 4);
    StoreLE(&file[14], 40, 4);
    StoreLE(&file[18], kSide, 4);
    StoreLE(&file[22], kSide, 4);
    StoreLE(&file[26], 1, 2);
    StoreLE(&file[28], 24, 2);
    for (int row = 0; row < kSide; ++row) {
        uint8_t* stored = &file[kPixelOffset + kRowBytes * (kSide - 1 - row)];  // bottom up
        for (int column = 0; column < kSide; ++column) {
            // Row 3, column 12 gives 0 + 1, the top right colour; row 12, column 3 gives 2 + 0,
            // the bottom left.
            const Rgb& c = quadrants[(row < kSide / 2 ? 0 : 2) + (column < kSide / 2 ? 0 : 1)];
            stored[3 * column] = static_cast<uint8_t>(c.blue);
            stored[3 * column + 1] = static_cast<uint8_t>(c.green);
            stored[3 * column + 2] = static_cast<uint8_t>(c.red);
        }
    }
    std::FILE* out = std::fopen(path.c_str(), "wb");
    ASSERT_NE(out, nullptr);
    ASSERT_EQ(std::fwrite(file.data(), 1, file.size(), out), file.size());
    std::fclose(out);
}

// A picture without a palette goes through the colour cube onto the stage's colours, which
// must be real ones: each quadrant shows near its own colour, not black.
TEST(StageToolTest, DeepColourPictureShowsItsColours) {
    const Rgb quadrants[4] = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {255, 255, 255}};
    const std::string bmp = testing::TempDir() + "stage_tool_quadrants.bmp";
    const std::string png = testing::TempDir() + "stage_tool_quadrants.png";
    WriteQuadrantBmp(bmp, quadrants);
    std::string errors;
    ASSERT_EQ(RunStageTool({bmp, "--width", "64", "--height", "48", png}, &errors), 0) << errors;
    EXPECT_EQ(errors, "");
    int width = 0;
    int height = 0;
    const std::vector<Rgb> picture = ReadPng(png, &width, &height);
    // Checked before the indexing below, because a failed read returns no pixels.
    ASSERT_EQ(picture.size(), 64u * 48u);
    // The one sprite's hot spot is at (37, 23) and its origin the picture's centre.
    const int left = 37 - 8;
    const int top = 23 - 8;
    for (int q = 0; q < 4; ++q) {
        // Samples the middle of each 8 x 8 quadrant, away from its edges: quadrant 3 is read at x
        // = 29 + 4 + 8 = 41 and y = 15 + 4 + 8 = 27.
        const int x = left + 4 + 8 * (q % 2);
        const int y = top + 4 + 8 * (q / 2);
        const Rgb& shown = picture[static_cast<size_t>(y) * width + x];
        const Rgb& want = quadrants[q];
        // The colour cube holds fewer colours than the source, so each channel may be off by up to
        // 32. A black pixel would miss by 255 in at least one channel.
        EXPECT_LE(std::abs(shown.red - want.red), 32) << "quadrant " << q;
        EXPECT_LE(std::abs(shown.green - want.green), 32) << "quadrant " << q;
        EXPECT_LE(std::abs(shown.blue - want.blue), 32) << "quadrant " << q;
    }
    std::remove(bmp.c_str());
    std::remove(png.c_str());
}

#endif  // ORRELIN_HAVE_PNG

}  // namespace
