/*
 * Fills triangles into per-sample buffers of depth, normal and position, keeping the surface with
 * the largest z at each sample. Depths start at kEmpty, which is how Hit recognises samples that
 * no triangle reached. The three buffers are written together, so a sample's normal and position
 * come from the triangle that won its depth test.
 */
#include "tools/assetgen/rasterizer.h"

#include <algorithm>
#include <cmath>

namespace assetgen {

Rasterizer::Rasterizer(int w, int h)
    : width(w),
      height(h),
      depth(static_cast<size_t>(w) * h, kEmpty),
      normal(static_cast<size_t>(w) * h),
      position(static_cast<size_t>(w) * h) {}

void Rasterizer::DrawTriangle(const RasterVertex& a, const RasterVertex& b, const RasterVertex& c) {
    double area = (b.screen.x - a.screen.x) * (c.screen.y - a.screen.y) -
                  (b.screen.y - a.screen.y) * (c.screen.x - a.screen.x);
    // Edge-on triangles cover next to nothing, and their area would make the division below blow
    // up.
    if (std::fabs(area) < 1e-12) {
        return;
    }
    // The bounding box is clipped to the grid; a triangle wholly outside leaves an empty range.
    int x0 =
        std::max(0, static_cast<int>(std::floor(std::min({a.screen.x, b.screen.x, c.screen.x}))));
    int x1 = std::min(width - 1,
                      static_cast<int>(std::ceil(std::max({a.screen.x, b.screen.x, c.screen.x}))));
    int y0 =
        std::max(0, static_cast<int>(std::floor(std::min({a.screen.y, b.screen.y, c.screen.y}))));
    int y1 = std::min(height - 1,
                      static_cast<int>(std::ceil(std::max({a.screen.y, b.screen.y, c.screen.y}))));
    double inverse = 1.0 / area;
    for (int y = y0; y <= y1; ++y) {
        double py = y + 0.5;
        for (int x = x0; x <= x1; ++x) {
            double px = x + 0.5;
            // Barycentric weights; the sign of the area makes both windings work.
            double wa =
                ((b.screen.x - px) * (c.screen.y - py) - (b.screen.y - py) * (c.screen.x - px)) *
                inverse;
            double wb =
                ((c.screen.x - px) * (a.screen.y - py) - (c.screen.y - py) * (a.screen.x - px)) *
                inverse;
            double wc = 1.0 - wa - wb;
            // For corners (0,0), (4,0), (0,4) the sample at (0.5,0.5) gets weights 0.75, 0.125,
            // 0.125. Zero counts as inside, so shared edges leave no gaps.
            if (wa < 0 || wb < 0 || wc < 0) {
                continue;
            }
            double z = wa * a.screen.z + wb * b.screen.z + wc * c.screen.z;
            size_t i = static_cast<size_t>(y) * width + x;
            // On equal depth the triangle drawn first stays.
            if (z <= depth[i]) {
                continue;
            }
            depth[i] = z;
            normal[i] = a.normal * wa + b.normal * wb + c.normal * wc;
            position[i] = a.position * wa + b.position * wb + c.position * wc;
        }
    }
}

}  // namespace assetgen
