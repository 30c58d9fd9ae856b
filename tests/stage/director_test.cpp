/*
 * Exercises the director on a headless platform: how invalidated rectangles become a dirty list,
 * how composing and presenting use that list, and how depth order, timing, hits and palette
 * changes work. A change marks rectangles, Compose has renderers draw them into the stage, and
 * Present copies them to the window and empties the list. Many tests therefore call Present first,
 * so that the list they read next holds just the change under test. Probe renderers record the
 * calls they receive, and the fixture keeps the window so that its pixels can be read back.
 * Renderers on the stack are removed before they go out of scope, unless the director is destroyed
 * first.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <random>
#include <vector>

#include "stage/director.h"
#include "stage/render_solid.h"
#include "tests/stage/stage_test_support.h"

namespace {

using stage_test::DirtyRects;
using stage_test::MakeWindow;
using stage_test::Probe;
using stage_test::Rgb;
using stage_test::StagePixel;

class DirectorTest : public ::testing::Test {
  protected:
    // Clock, display and failure reports are shared by the whole process, so each test starts by
    // clearing what an earlier one left.
    void SetUp() override { headless::Reset(); }

    // A director whose initial rectangles (the background's) are already presented.
    std::unique_ptr<mDirector> MakeDirector(int width = 640, int height = 480,
                                            int32_t capacity = 50) {
        // Kept in the fixture so that tests can read the pixels shown. A second call replaces it,
        // and later checks then look at the newer window.
        window = MakeWindow(width, height);
        // EXPECT rather than ASSERT, because gtest's ASSERT macros return without a value and
        // cannot be used in a function that returns one.
        EXPECT_NE(window, nullptr);
        auto director = std::make_unique<mDirector>(window, capacity);
        // Empties the dirty list, so that a test which reads it next finds nothing left over from
        // construction.
        director->Present();
        return director;
    }

    // Colours that tell every index apart.
    static void DistinctColors(ColorEntry table[256]) {
        // The first member is i, so no two entries match even though the second wraps: entry 77
        // gets 539 - 512 = 27 there. First and third add up to 255, so no entry comes close to
        // black.
        for (int i = 0; i < 256; ++i) {
            table[i] = ColorEntry{static_cast<uint8_t>(i), static_cast<uint8_t>(i * 7),
                                  static_cast<uint8_t>(255 - i), 0};
        }
    }

    // The list is circular: the walk ends when it is back at the head. The empty list has to be
    // caught first, because the loop body runs before its condition is tested.
    std::vector<mRenderer*> DisplayOrder(const mDirector& director) {
        std::vector<mRenderer*> order;
        mRenderer* r = director.Head();
        if (r == nullptr) {
            return order;
        }
        do {
            order.push_back(r);
            r = r->next;
        } while (r != director.Head());
        return order;
    }

    platform::Window* window = nullptr;
};

// ---- Dirty list -------------------------------------------------------------------------

struct DirtyCase {
    const char* name;
    std::vector<Rect> invalidated;
    std::vector<Rect> listed;
};

TEST_F(DirectorTest, DirtyListClipsRoundsMergesAndSplits) {
    // Clipping comes before rounding: {-5, -5, 10, 10} is cut to {0, 0, 10, 10}, then its right
    // edge goes up to 12. Rows are not rounded. When rectangles overlap, the record already listed
    // usually stays whole and the new one is cut into the pieces around it, unless the new one
    // covers the old, or the two share their columns and join.
    const DirtyCase cases[] = {
        {"clipped to the stage, columns rounded to 4", {{-5, -5, 10, 10}}, {{0, 0, 12, 10}}},
        {"bottom and right clipped", {{630, 470, 700, 500}}, {{628, 470, 640, 480}}},
        {"off the stage", {{700, 0, 800, 10}, {0, 480, 10, 500}, {-20, 0, -1, 10}}, {}},
        {"empty", {{5, 5, 5, 10}, {5, 10, 9, 10}}, {}},
        {"same columns, touching", {{0, 0, 8, 10}, {0, 10, 8, 20}}, {{0, 0, 8, 20}}},
        {"same columns, overlapping", {{0, 0, 8, 10}, {0, 5, 8, 30}}, {{0, 0, 8, 30}}},
        {"same rows, touching", {{0, 0, 8, 10}, {8, 0, 16, 10}}, {{0, 0, 16, 10}}},
        {"split around the first",
         {{0, 0, 8, 8}, {4, 4, 12, 12}},
         {{0, 0, 8, 8}, {8, 4, 12, 8}, {4, 8, 12, 12}}},
        {"split: left piece, then bottom piece",
         {{8, 0, 16, 8}, {4, 4, 12, 12}},
         {{8, 0, 16, 8}, {4, 4, 8, 8}, {4, 8, 12, 12}}},
        {"split: left and right pieces",
         {{8, 0, 16, 8}, {0, 0, 20, 4}},
         {{0, 0, 8, 4}, {8, 0, 16, 8}, {16, 0, 20, 4}}},
        {"inside a record adds nothing", {{0, 0, 16, 16}, {4, 4, 8, 8}}, {{0, 0, 16, 16}}},
        {"covering two replaces both",
         {{0, 0, 4, 4}, {8, 8, 12, 12}, {0, 0, 16, 16}},
         {{0, 0, 16, 16}}},
        {"sorted by top, then left",
         {{8, 0, 12, 4}, {0, 8, 4, 12}, {0, 0, 4, 4}},
         {{0, 0, 4, 4}, {8, 0, 12, 4}, {0, 8, 4, 12}}},
        {"corners touching stay apart", {{0, 0, 4, 4}, {4, 4, 8, 8}}, {{0, 0, 4, 4}, {4, 4, 8, 8}}},
    };
    auto director = MakeDirector();
    for (const DirtyCase& c : cases) {
        SCOPED_TRACE(c.name);
        // One director serves all the cases, so the previous case's records have to go first.
        director->Present();
        director->Invalidate(c.invalidated.data(), static_cast<int32_t>(c.invalidated.size()));
        EXPECT_EQ(DirtyRects(*director), c.listed);
    }
}

TEST_F(DirectorTest, RoundedRightEdgeMayPassTheStageButNothingIsDrawnThere) {
    // 638 is not a multiple of 4, so a rectangle that reaches the right edge is listed up to 640.
    auto director = MakeDirector(638, 20);
    Probe probe(3, Rect{600, 0, 700, 10}, 9);
    director->AddRenderer(&probe);
    director->Present();
    // Adding the probe already made it draw; those rectangles would spoil the comparison below.
    probe.drawn.clear();

    const Rect edge{636, 0, 638, 4};
    director->Invalidate(&edge, 1);
    EXPECT_EQ(DirtyRects(*director), (std::vector<Rect>{{636, 0, 640, 4}}));
    director->Compose();
    // The probe reaches to 700, so the limit of 638 comes from the stage and not from its own
    // bounds.
    EXPECT_EQ(probe.drawn, (std::vector<Rect>{{636, 0, 638, 4}}));
    // The probe was declared after the director and is destroyed before it, so it has to leave the
    // display list here.
    director->RemoveRenderer(&probe);
}

struct OverflowCase {
    const char* name;
    int32_t capacity;  // the sentinel counts as one
    std::vector<Rect> invalidated;
    std::vector<Rect> listed;
};

// A full list never loses a change: records that merges left taken are freed first, and when
// the linked records alone fill the list it becomes the bounds of the frame's changes.
TEST_F(DirectorTest, FullListKeepsEveryChangeCoveredUntilPresent) {
    // With capacity 3 the sentinel leaves room for two records, so a third separate rectangle
    // turns the list into one covering all three. With capacity 2, the second rectangle already
    // causes this and gives {0, 0, 24, 24}; {8, 40, 12, 60} then lowers the bottom to 60 while the
    // right edge stays at 24.
    const OverflowCase cases[] = {
        {"a third separate rectangle collapses the list into the bounds",
         3,
         {{0, 0, 4, 4}, {20, 20, 24, 24}, {40, 40, 44, 44}},
         {{0, 0, 44, 44}}},
        {"a merge with the only record keeps it",
         2,
         {{0, 0, 8, 8}, {0, 8, 8, 16}},
         {{0, 0, 8, 16}}},
        {"the record a merge left taken is reused",
         3,
         {{0, 0, 8, 8}, {0, 8, 8, 16}, {100, 100, 104, 104}},
         {{0, 0, 8, 16}, {100, 100, 104, 104}}},
        {"once collapsed, later rectangles widen the bounds",
         2,
         {{0, 0, 4, 4}, {20, 20, 24, 24}, {8, 40, 12, 60}},
         {{0, 0, 24, 60}}},
        {"no room beside the sentinel still lists the change", 1, {{4, 4, 8, 8}}, {{4, 4, 8, 8}}},
    };
    for (const OverflowCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The capacity is given at construction, so each case needs its own director.
        auto director = MakeDirector(640, 480, c.capacity);
        director->Invalidate(c.invalidated.data(), static_cast<int32_t>(c.invalidated.size()));
        EXPECT_EQ(DirtyRects(*director), c.listed);

        // Presenting ends the collapse: the next frame lists its own rectangles again.
        director->Present();
        // The one record still taken is the sentinel, which stays in an empty list.
        EXPECT_EQ(director->RectsTaken(), 1);
        // Its columns are multiples of 4, so it must come back unchanged. If the collapse outlived
        // Present, the result would be a larger rectangle.
        const Rect apart{200, 200, 204, 204};
        director->Invalidate(&apart, 1);
        EXPECT_EQ(DirtyRects(*director), (std::vector<Rect>{apart}));
    }
}

TEST_F(DirectorTest, SetRectCapacityDropsPendingAndFailedListDropsEverything) {
    auto director = MakeDirector();
    const Rect r{0, 0, 8, 8};
    director->Invalidate(&r, 1);
    // Allocating a new list discards the rectangle marked above, even though the capacity grows.
    director->SetRectCapacity(200);
    EXPECT_EQ(director->RectCapacity(), 200);
    EXPECT_TRUE(DirtyRects(*director).empty());

    // Earlier reports are cleared so that the count below covers just the failed allocation.
    headless::ClearReports();
    headless::FailAllocation(1);
    director->SetRectCapacity(10);
    // A failed allocation leaves capacity 0, not the former 200: the old list is gone as well.
    EXPECT_EQ(director->RectCapacity(), 0);
    ASSERT_EQ(headless::Reports().size(), 1u);
    EXPECT_EQ(headless::Reports()[0].caption, "mDirector");
    EXPECT_EQ(headless::Reports()[0].text, "Out of memory");

    // Nothing is recorded, composed or presented, and nothing breaks.
    Probe probe(2, Rect{0, 0, 50, 50}, 5);
    director->AddRenderer(&probe);
    director->Invalidate(&r, 1);
    director->Update();
    EXPECT_TRUE(probe.drawn.empty());
    // The probe covers this point, yet the window stays black because nothing reached it.
    EXPECT_EQ(headless::WindowPixels(window).At(10, 10), 0u);
    director->RemoveRenderer(&probe);
}

// Random invalidations keep the list sorted, disjoint and covering exactly what was asked.
TEST_F(DirectorTest, DirtyListStaysDisjointSortedAndExact) {
    constexpr int kWidth = 160, kHeight = 120;
    // The capacity is far beyond what twelve rectangles need. A list collapsed into its bounds
    // would cover more than was asked, and the exact comparison would fail.
    auto director = MakeDirector(kWidth, kHeight, 4000);
    std::mt19937 random(1234);
    for (int round = 0; round < 60; ++round) {
        SCOPED_TRACE(testing::Message() << "round " << round);
        director->Present();
        std::vector<uint8_t> wanted(kWidth * kHeight, 0);
        const int count = 1 + static_cast<int>(random() % 12);
        for (int i = 0; i < count; ++i) {
            // Left runs from -10 to 169 and top from -10 to 129, with sizes from 0 to 59 by 0 to
            // 49. Empty rectangles and ones wholly off the stage are thus part of the mix.
            const int32_t left = static_cast<int32_t>(random() % 180) - 10;
            const int32_t top = static_cast<int32_t>(random() % 140) - 10;
            const Rect r{left, top, left + static_cast<int32_t>(random() % 60),
                         top + static_cast<int32_t>(random() % 50)};
            director->Invalidate(&r, 1);
            // Repeats the director's column rounding on its own: a rectangle from 5 to 10 is
            // wanted from 4 to 12.
            const int x0 = std::max(r.left, 0) & ~3;
            const int x1 = std::min((std::min(r.right, kWidth) + 3) & ~3, kWidth);
            for (int y = std::max(r.top, 0); y < std::min(r.bottom, kHeight); ++y) {
                // The extra condition rejects rectangles without columns before rounding can widen
                // them: left = right = 5 would otherwise mark columns 4 to 7. Empty rows need no
                // such test, as the outer loop does not run for them.
                for (int x = x0; x < x1 && std::max(r.left, 0) < std::min(r.right, kWidth); ++x) {
                    wanted[y * kWidth + x] = 1;
                }
            }
        }
        // A list with room left has not collapsed, which the checks below depend on.
        ASSERT_LT(director->RectsTaken(), director->RectCapacity());
        const std::vector<Rect> listed = DirtyRects(*director);
        std::vector<uint8_t> covered(kWidth * kHeight, 0);
        for (size_t i = 0; i < listed.size(); ++i) {
            const Rect& a = listed[i];
            ASSERT_EQ(a.left % 4, 0);
            ASSERT_EQ(a.right % 4, 0);
            if (i > 0) {
                const Rect& p = listed[i - 1];
                // Equal top and left pass here, but two such records would overlap and fail the
                // pairwise test below.
                ASSERT_TRUE(p.top < a.top || (p.top == a.top && p.left <= a.left)) << p << a;
            }
            for (size_t j = i + 1; j < listed.size(); ++j) {
                Rect overlap;
                ASSERT_FALSE(mDirector::IntersectRects(&overlap, a, listed[j])) << a << listed[j];
            }
            for (int y = a.top; y < a.bottom; ++y) {
                for (int x = a.left; x < std::min(a.right, kWidth); ++x) {
                    covered[y * kWidth + x] = 1;
                }
            }
        }
        // Compares in both directions: a wanted pixel left out fails, and so does a covered pixel
        // nobody asked for.
        ASSERT_EQ(covered, wanted) << "round " << round;
    }
}

TEST_F(DirectorTest, IntersectRects) {
    Rect out{};
    // The result takes the larger left and top and the smaller right and bottom: 5, 0, 10, 8.
    EXPECT_TRUE(mDirector::IntersectRects(&out, Rect{0, 0, 10, 10}, Rect{5, -5, 20, 8}));
    EXPECT_EQ(out, (Rect{5, 0, 10, 8}));
    // Right and bottom edges are exclusive, so rectangles that share just an edge do not
    // intersect.
    EXPECT_FALSE(mDirector::IntersectRects(&out, Rect{0, 0, 10, 10}, Rect{10, 0, 20, 10}));
    EXPECT_FALSE(mDirector::IntersectRects(&out, Rect{0, 0, 10, 10}, Rect{0, 10, 10, 20}));
}

// ---- Present ----------------------------------------------------------------------------

TEST_F(DirectorTest, PresentCopiesOnlyDirtyRectanglesIntoTheWindow) {
    auto director = MakeDirector(64, 48);
    ColorEntry table[256];
    DistinctColors(table);
    director->SetPaletteEntries(table, 0, 256);
    // Shows the new colours in the window before the first comparison and leaves the dirty list
    // empty.
    director->Update();
    const ColorEntry* colors = director->GetColorTable();
    // The background keeps the colour nearest to black.
    const int32_t black = director->GetBackground()->colorIndex;
    ASSERT_EQ(headless::WindowPixels(window).At(5, 5), Rgb(colors[black]));

    Probe probe(4, Rect{10, 10, 30, 20}, 7);
    director->AddRenderer(&probe);
    // Composed, not yet presented.
    EXPECT_EQ(StagePixel(*director, 10, 10), 7);
    EXPECT_EQ(headless::WindowPixels(window).At(10, 10), Rgb(colors[black]));
    director->Present();
    headless::Framebuffer shown = headless::WindowPixels(window);
    EXPECT_EQ(shown.At(10, 10), Rgb(colors[7]));
    // The last pixel inside the probe. The listed columns are rounded out to 8 and 32, so pixels 9
    // and 30 are copied too, but the stage holds the background there.
    EXPECT_EQ(shown.At(29, 19), Rgb(colors[7]));
    EXPECT_EQ(shown.At(30, 19), Rgb(colors[black]));
    EXPECT_EQ(shown.At(9, 10), Rgb(colors[black]));
    EXPECT_TRUE(DirtyRects(*director).empty());

    // Pixels changed behind the director's back reach the window only where it is told.
    const Rect everything{0, 0, 64, 48};
    // Writes index 3 over the whole stage without marking anything as dirty.
    director->FillRects(3, &everything, 1);
    const Rect told{40, 30, 44, 34};
    director->Invalidate(&told, 1);
    // Present without Compose: composing would have the background paint over the filled pixels
    // before they are copied.
    director->Present();
    shown = headless::WindowPixels(window);
    EXPECT_EQ(shown.At(40, 30), Rgb(colors[3]));
    EXPECT_EQ(shown.At(43, 33), Rgb(colors[3]));
    // The first column past the told rectangle still shows the old colour, although the stage
    // below it has changed.
    EXPECT_EQ(shown.At(44, 33), Rgb(colors[black]));
    EXPECT_EQ(shown.At(10, 10), Rgb(colors[7]));
    director->RemoveRenderer(&probe);
}

// ---- Display list -----------------------------------------------------------------------

TEST_F(DirectorTest, DisplayListKeepsDepthOrderAndRestacksAfterEqualDepths) {
    auto director = MakeDirector();
    // Two probes share depth 5, so the order in which they are added decides between them.
    Probe five(5), seven(7), laterFive(5), below(-3);
    director->AddRenderer(&five);
    director->AddRenderer(&seven);
    director->AddRenderer(&laterFive);
    mRenderer* background = director->GetBackground();
    EXPECT_EQ(DisplayOrder(*director),
              (std::vector<mRenderer*>{background, &five, &laterFive, &seven}));
    director->AddRenderer(&below);
    EXPECT_EQ(director->Head(), &below);

    // Depth 7 is already taken by seven, so five goes behind it in the list and is drawn later.
    five.SetDepth(7);
    EXPECT_EQ(DisplayOrder(*director),
              (std::vector<mRenderer*>{&below, background, &laterFive, &seven, &five}));
    // Restacking renews the hit range from the new depth.
    EXPECT_EQ(five.depthHigh, 7 + 16383);
    EXPECT_EQ(five.depthLow, 7 - 16383);

    // Moves the current head to the end, so the head has to pass on to the background.
    below.SetDepth(100);
    EXPECT_EQ(director->Head(), background);
    EXPECT_EQ(DisplayOrder(*director).back(), &below);
    // The probes are destroyed before the director, so none may stay linked.
    for (Probe* p : {&five, &seven, &laterFive, &below}) {
        director->RemoveRenderer(p);
    }
}

TEST_F(DirectorTest, AddAndRemoveKeepUsesNotificationsAndPixels) {
    auto director = MakeDirector(64, 48);
    // It has its own window, which is not kept in the fixture; the pixel checks below concern the
    // first director.
    auto other = std::make_unique<mDirector>(MakeWindow(32, 32), 50);
    Probe probe(2, Rect{8, 8, 16, 16}, 6);

    director->AddRenderer(&probe);
    EXPECT_EQ(probe.useCount, 1);
    EXPECT_EQ(probe.director, director.get());
    EXPECT_EQ(probe.attaches, 1);
    EXPECT_EQ(probe.paletteChanges, 1);
    EXPECT_EQ(StagePixel(*director, 8, 8), 6);

    // Belonging to a director, it is ignored by every other one.
    other->AddRenderer(&probe);
    // Adding it again to its own director must not count a second use or attach it twice.
    director->AddRenderer(&probe);
    other->RemoveRenderer(&probe);
    other->Restack(&probe);
    EXPECT_EQ(probe.useCount, 1);
    EXPECT_EQ(probe.director, director.get());
    EXPECT_EQ(probe.attaches, 1);

    // Empties the list, so that what is read after the removal comes from the removal alone.
    director->Present();
    director->RemoveRenderer(&probe);
    EXPECT_EQ(probe.useCount, 0);
    EXPECT_EQ(probe.detaches, 1);
    EXPECT_EQ(probe.director, nullptr);
    // Its area is redrawn by what lies below.
    EXPECT_EQ(StagePixel(*director, 8, 8), 0);
    EXPECT_EQ(DirtyRects(*director), (std::vector<Rect>{{8, 8, 16, 16}}));
}

TEST_F(DirectorTest, RemovingTheLastRendererLeavesItsPixelsAndMarksNothing) {
    auto director = MakeDirector(64, 48);
    // The background is an ordinary member of the display list and can be taken out like any other
    // renderer.
    director->RemoveRenderer(director->GetBackground());
    EXPECT_EQ(director->Head(), nullptr);
    EXPECT_TRUE(DirtyRects(*director).empty());

    Probe probe(1, Rect{0, 0, 20, 20}, 4);
    director->AddRenderer(&probe);
    director->Present();
    director->RemoveRenderer(&probe);
    EXPECT_EQ(director->Head(), nullptr);
    // With no renderer left to redraw the area, nothing is marked and the probe's index 4 stays in
    // the stage.
    EXPECT_TRUE(DirtyRects(*director).empty());
    EXPECT_EQ(StagePixel(*director, 5, 5), 4);
}

TEST_F(DirectorTest, DestructionDetachesRenderersAndGivesBackThePalette) {
    window = MakeWindow(64, 48);
    // Declared outside the block so that it outlives the director and can be examined after the
    // destruction.
    Probe probe(3, Rect{0, 0, 8, 8});
    {
        mDirector director(window, 50);
        director.AddRenderer(&probe);
        // Shows that a palette really existed, which gives meaning to the count of 0 after the
        // block.
        EXPECT_EQ(headless::LiveDisplayObjects().palettes, 1);
    }
    EXPECT_EQ(probe.useCount, 0);
    EXPECT_EQ(probe.detaches, 1);
    EXPECT_EQ(probe.director, nullptr);
    const headless::DisplayObjects live = headless::LiveDisplayObjects();
    EXPECT_EQ(live.palettes, 0);
    EXPECT_EQ(live.sections, 0);
    EXPECT_EQ(live.windowContexts, 0);
    EXPECT_EQ(live.memoryContexts, 0);
    EXPECT_TRUE(headless::Reports().empty());
}

// ---- Tick -------------------------------------------------------------------------------

TEST_F(DirectorTest, TickPassesLatenessAndFindsNextDue) {
    auto director = MakeDirector();
    Probe fast(1), slow(2);
    fast.period = 40;
    slow.period = 100;
    director->AddRenderer(&fast);
    director->AddRenderer(&slow);

    // At 100, fast is 100 - 40 = 60 late and slow is due exactly, hence lateness 0. Both then
    // count from now, so the next one due is fast, in 40.
    headless::AdvanceClock(100);
    EXPECT_EQ(director->Update(), 40u);
    EXPECT_EQ(fast.lateness, (std::vector<uint32_t>{60}));
    EXPECT_EQ(slow.lateness, (std::vector<uint32_t>{0}));

    // Lateness does not pile up: the next period counts from the late tick.
    headless::AdvanceClock(30);
    director->Tick();
    // Fast has waited 30 of its 40, so 10 remain; slow still has 70 to go.
    EXPECT_EQ(director->NextDue(), 10u);
    EXPECT_EQ(fast.lateness.size(), 1u);
    headless::AdvanceClock(10);
    director->Tick();
    EXPECT_EQ(fast.lateness, (std::vector<uint32_t>{60, 0}));
    // Fast has just ticked and needs another 40, while slow needs 100 - 40 = 60. The smaller one
    // counts.
    EXPECT_EQ(director->NextDue(), 40u);

    director->RemoveRenderer(&fast);
    director->RemoveRenderer(&slow);
    // Only period-0 renderers (the background) are left.
    EXPECT_EQ(director->Update(), 0u);
}

TEST_F(DirectorTest, TickStampsAttachTimeAndHonoursTheClockWrap) {
    // 16 before the 32-bit clock wraps. It is set before the probe is added, so that attaching
    // stamps this time.
    headless::SetClock(0xFFFFFFF0u);
    auto director = MakeDirector();
    Probe probe(1);
    probe.period = 40;
    director->AddRenderer(&probe);
    EXPECT_EQ(probe.lastTick, 0xFFFFFFF0u);
    headless::AdvanceClock(50);  // wraps past zero
    // The clock now reads 50 - 16 = 34. Unsigned subtraction of the stamp still gives 50 elapsed,
    // so the probe is 50 - 40 = 10 late.
    director->Tick();
    EXPECT_EQ(probe.lateness, (std::vector<uint32_t>{10}));
    director->RemoveRenderer(&probe);
}

// ---- Hits -------------------------------------------------------------------------------

struct HitCase {
    const char* name;
    uint32_t maskA, idA, maskB, idB;
    int32_t depthA, thicknessA, depthB, thicknessB;
    Rect rectB;
    bool aHit, bHit;
};

TEST_F(DirectorTest, CheckHitsUsesMasksDepthRangesAndRectangles) {
    const Rect rectA{0, 0, 10, 10};
    // In "masks miss", A tests 4 against id 1 and finds nothing, while B tests 2 against id 2 and
    // hits. Depths 10 and 20 are apart with a thickness of 2 each, but meet with 10 each.
    const HitCase cases[] = {
        {"both ways", 1, 2, 2, 1, 5, 32767, 6, 32767, {5, 5, 15, 15}, true, true},
        {"one way", 1, 0, 2, 1, 5, 32767, 6, 32767, {5, 5, 15, 15}, true, false},
        {"masks miss", 4, 2, 2, 1, 5, 32767, 6, 32767, {5, 5, 15, 15}, false, true},
        {"rectangles only touch", 1, 2, 2, 1, 5, 32767, 6, 32767, {10, 0, 20, 10}, false, false},
        {"depth ranges apart", 1, 2, 2, 1, 10, 2, 20, 2, {5, 5, 15, 15}, false, false},
        {"depth ranges meet", 1, 2, 2, 1, 10, 10, 20, 10, {5, 5, 15, 15}, true, true},
        {"mask 0 is never tested", 0, 2, 2, 1, 5, 32767, 6, 32767, {5, 5, 15, 15}, false, true},
    };
    auto director = MakeDirector();
    for (const HitCase& c : cases) {
        SCOPED_TRACE(c.name);
        // New probes for each case, so that their hit lists start empty.
        Probe a(c.depthA, rectA), b(c.depthB, c.rectB);
        a.hitMask = c.maskA;
        a.hitId = c.idA;
        b.hitMask = c.maskB;
        b.hitId = c.idB;
        director->AddRenderer(&a);
        director->AddRenderer(&b);
        a.SetHitDepth(c.thicknessA);
        b.SetHitDepth(c.thicknessB);
        director->CheckHits();
        // The background (mask 0, id 0) never takes part.
        EXPECT_EQ(a.hits, c.aHit ? std::vector<mRenderer*>{&b} : std::vector<mRenderer*>{});
        EXPECT_EQ(b.hits, c.bHit ? std::vector<mRenderer*>{&a} : std::vector<mRenderer*>{});
        // Both probes end with this round of the loop, while the director lives on.
        director->RemoveRenderer(&a);
        director->RemoveRenderer(&b);
    }
}

// ---- Palette ----------------------------------------------------------------------------

TEST_F(DirectorTest, PaletteIsCreatedAtConstructionAndAnimatedLater) {
    auto director = MakeDirector(32, 32);
    ASSERT_NE(director->GetPaletteHandle(), nullptr);
    // Points to the director's own table, so the checks below see later palette changes through it
    // without asking again.
    const ColorEntry* table = director->GetColorTable();
    // A display without a palette: black at 0, white at 255 around the stage's own colours.
    EXPECT_EQ(Rgb(table[0]), 0x000000u);
    EXPECT_EQ(Rgb(table[100]), 0x000000u);
    EXPECT_EQ(Rgb(table[255]), 0xFFFFFFu);

    Probe probe(1, Rect{0, 0, 8, 8}, 100);
    director->AddRenderer(&probe);
    const int changesBefore = probe.paletteChanges;
    ColorEntry same[256];
    // A copy is needed because table follows the director; the test hands back equal values from
    // separate storage.
    std::copy(table, table + 256, same);
    const uint32_t versionBefore = director->format.paletteVersion;
    director->SetPaletteEntries(same, 0, 256);
    // Entries equal to the present ones are no change: the version stays and no renderer is
    // notified.
    EXPECT_EQ(director->format.paletteVersion, versionBefore);
    EXPECT_EQ(probe.paletteChanges, changesBefore);

    ColorEntry fresh[256];
    DistinctColors(fresh);
    // The distinct table has a strong colour at entry 0. Putting black there keeps the background
    // on index 0, so its area need not be redrawn.
    fresh[0] = ColorEntry{0, 0, 0, 0};  // the background keeps its entry, as hue steps do
    // Clears the probe's area from the list, so that what is listed afterwards comes from the
    // palette change.
    director->Present();
    director->SetPaletteEntries(fresh, 0, 256);
    EXPECT_EQ(probe.paletteChanges, changesBefore + 1);
    for (int i = 0; i < 256; ++i) {
        ASSERT_EQ(Rgb(table[i]), Rgb(fresh[i])) << i;
    }
    // No index changed and the background keeps its colour: without a hardware palette only
    // the probe's own area is drawn and presented again, in the new colours.
    EXPECT_EQ(DirtyRects(*director), (std::vector<Rect>{{0, 0, 8, 8}}));
    probe.drawn.clear();
    director->Update();
    EXPECT_EQ(probe.drawn, (std::vector<Rect>{{0, 0, 8, 8}}));
    const int32_t black = director->GetBackground()->colorIndex;
    EXPECT_EQ(headless::WindowPixels(window).At(31, 31), Rgb(fresh[black]));
    EXPECT_EQ(headless::WindowPixels(window).At(2, 2), Rgb(fresh[100]));

    // The background's own entry turning (still the nearest to black) shows the whole stage
    // in its new colour.
    ColorEntry darker[256];
    std::copy(fresh, fresh + 256, darker);
    // Blue 8 is still much nearer to black than any other entry, so the index stays and just its
    // colour changes. The background covers the stage, hence the whole of it is marked.
    darker[black] = ColorEntry{8, 0, 0, 0};
    director->SetPaletteEntries(darker, 0, 256);
    EXPECT_EQ(director->GetBackground()->colorIndex, black);
    EXPECT_EQ(DirtyRects(*director), (std::vector<Rect>{{0, 0, 32, 32}}));
    director->Update();
    EXPECT_EQ(headless::WindowPixels(window).At(31, 31), 0x000008u);
    director->RemoveRenderer(&probe);
}

// Some systems answer -1 for the number of static colours of a palette display; it still keeps
// the usual 20, and the stage's colour table stays the hardware palette.
TEST_F(DirectorTest, AnimationOnAPaletteDisplaySkipsTheStaticColours) {
    for (int32_t numColors : {20, -1}) {
        SCOPED_TRACE(numColors);
        // The fixture resets once per test, but this loop needs a clean start for each answer. The
        // display must be set up again before the director is made.
        headless::Reset();
        headless::SetDisplay(headless::DisplayKind::Palette8Static20, 1024, 768);
        headless::SetNumColorsAnswer(numColors);
        auto director = MakeDirector(32, 32);
        // Taken before any entry is animated, as the reference for the slots that must keep their
        // colour.
        PaletteEntry system[256];
        headless::SystemPalette(system);
        const ColorEntry* table = director->GetColorTable();
        // The first and last slot of each static block: 0 to 9 and 246 to 255, ten at either end.
        for (int i : {0, 9, 246, 255}) {
            EXPECT_EQ(Rgb(table[i]),
                      (uint32_t{system[i].red} << 16 | system[i].green << 8 | system[i].blue))
                << i;
        }

        Probe probe(1, Rect{0, 0, 8, 8}, 100);
        director->AddRenderer(&probe);
        director->Present();
        ColorEntry red[256];
        std::fill(red, red + 256, ColorEntry{0, 0, 255, 0});
        // All 256 entries are offered, but just the 236 from 10 to 245 may change.
        director->SetPaletteEntries(red, 0, 256);

        PaletteEntry after[256];
        headless::SystemPalette(after);
        for (int i = 0; i < 256; ++i) {
            const bool animated = i >= 10 && i <= 245;
            const uint32_t expected =
                animated ? 0xFF0000u
                         : (uint32_t{system[i].red} << 16 | system[i].green << 8 | system[i].blue);
            // The director's table and the hardware palette are checked against the same value, so
            // they cannot drift apart unnoticed.
            ASSERT_EQ(Rgb(table[i]), expected) << i;
            ASSERT_EQ((uint32_t{after[i].red} << 16 | after[i].green << 8 | after[i].blue),
                      expected)
                << "slot " << i;
        }
        // The window changes colour without a single pixel being composed or presented.
        EXPECT_TRUE(DirtyRects(*director).empty());
        probe.drawn.clear();
        director->Update();
        EXPECT_TRUE(probe.drawn.empty());
        // The pixel still holds index 100; the hardware palette alone turned it red.
        EXPECT_EQ(headless::WindowPixels(window).At(2, 2), 0xFF0000u);
        director->RemoveRenderer(&probe);
    }
}

TEST_F(DirectorTest, PaletteEntriesOutsideTheTableChangeNothing) {
    auto director = MakeDirector(16, 16);
    ColorEntry fresh[256];
    DistinctColors(fresh);
    const uint32_t version = director->format.paletteVersion;
    // No table, a start past the last entry and a count of 0 are each ignored, so the version must
    // not move.
    director->SetPaletteEntries(nullptr, 0, 256);
    director->SetPaletteEntries(fresh, 257, 4);
    director->SetPaletteEntries(fresh, 0, 0);
    EXPECT_EQ(director->format.paletteVersion, version);

    // A range running past the end is cut at entry 255.
    director->SetPaletteEntries(fresh, 250, 100);
    EXPECT_EQ(Rgb(director->GetColorTable()[255]), Rgb(fresh[5]));
    EXPECT_EQ(Rgb(director->GetColorTable()[249]), 0u);
}

// ---- Solid renderer through the director --------------------------------------------------

TEST_F(DirectorTest, SolidTakesTheNearestColourAndFollowsPaletteChanges) {
    auto director = MakeDirector(32, 32);
    ColorEntry table[256];
    DistinctColors(table);
    director->SetPaletteEntries(table, 0, 256);
    director->Update();

    mRenderSolid solid(Rect{4, 4, 12, 12});
    solid.depth = 2;
    // Without a director there is no table to search, so the index stays 0 until the solid is
    // added.
    solid.SetColor(table[77]);  // detached: only stored
    EXPECT_EQ(solid.colorIndex, 0);
    EXPECT_TRUE(DirtyRects(*director).empty());

    director->AddRenderer(&solid);
    // Attaching looks up the stored colour, and the match at entry 77 is exact.
    EXPECT_EQ(solid.colorIndex, 77);
    EXPECT_EQ(StagePixel(*director, 4, 4), 77);
    director->Present();

    // Move colour 77 to entry 150: the solid picks it up and is redrawn whole.
    ColorEntry moved[256];
    DistinctColors(moved);
    // The same colours in other places: an index kept from before would now show the wrong one.
    std::swap(moved[77], moved[150]);
    director->SetPaletteEntries(moved, 0, 256);
    EXPECT_EQ(solid.colorIndex, 150);
    director->Compose();
    // The last pixel inside the solid, which shows that the redraw reached the far corner.
    EXPECT_EQ(StagePixel(*director, 11, 11), 150);

    director->Present();
    solid.SetColor(table[3]);
    // Once attached, a new colour marks the whole area at once, without a call to Invalidate.
    EXPECT_EQ(DirtyRects(*director), (std::vector<Rect>{{4, 4, 12, 12}}));
    director->RemoveRenderer(&solid);
}

}  // namespace

namespace {

// A stage whose section the system refuses stays usable: nothing is drawn outside the storage
// it really has.
TEST(DirectorFailureTest, RefusedSectionLeavesASafeStage) {
    headless::Reset();
    platform::Window* window = stage_test::MakeWindow(64, 48);
    // Has to come before the director is built, because the constructor is what asks for the
    // section.
    headless::FailNextSection();
    mDirector director(window, 50);
    // The stage shrinks to at most four pixels instead of keeping the window's 64 by 48.
    EXPECT_LE(director.format.width * director.format.height, 4);
    stage_test::Probe probe(1, Rect{0, 0, 64, 48}, 5);
    director.AddRenderer(&probe);
    const Rect all{0, 0, 64, 48};
    // Asks for far more than the stage holds, so the clipping must go by the real size and not by
    // the window's.
    director.Invalidate(&all, 1);
    director.Update();
    for (const Rect& r : probe.drawn) {
        EXPECT_LE(r.right, director.format.width) << r;
        EXPECT_LE(r.bottom, director.format.height) << r;
    }
    director.RemoveRenderer(&probe);
}

}  // namespace
