#include "tools/assetgen/studio.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace assetgen {
namespace studio {
namespace {

double SmoothStep(double edge0, double edge1, double x) {
    double t = std::clamp((x - edge0) / (edge1 - edge0), 0.0, 1.0);
    return t * t * (3 - 2 * t);
}

// A rectangular soft box seen in direction `center`, with half extents in the tangent
// plane; soft edges keep reflections of it free of stair steps.
struct SoftBox {
    Vec3 center;
    Vec3 up;
    double halfWidth;
    double halfHeight;
    Vec3 radiance;
};

double BoxWeight(const SoftBox& box, Vec3 d) {
    Vec3 c = Normalize(box.center);
    double facing = Dot(d, c);
    if (facing <= 0.05) {
        return 0;
    }
    Vec3 right = Normalize(Cross(box.up, c));
    Vec3 up = Cross(c, right);
    double u = std::fabs(Dot(d, right) / facing) / box.halfWidth;
    double v = std::fabs(Dot(d, up) / facing) / box.halfHeight;
    return (1 - SmoothStep(0.8, 1.0, u)) * (1 - SmoothStep(0.8, 1.0, v));
}

const SoftBox kBoxes[] = {
    // key: large, warm, upper left in front
    {{-0.55, 0.75, 0.65}, {0, 1, 0}, 0.55, 0.32, {5.2, 4.9, 4.4}},
    // rim: tall cool strip on the right, slightly behind
    {{0.95, 0.15, -0.25}, {0, 1, 0}, 0.12, 0.75, {3.0, 3.4, 4.2}},
    // overhead panel
    {{0.1, 1.0, -0.1}, {1, 0, 0}, 0.35, 0.35, {2.6, 2.6, 2.7}},
    // low front fill strip
    {{0.35, -0.35, 1.0}, {0, 1, 0}, 0.35, 0.08, {1.3, 1.25, 1.2}},
    // small accents all around, for the sparkle of facets
    {{-0.9, -0.1, -0.4}, {0, 1, 0}, 0.10, 0.10, {4.0, 3.8, 3.6}},
    {{0.4, 0.6, 0.7}, {0, 1, 0}, 0.06, 0.06, {6.0, 6.0, 6.0}},
    {{-0.3, -0.8, -0.5}, {0, 1, 0}, 0.12, 0.12, {2.0, 2.2, 2.6}},
    {{0.2, 0.3, -1.0}, {0, 1, 0}, 0.20, 0.10, {2.5, 2.5, 2.5}},
};

Vec3 Room(Vec3 d) {
    // Bright above, a dark floor and a sharp pale horizon between them: the contrast that
    // makes curved metal read as metal.
    double up = d.y;
    Vec3 sky = Lerp(Vec3{0.10, 0.10, 0.11}, Vec3{0.34, 0.34, 0.36}, SmoothStep(0.0, 0.9, up));
    Vec3 floor =
        Lerp(Vec3{0.035, 0.03, 0.025}, Vec3{0.006, 0.005, 0.004}, SmoothStep(0.0, 0.5, -up));
    Vec3 base = up >= 0 ? sky : floor;
    double horizon = std::exp(-up * up * 220.0);
    return base + Vec3{0.45, 0.42, 0.38} * horizon;
}

// Small bright points spread evenly over the sphere (a Fibonacci lattice), so a facet turned
// any way catches one now and then.
Vec3 Stars(Vec3 d) {
    constexpr int kCount = 18;
    const double golden = kPi * (3 - std::sqrt(5.0));
    Vec3 result;
    for (int i = 0; i < kCount; ++i) {
        double y = 1 - (i + 0.5) * 2.0 / kCount;
        double r = std::sqrt(1 - y * y);
        Vec3 star{r * std::cos(golden * i), y, r * std::sin(golden * i)};
        double c = Dot(d, star);
        if (c > 0.9996) {
            result = result + Vec3{12, 12, 12} * SmoothStep(0.9996, 0.99993, c);
        }
    }
    return result;
}

Vec3 Boxes(Vec3 d) {
    Vec3 result;
    for (const SoftBox& box : kBoxes) {
        double w = BoxWeight(box, d);
        if (w > 0) {
            result = result + box.radiance * w;
        }
    }
    return result;
}

}  // namespace

Vec3 KeyLight() {
    return Normalize(Vec3{-0.55, 0.75, 0.65});
}

Vec3 Environment(Vec3 d) {
    return Room(d) + Boxes(d);
}

Vec3 PinpointLights(Vec3 d) {
    return Stars(d);
}

Vec3 Fresnel(Vec3 f0, double cosTheta) {
    double k = std::pow(1.0 - std::clamp(cosTheta, 0.0, 1.0), 5.0);
    return f0 + (Vec3{1, 1, 1} - f0) * k;
}

Vec3 ToneMap(Vec3 radiance) {
    // Mid-tones: compress the luminance and keep the hue, so gold stays saturated. Bright
    // colours: compress each channel on its own, so a strong blue stays blue and only light
    // that is bright in every channel turns white. The two blend where the first runs out.
    Vec3 c{std::max(radiance.x, 0.0), std::max(radiance.y, 0.0), std::max(radiance.z, 0.0)};
    auto compress = [](double v) { return 1.0 - std::exp(-1.35 * v); };
    Vec3 perChannel{compress(c.x), compress(c.y), compress(c.z)};
    double luminance = 0.2126 * c.x + 0.7152 * c.y + 0.0722 * c.z;
    if (luminance <= 1e-12) {
        return perChannel;
    }
    Vec3 hueKept = c * (compress(luminance) / luminance);
    double peak = std::max({hueKept.x, hueKept.y, hueKept.z});
    double w = std::clamp((peak - 0.8) / 0.4, 0.0, 1.0);
    hueKept = {std::min(hueKept.x, 1.0), std::min(hueKept.y, 1.0), std::min(hueKept.z, 1.0)};
    return Lerp(hueKept, perChannel, w);
}

}  // namespace studio

LinearImage Downsample(int width, int height, int factor, const std::vector<Vec3>& samples,
                       const std::vector<uint8_t>& hits) {
    LinearImage image;
    image.width = width;
    image.height = height;
    image.color.assign(static_cast<size_t>(width) * height, Vec3{});
    image.coverage.assign(static_cast<size_t>(width) * height, 0.0);
    int sampleWidth = width * factor;
    double perPixel = 1.0 / (factor * factor);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            Vec3 sum;
            int covered = 0;
            for (int sy = 0; sy < factor; ++sy) {
                for (int sx = 0; sx < factor; ++sx) {
                    size_t i = static_cast<size_t>(y * factor + sy) * sampleWidth + x * factor + sx;
                    if (hits[i]) {
                        sum = sum + samples[i];
                        ++covered;
                    }
                }
            }
            size_t p = static_cast<size_t>(y) * width + x;
            image.color[p] = sum * perPixel;
            image.coverage[p] = covered * perPixel;
        }
    }
    return image;
}

}  // namespace assetgen
