#include "saver/sprite_motion.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <optional>
#include <vector>

namespace {

// An independent generator to compare the motion's draw count with.
struct ReferenceLcg {
    uint32_t state;
    uint32_t Step(uint32_t s) const { return s * 214013u + 2531011u; }
    int Next() {
        state = Step(state);
        return static_cast<int>((state >> 16) & 0x7FFF);
    }
    void Skip(int n) {
        for (int i = 0; i < n; ++i) {
            Next();
        }
    }
};

uint32_t Inverse(uint32_t a) {
    uint32_t inv = a;  // Newton's iteration doubles the correct low bits each round
    for (int i = 0; i < 5; ++i) {
        inv *= 2 - a * inv;
    }
    return inv;
}

uint32_t StepBack(uint32_t state, int steps) {
    static const uint32_t inverse = Inverse(214013u);
    for (int i = 0; i < steps; ++i) {
        state = (state - 2531011u) * inverse;
    }
    return state;
}

// A generator state from which draw number k1 (1-based) yields r1 and draw k2 yields r2.
std::optional<uint32_t> StateForDraws(int k1, int r1, int k2, int r2) {
    for (uint32_t free = 0; free < (1u << 17); ++free) {
        const uint32_t atK1 =
            (static_cast<uint32_t>(r1) << 16) | (free & 0xFFFF) | ((free >> 16) << 31);
        ReferenceLcg lcg{atK1};
        lcg.Skip(k2 - k1 - 1);
        if (lcg.Next() == r2) {
            return StepBack(atK1, k1);
        }
    }
    return std::nullopt;
}

// PickDirection's two deciding draws are its 8th and 26th.
uint32_t StateForDirection(int rx, int ry) {
    std::optional<uint32_t> state = StateForDraws(8, rx, 26, ry);
    EXPECT_TRUE(state.has_value()) << rx << " " << ry;
    return state.value_or(0);
}

uint32_t Advanced(uint32_t state, int draws) {
    ReferenceLcg lcg{state};
    lcg.Skip(draws);
    return lcg.state;
}

TEST(RandomTest, SeedOneGivesKnownSequenceAndStartDiscards337) {
    SetRandomState(1);
    EXPECT_EQ(NextRandom(), 41);
    EXPECT_EQ(NextRandom(), 18467);
    EXPECT_EQ(NextRandom(), 6334);

    StartRandom(1734480000u);
    EXPECT_EQ(RandomState(), Advanced(1734480000u, 337));
}

TEST(PlanSpritesTest, SmallHalvesAroundTheLargeOnes) {
    using K = SpriteKind;
    struct Case {
        int nLarge, nSmall;
        std::vector<K> kinds;  // slot i gets kinds[i]
    };
    const std::vector<K> full = [] {
        std::vector<K> v(10, K::Small);
        v.insert(v.end(), 10, K::Large);
        v.insert(v.end(), 10, K::Small);
        return v;
    }();
    const Case cases[] = {
        {0, 0, {}},
        {3, 1, {K::Small, K::Large, K::Large, K::Large}},
        {3, 5, {K::Small, K::Small, K::Small, K::Large, K::Large, K::Large, K::Small, K::Small}},
        {0, 1, {K::Small}},
        {2, 0, {K::Large, K::Large}},
        {1, 2, {K::Small, K::Large, K::Small}},
        {10, 20, full},
        {0, 30, std::vector<K>(30, K::Small)},
        // Unlimited counts never plan past the last slot.
        {-5, 40, std::vector<K>(30, K::Small)},
        {25, 25,
         [] {
             std::vector<K> v(13, K::Small);
             v.insert(v.end(), 17, K::Large);
             return v;
         }()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.nLarge << " large, " << c.nSmall << " small");
        const std::vector<PlannedSprite> plan = PlanSprites(c.nLarge, c.nSmall);
        ASSERT_EQ(plan.size(), c.kinds.size());
        for (size_t i = 0; i < plan.size(); ++i) {
            EXPECT_EQ(plan[i].slot, static_cast<int>(i));
            EXPECT_EQ(plan[i].kind, c.kinds[i]) << "slot " << i;
        }
    }
}

TEST(PickDirectionTest, ThresholdsAndDrawCount) {
    struct Case {
        int rx, ry;
        double dx, dy;
    };
    const Case cases[] = {
        {0, 16383, 0, -1}, {798, 16384, 0, 1},   {798, 0, 0, -1},        {798, 32767, 0, 1},
        {799, 798, -1, 0}, {799, 799, -1, -1},   {17582, 17582, -1, -1}, {17582, 17583, -1, 1},
        {17583, 0, 1, 0},  {32767, 32767, 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "draws " << c.rx << ", " << c.ry);
        const uint32_t start = StateForDirection(c.rx, c.ry);
        SetRandomState(start);
        SpriteSlot slot;
        PickDirection(slot);
        EXPECT_EQ(slot.dx, c.dx);
        EXPECT_EQ(slot.dy, c.dy);
        EXPECT_EQ(RandomState(), Advanced(start, 26));
    }
}

TEST(PlaceNewTest, PositionSpansTheWholeStageAndTakes48Draws) {
    // Draws 11 and 22 decide x and y: 32767 reaches the far edge, 0 the near one.
    const std::optional<uint32_t> start = StateForDraws(11, 32767, 22, 0);
    ASSERT_TRUE(start.has_value());
    SetRandomState(*start);
    SpriteSlot slot;
    PlaceNew(slot, 1024, 768);
    EXPECT_EQ(slot.x, 1024.0);
    EXPECT_EQ(slot.y, 0.0);
    EXPECT_EQ(RandomState(), Advanced(*start, 48));

    const std::optional<uint32_t> middle = StateForDraws(11, 16384, 22, 1);
    ASSERT_TRUE(middle.has_value());
    SetRandomState(*middle);
    PlaceNew(slot, 640, 480);
    EXPECT_DOUBLE_EQ(slot.x, 16384 * 640 / 32767.0);
    EXPECT_DOUBLE_EQ(slot.y, 480 / 32767.0);
    EXPECT_TRUE(slot.dx != 0 || slot.dy != 0);
}

// A stage of 200 x 100 with a 70 x 70 frame: maxX = 130, maxY = 30.
constexpr int kW = 200, kH = 100, kFrame = 70;

TEST(MoveSlotTest, StraightMovesAtSpeedWithoutDrawing) {
    struct Case {
        double x, y, dx, dy;
        int speed;
        double nx, ny;
    };
    const Case cases[] = {
        {10, 20, 1, -1, 3, 13, 17},
        {10, 20, 0, 1, 3, 10, 23},
        {4, 4, -1, -1, 3, 1, 1},  // one pixel short of the edges
        {126.5, 26.5, 1, 1, 3, 129.5, 29.5},
        {0, 0, 1, 1, 7, 7, 7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "from " << c.x << ", " << c.y);
        SetRandomState(77);
        SpriteSlot slot{c.x, c.y, c.dx, c.dy, nullptr};
        const SlotPosition p = MoveSlot(slot, kFrame, kFrame, kW, kH, c.speed);
        EXPECT_EQ(p.x, c.nx);
        EXPECT_EQ(p.y, c.ny);
        EXPECT_EQ(slot.x, c.nx);
        EXPECT_EQ(slot.y, c.ny);
        EXPECT_EQ(slot.dx, c.dx);
        EXPECT_EQ(slot.dy, c.dy);
        EXPECT_EQ(RandomState(), 77u);
    }
}

TEST(MoveSlotTest, BouncesAtTheEdgesInclusive) {
    // One bounce each; rx and ry are the new direction's deciding draws.
    struct Case {
        const char* what;
        double x, y, dx, dy;
        int speed;
        int rx, ry;
        double nx, ny, dx2, dy2;
    };
    const Case cases[] = {
        // Drawn dx -1 is turned to the right; the move of y uses the freshly drawn dy.
        {"left exactly 0", 3, 10, -1, 1, 3, 1000, 1000, 0, 7, 1, -1},
        {"left past 0", 2, 10, -1, -1, 3, 20000, 20000, 0, 13, 1, 1},
        {"right exactly maxX", 127, 10, 1, 1, 3, 20000, 500, 130, 10, -1, 0},
        {"right past maxX", 129, 10, 1, 1, 3, 1000, 500, 130, 10, -1, 0},
        // A drawn dx of 0 stays 0 (vertical only), and dy is then never 0.
        {"right, drawn dx 0", 127, 10, 1, 1, 3, 500, 100, 130, 7, 0, -1},
        {"left, drawn dx 0", 0.5, 10, -1, 1, 1, 700, 20000, 0, 11, 0, 1},
        // A vertical bounce leaves its new dx as drawn, even pointing the other way.
        {"top exactly 0", 50, 3, 1, -1, 3, 1000, 1000, 53, 0, -1, 1},
        {"bottom exactly maxY", 50, 29, 1, 1, 1, 1000, 20000, 51, 30, -1, -1},
        {"bottom, drawn dy 0", 50, 29, -1, 1, 1, 20000, 300, 49, 30, 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const uint32_t start = StateForDirection(c.rx, c.ry);
        SetRandomState(start);
        SpriteSlot slot{c.x, c.y, c.dx, c.dy, nullptr};
        const SlotPosition p = MoveSlot(slot, kFrame, kFrame, kW, kH, c.speed);
        EXPECT_EQ(p.x, c.nx);
        EXPECT_EQ(p.y, c.ny);
        EXPECT_EQ(slot.dx, c.dx2);
        EXPECT_EQ(slot.dy, c.dy2);
        EXPECT_FALSE(slot.dx == 0 && std::signbit(slot.dx)) << "no negative zero";
        EXPECT_FALSE(slot.dy == 0 && std::signbit(slot.dy)) << "no negative zero";
        EXPECT_EQ(RandomState(), Advanced(start, 26));
    }
}

TEST(MoveSlotTest, CornerBounceKeepsTheSecondDrawnDxUntilTheNextStep) {
    // From the top-left corner both axes bounce in one step. Look for a seed whose second
    // direction points back into the left wall: it must be left so, and put right next step.
    for (uint32_t seed = 1; seed < 5000; ++seed) {
        SetRandomState(seed);
        SpriteSlot slot{1, 0, -1, -1, nullptr};
        const SlotPosition p = MoveSlot(slot, kFrame, kFrame, kW, kH, 1);
        if (RandomState() != Advanced(seed, 52) || slot.dx != -1) {
            continue;
        }
        EXPECT_EQ(p.x, 0);
        EXPECT_EQ(p.y, 0);
        EXPECT_GE(slot.dy, 0);

        const uint32_t before = RandomState();
        MoveSlot(slot, kFrame, kFrame, kW, kH, 1);
        EXPECT_EQ(slot.x, 0);
        EXPECT_GE(slot.dx, 0);
        EXPECT_NE(RandomState(), before);
        return;
    }
    FAIL() << "no corner bounce left dx pointing into the wall";
}

TEST(MoveSlotTest, StageSmallerThanSpriteAlternatesBetweenClamps) {
    // 100 x 50 stage, 130 x 130 frame: maxX = -30, maxY = -80. Every step bounces both axes.
    SetRandomState(12345);
    SpriteSlot slot{10, 10, 1, 1, nullptr};
    bool sawZeroX = false, sawMaxX = false;
    for (int step = 0; step < 40; ++step) {
        const uint32_t before = RandomState();
        const SlotPosition p = MoveSlot(slot, 130, 130, 100, 50, 1);
        EXPECT_TRUE(p.x == 0 || p.x == -30) << p.x;
        EXPECT_TRUE(p.y == 0 || p.y == -80) << p.y;
        EXPECT_EQ(RandomState(), Advanced(before, 52));
        sawZeroX |= p.x == 0;
        sawMaxX |= p.x == -30;
    }
    EXPECT_TRUE(sawZeroX && sawMaxX);
}

// A stage that shrank under a sprite (200 x 100 with a 70 x 70 frame: maxX 130, maxY 30).
TEST(HoldInsideTest, MovesTheSpriteInsideAndKeepsItsDirection) {
    struct Case {
        const char* what;
        double x, y;
        int stageWidth, stageHeight;
        double heldX, heldY;
    };
    const Case cases[] = {
        {"inside already", 40.5, 12.25, kW, kH, 40.5, 12.25},
        {"beyond the right and the bottom", 400.5, 90, kW, kH, 130, 30},
        {"exactly at the far edges", 130, 30, kW, kH, 130, 30},
        {"beyond the right only", 131, 29.5, kW, kH, 130, 29.5},
        {"stage narrower than the frame", 10, 10, 60, kH, 0, 10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SetRandomState(99);
        SpriteSlot slot{c.x, c.y, -1, 1, nullptr};
        HoldInside(slot, kFrame, kFrame, c.stageWidth, c.stageHeight);
        EXPECT_EQ(slot.x, c.heldX);
        EXPECT_EQ(slot.y, c.heldY);
        EXPECT_EQ(slot.dx, -1);
        EXPECT_EQ(slot.dy, 1);
        EXPECT_EQ(RandomState(), 99u) << "holding draws nothing";
    }
}

TEST(MoveSlotTest, DrawsArePlacementPlus26PerBounce) {
    struct Case {
        uint32_t seed;
        int frame, stageWidth, stageHeight, speed;
    };
    const Case cases[] = {
        {1, 70, 150, 120, 3},
        {0xDEADBEEF, 130, 200, 140, 1},
        {42, 70, 71, 75, 2},  // maxX 1, maxY 5: bounces nearly every step
        {7, 130, 1920, 1080, 9},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "seed " << c.seed);
        const double maxX = c.stageWidth - 2 * (c.frame / 2);
        const double maxY = c.stageHeight - 2 * (c.frame / 2);
        SetRandomState(c.seed);
        SpriteSlot slot;
        PlaceNew(slot, c.stageWidth, c.stageHeight);
        int bounces = 0;
        for (int step = 0; step < 300; ++step) {
            const SlotPosition p =
                MoveSlot(slot, c.frame, c.frame, c.stageWidth, c.stageHeight, c.speed);
            // Away from a bounce a sprite is strictly inside the edges.
            bounces += (p.x == 0 || p.x == maxX) + (p.y == 0 || p.y == maxY);
            ASSERT_TRUE(p.x >= 0 && p.x <= maxX && p.y >= 0 && p.y <= maxY);
            ASSERT_TRUE(slot.dx != 0 || slot.dy != 0);
        }
        EXPECT_GT(bounces, 0);
        EXPECT_EQ(RandomState(), Advanced(c.seed, 48 + 26 * bounces));
    }
}

// Sprites of a kind start spread over their animation: none in step with another while there
// are frames enough, all inside it, and nothing drawn from the motion's generator.
TEST(StartingFrameTest, SpreadsAKindOverItsAnimationWithoutDrawing) {
    struct Case {
        int count, frameCount;
        int spacing;  // between neighbours in start order, frames (0: not checked)
    };
    const Case cases[] = {{10, 150, 15}, {20, 150, 7}, {30, 150, 5}, {1, 150, 0},
                          {3, 4, 0},     {5, 3, 0},    {2, 1, 0}};
    for (uint32_t seed : {0u, 1700000000u, 0xFFFFFFFFu}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message()
                         << c.count << " of " << c.frameCount << ", seed " << seed);
            SetRandomState(77);
            std::vector<int> starts;
            for (int i = 0; i < c.count; ++i) {
                const int f = StartingFrame(seed, SpriteKind::Large, i, c.count, c.frameCount);
                ASSERT_TRUE(f >= 0 && f < c.frameCount) << f;
                starts.push_back(f);
            }
            EXPECT_EQ(RandomState(), 77u);
            std::vector<int> sorted = starts;
            std::sort(sorted.begin(), sorted.end());
            const size_t distinct = std::unique(sorted.begin(), sorted.end()) - sorted.begin();
            EXPECT_EQ(distinct, static_cast<size_t>(std::min(c.count, c.frameCount)));
            for (int i = 1; c.spacing > 0 && i < c.count; ++i) {
                EXPECT_GE((starts[i] - starts[i - 1] + c.frameCount) % c.frameCount, c.spacing);
            }
        }
    }
    EXPECT_EQ(StartingFrame(5, SpriteKind::Small, 0, 3, 0), 0) << "no frames";
}

// Runs started a second apart, and the two kinds of one run, start in different places.
TEST(StartingFrameTest, TheSeedAndTheKindChooseWhere) {
    std::vector<int> large;
    int sameForBothKinds = 0;
    for (uint32_t seed = 1700000000u; seed < 1700000100u; ++seed) {
        large.push_back(StartingFrame(seed, SpriteKind::Large, 0, 1, 150));
        sameForBothKinds +=
            large.back() == StartingFrame(seed, SpriteKind::Small, 0, 1, 150) ? 1 : 0;
    }
    std::sort(large.begin(), large.end());
    EXPECT_GT(std::unique(large.begin(), large.end()) - large.begin(), 50)
        << "a hundred seeds in a row start in few places";
    EXPECT_LT(sameForBothKinds, 10);
}

}  // namespace
