/*
 * Checks how a renderer derives its hit depth range and what being attached to a stage changes.
 * The range cases work on bare renderers. The fixture resets the headless platform and presents a
 * fresh stage, so dirty rectangles seen later come from the test's own steps. Probes that live on
 * the stack are taken off the list before they go; one test destroys an attached probe on purpose.
 */
#include <gtest/gtest.h>

#include <memory>

#include "stage/director.h"
#include "stage/render_solid.h"
#include "stage/renderer.h"
#include "tests/stage/stage_test_support.h"

namespace {

using stage_test::DirtyRects;
using stage_test::MakeWindow;
using stage_test::Probe;
using stage_test::StagePixel;

struct HitDepthCase {
    int32_t depth;
    int32_t thickness;
    int32_t high;
    int32_t low;
};

TEST(RendererTest, HitDepthRanges) {
    mRenderer fresh;
    EXPECT_EQ(fresh.depthHigh, 16383);
    EXPECT_EQ(fresh.depthLow, -16383);
    EXPECT_EQ(fresh.hitMask, 0xFFFFFFFFu);
    EXPECT_EQ(fresh.hitId, 0u);
    EXPECT_EQ(fresh.period, 0u);

    // The range is the depth plus and minus half the thickness: 50 with 10 gives 45 to 55. From -2
    // down the half is negative and the expected range is 0 to 32767, whatever the depth.
    const HitDepthCase cases[] = {
        {50, 10, 55, 45},   {50, -1, 50, 50},  // half of -1 is 0
        {50, -2, 32767, 0}, {50, -4, 32767, 0},
        {50, 0, 50, 50},    {INT32_MAX, 10, 32767, INT32_MAX - 5},  // the high end overflows
    };
    for (const HitDepthCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.depth << " / " << c.thickness);
        mRenderer r;
        r.depth = c.depth;
        r.SetHitDepth(c.thickness);
        EXPECT_EQ(r.hitDepth, c.thickness);
        EXPECT_EQ(r.depthHigh, c.high);
        EXPECT_EQ(r.depthLow, c.low);
    }
}

class AttachedRendererTest : public ::testing::Test {
  protected:
    void SetUp() override {
        headless::Reset();
        director = std::make_unique<mDirector>(MakeWindow(64, 48), 50);
        director->Present();
    }
    std::unique_ptr<mDirector> director;
};

TEST_F(AttachedRendererTest, SetDepthRestacksOnlyWhenAttached) {
    Probe detached(0);
    detached.SetDepth(100);
    // Detached, the range keeps the old depth until the next restack.
    EXPECT_EQ(detached.depth, 100);
    EXPECT_EQ(detached.depthHigh, 16383);

    Probe other(5, Rect{0, 0, 8, 8});
    Probe probe(0, Rect{16, 16, 24, 24});
    director->AddRenderer(&other);
    director->AddRenderer(&probe);
    director->Present();
    probe.SetDepth(100);
    // The default range of 16383 either way moves with the depth: 16383 + 100 and -16383 + 100.
    EXPECT_EQ(probe.depthHigh, 16483);
    EXPECT_EQ(probe.depthLow, -16283);
    // The list is a ring, so the entry before the head is the last one, here the deepest number.
    EXPECT_EQ(director->Head()->previous, &probe);
    EXPECT_EQ(DirtyRects(*director), (std::vector<Rect>{{16, 16, 24, 24}}));
    director->RemoveRenderer(&other);
    director->RemoveRenderer(&probe);
}

TEST_F(AttachedRendererTest, DestroyingAnAttachedRendererRemovesItFirst) {
    auto probe = std::make_unique<Probe>(3, Rect{8, 8, 16, 16}, 9);
    director->AddRenderer(probe.get());
    ASSERT_EQ(StagePixel(*director, 8, 8), 9);
    director->Present();
    probe.reset();
    // The area was redrawn by the background and the list no longer holds it.
    EXPECT_EQ(StagePixel(*director, 8, 8), director->GetBackground()->colorIndex);
    EXPECT_EQ(director->Head(), static_cast<mRenderer*>(director->GetBackground()));
    // With the background alone, the ring closes on itself.
    EXPECT_EQ(director->Head()->next, director->Head());
    EXPECT_TRUE(headless::Reports().empty());
}

}  // namespace
