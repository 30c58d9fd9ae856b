// Depth-buffered triangle rasteriser over a grid of samples (several per output pixel), with
// perspective-free (orthographic) interpolation of a normal and a position per sample.
#pragma once

#include <cstdint>
#include <vector>

#include "tools/assetgen/vector_math.h"

namespace assetgen {

struct RasterVertex {
    Vec3 screen;    // x, y in samples; z: larger is nearer
    Vec3 normal;    // interpolated, renormalised by the user
    Vec3 position;  // interpolated view-space position
};

class Rasterizer {
  public:
    Rasterizer(int width, int height);

    void DrawTriangle(const RasterVertex& a, const RasterVertex& b, const RasterVertex& c);

    int Width() const { return width; }
    int Height() const { return height; }
    bool Hit(int i) const { return depth[i] > kEmpty; }
    double Depth(int i) const { return depth[i]; }
    Vec3 Normal(int i) const { return normal[i]; }
    Vec3 Position(int i) const { return position[i]; }

    static constexpr double kEmpty = -1e30;

  private:
    int width;
    int height;
    std::vector<double> depth;
    std::vector<Vec3> normal;
    std::vector<Vec3> position;
};

}  // namespace assetgen
