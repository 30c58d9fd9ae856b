// Shared pieces of the stage tests: a window to present into, a read-out of the dirty list,
// a probe renderer that records what the director asks of it, and a small in-memory image.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <vector>

#include "images/image.h"
#include "platform/headless/headless.h"
#include "platform/platform.h"
#include "stage/director.h"
#include "stage/renderer.h"
#include "tests/support/rect_text.h"

// Rect lives in the global namespace, so its test comparisons do too.
inline bool operator==(const Rect& a, const Rect& b) {
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

namespace stage_test {

inline intptr_t StageWindowProcedure(platform::Window* window, uint32_t message, uintptr_t wParam,
                                     intptr_t lParam) {
    return platform::DefaultWindowProcedure(window, message, wParam, lParam);
}

// A fresh backend and a visible top-level window of the given client size.
inline platform::Window* MakeWindow(int width, int height) {
    platform::Module* module = platform::ProgramModule();
    platform::RegisterWindowClass(module, "OrrelinStageTest", StageWindowProcedure);
    return platform::CreateAppWindow(module, "OrrelinStageTest", "stage",
                                     platform::kStylePopup | platform::kStyleVisible, 0, 0, 0,
                                     width, height, nullptr);
}

// The listed dirty rectangles in list order.
inline std::vector<Rect> DirtyRects(const mDirector& director) {
    std::vector<Rect> out;
    const DirtyRect* sentinel = director.Sentinel();
    if (sentinel == nullptr) {
        return out;
    }
    for (const DirtyRect* e = director.FirstDirty(); e != sentinel; e = e->next) {
        out.push_back(Rect{e->left, e->top, e->right, e->bottom});
    }
    return out;
}

// The stage's colour index at (x, y).
inline uint8_t StagePixel(const mBitmap& bitmap, int x, int y) {
    return bitmap.format.topRow[static_cast<ptrdiff_t>(y) * bitmap.format.rowStep + x];
}

inline uint32_t Rgb(const ColorEntry& c) {
    return static_cast<uint32_t>(c.red) << 16 | static_cast<uint32_t>(c.green) << 8 | c.blue;
}

// A renderer that fills its bounds with one index and records the director's calls.
class Probe : public mRenderer {
  public:
    explicit Probe(int32_t probeDepth = 0, Rect area = Rect{0, 0, 0, 0}, uint8_t fill = 1) {
        depth = probeDepth;
        bounds = area;
        hitRect = area;
        value = fill;
        SetHitDepth(hitDepth);
    }
    void OnAttach() override { ++attaches; }
    void OnDetach() override { ++detaches; }
    void Draw(const Rect* rectangles, int count) override {
        for (int i = 0; i < count; ++i) {
            drawn.push_back(rectangles[i]);
        }
        director->FillRects(value, rectangles, count);
    }
    void OnTick(uint32_t late) override { lateness.push_back(late); }
    void OnHit(mRenderer* other) override { hits.push_back(other); }
    void OnPaletteChange() override { ++paletteChanges; }

    uint8_t value;
    int attaches = 0;
    int detaches = 0;
    int paletteChanges = 0;
    std::vector<Rect> drawn;
    std::vector<uint32_t> lateness;
    std::vector<mRenderer*> hits;
};

// An image of `frames` frames of w x h. Pixel (px, py) of frame f is 0 (the transparent
// index) on the frame's outer ring, else PixelValue(f, px, py). It records seeks, draws and
// the playback calls a sprite makes.
class TestImage : public mImage {
  public:
    static constexpr uint32_t kTag = MakeTypeTag('T', 'E', 'S', 'T');

    TestImage(int32_t frames, int32_t w, int32_t h, int32_t delayMs)
        : frameCount(frames), width(w), height(h), delay(delayMs), changed{0, 0, w, h} {
        for (int i = 0; i < 256; ++i) {
            palette[i] = ColorEntry{static_cast<uint8_t>(i), static_cast<uint8_t>(255 - i),
                                    static_cast<uint8_t>(i / 2), 0};
        }
    }

    static uint8_t PixelValue(int32_t f, int32_t px, int32_t py) {
        return static_cast<uint8_t>(20 + (f * 5 + px + 3 * py) % 200);
    }
    uint8_t FramePixel(int32_t f, int32_t px, int32_t py) const {
        if (px == 0 || py == 0 || px == width - 1 || py == height - 1) {
            return 0;
        }
        return PixelValue(f, px, py);
    }

    bool Open() override {
        ++opens;
        if (imageInfo.typeTag != 0) {
            return false;
        }
        imageInfo = ImageInfo{frameCount, kTag, width, height};
        frameInfo.currentFrame = 0;
        frameInfo.delay = delay;
        frameInfo.width = width;
        frameInfo.height = height;
        frameInfo.bitsPerPixel = 8;
        frameInfo.planes = 1;
        frameInfo.changedRect = Rect{0, 0, width, height};
        frameInfo.palette = palette;
        return true;
    }
    int WriteHeader() override { return 0; }
    int WriteFrame(int32_t, int32_t, int32_t) override { return 0; }
    int SeekFrame(int32_t f, int32_t mode) override {
        seeks.push_back(f);
        if (f < 0 || f >= frameCount) {
            return frameInfo.currentFrame;
        }
        if (f != frameInfo.currentFrame) {
            frameInfo.changedRect = changed;
        }
        frameInfo.currentFrame = f;
        return f;
    }
    void MatchPalette() override { ++matches; }
    int Draw(int32_t x, int32_t y, const Rect* clip) override {
        if (target == nullptr) {
            return -1;
        }
        ++draws;
        const BitmapFormat& t = target->format;
        Rect area = clip != nullptr ? *clip : Rect{0, 0, t.width, t.height};
        Rect placed{x, y, x + width, y + height};
        Rect whole{0, 0, t.width, t.height};
        if (!mDirector::IntersectRects(&area, area, placed) ||
            !mDirector::IntersectRects(&area, area, whole)) {
            return frameInfo.currentFrame;
        }
        for (int32_t py = area.top; py < area.bottom; ++py) {
            for (int32_t px = area.left; px < area.right; ++px) {
                const uint8_t v = FramePixel(frameInfo.currentFrame, px - x, py - y);
                if (frameInfo.transparent != 0 &&
                    v == static_cast<uint8_t>(frameInfo.transparentIndex)) {
                    continue;
                }
                t.topRow[static_cast<ptrdiff_t>(py) * t.rowStep + px] = v;
            }
        }
        return frameInfo.currentFrame;
    }
    int Play(int length, int playCount) override {
        plays.push_back(playCount);
        return 1;
    }
    int Pause() override {
        ++pauses;
        return 1;
    }
    int Stop() override {
        ++stops;
        return 1;
    }

    int32_t frameCount;
    int32_t width;
    int32_t height;
    int32_t delay;
    Rect changed;  // what a seek to another frame reports as changed; the whole frame
    ColorEntry palette[256];
    int opens = 0;
    int draws = 0;
    int matches = 0;
    int pauses = 0;
    int stops = 0;
    std::vector<int32_t> seeks;
    std::vector<int> plays;
};

}  // namespace stage_test
