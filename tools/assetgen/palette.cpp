/*
 * Reduces a set of rendered pictures to one shared colour table and turns their pixels into
 * indices of it. Pictures are first counted into a histogram of display colours; building the
 * table then splits those colours into boxes by median cut, refines the box means and lays them
 * out from dark to bright between fixed entries. The quantizer works on the finished table, so
 * every picture must be added before the table is built. Counting and quantizing share one
 * transparency test, so the colours counted are the ones later looked up.
 */
#include "tools/assetgen/palette.h"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace assetgen {
namespace {

// Perceptual weights of the channels for colour distances.
constexpr double kWeight[3] = {3.0, 4.0, 2.0};

// Channels are display values from 0 to 255, not linear light; the weight is a damped pixel count.
struct WeightedColor {
    double c[3];
    double weight;
};

// Squared and never rooted, since callers only compare or sum it. A difference of 10 costs 400 in
// green but 200 in blue.
double Distance(const double* a, const double* b) {
    double d = 0;
    for (int k = 0; k < 3; ++k) {
        d += kWeight[k] * (a[k] - b[k]) * (a[k] - b[k]);
    }
    return d;
}

// A half-open range of the shared colour vector. The boxes never overlap, so sorting inside one
// leaves the others valid.
struct Box {
    size_t begin;
    size_t end;
    double error;  // weighted squared distance of its colours to their mean
};

void Mean(const std::vector<WeightedColor>& colors, size_t begin, size_t end, double* mean) {
    double total = 0;
    mean[0] = mean[1] = mean[2] = 0;
    for (size_t i = begin; i < end; ++i) {
        for (int k = 0; k < 3; ++k) {
            mean[k] += colors[i].c[k] * colors[i].weight;
        }
        total += colors[i].weight;
    }
    for (int k = 0; k < 3; ++k) {
        // An empty range or zero total weight gives black instead of a division by zero.
        mean[k] = total > 0 ? mean[k] / total : 0;
    }
}

Box MakeBox(const std::vector<WeightedColor>& colors, size_t begin, size_t end) {
    double mean[3];
    Mean(colors, begin, end, mean);
    double error = 0;
    for (size_t i = begin; i < end; ++i) {
        error += Distance(colors[i].c, mean) * colors[i].weight;
    }
    return {begin, end, error};
}

// Splits the box of largest error at the weighted median of its widest channel until there
// are `count` boxes; ties are broken by position, so the result never depends on chance.
std::vector<Box> MedianCut(std::vector<WeightedColor>& colors, size_t count) {
    std::vector<Box> boxes{MakeBox(colors, 0, colors.size())};
    while (boxes.size() < count) {
        size_t pick = 0;
        for (size_t i = 1; i < boxes.size(); ++i) {
            // The strict comparison keeps the earliest box on a tie, which makes the choice
            // repeatable.
            if (boxes[i].error > boxes[pick].error) {
                pick = i;
            }
        }
        Box box = boxes[pick];
        // If even the worst box holds a single colour, no split can improve anything. The result
        // may then have fewer boxes than asked for, and Build fills the gap.
        if (box.end - box.begin < 2) {
            break;
        }
        int channel = 0;
        double widest = -1;
        for (int k = 0; k < 3; ++k) {
            double lo = 1e9, hi = -1e9;
            for (size_t i = box.begin; i < box.end; ++i) {
                lo = std::min(lo, colors[i].c[k]);
                hi = std::max(hi, colors[i].c[k]);
            }
            // The distance applies its weights to squared differences, so a plain range takes the
            // square root. A green range of 100 counts as 200 and beats a red range of 110, which
            // counts as about 191.
            double range = (hi - lo) * std::sqrt(kWeight[k]);
            if (range > widest) {
                widest = range;
                channel = k;
            }
        }
        std::stable_sort(colors.begin() + box.begin, colors.begin() + box.end,
                         [channel](const WeightedColor& a, const WeightedColor& b) {
                             return a.c[channel] < b.c[channel];
                         });
        double total = 0;
        for (size_t i = box.begin; i < box.end; ++i) {
            total += colors[i].weight;
        }
        // Starting one past the beginning and stopping one before the end leaves a colour on each
        // side, however uneven the weights. With weights 1, 1, 6, 2 half the total is 5; the
        // running sum goes 1, 2, 8, so the split leaves three colours and one.
        size_t split = box.begin + 1;
        double running = colors[box.begin].weight;
        while (split < box.end - 1 && running < total / 2) {
            running += colors[split].weight;
            ++split;
        }
        boxes[pick] = MakeBox(colors, box.begin, split);
        boxes.push_back(MakeBox(colors, split, box.end));
    }
    return boxes;
}

// Lloyd iterations: the free centres move to the mean of the colours nearest to them, the
// fixed ones stay where they are but still attract their colours.
void Refine(const std::vector<WeightedColor>& colors, std::vector<std::array<double, 3>>& centres,
            size_t fixedCount, int passes) {
    for (int pass = 0; pass < passes; ++pass) {
        // Slots 0 to 2 collect the weighted channels and slot 3 the weight. They are fresh in each
        // pass, and centres move only after all colours are assigned.
        std::vector<std::array<double, 4>> sums(centres.size(), {0, 0, 0, 0});
        for (const WeightedColor& color : colors) {
            size_t best = 0;
            double bestDistance = 1e30;
            for (size_t j = 0; j < centres.size(); ++j) {
                double d = Distance(color.c, centres[j].data());
                if (d < bestDistance) {
                    bestDistance = d;
                    best = j;
                }
            }
            for (int k = 0; k < 3; ++k) {
                sums[best][k] += color.c[k] * color.weight;
            }
            sums[best][3] += color.weight;
        }
        for (size_t j = fixedCount; j < centres.size(); ++j) {
            // A centre that attracted no colours stays where it is, which also avoids dividing by
            // zero.
            if (sums[j][3] > 0) {
                for (int k = 0; k < 3; ++k) {
                    centres[j][k] = sums[j][k] / sums[j][3];
                }
            }
        }
    }
}

uint8_t ToByte(double v) {
    return static_cast<uint8_t>(std::clamp(std::lround(v), 0L, 255L));
}

}  // namespace

// Encodes with a plain 2.2 power curve: linear 0.5 becomes 186. The clamp must come before the
// power, because a negative base with a fractional exponent gives NaN.
Rgb EncodeDisplay(Vec3 linear) {
    auto encode = [](double v) {
        return ToByte(255.0 * std::pow(std::clamp(v, 0.0, 1.0), 1 / 2.2));
    };
    return {encode(linear.x), encode(linear.y), encode(linear.z)};
}

// Faint edge pixels vanish only if they are also almost black. At coverage 0.3, a brightest
// channel of 5 is transparent but 20 is kept; from half coverage on, even black is kept, so dark
// parts of a figure do not become holes.
bool IsTransparent(const LinearImage& image, size_t pixel) {
    if (image.coverage[pixel] <= 0) {
        return true;
    }
    Rgb c = EncodeDisplay(image.color[pixel]);
    return image.coverage[pixel] < 0.5 && std::max({c.r, c.g, c.b}) < 8;
}

void PaletteBuilder::Add(const LinearImage& image) {
    for (size_t i = 0; i < image.color.size(); ++i) {
        if (!IsTransparent(image, i)) {
            Rgb c = EncodeDisplay(image.color[i]);
            uint32_t& n = counts[(uint32_t{c.r} << 16) | (uint32_t{c.g} << 8) | c.b];
            // Stops at the largest count instead of wrapping to 0, which would drop a very common
            // colour from the palette.
            n = n == UINT32_MAX ? n : n + 1;
        }
    }
}

Palette PaletteBuilder::Build() const {
    std::vector<WeightedColor> colors;
    for (uint32_t key = 0; key < counts.size(); ++key) {
        // The power below flattens the counts: a colour seen 1000 times weighs about 126, against
        // 1 for a colour seen once.
        if (counts[key] > 0) {
            // Rare colours (highlights) get more say than their pixel count alone gives them.
            colors.push_back({{double(key >> 16), double((key >> 8) & 255), double(key & 255)},
                              std::pow(double(counts[key]), 0.7)});
        }
    }
    // These three lead the list of centres, and Refine protects them by their count, so they must
    // stay in front. The same values are written into the table by hand below; change both
    // together.
    const std::vector<std::array<double, 3>> fixed = {{6, 6, 14}, {0, 0, 0}, {255, 255, 255}};
    const size_t freeCount = (kLastPictureEntry - kFirstPictureEntry + 1) - fixed.size();
    std::vector<std::array<double, 3>> centres = fixed;
    if (!colors.empty()) {
        std::vector<Box> boxes = MedianCut(colors, freeCount);
        for (const Box& box : boxes) {
            std::array<double, 3> mean;
            Mean(colors, box.begin, box.end, mean.data());
            centres.push_back(mean);
        }
        Refine(colors, centres, fixed.size(), 12);
    }
    // Runs when there were no colours at all or fewer than the free slots. Black fills the rest,
    // so the number of entries is constant.
    while (centres.size() < fixed.size() + freeCount) {
        centres.push_back({0, 0, 0});
    }
    std::vector<Rgb> free;
    for (size_t j = fixed.size(); j < centres.size(); ++j) {
        free.push_back({ToByte(centres[j][0]), ToByte(centres[j][1]), ToByte(centres[j][2])});
    }
    // Dark to bright, so the table reads like ramps.
    auto luma = [](Rgb c) { return 3 * c.r + 6 * c.g + c.b; };
    // Equal brightness is settled by the packed colour value, so the order depends only on the
    // colours themselves.
    std::stable_sort(free.begin(), free.end(), [&](Rgb a, Rgb b) {
        if (luma(a) != luma(b)) {
            return luma(a) < luma(b);
        }
        return (a.r << 16 | a.g << 8 | a.b) < (b.r << 16 | b.g << 8 | b.b);
    });
    // Entries outside the picture range stay zero.
    Palette palette{};
    palette[kFirstPictureEntry] = {6, 6, 14};
    palette[kBlackEntry] = {0, 0, 0};
    for (size_t j = 0; j < free.size(); ++j) {
        palette[kBlackEntry + 1 + j] = free[j];
    }
    palette[kLastPictureEntry] = {255, 255, 255};
    return palette;
}

// One slot for each 24-bit colour; -1 marks a colour not looked up yet, which no real index can
// equal.
Quantizer::Quantizer(const Palette& p) : palette(p), cache(1u << 24, -1) {}

uint8_t Quantizer::Nearest(Rgb color) {
    uint32_t key = (uint32_t{color.r} << 16) | (uint32_t{color.g} << 8) | color.b;
    if (cache[key] >= 0) {
        return static_cast<uint8_t>(cache[key]);
    }
    double c[3] = {double(color.r), double(color.g), double(color.b)};
    int best = kFirstPictureEntry;
    double bestDistance = 1e30;
    // Searches only the picture range, so no other entry is ever returned. On a tie the lower
    // index wins, so black maps to the fixed entry and not to black padding after it.
    for (int i = kFirstPictureEntry; i <= kLastPictureEntry; ++i) {
        double e[3] = {double(palette[i].r), double(palette[i].g), double(palette[i].b)};
        double d = Distance(c, e);
        if (d < bestDistance) {
            bestDistance = d;
            best = i;
        }
    }
    cache[key] = static_cast<int16_t>(best);
    return static_cast<uint8_t>(best);
}

// Transparent pixels keep index 0. Partly covered pixels use their colour as already scaled by
// coverage, so kept edges fade towards black.
std::vector<uint8_t> Quantizer::Quantize(const LinearImage& image) {
    std::vector<uint8_t> indices(image.color.size(), 0);
    for (size_t i = 0; i < indices.size(); ++i) {
        if (!IsTransparent(image, i)) {
            indices[i] = Nearest(EncodeDisplay(image.color[i]));
        }
    }
    return indices;
}

}  // namespace assetgen
