// Shared pieces of the scene and preview tests: small sprite animations in the program's
// resource format, a saver window whose procedure is a test's scene, a driver for the
// self-posted step loop, and a model of what the stage should show.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "images/image.h"
#include "platform/headless/headless.h"
#include "platform/platform.h"
#include "saver/color_animation.h"
#include "saver/scene.h"
#include "saver/settings_store.h"
#include "stage/director.h"
#include "stage/sprite_image.h"
#include "tests/images/flic_builder.h"
#include "tests/images/gif_builder.h"

// A scene's slots, for tests that aim its sprites at chosen edges (the scene's friend).
struct SceneSlots {
    static SpriteSlot& Of(Scene& scene, int index) { return scene.slots[index]; }
};

namespace scenetest {

// Sprite sides of the fixtures: even like the real 130 and 70, small enough to check whole
// framebuffers pixel by pixel.
constexpr int kLargeSide = 14;
constexpr int kSmallSide = 8;
constexpr uint8_t kLargeIndex = 200;
constexpr uint8_t kSmallIndex = 100;

// The animations' shared palette: 0-9 and 246-255 black, picture colours in between, one of
// them black too, so the background stays black whatever the hue does to the others.
constexpr int kPictureBlack = 20;

inline ColorEntry FixtureColor(int i) {
    if (i < kFirstPictureColor || i > kLastPictureColor || i == kPictureBlack) {
        return ColorEntry{0, 0, 0, 0};
    }
    return ColorEntry{static_cast<uint8_t>(255 - i), static_cast<uint8_t>((i * 3) & 0xFF),
                      static_cast<uint8_t>(i), 0};
}

// A square animation of `side`: a one-pixel ring of index 0 (transparent, as the top-left
// pixel says) around a solid square of `index`; three frames that all look the same.
inline std::vector<uint8_t> SpriteFlic(int side, uint8_t index) {
    std::vector<uint8_t> rgb;
    for (int i = 0; i < 256; ++i) {
        const ColorEntry c = FixtureColor(i);
        rgb.insert(rgb.end(), {c.red, c.green, c.blue});
    }
    std::vector<uint8_t> pixels(static_cast<size_t>(side) * side, 0);
    for (int y = 1; y < side - 1; ++y) {
        for (int x = 1; x < side - 1; ++x) {
            pixels[static_cast<size_t>(y) * side + x] = index;
        }
    }
    flictest::FlicFile file;
    file.width = static_cast<uint16_t>(side);
    file.height = static_cast<uint16_t>(side);
    file.speed = 30;
    file.frames = {{flictest::Color256(0, rgb), flictest::RunLengthOf(pixels, side, side)},
                   {},
                   {},
                   {}};  // the last one is the ring frame
    return flictest::Build(file);
}

// A picture for a sprite file: 28 x 14 (twice the large sprite's width, so it is fitted into
// 14 x 7), its left half kRed and right half kGreen, a transparent 4 x 4 corner at the top
// left; `frames` frames of it, 100 ms each.
const giftest::Rgb kChosenRed{250, 10, 10};
const giftest::Rgb kChosenGreen{10, 250, 10};
inline std::vector<uint8_t> ChosenGif(int frames = 1) {
    giftest::GifFile gif;
    gif.width = 28;
    gif.height = 14;
    gif.colors = {{1, 2, 3}, kChosenRed, kChosenGreen, {0, 0, 0}};
    for (int k = 0; k < frames; ++k) {
        giftest::Frame f;
        f.width = 28;
        f.height = 14;
        f.control = true;
        f.delay = 10;
        f.transparent = 0;
        for (int y = 0; y < 14; ++y) {
            for (int x = 0; x < 28; ++x) {
                f.pixels.push_back(x < 4 && y < 4 ? 0 : (x < 14 ? 1 : 2));
            }
        }
        gif.frames.push_back(f);
    }
    return giftest::BuildGif(gif);
}

// Writes bytes to a file of the test's temporary folder; returns its path.
inline std::string WriteTemporary(const std::string& name, const std::vector<uint8_t>& bytes) {
    const std::string path = testing::TempDir() + "orrelin_" + name;
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
    return path;
}

inline uint32_t Rgb(const ColorEntry& c) {
    return static_cast<uint32_t>(c.red) << 16 | static_cast<uint32_t>(c.green) << 8 | c.blue;
}

// The scene that saver windows forward to, and the module it is started from.
inline Scene* current = nullptr;
inline platform::Module* currentModule = nullptr;

// As the host does: at the create message the scene starts with the settings read for the
// run, held to their ranges.
inline intptr_t SaverProcedure(platform::Window* window, uint32_t message, uintptr_t wParam,
                               intptr_t lParam) {
    if (current == nullptr) {
        return platform::DefaultWindowProcedure(window, message, wParam, lParam);
    }
    if (message == platform::kMsgCreate) {
        current->Start(window, currentModule, SettingsStore::ReadAll());
    }
    return current->SceneWindowProc(window, message, wParam, lParam);
}

constexpr const char* kSaverClass = "WindowsScreenSaverClass";

// A fresh backend with the fixtures as the test module's sprite animations, settings stored
// beforehand, and a scene that saver windows of the test module forward to.
class SceneFixture : public testing::Test {
  protected:
    void SetUp() override {
        headless::Reset();
        module = headless::TestModule();
        headless::AddResource(module, kLargeSpriteResource, "FLIC",
                              SpriteFlic(kLargeSide, kLargeIndex));
        headless::AddResource(module, kSmallSpriteResource, "FLIC",
                              SpriteFlic(kSmallSide, kSmallIndex));
        // The same squares at twice the size, for a stage at scale 2.
        headless::AddResource(module, kLargeSpriteResource2x, "FLIC",
                              SpriteFlic(2 * kLargeSide, kLargeIndex));
        headless::AddResource(module, kSmallSpriteResource2x, "FLIC",
                              SpriteFlic(2 * kSmallSide, kSmallIndex));
        platform::RegisterWindowClass(module, kSaverClass, SaverProcedure);
        SettingsStore::SelectKey(kSettingsKeyPath, nullptr);
        UseScene(SceneHost());
    }

    void TearDown() override {
        if (scene != nullptr) {
            scene->TearDown();
        }
        current = nullptr;
        currentModule = nullptr;
        scene.reset();
        headless::Reset();
    }

    // A new scene, run as host says, that saver windows of the test module start.
    void UseScene(const SceneHost& host) {
        current = nullptr;
        scene = std::make_unique<Scene>(host);
        current = scene.get();
        currentModule = module;
    }

    void Store(const char* name, int32_t value) { SettingsStore::WriteInt(name, value); }

    // The saver window over the whole desktop (desktop width x height).
    platform::Window* OpenFullScreen(headless::DisplayKind kind, int width, int height) {
        headless::SetDisplay(kind, width, height);
        return platform::CreateAppWindow(module, kSaverClass, "Screen Saver",
                                         platform::kStylePopup | platform::kStyleVisible,
                                         platform::kExStyleTopmost, 0, 0, width, height, nullptr);
    }

    // The saver window as a child of a control-panel window of width x height.
    platform::Window* OpenPreview(int width, int height) {
        platform::RegisterWindowClass(module, "Panel", platform::DefaultWindowProcedure);
        panel = platform::CreateAppWindow(module, "Panel", "Display", platform::kStylePopup, 0, 0,
                                          0, width, height, nullptr);
        return platform::CreateAppWindow(module, kSaverClass, "Preview",
                                         platform::kStyleChild | platform::kStyleVisible, 0, 0, 0,
                                         width, height, panel);
    }

    uint32_t Steps() const { return scene->FullScreenSteps() + scene->PreviewSteps(); }

    // Runs the message loop until `count` more steps have happened.
    void RunSteps(uint32_t count) {
        const uint32_t target = Steps() + count;
        for (int guard = 0; Steps() < target && guard < 1000 + 10 * static_cast<int>(count);
             ++guard) {
            if (headless::PumpMessages(1) == 0) {
                break;
            }
        }
        ASSERT_EQ(Steps(), target) << "the step loop stalled";
    }

    // What the stage should show: black, and each sprite's square where its slot says, higher
    // slots (depths) on top, in the working colours.
    std::vector<uint32_t> ExpectedStage() const {
        const int w = scene->StageWidth();
        const int h = scene->StageHeight();
        std::vector<uint32_t> stage(static_cast<size_t>(w) * h, 0);
        const SaverSettings settings = scene->Settings();
        for (const PlannedSprite& planned : PlanSprites(settings.nLarge, settings.nSmall)) {
            const SpriteSlot& slot = scene->Slots()[planned.slot];
            if (slot.sprite == nullptr) {
                continue;
            }
            const int side = slot.sprite->GetImage()->frameInfo.width;
            const uint8_t index = planned.kind == SpriteKind::Large ? kLargeIndex : kSmallIndex;
            const uint32_t color = Rgb(scene->Colors().workColors[index]);
            const int left = static_cast<int>(slot.x);
            const int top = static_cast<int>(slot.y);
            for (int y = std::max(top + 1, 0); y < std::min(top + side - 1, h); ++y) {
                for (int x = std::max(left + 1, 0); x < std::min(left + side - 1, w); ++x) {
                    stage[static_cast<size_t>(y) * w + x] = color;
                }
            }
        }
        return stage;
    }

    platform::Module* module = nullptr;
    platform::Window* panel = nullptr;
    std::unique_ptr<Scene> scene;
};

// Pixels that differ between a framebuffer and a model of the same size, counted.
inline int Differences(const headless::Framebuffer& frame, const std::vector<uint32_t>& model) {
    if (frame.pixels.size() != model.size()) {
        return -1;
    }
    int count = 0;
    for (size_t i = 0; i < model.size(); ++i) {
        count += frame.pixels[i] != model[i] ? 1 : 0;
    }
    return count;
}

}  // namespace scenetest
