// KeepFrames: every frame of an animation decoded once and kept, as an image set whose frames
// are rectangles of one 8-bit sheet, laid out in a grid. A reader such as the FLIC one decodes
// forward only, so sprites sharing it had to show the same frame; the kept frames are reached at
// once, so any number of sprites can share them, each at a frame of its own, and nothing is decoded
// again while they run. What each frame changed over the frame before it (the last frame before the
// first, as the animation loops) is found by comparing the kept pixels, whatever the reader
// reported. All frames keep the colours and the transparent index of the first.
#pragma once

class mImage;
class mImageBitmap;

// Decodes source's frames in order from the first (opening the source when it is not open)
// into a new image set the caller owns; the source is left without a target and may be
// destroyed then. A frame the source cannot draw ends the animation before it (the source has
// reported why). Null, reported, when no frame could be kept: the source has none, they need
// more pixels than a frame may have (kMostFramePixels), or there is no memory.
mImageBitmap* KeepFrames(mImage& source);
