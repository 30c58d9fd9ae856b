// The two figures of the animations. `phase` runs from 0 to 1 over one loop; phase 1 shows
// the same picture as phase 0, so frames taken at i / count loop without a seam. `size` is the
// picture's side at scale 1; the picture is `size` x `scale` pixels a side and shows the same
// figure, margins included, `scale` times as large: rendered at that resolution, not enlarged.
#pragma once

#include "tools/assetgen/studio.h"

namespace assetgen {

// A polished gold trefoil knot, turning about the vertical axis and spinning along itself.
// `thickness` scales the tube (the icons want a bolder one).
LinearImage RenderKnot(int size, int scale, double phase, int samplesPerAxis,
                       double thickness = 1.0);

// A sapphire in brilliant cut, spinning slowly about its axis and nodding a little.
LinearImage RenderGem(int size, int scale, double phase, int samplesPerAxis);

}  // namespace assetgen
