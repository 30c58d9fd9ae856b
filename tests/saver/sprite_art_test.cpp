// What the sprites show when the user chose files: each file read once and fitted into the
// box of its kind at its own delays, the stage's colours chosen for the pictures shown (a
// chosen picture in its own colours, a built-in kind beside it in its own too), and a file
// that cannot be read leaving its kind built-in without a word to the user.
#include "saver/sprite_art.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/bitmap.h"
#include "images/image_bitmap.h"
#include "platform/headless/headless.h"
#include "saver/sprite_frames.h"
#include "tests/images/gif_builder.h"
#include "tests/images/picture_builders.h"
#include "tests/saver/scene_test_support.h"

namespace {

using scenetest::FixtureColor;
using scenetest::SpriteFlic;

constexpr int kLargeBox = 14;  // the fixtures' built-in sprites
constexpr int kSmallBox = 8;
constexpr int kStillBox = 10;

// The test GIF's colours: 0 the background, which frame 1 draws transparent.
const giftest::Rgb kRed{250, 10, 10};
const giftest::Rgb kGreen{10, 250, 10};
const giftest::Rgb kBlue{10, 10, 250};

uint32_t Shown(const giftest::Rgb& c) {
    return static_cast<uint32_t>(c.red) << 16 | static_cast<uint32_t>(c.green) << 8 | c.blue;
}
uint32_t Shown(const ColorEntry& c) {
    return static_cast<uint32_t>(c.red) << 16 | static_cast<uint32_t>(c.green) << 8 | c.blue;
}

// 28 x 14, twice the large box's width: frame 0 red and green halves (50 ms, then cleared), frame
// 1 blue with a transparent 4 x 4 corner (200 ms), frame 2 green with no delay of its own.
giftest::GifFile ThreeFrames() {
    giftest::GifFile gif;
    gif.width = 28;
    gif.height = 14;
    gif.colors = {{1, 2, 3}, kRed, kGreen, kBlue};
    const auto frame = [](int delay, int transparent, auto pixel) {
        giftest::Frame f;
        f.width = 28;
        f.height = 14;
        f.control = true;
        f.delay = delay;
        f.transparent = transparent;
        for (int y = 0; y < 14; ++y) {
            for (int x = 0; x < 28; ++x) {
                f.pixels.push_back(pixel(x, y));
            }
        }
        return f;
    };
    gif.frames = {frame(5, -1, [](int x, int) { return x < 14 ? 1 : 2; }),
                  frame(20, 0, [](int x, int y) { return x < 4 && y < 4 ? 0 : 3; }),
                  frame(0, -1, [](int, int) { return 2; })};
    gif.frames[0].disposal = 2;  // restore to the background: transparent under frame 1
    return gif;
}

class SpriteArtTest : public testing::Test {
  protected:
    void SetUp() override {
        headless::Reset();
        module = headless::TestModule();
        headless::AddResource(module, kLargeSpriteResource, "FLIC", SpriteFlic(kLargeBox, 200));
        headless::AddResource(module, kSmallSpriteResource, "FLIC", SpriteFlic(kSmallBox, 100));
        headless::AddResource(module, kLargeStillResource, "FLIC", SpriteFlic(kStillBox, 150));
        headless::AddResource(module, kSmallStillResource, "FLIC", SpriteFlic(kStillBox, 160));
    }
    void TearDown() override {
        for (const std::string& path : written) {
            std::remove(path.c_str());
        }
        for (const std::string& path : folders) {
            std::filesystem::remove(path);
        }
    }

    std::string Write(const std::string& name, const std::vector<uint8_t>& bytes) {
        const std::string path = testing::TempDir() + "orrelin_art_" + name;
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()),
                   static_cast<std::streamsize>(bytes.size()));
        written.push_back(path);
        return path;
    }

    std::string Folder(const std::string& name) {
        const std::string path = testing::TempDir() + "orrelin_art_" + name;
        std::filesystem::create_directory(path);
        folders.push_back(path);
        return path;
    }

    void Prepare(const std::string& largeFile, const std::string& smallFile) {
        art.Prepare(module, {kLargeSpriteResource, kLargeStillResource, largeFile},
                    {kSmallSpriteResource, kSmallStillResource, smallFile});
    }

    // The colour of pixel (x, y) of the image's current frame, or 0xFF000000 for transparent.
    uint32_t Pixel(const mImageBitmap& image, int x, int y) const {
        const ImageSetFrame* record = image.FrameRecord(image.frameInfo.currentFrame);
        const BitmapFormat& f = record->bitmap->format;
        const uint8_t index =
            f.topRow[(record->sourceRect.top + y) * f.rowStep + record->sourceRect.left + x];
        return index == 0 ? 0xFF000000u : Shown(art.Colors()[index]);
    }

    platform::Module* module = nullptr;
    SpriteArt art;
    std::vector<std::string> written;
    std::vector<std::string> folders;
};

TEST_F(SpriteArtTest, BothBuiltInMakeNothing) {
    Prepare("", "");
    EXPECT_EQ(art.Colors(), nullptr);
    EXPECT_EQ(art.NewAnimation(SpriteKind::Large), nullptr);
    EXPECT_EQ(art.NewStill(SpriteKind::Small), nullptr);
    EXPECT_TRUE(art.Problem(SpriteKind::Large).empty());
}

// A GIF chosen for the large sprites: fitted into the large box with its proportions, every
// frame at its delay, transparent where the file says, in its own colours exactly; the small
// sprites keep their own picture and colours beside it, and the black stays at entry 10.
TEST_F(SpriteArtTest, AChosenGifShowsItselfInItsBoxAtItsDelays) {
    Prepare(Write("three.gif", giftest::BuildGif(ThreeFrames())), "");
    ASSERT_TRUE(art.Problem(SpriteKind::Large).empty()) << art.Problem(SpriteKind::Large);
    ASSERT_NE(art.Colors(), nullptr);
    EXPECT_EQ(Shown(art.Colors()[kArtBlack]), 0u);

    std::unique_ptr<mImageBitmap> large(art.NewAnimation(SpriteKind::Large));
    ASSERT_NE(large, nullptr);
    ASSERT_EQ(large->imageInfo.frameCount, 3);
    const int32_t delays[] = {50, 200, 100};
    for (int k = 0; k < 3; ++k) {
        large->SeekFrame(k, 0);
        EXPECT_EQ(large->frameInfo.width, kLargeBox) << k;
        EXPECT_EQ(large->frameInfo.height, kLargeBox / 2) << k;
        EXPECT_EQ(large->frameInfo.delay, delays[k]) << k;
    }
    large->SeekFrame(0, 0);
    EXPECT_EQ(Pixel(*large, 0, 0), Shown(kRed));
    EXPECT_EQ(Pixel(*large, 6, 6), Shown(kRed));
    EXPECT_EQ(Pixel(*large, 7, 0), Shown(kGreen));
    large->SeekFrame(1, 0);
    EXPECT_EQ(Pixel(*large, 1, 1), 0xFF000000u) << "the file's transparent corner";
    EXPECT_EQ(Pixel(*large, 2, 0), Shown(kBlue));
    large->SeekFrame(2, 0);
    EXPECT_EQ(Pixel(*large, 13, 6), Shown(kGreen));

    std::unique_ptr<mImageBitmap> small(art.NewAnimation(SpriteKind::Small));
    ASSERT_NE(small, nullptr);
    EXPECT_EQ(small->imageInfo.frameCount, 3);
    EXPECT_EQ(small->frameInfo.width, kSmallBox);
    EXPECT_EQ(Pixel(*small, 0, 0), 0xFF000000u) << "the built-in sprite's transparent ring";
    EXPECT_EQ(Pixel(*small, 4, 4), Shown(FixtureColor(100)));

    // The stills: the file's first frame in the middle of the still's box, the built-in still.
    std::unique_ptr<mImageBitmap> still(art.NewStill(SpriteKind::Large));
    ASSERT_NE(still, nullptr);
    EXPECT_EQ(still->frameInfo.width, kStillBox);
    EXPECT_EQ(still->frameInfo.height, kStillBox);
    EXPECT_EQ(Pixel(*still, 0, 0), 0xFF000000u);
    EXPECT_EQ(Pixel(*still, 2, 4), Shown(kRed));
    EXPECT_EQ(Pixel(*still, 7, 4), Shown(kGreen));
    std::unique_ptr<mImageBitmap> smallStill(art.NewStill(SpriteKind::Small));
    ASSERT_NE(smallStill, nullptr);
    EXPECT_EQ(Pixel(*smallStill, 5, 5), Shown(FixtureColor(160)));
    EXPECT_TRUE(headless::Reports().empty());
}

// Every readable kind: a still picture is a sprite of one frame, a DCX one of its pages; the
// framework's rule makes index 0 of the other formats transparent.
TEST_F(SpriteArtTest, StillPicturesAndPagesAreSpritesOfTheirFrames) {
    picturetest::BmpFile bmp;
    bmp.width = 4;
    bmp.height = 4;
    bmp.colors = {ColorEntry{0, 0, 0, 0}, ColorEntry{40, 80, 120, 0}};
    bmp.rows = {{0, 1, 1, 1}, {1, 1, 1, 1}, {1, 1, 1, 1}, {1, 1, 1, 1}};
    const auto page = [](uint8_t value, uint8_t red) {
        picturetest::PcxFile p;
        p.xMax = 3;
        p.yMax = 1;
        p.bytesPerLine = 4;
        p.encoded = {0xC4, value, 0xC4, value};
        p.endPalette = true;
        p.endColors = {ColorEntry{0, 0, 0, 0}, ColorEntry{0, 0, red, 0}, ColorEntry{0, red, 0, 0}};
        return picturetest::BuildPcx(p);
    };
    const std::string bmpPath = Write("still.bmp", picturetest::BuildBmp(bmp));
    const std::string dcxPath =
        Write("pages.dcx", picturetest::BuildDcx({page(1, 200), page(2, 90)}));
    Prepare(bmpPath, dcxPath);
    ASSERT_TRUE(art.Problem(SpriteKind::Large).empty()) << art.Problem(SpriteKind::Large);
    ASSERT_TRUE(art.Problem(SpriteKind::Small).empty()) << art.Problem(SpriteKind::Small);
    std::unique_ptr<mImageBitmap> picture(art.NewAnimation(SpriteKind::Large));
    ASSERT_NE(picture, nullptr);
    EXPECT_EQ(picture->imageInfo.frameCount, 1);
    EXPECT_EQ(picture->frameInfo.width, kLargeBox);
    EXPECT_EQ(picture->frameInfo.height, kLargeBox);
    EXPECT_EQ(Pixel(*picture, 0, 0), 0xFF000000u) << "index 0 is transparent";
    EXPECT_EQ(Pixel(*picture, 13, 13), Shown(ColorEntry{40, 80, 120, 0}));
    std::unique_ptr<mImageBitmap> pages(art.NewAnimation(SpriteKind::Small));
    ASSERT_NE(pages, nullptr);
    ASSERT_EQ(pages->imageInfo.frameCount, 2);
    EXPECT_EQ(pages->frameInfo.width, kSmallBox);
    EXPECT_EQ(pages->frameInfo.height, kSmallBox / 2);
    EXPECT_EQ(pages->frameInfo.delay, static_cast<int32_t>(kUndelayedFrameTime));
    EXPECT_EQ(Pixel(*pages, 3, 1), Shown(ColorEntry{0, 0, 200, 0}));
    pages->SeekFrame(1, 0);
    EXPECT_EQ(Pixel(*pages, 3, 1), Shown(ColorEntry{0, 90, 0, 0}));
}

// A file that cannot be shown leaves its kind built-in and says why, and nothing at all is
// shown to the user (the saver runs full screen); the other kind's file still shows.
TEST_F(SpriteArtTest, FilesThatCannotBeShownLeaveTheirKindBuiltInSilently) {
    giftest::GifFile damaged = ThreeFrames();
    damaged.frames[0].data = {2, 3, 0xFF, 0xFF, 0xFF, 0};  // codes the table does not hold
    giftest::GifFile laterDamage = ThreeFrames();
    laterDamage.frames[1].data = {2, 3, 0xFF, 0xFF, 0xFF, 0};
    giftest::GifFile huge = ThreeFrames();
    huge.width = 9000;  // 81 million pixels: more than a frame may have
    huge.height = 9000;
    const std::vector<uint8_t> whole = giftest::BuildGif(ThreeFrames());
    const std::string good = Write("good.gif", whole);
    struct Case {
        std::string file;
        const char* problem;  // a part of the reason; null: it shows
        int frames;
    };
    const Case cases[] = {
        {testing::TempDir() + "orrelin_art_missing.gif", "cannot be opened", 0},
        {Folder("folder.gif"), "cannot be opened", 0},
        {Write("picture.png", whole), "Orrelin reads GIF, FLI, FLC, AVI, BMP, PCX and DCX files",
         0},
        {Write("a.b.gif", whole), "(here B.G)", 0},
        {Write("empty.gif", {}), "not a GIF file", 0},
        {Write("huge.gif", giftest::BuildGif(huge)), "its picture is 9000 x 9000 pixels", 0},
        {Write("cut.gif", std::vector<uint8_t>(whole.begin(), whole.begin() + 40)), "", 0},
        {Write("damaged.gif", giftest::BuildGif(damaged)), "", 0},
        {Write("later.gif", giftest::BuildGif(laterDamage)), nullptr, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        art.Release();
        Prepare(c.file, good);
        if (c.problem == nullptr) {
            EXPECT_TRUE(art.Problem(SpriteKind::Large).empty()) << art.Problem(SpriteKind::Large);
            std::unique_ptr<mImageBitmap> shown(art.NewAnimation(SpriteKind::Large));
            ASSERT_NE(shown, nullptr);
            EXPECT_EQ(shown->imageInfo.frameCount, c.frames) << "the frames before the damage";
        } else {
            EXPECT_NE(art.Problem(SpriteKind::Large), "");
            EXPECT_NE(art.Problem(SpriteKind::Large).find(c.problem), std::string::npos)
                << art.Problem(SpriteKind::Large);
            EXPECT_EQ(art.ShownFile(SpriteKind::Large), "");
            // The built-in large sprite, in the colours chosen beside the small one's file.
            std::unique_ptr<mImageBitmap> builtIn(art.NewAnimation(SpriteKind::Large));
            ASSERT_NE(builtIn, nullptr);
            EXPECT_EQ(Pixel(*builtIn, 7, 7), Shown(FixtureColor(200)));
        }
        EXPECT_EQ(art.ShownFile(SpriteKind::Small), good);
        EXPECT_TRUE(headless::Reports().empty()) << headless::Reports().front().text;
    }
    // Neither file shows: both kinds built-in, in their own colours.
    art.Release();
    Prepare(cases[0].file, cases[2].file);
    EXPECT_EQ(art.Colors(), nullptr);
    EXPECT_NE(art.Problem(SpriteKind::Small), "");
    EXPECT_TRUE(headless::Reports().empty());
}

// The art is made once for its files: a rebuild of the scene with the same files reads
// nothing again (the file may even have gone), other files make it anew.
TEST_F(SpriteArtTest, TheSameFilesAreReadOnce) {
    const std::string path = Write("once.gif", giftest::BuildGif(ThreeFrames()));
    Prepare(path, "");
    ASSERT_NE(art.Colors(), nullptr);
    std::remove(path.c_str());
    Prepare(path, "");
    EXPECT_NE(art.Colors(), nullptr) << "made again, from a file that is gone";
    std::unique_ptr<mImageBitmap> image(art.NewAnimation(SpriteKind::Large));
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->imageInfo.frameCount, 3);
    Prepare(path, path);
    EXPECT_EQ(art.Colors(), nullptr);
    EXPECT_NE(art.Problem(SpriteKind::Small), "");
}

}  // namespace
