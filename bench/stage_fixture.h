// The director under the saver's full-screen load, on the headless backend: a 1920 x 1080
// stage with 30 moving image sprites (10 of the 130 x 130 animation, 20 of the 70 x 70 one,
// each kind sharing one image), as bench/stage_bench.cpp and bench/present_bench.cpp drive it.
#pragma once

#include <chrono>
#include <memory>
#include <vector>

#include "images/flic.h"
#include "platform/headless/headless.h"
#include "platform/platform.h"
#include "stage/director.h"
#include "stage/sprite_image.h"

namespace stage_bench {

constexpr int kWidth = 1920;
constexpr int kHeight = 1080;
constexpr uint32_t kLargeFlic = 116;
constexpr uint32_t kSmallFlic = 118;

inline intptr_t BenchWindowProcedure(platform::Window* window, uint32_t message, uintptr_t wParam,
                                     intptr_t lParam) {
    return platform::DefaultWindowProcedure(window, message, wParam, lParam);
}

// One run of the director's phases, as Update runs them: how long each took, in seconds, and
// the pixels of the rectangles composed and presented.
struct PhaseTimes {
    double tick = 0;  // ticks (FLIC frames) and hits
    double compose = 0;
    double present = 0;
    int64_t pixels = 0;
};

struct Mover {
    int32_t dx;
    int32_t dy;
};

class StageScene {
  public:
    bool Build() {
        headless::Reset();
        platform::Module* module = platform::ProgramModule();
        platform::RegisterWindowClass(module, "OrrelinStageBench", BenchWindowProcedure);
        platform::Window* window = platform::CreateAppWindow(
            module, "OrrelinStageBench", "stage", platform::kStylePopup | platform::kStyleVisible,
            0, 0, 0, kWidth, kHeight, nullptr);
        if (window == nullptr) {
            return false;
        }
        director = std::make_unique<mDirector>(window, 50);
        director->SetRectCapacity(200);
        mImage* large = OpenFlic(kLargeFlic);
        mImage* small = OpenFlic(kSmallFlic);
        if (large == nullptr || small == nullptr) {
            delete large;
            delete small;
            return false;
        }
        for (int i = 0; i < 30; ++i) {
            AddSprite(i < 10 ? large : small, i);
        }
        director->Update();
        return true;
    }

    ~StageScene() {
        // Sprites first: the last one takes each image, which lets go of the stage.
        for (auto& sprite : sprites) {
            director->RemoveRenderer(sprite.get());
            sprite.reset();
        }
    }

    void Move() {
        for (size_t i = 0; i < sprites.size(); ++i) {
            mSpriteImage& s = *sprites[i];
            Mover& m = movers[i];
            if (s.bounds.left + m.dx < 0 || s.bounds.right + m.dx > kWidth) {
                m.dx = -m.dx;
            }
            if (s.bounds.top + m.dy < 0 || s.bounds.bottom + m.dy > kHeight) {
                m.dy = -m.dy;
            }
            s.SetPosition(s.x + m.dx, s.y + m.dy, -1);
        }
        headless::AdvanceClock(30);
    }

    PhaseTimes RunPhases() {
        using Clock = std::chrono::steady_clock;
        const auto start = Clock::now();
        director->Tick();
        director->CheckHits();
        const auto ticked = Clock::now();
        PhaseTimes times;
        times.pixels = DirtyArea();
        const auto counted = Clock::now();
        director->Compose();
        const auto composed = Clock::now();
        director->Present();
        const auto presented = Clock::now();
        times.tick = std::chrono::duration<double>(ticked - start).count();
        times.compose = std::chrono::duration<double>(composed - counted).count();
        times.present = std::chrono::duration<double>(presented - composed).count();
        return times;
    }

    // The pixels of the rectangles listed to be composed and presented.
    int64_t DirtyArea() const {
        int64_t area = 0;
        for (const DirtyRect* e = director->FirstDirty(); e != director->Sentinel(); e = e->next) {
            area += static_cast<int64_t>(e->right - e->left) * (e->bottom - e->top);
        }
        return area;
    }

    std::unique_ptr<mDirector> director;
    std::vector<std::unique_ptr<mSpriteImage>> sprites;
    std::vector<Mover> movers;

  private:
    static mImage* OpenFlic(uint32_t id) {
        platform::ResourceBytes bytes{};
        if (!platform::FindResourceById(platform::ProgramModule(), id, "FLIC", &bytes)) {
            return nullptr;
        }
        auto* image = new mImageFlic;
        if (!image->OpenMemory(bytes.data, static_cast<int32_t>(bytes.size)) || !image->Open()) {
            delete image;
            return nullptr;
        }
        return image;
    }

    void AddSprite(mImage* image, int slot) {
        auto sprite = std::make_unique<mSpriteImage>();
        sprite->SetImage(image);
        sprite->SetTransparent(true);
        sprite->SetRemap(false);
        const FrameInfo& frame = image->GetFrameInfo();
        sprite->SetOrigin(frame.width / 2, frame.height / 2);
        sprite->SetPosition(100 + (slot * 379) % (kWidth - 200),
                            100 + (slot * 211) % (kHeight - 200), slot + 1);
        director->AddRenderer(sprite.get());
        sprites.push_back(std::move(sprite));
        movers.push_back(Mover{slot % 2 == 0 ? 2 : -2, slot % 3 == 0 ? 2 : -2});
    }
};

}  // namespace stage_bench
