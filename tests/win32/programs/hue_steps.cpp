// A stage that turns its colours as the saver does, for the end-to-end present test:
//   hue_steps.exe STEPS
// It opens a window over the whole screen, composes a stage that shows every picture colour,
// then turns the hue STEPS notches through the director (each step an Update, as the saver's
// steps are) and writes "stepped" to the file stepped.flag. Once shot1.done exists it builds
// a new stage with the final colours and composes it from scratch, writes fresh.flag, and
// ends once shot2.done exists. The script compares its screenshots of the two.
// Exit status: 0 done; 2 bad arguments; 3 no window or stage; 4 the script did not answer.
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "platform/platform.h"
#include "saver/color_animation.h"
#include "stage/director.h"
#include "stage/renderer.h"

namespace {

const char kClass[] = "OrrelinHueSteps";
constexpr int kFirstColor = 10;
constexpr int kLastColor = 245;

intptr_t Procedure(platform::Window* window, uint32_t message, uintptr_t wParam, intptr_t lParam) {
    return platform::DefaultWindowProcedure(window, message, wParam, lParam);
}

// Bands of every picture colour over the middle of the stage, the background around them.
class ColorBands : public mRenderer {
  public:
    explicit ColorBands(const Rect& area) {
        bounds = area;
        hitRect = area;
        depth = 1;
    }
    void Draw(const Rect* rectangles, int count) override {
        const BitmapFormat& f = director->format;
        for (int i = 0; i < count; ++i) {
            const Rect& r = rectangles[i];
            for (int32_t y = r.top; y < r.bottom; ++y) {
                uint8_t* row = f.topRow + static_cast<ptrdiff_t>(y) * f.rowStep;
                for (int32_t x = r.left; x < r.right; ++x) {
                    const int band = (x - bounds.left) / 3 + (y - bounds.top) / 40 * 7;
                    row[x] =
                        static_cast<uint8_t>(kFirstColor + band % (kLastColor - kFirstColor + 1));
                }
            }
        }
    }
};

void BaseColors(ColorEntry table[256]) {
    for (int i = 0; i < 256; ++i) {
        table[i] = ColorEntry{0, 0, 0, 0};
    }
    for (int i = kFirstColor; i <= kLastColor; ++i) {
        table[i] = ColorEntry{static_cast<uint8_t>(255 - i), static_cast<uint8_t>(i * 3),
                              static_cast<uint8_t>(i), 0};
    }
}

void TurnedColors(int32_t hue, ColorEntry table[256]) {
    ColorEntry base[256];
    BaseColors(base);
    for (int i = 0; i < 256; ++i) {
        table[i] = i >= kFirstColor && i <= kLastColor ? HueShift(base[i], hue, true) : base[i];
    }
}

void Pump(uint32_t milliseconds) {
    const uint32_t start = platform::TickCount();
    do {
        platform::Message message;
        while (platform::PeekWindowMessage(&message, nullptr, true)) {
            platform::DispatchWindowMessage(&message);
        }
        platform::SleepFor(10);
    } while (platform::TickCount() - start < milliseconds);
}

bool Signal(const char* name) {
    FILE* file = std::fopen(name, "w");
    if (file == nullptr) {
        return false;
    }
    std::fputs("done\n", file);
    std::fclose(file);
    return true;
}

bool AwaitFile(const char* name) {
    for (int i = 0; i < 600; ++i) {
        if (FILE* file = std::fopen(name, "r")) {
            std::fclose(file);
            return true;
        }
        Pump(50);
    }
    return false;
}

std::unique_ptr<mDirector> MakeStage(platform::Window* window, const ColorEntry* colors,
                                     ColorBands* bands) {
    auto stage = std::make_unique<mDirector>(window, 200);
    stage->SetPaletteEntries(colors, 0, 256);
    stage->AddRenderer(bands);
    stage->Update();
    return stage;
}

}  // namespace

int main(int argc, char** argv) {
    const int steps = argc == 2 ? std::atoi(argv[1]) : 0;
    if (steps <= 0 || steps > 255) {
        std::fprintf(stderr, "usage: hue_steps.exe STEPS (1-255)\n");
        return 2;
    }
    platform::Module* module = platform::ProgramModule();
    int width = 0;
    int height = 0;
    platform::GetDesktopSize(&width, &height);
    platform::Window* window = nullptr;
    if (platform::RegisterWindowClass(module, kClass, Procedure)) {
        window = platform::CreateAppWindow(module, kClass, "Hue steps",
                                           platform::kStylePopup | platform::kStyleVisible,
                                           platform::kExStyleTopmost, 0, 0, width, height, nullptr);
    }
    if (window == nullptr) {
        return 3;
    }
    Pump(500);
    ColorBands bands(Rect{width / 8, height / 8, width - width / 8, height - height / 8});
    ColorEntry colors[256];
    BaseColors(colors);
    std::unique_ptr<mDirector> stage = MakeStage(window, colors, &bands);
    if (stage->format.width != width || stage->GetPaletteHandle() == nullptr) {
        return 3;
    }
    Pump(300);
    for (int32_t hue = 1; hue <= steps; ++hue) {
        TurnedColors(hue, colors);
        stage->SetPaletteEntries(colors, 0, 256);
        stage->Update();
        Pump(30);
    }
    Pump(500);
    if (!Signal("stepped.flag") || !AwaitFile("shot1.done")) {
        return 4;
    }

    stage->RemoveRenderer(&bands);
    stage.reset();
    stage = MakeStage(window, colors, &bands);
    Pump(500);
    if (!Signal("fresh.flag") || !AwaitFile("shot2.done")) {
        return 4;
    }
    stage->RemoveRenderer(&bands);
    stage.reset();
    platform::DestroyAppWindow(window);
    std::printf("%d hue steps on a %d x %d stage\n", steps, width, height);
    return 0;
}
