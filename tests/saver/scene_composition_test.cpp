// The saver's real scene (the shipped animations, 10 large and 20 small sprites) on small
// desktops, where the dirty list fills up: after every step the window must show what a
// composition from nothing shows.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "images/flic.h"
#include "tests/saver/scene_test_support.h"

namespace {

using scenetest::SceneFixture;

// Every frame of a shipped animation, decoded by an image of its own so that the scene's
// shared images are never disturbed.
struct DecodedAnimation {
    int width = 0;
    int height = 0;
    std::vector<std::vector<uint8_t>> frames;
};

DecodedAnimation DecodeAll(uint32_t resource) {
    DecodedAnimation out;
    platform::ResourceBytes bytes{nullptr, 0};
    if (!platform::FindResourceById(platform::ProgramModule(), resource, kSpriteResourceType,
                                    &bytes)) {
        ADD_FAILURE() << "no animation " << resource;
        return out;
    }
    mImageFlic flic;
    flic.OpenMemory(bytes.data, static_cast<int32_t>(bytes.size));
    if (!flic.Open()) {
        ADD_FAILURE() << "animation " << resource << " does not open";
        return out;
    }
    out.width = flic.imageInfo.width;
    out.height = flic.imageInfo.height;
    for (int32_t f = 0; f < flic.imageInfo.frameCount; ++f) {
        flic.SeekFrame(f, 0);
        const BitmapFormat& format = flic.frameBitmap->format;
        std::vector<uint8_t> pixels(static_cast<size_t>(out.width) * out.height);
        for (int y = 0; y < out.height; ++y) {
            const uint8_t* row = format.topRow + static_cast<ptrdiff_t>(y) * format.rowStep;
            std::copy(row, row + out.width, pixels.begin() + static_cast<ptrdiff_t>(y) * out.width);
        }
        out.frames.push_back(std::move(pixels));
    }
    return out;
}

struct CompositionCase {
    int width;
    int height;
    int32_t speed;
    uint32_t seconds;  // the calendar time that seeds the motion
    uint32_t steps;
};

class SceneComposition : public SceneFixture, public testing::WithParamInterface<CompositionCase> {
  protected:
    // The shipped animations instead of the fixture's small squares.
    void UseShippedAnimations() {
        module = platform::ProgramModule();
        platform::RegisterWindowClass(module, scenetest::kSaverClass, scenetest::SaverProcedure);
        UseScene(SceneHost());
        large = DecodeAll(kLargeSpriteResource);
        small = DecodeAll(kSmallSpriteResource);
    }

    // Black, then every sprite's current frame where it stands, lowest depth first, frame
    // pixels of index 0 transparent; in the colours the window shows.
    std::vector<uint32_t> FromScratch() const {
        const int w = scene->StageWidth();
        const int h = scene->StageHeight();
        uint32_t shows[256] =
            {};  // the background's index 0, outside the picture colours, is black
        const ColorEntry* colors = scene->Stage()->GetColorTable();
        for (int i = kFirstPictureColor; i <= kLastPictureColor; ++i) {
            shows[i] = scenetest::Rgb(colors[i]);
        }
        std::vector<uint32_t> stage(static_cast<size_t>(w) * h, 0);
        for (const SpriteSlot& slot : scene->Slots()) {  // slot order is depth order
            const mSpriteImage* sprite = slot.sprite;
            if (sprite == nullptr) {
                continue;
            }
            const DecodedAnimation& animation =
                sprite->GetImage()->imageInfo.width == large.width ? large : small;
            const uint8_t* frame = animation.frames[static_cast<size_t>(sprite->frame)].data();
            const int left = sprite->x - sprite->originX;
            const int top = sprite->y - sprite->originY;
            const int x0 = std::max(0, -left);
            const int x1 = std::min(animation.width, w - left);
            for (int fy = std::max(0, -top); fy < std::min(animation.height, h - top); ++fy) {
                const uint8_t* from = frame + static_cast<ptrdiff_t>(fy) * animation.width;
                uint32_t* to = stage.data() + static_cast<ptrdiff_t>(top + fy) * w + left;
                for (int fx = x0; fx < x1; ++fx) {
                    if (from[fx] != 0) {
                        to[fx] = shows[from[fx]];
                    }
                }
            }
        }
        return stage;
    }

    // The first window pixel that differs from the composition from scratch, or "".
    std::string FirstDifference(platform::Window* window) const {
        const std::vector<uint32_t> expected = FromScratch();
        const headless::Framebuffer shown = headless::WindowPixels(window);
        if (shown.pixels == expected) {
            return "";
        }
        const auto where = std::mismatch(expected.begin(), expected.end(), shown.pixels.begin(),
                                         shown.pixels.end());
        if (where.first == expected.end()) {
            return "the window is " + std::to_string(shown.width) + " x " +
                   std::to_string(shown.height);
        }
        const auto at = static_cast<int>(where.first - expected.begin());
        return "(" + std::to_string(at % scene->StageWidth()) + ", " +
               std::to_string(at / scene->StageWidth()) + "): window " +
               std::to_string(*where.second) + ", expected " + std::to_string(*where.first);
    }

    DecodedAnimation large;
    DecodedAnimation small;
};

TEST_P(SceneComposition, WindowMatchesACompositionFromScratchAfterEveryStep) {
    const CompositionCase& c = GetParam();
    UseShippedAnimations();
    Store(kSettingLargeCount, 10);
    Store(kSettingSmallCount, 20);
    Store(kSettingSpeed, c.speed);
    // Colours stand still, so every difference is a pixel that was not redrawn.
    Store(kSettingAnimateColor, 0);
    headless::SetCalendarSeconds(c.seconds);
    platform::Window* window = OpenFullScreen(headless::DisplayKind::TrueColor, c.width, c.height);
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(scene->IsRunning());
    ASSERT_EQ(scene->StageWidth(), c.width);
    for (uint32_t step = 0; step < c.steps; ++step) {
        RunSteps(1);
        const std::string difference = FirstDifference(window);
        ASSERT_EQ(difference, "") << "after step " << Steps();
    }
}

// Motions (seeds) under which a list that drops rectangles on overflow shows stale pixels
// within the steps given: after 198, 151, 98, 28, 323, 207 and 214 steps. Every step is
// compared, so a few hundred keep the suite quick under the sanitizers.
INSTANTIATE_TEST_SUITE_P(SmallDesktops, SceneComposition,
                         testing::Values(CompositionCase{640, 480, 2, 1700000000u, 240},
                                         CompositionCase{640, 480, 3, 1700000000u, 190},
                                         CompositionCase{640, 480, 4, 1700000000u, 130},
                                         CompositionCase{640, 480, 5, 1700000505u, 60},
                                         CompositionCase{800, 600, 2, 1700000000u, 100},
                                         CompositionCase{800, 600, 3, 1700000101u, 360},
                                         CompositionCase{800, 600, 4, 1700000000u, 240},
                                         CompositionCase{800, 600, 5, 1700000404u, 250}),
                         [](const testing::TestParamInfo<CompositionCase>& p) {
                             return std::to_string(p.param.width) + "x" +
                                    std::to_string(p.param.height) + "_speed_" +
                                    std::to_string(p.param.speed);
                         });

}  // namespace
