#include "saver/sprite_motion.h"

#include <algorithm>

namespace {

uint32_t randomState = 0;

constexpr int kStartDiscards = 337;
constexpr int kPlaceDiscards = 10;
constexpr int kDirectionXDiscards = 7;
constexpr int kDirectionYDiscards = 17;

// Where the left (or top) edge of a frame of side `frame` stops on a stage of side `stage`;
// 64-bit, so that no stage or frame size can overflow it.
double FarthestEdge(int stage, int frame) {
    return static_cast<double>(int64_t{stage} - 2 * int64_t{frame / 2});
}

void Discard(int count) {
    for (int i = 0; i < count; ++i) {
        NextRandom();
    }
}

// Skewed on purpose: a few sprites go straight up or down, and slightly more go left.
double ThreeWay(int r) {
    if (r < 799) {
        return 0;
    }
    return r <= 17582 ? -1 : 1;
}

// Negating a zero direction leaves it zero (and never a negative zero).
double Negated(double d) {
    return d != 0 ? -d : d;
}

}  // namespace

void StartRandom(uint32_t seconds) {
    randomState = seconds;
    Discard(kStartDiscards);
}

int NextRandom() {
    randomState = randomState * 214013u + 2531011u;
    return static_cast<int>((randomState >> 16) & 0x7FFF);
}

uint32_t RandomState() {
    return randomState;
}

void SetRandomState(uint32_t state) {
    randomState = state;
}

std::vector<PlannedSprite> PlanSprites(int nLarge, int nSmall) {
    nLarge = std::max(nLarge, 0);
    nSmall = std::max(nSmall, 0);
    std::vector<PlannedSprite> plan;
    const int half = nSmall / 2 + nSmall % 2;  // (nSmall + 1) / 2 without overflow
    auto add = [&plan](SpriteKind kind, int count) {
        for (int i = 0; i < count && static_cast<int>(plan.size()) < kSlotCount; ++i) {
            plan.push_back({kind, static_cast<int>(plan.size())});
        }
    };
    add(SpriteKind::Small, half);
    add(SpriteKind::Large, nLarge);
    add(SpriteKind::Small, nSmall - half);
    return plan;
}

void PlaceNew(SpriteSlot& slot, int stageWidth, int stageHeight) {
    Discard(kPlaceDiscards);
    const double x = NextRandom() * static_cast<double>(stageWidth) / 32767.0;
    Discard(kPlaceDiscards);
    const double y = NextRandom() * static_cast<double>(stageHeight) / 32767.0;
    PickDirection(slot);
    slot.x = x;
    slot.y = y;
}

int StartingFrame(uint32_t seed, SpriteKind kind, int index, int count, int frameCount) {
    if (frameCount <= 0) {
        return 0;
    }
    // A well-mixed hash, so neighbouring seeds (calendar seconds) start far apart.
    uint32_t h = seed ^ (kind == SpriteKind::Large ? 0x9E3779B9u : 0x7F4A7C15u);
    h = (h ^ (h >> 16)) * 0x85EBCA6Bu;
    h = (h ^ (h >> 13)) * 0xC2B2AE35u;
    h ^= h >> 16;
    const int64_t spread = count > 0 && index > 0 ? int64_t{index} * frameCount / count : 0;
    return static_cast<int>((h % static_cast<uint32_t>(frameCount) + spread) % frameCount);
}

void PickDirection(SpriteSlot& slot) {
    Discard(kDirectionXDiscards);
    const double dx = ThreeWay(NextRandom());
    Discard(kDirectionYDiscards);
    const int r = NextRandom();
    // A sprite that does not move sideways must move vertically.
    const double dy = dx == 0 ? (r <= 16383 ? -1 : 1) : ThreeWay(r);
    slot.dx = dx;
    slot.dy = dy;
}

void HoldInside(SpriteSlot& slot, int w, int h, int stageWidth, int stageHeight) {
    const double maxX = FarthestEdge(stageWidth, w);
    const double maxY = FarthestEdge(stageHeight, h);
    slot.x = std::max(0.0, std::min(slot.x, maxX));
    slot.y = std::max(0.0, std::min(slot.y, maxY));
}

SlotPosition MoveSlot(SpriteSlot& slot, int w, int h, int stageWidth, int stageHeight, int speed) {
    const double maxX = FarthestEdge(stageWidth, w);
    const double maxY = FarthestEdge(stageHeight, h);

    double nx = slot.x + speed * slot.dx;
    if (nx <= 0) {
        nx = 0;
        PickDirection(slot);
        if (slot.dx <= 0) {
            slot.dx = Negated(slot.dx);
        }
    } else if (nx >= maxX) {
        nx = maxX;
        PickDirection(slot);
        if (slot.dx >= 0) {
            slot.dx = Negated(slot.dx);
        }
    }

    // Uses the dy a horizontal bounce has just drawn; a vertical bounce in turn leaves its new
    // dx as drawn, and a dx pointing into the wall is put right at the next step.
    double ny = slot.y + speed * slot.dy;
    if (ny <= 0) {
        ny = 0;
        PickDirection(slot);
        if (slot.dy <= 0) {
            slot.dy = Negated(slot.dy);
        }
    } else if (ny >= maxY) {
        ny = maxY;
        PickDirection(slot);
        if (slot.dy >= 0) {
            slot.dy = Negated(slot.dy);
        }
    }

    slot.x = nx;
    slot.y = ny;
    return {nx, ny};
}
