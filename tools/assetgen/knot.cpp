// The knot is a tube mesh around a (2, 3) torus knot, rasterised with a shadow map from the key
// light and shaded as polished gold reflecting the studio.
#include <algorithm>
#include <cmath>
#include <vector>

#include "tools/assetgen/figures.h"
#include "tools/assetgen/rasterizer.h"

namespace assetgen {
namespace {

constexpr double kMajor = 1.0;
constexpr double kMinor = 0.44;
constexpr double kTube = 0.25;
constexpr double kShadowExtent = 1.9;  // covers the knot at every thickness used
constexpr int kAlong = 630;            // divisible by 3: the spin maps the mesh onto itself
constexpr int kAround = 28;

Vec3 KnotCurve(double t) {
    double ring = kMajor + kMinor * std::cos(3 * t);
    return {ring * std::cos(2 * t), ring * std::sin(2 * t), kMinor * std::sin(3 * t)};
}

struct TubeMesh {
    std::vector<Vec3> positions;
    std::vector<Vec3> normals;
};

// Vertices around the curve in its Frenet frame; the curve never straightens, so the frame
// is defined everywhere and closes up on itself.
TubeMesh BuildTube(const Mat3& rotation, double tube) {
    TubeMesh mesh;
    const double h = 1e-4;
    for (int i = 0; i < kAlong; ++i) {
        double t = 2 * kPi * i / kAlong;
        Vec3 c = KnotCurve(t);
        Vec3 d1 = (KnotCurve(t + h) - KnotCurve(t - h)) * (0.5 / h);
        Vec3 d2 = (KnotCurve(t + h) - c * 2.0 + KnotCurve(t - h)) * (1.0 / (h * h));
        Vec3 tangent = Normalize(d1);
        Vec3 normal = Normalize(d2 - tangent * Dot(d2, tangent));
        Vec3 binormal = Cross(tangent, normal);
        for (int j = 0; j < kAround; ++j) {
            double a = 2 * kPi * j / kAround;
            Vec3 out = normal * std::cos(a) + binormal * std::sin(a);
            mesh.positions.push_back(rotation * (c + out * tube));
            mesh.normals.push_back(rotation * out);
        }
    }
    return mesh;
}

template <typename Project>
void DrawTube(const TubeMesh& mesh, Rasterizer& raster, Project project) {
    auto vertex = [&](int i, int j) {
        size_t k = static_cast<size_t>(i % kAlong) * kAround + (j % kAround);
        return RasterVertex{project(mesh.positions[k]), mesh.normals[k], mesh.positions[k]};
    };
    for (int i = 0; i < kAlong; ++i) {
        for (int j = 0; j < kAround; ++j) {
            RasterVertex a = vertex(i, j), b = vertex(i + 1, j);
            RasterVertex c = vertex(i + 1, j + 1), d = vertex(i, j + 1);
            raster.DrawTriangle(a, b, c);
            raster.DrawTriangle(a, c, d);
        }
    }
}

// Orthographic depth map seen from the key light.
class ShadowMap {
  public:
    explicit ShadowMap(const TubeMesh& mesh) : raster(kSize, kSize) {
        light = studio::KeyLight();
        right = Normalize(Cross(Vec3{0, 1, 0}, light));
        up = Cross(light, right);
        DrawTube(mesh, raster, [&](Vec3 p) { return ToMap(p); });
    }

    // 1 where the key light reaches p, 0 in full shadow; a 3 x 3 filter softens the edge.
    double Visibility(Vec3 p) const {
        Vec3 m = ToMap(p);
        double lit = 0;
        for (int dy = -1; dy <= 1; ++dy) {
            for (int dx = -1; dx <= 1; ++dx) {
                int x = static_cast<int>(m.x) + dx * 2, y = static_cast<int>(m.y) + dy * 2;
                if (x < 0 || y < 0 || x >= kSize || y >= kSize) {
                    lit += 1;
                    continue;
                }
                double occluder = raster.Depth(y * kSize + x);
                lit += (occluder <= m.z + 0.04) ? 1 : 0;
            }
        }
        return lit / 9.0;
    }

  private:
    static constexpr int kSize = 768;

    Vec3 ToMap(Vec3 p) const {
        double scale = kSize / (2.0 * kShadowExtent);
        return {kSize / 2.0 + Dot(p, right) * scale, kSize / 2.0 - Dot(p, up) * scale,
                Dot(p, light)};
    }

    Rasterizer raster;
    Vec3 light, right, up;
};

Vec3 ShadeGold(Vec3 normal, Vec3 position, const ShadowMap& shadows) {
    const Vec3 gold{1.0, 0.55, 0.11};
    Vec3 n = Normalize(normal);
    Vec3 view{0, 0, 1};
    double cosView = std::max(Dot(n, view), 0.0);
    if (cosView <= 0) {
        n = Normalize(n + view * (0.01 - Dot(n, view)));
        cosView = 0.01;
    }
    Vec3 reflected = Reflect(-view, n);
    double visibility = shadows.Visibility(position);
    Vec3 light = studio::KeyLight();
    // Reflections of the key box are what the shadow hides; the rest of the room stays.
    double keyFacing = std::max(Dot(reflected, light), 0.0);
    double occlusion = 1.0 - (1.0 - visibility) * std::min(1.0, keyFacing * 1.6 + 0.35);
    Vec3 color =
        Mul(studio::Fresnel(gold, cosView), studio::Environment(reflected)) * (1.8 * occlusion);
    Vec3 halfway = Normalize(light + view);
    double glint = std::pow(std::max(Dot(n, halfway), 0.0), 180.0) * 6.0 * visibility;
    double diffuse = std::max(Dot(n, light), 0.0) * 0.10 * visibility + 0.015;
    return color + Mul(gold, Vec3{1, 1, 1} * diffuse) + Vec3{1.0, 0.9, 0.7} * glint;
}

}  // namespace

LinearImage RenderKnot(int size, int scale, double phase, int samplesPerAxis, double thickness) {
    // Turn once about the vertical axis per loop while spinning a third of a turn along the
    // knot's own axis: the knot has threefold symmetry, so the loop closes.
    Mat3 rotation = RotateY(2 * kPi * phase) * RotateX(-0.55) * RotateZ(-2 * kPi / 3 * phase);
    const double tube = kTube * thickness;
    const double extent = kMajor + kMinor + tube;
    TubeMesh mesh = BuildTube(rotation, tube);
    ShadowMap shadows(mesh);

    const int side = size * scale;
    int samples = side * samplesPerAxis;
    double margin = size > 40 ? 2.0 : 0.5;
    double zoom = (size / 2.0 - margin) * scale / extent * samplesPerAxis;
    Rasterizer raster(samples, samples);
    DrawTube(mesh, raster, [&](Vec3 p) {
        return Vec3{samples / 2.0 + p.x * zoom, samples / 2.0 - p.y * zoom, p.z};
    });

    std::vector<Vec3> colors(static_cast<size_t>(samples) * samples);
    std::vector<uint8_t> hits(colors.size(), 0);
    for (size_t i = 0; i < colors.size(); ++i) {
        if (raster.Hit(static_cast<int>(i))) {
            hits[i] = 1;
            colors[i] = studio::ToneMap(ShadeGold(raster.Normal(static_cast<int>(i)),
                                                  raster.Position(static_cast<int>(i)), shadows));
        }
    }
    return Downsample(side, side, samplesPerAxis, colors, hits);
}

}  // namespace assetgen
