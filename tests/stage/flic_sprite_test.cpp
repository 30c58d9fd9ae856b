// Image sprites over the real FLIC reader, on a sample animation of the corpus.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <memory>
#include <vector>

#include "images/flic.h"
#include "stage/director.h"
#include "stage/render_solid.h"
#include "stage/sprite_image.h"
#include "tests/stage/stage_test_support.h"

namespace {

using stage_test::MakeWindow;
using stage_test::Rgb;
using stage_test::StagePixel;

const char kSample[] = "tests/corpus/flic/pillow/2422.flc";

std::vector<uint8_t> ReadSample() {
    std::ifstream in(kSample, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// Frame f of the animation, decoded by an image of its own.
std::vector<uint8_t> ReferenceFrame(const std::vector<uint8_t>& bytes, int32_t f) {
    mImageFlic image;
    image.OpenMemory(bytes.data(), static_cast<int32_t>(bytes.size()));
    image.Open();
    image.SeekFrame(f, 0);
    std::unique_ptr<mBitmap> bitmap(image.CreateFrameBitmap(false));
    std::vector<uint8_t> pixels;
    for (int32_t y = 0; y < bitmap->format.height; ++y) {
        for (int32_t x = 0; x < bitmap->format.width; ++x) {
            pixels.push_back(StagePixel(*bitmap, x, y));
        }
    }
    return pixels;
}

class FlicSpriteTest : public ::testing::Test {
  protected:
    void SetUp() override {
        headless::Reset();
        bytes = ReadSample();
        ASSERT_FALSE(bytes.empty()) << kSample << " is not there";
    }

    // The sprite's frame as it stands on the stage.
    std::vector<uint8_t> OnStage(const mDirector& director, const mSpriteImage& sprite) {
        std::vector<uint8_t> pixels;
        for (int32_t y = sprite.bounds.top; y < sprite.bounds.bottom; ++y) {
            for (int32_t x = sprite.bounds.left; x < sprite.bounds.right; ++x) {
                pixels.push_back(StagePixel(director, x, y));
            }
        }
        return pixels;
    }

    std::vector<uint8_t> bytes;
};

TEST_F(FlicSpriteTest, SpritesSharingOneAnimationShowTheirOwnFrames) {
    auto* image = new mImageFlic;
    ASSERT_TRUE(image->OpenMemory(bytes.data(), static_cast<int32_t>(bytes.size())));
    // The stage outlives the sprites: the last one to go takes the shared image, which lets
    // go of the stage.
    std::unique_ptr<mDirector> stage;
    mSpriteImage a, b;
    a.SetImage(image);
    b.SetImage(image);
    const ImageInfo& info = image->GetImageInfo();
    ASSERT_GE(info.frameCount, 4);
    a.SetTransparent(false);
    a.SetRemap(false);

    stage = std::make_unique<mDirector>(MakeWindow(2 * info.width + 10, 2 * info.height + 10), 200);
    mDirector& director = *stage;
    a.frame = 1;
    b.frame = 3;
    a.SetPosition(0, 0, 1);
    b.SetPosition(info.width + 10, info.height + 10, 2);
    director.AddRenderer(&a);
    director.AddRenderer(&b);

    // The animation's colours became the stage's.
    const ColorEntry* palette = image->GetFrameInfo().palette;
    for (int i = 0; i < 256; ++i) {
        ASSERT_EQ(Rgb(director.GetColorTable()[i]), Rgb(palette[i])) << i;
    }

    director.Update();
    EXPECT_EQ(OnStage(director, a), ReferenceFrame(bytes, 1));
    EXPECT_EQ(OnStage(director, b), ReferenceFrame(bytes, 3));

    // One frame delay later each has moved on by one frame.
    headless::AdvanceClock(static_cast<uint32_t>(image->GetFrameInfo().delay));
    director.Update();
    EXPECT_EQ(a.frame, 2);
    EXPECT_EQ(b.frame, 4 % info.frameCount);
    EXPECT_EQ(OnStage(director, a), ReferenceFrame(bytes, 2));
    EXPECT_EQ(OnStage(director, b), ReferenceFrame(bytes, 4 % info.frameCount));
    const headless::Framebuffer shown = headless::WindowPixels(director.GetWindow());
    EXPECT_EQ(
        shown.At(b.bounds.left + 5, b.bounds.top + 7),
        Rgb(director.GetColorTable()[StagePixel(director, b.bounds.left + 5, b.bounds.top + 7)]));

    director.RemoveRenderer(&a);
    director.RemoveRenderer(&b);
    EXPECT_TRUE(headless::Reports().empty());
}

}  // namespace

namespace {

// On a palette display the animation's colours go into the stage palette around the
// display's static colours, and the presented sprite shows in exactly those colours.
TEST(FlicSpritePaletteTest, PaletteDisplayTakesTheAnimationsColoursBetweenTheStaticOnes) {
    headless::Reset();
    headless::SetDisplay(headless::DisplayKind::Palette8Static20, 1024, 768);
    platform::ResourceBytes bytes{};
    ASSERT_TRUE(platform::FindResourceById(platform::ProgramModule(), 118, "FLIC", &bytes));
    auto* image = new mImageFlic;
    ASSERT_TRUE(image->OpenMemory(bytes.data, static_cast<int32_t>(bytes.size)));

    std::unique_ptr<mDirector> director;
    mSpriteImage sprite;
    sprite.SetImage(image);
    sprite.SetTransparent(true);
    sprite.SetRemap(false);
    director = std::make_unique<mDirector>(stage_test::MakeWindow(160, 120), 50);
    PaletteEntry system[256];
    headless::SystemPalette(system);
    sprite.SetPosition(40, 30, 1);
    director->AddRenderer(&sprite);
    director->Update();

    const ColorEntry* table = director->GetColorTable();
    const ColorEntry* palette = image->GetFrameInfo().palette;
    for (int i = 0; i < 256; ++i) {
        const bool own = i >= 10 && i <= 245;
        const uint32_t expected =
            own ? Rgb(palette[i])
                : (uint32_t{system[i].red} << 16 | uint32_t{system[i].green} << 8 | system[i].blue);
        ASSERT_EQ(Rgb(table[i]), expected) << i;
    }
    const headless::Framebuffer shown = headless::WindowPixels(director->GetWindow());
    int figure = 0;  // pixels of the figure itself, not the background showing through
    for (int y = sprite.bounds.top; y < sprite.bounds.bottom; ++y) {
        for (int x = sprite.bounds.left; x < sprite.bounds.right; ++x) {
            ASSERT_EQ(shown.At(x, y), Rgb(table[StagePixel(*director, x, y)])) << x << ", " << y;
            figure += StagePixel(*director, x, y) != director->GetBackground()->colorIndex;
        }
    }
    EXPECT_GT(figure, 100);
    director->RemoveRenderer(&sprite);
}

}  // namespace
