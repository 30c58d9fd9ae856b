// The lighting both figures are rendered in: a dark studio with soft boxes, a key light that
// casts shadows, and the mapping from rendered radiance to display values.
#pragma once

#include <cstdint>
#include <vector>

#include "tools/assetgen/vector_math.h"

namespace assetgen {

// A rendered figure before quantisation: display-linear colour in 0..1 premultiplied by the
// pixel's coverage (so edges already fade to the black stage), and the coverage itself.
struct LinearImage {
    int width = 0;
    int height = 0;
    std::vector<Vec3> color;
    std::vector<double> coverage;
};

// View space: x right, y up, z toward the viewer.
namespace studio {

// Direction toward the key light.
Vec3 KeyLight();

// Radiance seen along direction d (unit length), lights included.
Vec3 Environment(Vec3 d);

// Pinpoint lights spread all around, for the sparkle of facets (curved metal would only
// show them as specks).
Vec3 PinpointLights(Vec3 d);

// Schlick's approximation of Fresnel reflectance for a coloured base reflectance f0.
Vec3 Fresnel(Vec3 f0, double cosTheta);

// Compresses radiance into 0..1 so highlights bleach toward white instead of clipping hue.
Vec3 ToneMap(Vec3 radiance);

}  // namespace studio

// Averages square blocks of `factor` x `factor` samples into pixels. Each sample holds a
// tone-mapped colour and whether the figure covered it.
LinearImage Downsample(int width, int height, int factor, const std::vector<Vec3>& samples,
                       const std::vector<uint8_t>& hits);

}  // namespace assetgen
