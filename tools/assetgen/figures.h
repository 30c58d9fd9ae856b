// The two figures of the animations. `phase` runs from 0 to 1 over one loop; phase 1 shows
// the same picture as phase 0, so frames taken at i / count loop without a seam.
#pragma once

#include "tools/assetgen/studio.h"

namespace assetgen {

// A polished gold trefoil knot, turning about the vertical axis and spinning along itself.
// `thickness` scales the tube (the icons want a bolder one).
LinearImage RenderKnot(int size, double phase, int samplesPerAxis, double thickness = 1.0);

// A sapphire in brilliant cut, spinning slowly about its axis and nodding a little.
LinearImage RenderGem(int size, double phase, int samplesPerAxis);

}  // namespace assetgen
