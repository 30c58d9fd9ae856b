// Sprite motion: which kind of sprite goes into which of the 30 slots, where a new sprite
// starts, and how each step moves and bounces it on a W x H stage. Pure logic: no graphics,
// no platform calls. All randomness comes from one process-wide generator, and the number of
// draws at every point is fixed, so the same seed, settings and stage size replay exactly.
#pragma once

#include <cstdint>
#include <vector>

class mSpriteImage;

constexpr int kSlotCount = 30;

enum class SpriteKind { Large, Small };

// Frame sizes of the two sprite animations (square frames).
constexpr int kLargeFrameSize = 130;
constexpr int kSmallFrameSize = 70;

// One of the scene's 30 slots. The scene owns the slots and the sprite; an empty slot
// (sprite null) is skipped everywhere.
struct SpriteSlot {
    double x = 0;   // the image's left edge on the stage
    double y = 0;   // the image's top edge
    double dx = 0;  // -1, 0 or +1
    double dy = 0;  // -1, 0 or +1; never 0 together with dx
    mSpriteImage* sprite = nullptr;
};

struct PlannedSprite {
    SpriteKind kind;
    int slot;  // also the sprite's depth
};

struct SlotPosition {
    double x;
    double y;
};

// ---- Random generator -----------------------------------------------------------------

// Seeds the generator with the calendar time and discards 337 numbers.
void StartRandom(uint32_t seconds);
// One draw: 0 ... 32767.
int NextRandom();
// The raw generator state, for tests and tools that replay or check the draw count.
uint32_t RandomState();
void SetRandomState(uint32_t state);

// ---- Motion ---------------------------------------------------------------------------

// The order in which the scene creates its sprites: the larger half of the small sprites,
// then the large ones, then the rest of the small ones, in consecutive slots from 0. Counts
// are expected limited (0 ... 10 large, 0 ... 30 small, at most 30 together); negative
// counts plan nothing of their kind and the plan never goes past slot 29.
std::vector<PlannedSprite> PlanSprites(int nLarge, int nSmall);

// Start position (anywhere in 0 ... W, 0 ... H) and direction of a new sprite; 48 draws.
void PlaceNew(SpriteSlot& slot, int stageWidth, int stageHeight);

// The frame where the index-th (from 0) of count sprites of a kind starts in the kind's
// animation of frameCount frames: spread evenly over the animation from a place the seed and
// the kind choose, so no two of a kind turn in step while there are frames enough. It draws
// nothing from the generator, so the motion stays the same. 0 without frames.
int StartingFrame(uint32_t seed, SpriteKind kind, int index, int count, int frameCount);

// A new random direction; 26 draws.
void PickDirection(SpriteSlot& slot);

// The stage changed size under a sprite whose frame is w x h: the slot is moved inside the new
// bounds (against the edge it lay beyond; the left or top edge when the stage is smaller than
// the frame), its direction kept. No draws.
void HoldInside(SpriteSlot& slot, int w, int h, int stageWidth, int stageHeight);

// One step of a sprite whose frame is w x h: moves it by speed along each axis and bounces it
// off the stage edges (26 draws per bounce). Updates the slot and returns its new top-left.
SlotPosition MoveSlot(SpriteSlot& slot, int w, int h, int stageWidth, int stageHeight, int speed);
