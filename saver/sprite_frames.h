// Reading an animation for the sprites of one kind: every frame is drawn once by its reader and
// kept, fitted into the kind's box, as a true-colour picture with its own delay; frame 0 also
// as the settings dialog's still. Sprites then never seek in the file again (a reader that
// can only replay from the start would otherwise replay for every sprite at every frame).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/object.h"
#include "saver/picture_fitting.h"

class mImage;

// The most frames taken of a file: the first ones of a longer animation (at the large box's
// size at scale 2 they are 34 MB of pixels).
constexpr int32_t kMostSpriteFrames = 500;
// How long a frame that brings no delay of its own shows (a still page, say), milliseconds.
constexpr uint32_t kUndelayedFrameTime = 100;

struct SpriteFrames {
    std::vector<TruePicture> frames;  // fitted into the box, each with its delay
    TruePicture still;                // frame 0 fitted into the still's box, centred in it
};

// Every frame of an open image (at most kMostSpriteFrames), transparent where the reader
// names its key (a GIF frame's transparent pixels; index 0 for the other formats). Reports go
// to catcher, the caller's: a frame that reports an error ends the animation before it, and
// when that is frame 0, or a frame cannot be drawn at all, nothing is read and *reason says
// why. False then.
bool ReadSpriteFrames(mImage& image, BoxSize box, BoxSize stillBox, const ReportCatcher& catcher,
                      SpriteFrames* frames, std::string* reason);

// The same for a file the user chose, read by the reader its extension names, with every
// report caught: nothing is shown to the user whatever the file holds. *reason is a sentence
// part such as "it cannot be opened" or "Bad frame header".
bool ReadSpriteFile(const std::string& path, BoxSize box, BoxSize stillBox, SpriteFrames* frames,
                    std::string* reason);

// A caught report in words: its message, and the detail unless that only names path.
std::string ReasonOf(const CaughtReport& report, const std::string& path);
