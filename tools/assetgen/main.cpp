// orrelin-assetgen: renders the sprite animations (at their own size and at twice it, for
// high-DPI screens), the settings pictures, the hue spectrum and the icon (an .ico for Windows, PNG
// files in the icon theme's layout for the Linux desktop), and writes them into the assets folder.
// The output depends on nothing but this code, so every run writes the same bytes.
//
//   orrelin-assetgen [--out DIR] [--preview DIR] [--samples N]
#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "tools/assetgen/bitmap_files.h"
#include "tools/assetgen/figures.h"
#include "tools/assetgen/flic_writer.h"
#include "tools/assetgen/palette.h"
#include "tools/assetgen/preview.h"

namespace assetgen {
namespace {

constexpr int kSpriteFrames = 150;
constexpr uint32_t kSpriteSpeed = 30;
constexpr uint32_t kSettingsSpeed = 10;
constexpr int kLargeSize = 130;
constexpr int kSmallSize = 70;
// The sprites again at twice their size, for screens whose pixels are twice as fine.
constexpr int kHighDpiScale = 2;
constexpr int kSettingsSize = 90;
constexpr int kHueWidth = 280;
constexpr int kHueHeight = 15;
// Loop positions of the still pictures: a pose that shows each figure well.
constexpr double kKnotStill = 0.06;
constexpr double kGemStill = 0.1;
// The icon: the knot seen face on, with a bolder tube so it reads at 16 pixels. Every size is
// rendered from the same figure: the Windows icon holds kIconSizes (the largest stored as PNG),
// the Linux desktop's icon theme gets one PNG file for each of kThemeIconSizes.
constexpr double kIconPose = 0.0;
constexpr double kIconThickness = 1.45;
constexpr int kIconSizes[] = {16, 24, 32, 48, 256};
constexpr int kIconPngSize = 256;
constexpr int kThemeIconSizes[] = {16, 22, 24, 32, 48, 64, 128, 256};

struct Options {
    std::string out = "assets";
    std::string preview;
    int samples = 6;
};

// Each option takes the argument after it as its value. A flag at the very end has none, so it
// falls through to the final branch and is refused, just like an unknown word.
bool ParseOptions(int argc, char** argv, Options* options) {
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        if (i + 1 < argc && arg == "--out") {
            options->out = argv[++i];
        } else if (i + 1 < argc && arg == "--preview") {
            options->preview = argv[++i];
        } else if (i + 1 < argc && arg == "--samples") {
            options->samples = std::atoi(argv[++i]);
        } else {
            return false;
        }
    }
    // The atoi above yields 0 for text that is not a number, so the lower bound rejects that too.
    // The upper bound limits the cost, which grows with the square: at 16, a 130 pixel knot is
    // rasterised at 2080 x 2080.
    return options->samples >= 1 && options->samples <= 16;
}

// Runs the tasks on all cores; each task writes only its own result, so the order in which
// they finish does not matter.
void RunParallel(std::vector<std::function<void()>>& tasks) {
    // Shared by the workers as a ticket counter. The atomic increment hands each index to exactly
    // one worker, so a task never runs twice, and a worker stops at its first ticket past the end.
    std::atomic<size_t> next{0};
    // hardware_concurrency may return 0 when the count is unknown; without the floor of one no
    // worker would start and no task would run.
    unsigned count = std::max(1u, std::thread::hardware_concurrency());
    std::vector<std::thread> workers;
    for (unsigned i = 0; i < count; ++i) {
        workers.emplace_back([&] {
            for (size_t t = next++; t < tasks.size(); t = next++) {
                tasks[t]();
            }
        });
    }
    // The workers hold references to the counter and the task list, so all of them must end before
    // this function returns. The join also makes the results visible to the caller.
    for (std::thread& worker : workers) {
        worker.join();
    }
}

bool WriteFile(const std::string& path, const std::vector<uint8_t>& bytes) {
    FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) {
        std::fprintf(stderr, "cannot write %s\n", path.c_str());
        return false;
    }
    bool ok = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    // The close comes first in the condition so that it also runs after a short write. Its result
    // matters because buffered bytes may only reach the disk here, and a full disk can show up
    // this late.
    ok = std::fclose(file) == 0 && ok;
    if (!ok) {
        std::fprintf(stderr, "cannot write %s\n", path.c_str());
    } else {
        std::printf("%-28s %8zu bytes\n", path.c_str(), bytes.size());
    }
    return ok;
}

// A fully saturated colour of hue h (0..1 around the circle, red at 0).
Rgb Spectrum(double h) {
    // Each channel is a clipped triangle wave over six sectors. For h = 1/6, h * 6 is 1: red is |1
    // - 3| - 1 = 1, green is 2 - |1 - 2| = 1 and blue is 2 - |1 - 4| = -1, clipped to 0, which
    // gives yellow.
    double r = std::clamp(std::fabs(h * 6 - 3) - 1, 0.0, 1.0);
    double g = std::clamp(2 - std::fabs(h * 6 - 2), 0.0, 1.0);
    double b = std::clamp(2 - std::fabs(h * 6 - 4), 0.0, 1.0);
    return {static_cast<uint8_t>(std::lround(r * 255)), static_cast<uint8_t>(std::lround(g * 255)),
            static_cast<uint8_t>(std::lround(b * 255))};
}

// The hue strip of the settings dialog: red through yellow, green, cyan, blue and magenta back
// to red, one colour-table entry per hue step of the colour scroll bar.
std::vector<uint8_t> HueSpectrum() {
    Palette table{};
    for (int i = 0; i < 256; ++i) {
        // Dividing by 256 rather than 255 keeps the last entry just short of a full circle, so
        // pure red is not stored twice.
        table[i] = Spectrum(i / 256.0);
    }
    std::vector<uint8_t> pixels(static_cast<size_t>(kHueWidth) * kHueHeight);
    for (int y = 0; y < kHueHeight; ++y) {
        for (int x = 0; x < kHueWidth; ++x) {
            // Spreads 256 entries over 280 columns, so every entry appears and some fill two
            // columns. The last column gives 279 * 256 / 280 = 255, which stays inside the table.
            pixels[static_cast<size_t>(y) * kHueWidth + x] =
                static_cast<uint8_t>(x * 256 / kHueWidth);
        }
    }
    return EncodeBmp8(kHueWidth, kHueHeight, table, pixels);
}

IconImage MakeIconImage(const LinearImage& image, Quantizer& quantizer) {
    IconImage icon;
    icon.size = image.width;
    icon.rgba.assign(static_cast<size_t>(image.width) * image.height * 4, 0);
    icon.index.assign(static_cast<size_t>(image.width) * image.height, 0);
    for (size_t i = 0; i < icon.index.size(); ++i) {
        double coverage = image.coverage[i];
        if (coverage <= 0) {
            continue;
        }
        // Straight colour, so the edges do not darken on a light desktop.
        Rgb c = EncodeDisplay(image.color[i] * (1.0 / coverage));
        icon.rgba[i * 4] = c.r;
        icon.rgba[i * 4 + 1] = c.g;
        icon.rgba[i * 4 + 2] = c.b;
        icon.rgba[i * 4 + 3] = static_cast<uint8_t>(std::lround(coverage * 255));
        // Indices have no partial alpha, so a pixel counts as part of the figure from half
        // coverage on. The others keep index 0, the value Quantize also gives transparent pixels.
        if (coverage >= 0.5) {
            icon.index[i] = quantizer.Nearest(c);
        }
    }
    return icon;
}

// Needs at least one image, since the size comes from the first. The palette must be the one the
// quantizer was built from, because the frames store only indices into it.
FlicAnimation MakeAnimation(const std::vector<LinearImage>& images, uint32_t speed,
                            const Palette& palette, Quantizer& quantizer) {
    FlicAnimation animation;
    animation.width = images[0].width;
    animation.height = images[0].height;
    animation.speed = speed;
    animation.palette = palette;
    for (const LinearImage& image : images) {
        animation.frames.push_back(quantizer.Quantize(image));
    }
    return animation;
}

// A square frame of side `size` with every pixel repeated `factor` times in each direction.
std::vector<uint8_t> PixelMultiplied(const std::vector<uint8_t>& frame, int size, int factor) {
    const int side = size * factor;
    std::vector<uint8_t> out(static_cast<size_t>(side) * side);
    for (int y = 0; y < side; ++y) {
        for (int x = 0; x < side; ++x) {
            out[static_cast<size_t>(y) * side + x] =
                frame[static_cast<size_t>(y / factor) * size + x / factor];
        }
    }
    return out;
}

// Creates the folder up front, so a bad path is reported before minutes of rendering.
bool MakeFolder(const std::string& path) {
    // The error_code overload reports failure without throwing, and a folder that already exists
    // is not an error.
    std::error_code error;
    std::filesystem::create_directories(path, error);
    if (error) {
        std::fprintf(stderr, "cannot create %s: %s\n", path.c_str(), error.message().c_str());
        return false;
    }
    return true;
}

int Run(const Options& options) {
    if (!MakeFolder(options.out) || (!options.preview.empty() && !MakeFolder(options.preview))) {
        return 1;
    }
    std::vector<LinearImage> large(kSpriteFrames), small(kSpriteFrames);
    std::vector<LinearImage> large2x(kSpriteFrames), small2x(kSpriteFrames);
    LinearImage settingsLarge, settingsSmall;
    std::vector<LinearImage> iconRenders(std::size(kThemeIconSizes));
    std::vector<std::function<void()>> tasks;
    for (int i = 0; i < kSpriteFrames; ++i) {
        double phase = static_cast<double>(i) / kSpriteFrames;
        tasks.push_back(
            [&, i, phase] { large[i] = RenderKnot(kLargeSize, 1, phase, options.samples); });
        tasks.push_back(
            [&, i, phase] { small[i] = RenderGem(kSmallSize, 1, phase, options.samples); });
        tasks.push_back([&, i, phase] {
            large2x[i] = RenderKnot(kLargeSize, kHighDpiScale, phase, options.samples);
        });
        tasks.push_back([&, i, phase] {
            small2x[i] = RenderGem(kSmallSize, kHighDpiScale, phase, options.samples);
        });
    }
    tasks.push_back(
        [&] { settingsLarge = RenderKnot(kSettingsSize, 1, kKnotStill, options.samples); });
    tasks.push_back(
        [&] { settingsSmall = RenderGem(kSettingsSize, 1, kGemStill, options.samples); });
    for (size_t i = 0; i < std::size(kThemeIconSizes); ++i) {
        tasks.push_back([&, i] {
            iconRenders[i] = RenderKnot(kThemeIconSizes[i], 1, kIconPose, 8, kIconThickness);
        });
    }
    RunParallel(tasks);

    // The palette is fitted to the pictures at scale 1 only; the larger frames show the same
    // figures in the same light, so they find their colours in it too, and the pictures at
    // scale 1 stay as they were before the larger ones existed.
    PaletteBuilder builder;
    for (const auto* set : {&large, &small}) {
        for (const LinearImage& image : *set) {
            builder.Add(image);
        }
    }
    builder.Add(settingsLarge);
    builder.Add(settingsSmall);
    Palette palette = builder.Build();
    Quantizer quantizer(palette);

    FlicAnimation largeFlic = MakeAnimation(large, kSpriteSpeed, palette, quantizer);
    FlicAnimation smallFlic = MakeAnimation(small, kSpriteSpeed, palette, quantizer);
    FlicAnimation large2xFlic = MakeAnimation(large2x, kSpriteSpeed, palette, quantizer);
    FlicAnimation small2xFlic = MakeAnimation(small2x, kSpriteSpeed, palette, quantizer);
    FlicAnimation settingsLargeFlic =
        MakeAnimation({settingsLarge}, kSettingsSpeed, palette, quantizer);
    FlicAnimation settingsSmallFlic =
        MakeAnimation({settingsSmall}, kSettingsSpeed, palette, quantizer);
    bool ok = true;
    std::vector<IconImage> icons, themeIcons;
    for (const LinearImage& render : iconRenders) {
        IconImage icon = MakeIconImage(render, quantizer);
        std::vector<uint8_t> png = EncodePng(icon.size, icon.size, 4, icon.rgba);
        ok = ok && !png.empty();
        if (std::find(std::begin(kIconSizes), std::end(kIconSizes), icon.size) !=
            std::end(kIconSizes)) {
            icons.push_back(icon);
            if (icon.size == kIconPngSize) {
                icons.back().png = png;
            }
        }
        icon.png = std::move(png);
        themeIcons.push_back(std::move(icon));
    }

    const std::string& out = options.out;
    ok = WriteFile(out + "/large.flc", EncodeFlic(largeFlic)) && ok;
    ok = WriteFile(out + "/small.flc", EncodeFlic(smallFlic)) && ok;
    ok = WriteFile(out + "/large_2x.flc", EncodeFlic(large2xFlic)) && ok;
    ok = WriteFile(out + "/small_2x.flc", EncodeFlic(small2xFlic)) && ok;
    ok = WriteFile(out + "/settings_large.flc", EncodeFlic(settingsLargeFlic)) && ok;
    ok = WriteFile(out + "/settings_small.flc", EncodeFlic(settingsSmallFlic)) && ok;
    ok = WriteFile(out + "/hue.bmp", HueSpectrum()) && ok;
    ok = WriteFile(out + "/orrelin.ico", EncodeIcon(icons, palette)) && ok;
    for (const IconImage& icon : themeIcons) {
        // The theme's own layout, so an install copies the folder as it stands.
        const std::string size = std::to_string(icon.size);
        const std::string folder = out + "/hicolor/" + size + "x" + size + "/apps";
        ok = MakeFolder(folder) && WriteFile(folder + "/orrelin.png", icon.png) && ok;
    }

    if (!options.preview.empty()) {
        const std::string& dir = options.preview;
        // Every fifth frame at full size, and every 25th enlarged.
        struct SpriteSheet {
            const char* name;
            const FlicAnimation& flic;
            int size;
            int columns;
            int step;
            int scale;
        };
        const int large2xSize = kLargeSize * kHighDpiScale;
        const int small2xSize = kSmallSize * kHighDpiScale;
        const SpriteSheet sheets[] = {{"/large.png", largeFlic, kLargeSize, 6, 5, 1},
                                      {"/small.png", smallFlic, kSmallSize, 10, 5, 1},
                                      {"/large_zoom.png", largeFlic, kLargeSize, 3, 25, 3},
                                      {"/small_zoom.png", smallFlic, kSmallSize, 3, 25, 5},
                                      {"/large_2x.png", large2xFlic, large2xSize, 6, 5, 1},
                                      {"/small_2x.png", small2xFlic, small2xSize, 10, 5, 1},
                                      {"/small_2x_zoom.png", small2xFlic, small2xSize, 3, 25, 3}};
        for (const SpriteSheet& sheet : sheets) {
            ok = WriteContactSheet(dir + sheet.name, sheet.flic.frames, sheet.size, sheet.size,
                                   palette, sheet.columns, sheet.step, sheet.scale) &&
                 ok;
        }
        // What a high-DPI screen would show without the larger frames (each pixel doubled)
        // beside what it shows with them, every 25th frame.
        struct Comparison {
            const char* name;
            const FlicAnimation& normal;
            const FlicAnimation& sharp;
            int size;
            int scale;
        };
        const Comparison comparisons[] = {
            {"/large_2x_vs_doubled.png", largeFlic, large2xFlic, kLargeSize, 1},
            {"/small_2x_vs_doubled.png", smallFlic, small2xFlic, kSmallSize, 2}};
        for (const Comparison& c : comparisons) {
            std::vector<std::vector<uint8_t>> frames;
            for (size_t f = 0; f < c.normal.frames.size(); f += 25) {
                frames.push_back(PixelMultiplied(c.normal.frames[f], c.size, kHighDpiScale));
                frames.push_back(c.sharp.frames[f]);
            }
            const int side = c.size * kHighDpiScale;
            ok = WriteContactSheet(dir + c.name, frames, side, side, palette, 2, 1, c.scale) && ok;
        }
        ok = WriteContactSheet(dir + "/settings.png",
                               {settingsLargeFlic.frames[0], settingsSmallFlic.frames[0]},
                               kSettingsSize, kSettingsSize, palette, 2, 1, 3) &&
             ok;
        std::vector<uint8_t> ramp(256);
        for (int i = 0; i < 256; ++i) {
            ramp[i] = static_cast<uint8_t>(i);
        }
        ok = WriteContactSheet(dir + "/palette.png", {ramp}, 16, 16, palette, 1, 1, 16) && ok;
        for (const IconImage& icon : icons) {
            if (icon.size == 32) {
                ok = WriteContactSheet(dir + "/icon32.png", {icon.index}, 32, 32, palette, 1, 1,
                                       4) &&
                     ok;
            }
        }
    }
    return ok ? 0 : 1;
}

}  // namespace
}  // namespace assetgen

// The exit code is 2 for bad arguments, 1 when a folder or file could not be made, and 0 when
// everything was written.
int main(int argc, char** argv) {
    assetgen::Options options;
    if (!assetgen::ParseOptions(argc, argv, &options)) {
        std::fprintf(stderr, "usage: orrelin-assetgen [--out DIR] [--preview DIR] [--samples N]\n");
        return 2;
    }
    return assetgen::Run(options);
}
