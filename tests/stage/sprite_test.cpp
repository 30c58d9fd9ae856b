/*
 * Checks how sprites behave on a small headless stage: hiding, moving, stacking, frame timing,
 * sounds, and the sharing and lifetime of images. A test advances the clock by hand; the director
 * then ticks its sprites, a due sprite steps its frame and seeks its image, and the changed area
 * lands in the dirty list. Tick leaves that list to be inspected, while Update also carries the
 * result to the stage and the window. Present empties the list, so rectangles are read before it
 * and cleared between checks. Images are shared by use count, and an image holds the stage while
 * its sprite is attached.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "audio/audio.h"
#include "images/flic.h"
#include "stage/director.h"
#include "stage/render_solid.h"
#include "stage/sprite.h"
#include "stage/sprite_image.h"
#include "tests/images/flic_rows.h"
#include "tests/stage/stage_test_support.h"

namespace {

using stage_test::DirtyRects;
using stage_test::MakeWindow;
using stage_test::Probe;
using stage_test::StagePixel;
using stage_test::TestImage;

class SpriteTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // Reports are kept by the backend, not the fixture; one left by an earlier test would
        // upset checks that expect none or exactly one.
        headless::Reset();
        director = std::make_unique<mDirector>(MakeWindow(200, 150), 200);
        // Empties the dirty list, so that a test sees only the rectangles it causes itself.
        director->Present();
    }

    // A new image, owned by the sprites that take it (the last one destroys it).
    TestImage* NewImage(int32_t frames, int32_t w, int32_t h, int32_t delay) {
        auto* image = new TestImage(frames, w, h, delay);
        // Draw then skips index 0, which TestImage puts on the outer ring of a frame. The
        // background shows through there, so tests read image pixels at least one pixel inside the
        // edge.
        image->SetTransparent(true);
        return image;
    }

    std::vector<mRenderer*> DisplayOrder() const {
        std::vector<mRenderer*> order;
        mRenderer* r = director->Head();
        // The list is circular and the head is both start and end mark. Testing after the step
        // puts the head itself in the result and also copes with a list that holds nothing else.
        do {
            order.push_back(r);
            r = r->next;
        } while (r != director->Head());
        return order;
    }

    // This ownership is not counted in the director's useCount, which reads 1 while an image holds
    // the stage and 0 afterwards. As a fixture member the director outlives the sprites declared
    // in a test body.
    std::unique_ptr<mDirector> director;
};

// ---- Plain sprites ----------------------------------------------------------------------

TEST_F(SpriteTest, HideAndShowCountAndInvalidateOnce) {
    mSprite sprite;
    sprite.bounds = Rect{20, 20, 28, 28};
    director->AddRenderer(&sprite);
    director->Present();

    sprite.Hide();
    // Hides nest: two calls need two Shows before the sprite is visible again. Only the first
    // changes what is on screen, so the area is listed once.
    sprite.Hide();
    EXPECT_TRUE(sprite.HasFlag(kSpriteHidden));
    EXPECT_EQ(DirtyRects(*director), (std::vector<Rect>{{20, 20, 28, 28}}));
    director->Present();
    sprite.Show();
    EXPECT_TRUE(sprite.HasFlag(kSpriteHidden));
    EXPECT_TRUE(DirtyRects(*director).empty());
    sprite.Show();
    EXPECT_FALSE(sprite.HasFlag(kSpriteHidden));
    EXPECT_EQ(DirtyRects(*director), (std::vector<Rect>{{20, 20, 28, 28}}));
    director->Present();
    // Showing a visible sprite changes nothing.
    sprite.Show();
    EXPECT_EQ(sprite.showCount, 0);
    EXPECT_TRUE(DirtyRects(*director).empty());
    director->RemoveRenderer(&sprite);
}

TEST_F(SpriteTest, SetPositionMovesBoundsByTheDifferenceAndKeepsDepthUnlessAsked) {
    mSprite first, second;
    first.depth = 3;
    second.depth = 3;
    first.bounds = first.hitRect = Rect{0, 0, 8, 8};
    director->AddRenderer(&first);
    director->AddRenderer(&second);
    director->Present();

    // Neither 0 nor -1 as the last argument changes the depth. The old and new places do not
    // touch, so they stay two separate dirty rectangles.
    first.SetPosition(40, 20, 0);
    EXPECT_EQ(first.bounds, (Rect{40, 20, 48, 28}));
    EXPECT_EQ(first.hitRect, (Rect{40, 20, 48, 28}));
    EXPECT_EQ(DirtyRects(*director), (std::vector<Rect>{{0, 0, 8, 8}, {40, 20, 48, 28}}));
    first.SetPosition(40, 20, -1);
    first.SetPosition(40, 20, 3);  // same depth: no restack
    EXPECT_EQ(first.depth, 3);
    // At equal depth the renderer added later comes later. Finding first still ahead of second
    // shows that it was not taken out and inserted again.
    EXPECT_EQ(DisplayOrder(), (std::vector<mRenderer*>{director->Head(), &first, &second}));
    first.SetPosition(40, 20, 4);
    EXPECT_EQ(first.depth, 4);
    EXPECT_EQ(DisplayOrder().back(), &first);
    first.MoveBy(-10, 5, 0);
    EXPECT_EQ(first.x, 30);
    EXPECT_EQ(first.y, 25);
    EXPECT_EQ(first.bounds, (Rect{30, 25, 38, 33}));
    director->RemoveRenderer(&first);
    director->RemoveRenderer(&second);
}

TEST_F(SpriteTest, PlainSpriteCountsFramesAndCatchesUp) {
    mSprite sprite;
    sprite.period = 40;
    sprite.OnTick(100);
    EXPECT_EQ(sprite.frame, 1);
    sprite.SetCatchUp(true);
    // Each step uses up one period of the lateness: 100, 60 and 20 ms are still due, then -20 is
    // not, which makes three steps and takes the frame from 1 to 4.
    sprite.OnTick(100);  // two periods late: three steps
    EXPECT_EQ(sprite.frame, 4);
    sprite.period = 0;  // a step of period 0 ends the catch-up
    sprite.OnTick(100);
    EXPECT_EQ(sprite.frame, 5);
    sprite.Pause();
    sprite.OnTick(100);
    EXPECT_EQ(sprite.frame, 5);
}

// Stands in for a real sound and logs the arguments of each Play, so a test can tell which sound
// was started and how.
class CountingSound : public mAudio {
  public:
    int Play(int length, int playCount) override {
        calls.push_back({length, playCount});
        return 1;
    }
    std::vector<std::pair<int, int>> calls;
};

TEST_F(SpriteTest, SoundsAreHeldAndPlayedByIndex) {
    auto* a = new CountingSound;
    auto* b = new CountingSound;
    // Brings the count of b to 1 before the sprite adds its own use. Without it the sprite would
    // be the last holder, and b could not be examined after the block.
    Use(b);  // the test keeps b past the sprite
    {
        mSprite sprite;
        sprite.AddSound(a);
        sprite.AddSound(b);
        EXPECT_EQ(b->useCount, 2);
        EXPECT_TRUE(sprite.PlaySound(1, 0, 3));
        // Two sounds give the valid indices 0 and 1. An index past either end returns false and
        // starts nothing, as the single logged call confirms.
        EXPECT_FALSE(sprite.PlaySound(2, 0, 1));
        EXPECT_FALSE(sprite.PlaySound(-1, 0, 1));
        EXPECT_EQ(b->calls, (std::vector<std::pair<int, int>>{{0, 3}}));
        EXPECT_TRUE(a->calls.empty());
    }
    // The sprite destroyed a (its last use) and let go of b.
    EXPECT_EQ(b->useCount, 1);
    Release(b);
    EXPECT_TRUE(headless::Reports().empty());
}

TEST_F(SpriteTest, SpeedZeroIsRefused) {
    mSprite sprite;
    sprite.period = 40;
    // The speed is a percentage that divides the period, so zero has no usable result. The call
    // leaves speed and period as they were and files a report.
    sprite.SetSpeed(0);
    EXPECT_EQ(sprite.speed, 100u);
    EXPECT_EQ(sprite.period, 40u);
    ASSERT_EQ(headless::Reports().size(), 1u);
    EXPECT_EQ(headless::Reports()[0].caption, "mSprite");
    sprite.SetSpeed(50);
    // 40 ms at 50 percent: 40 * 100 / 50 = 80.
    EXPECT_EQ(sprite.period, 80u);
}

// ---- Image sprites ----------------------------------------------------------------------

TEST_F(SpriteTest, ImageSpritePlacesTheFrameAtItsHotSpot) {
    TestImage* image = NewImage(4, 10, 8, 40);
    mSpriteImage sprite;
    EXPECT_TRUE(sprite.HasFlag(kSpriteLoop));
    sprite.SetImage(image);
    EXPECT_EQ(image->useCount, 1);
    EXPECT_EQ(image->opens, 1);
    EXPECT_EQ(image->frameInfo.autoAdvance, 0);
    EXPECT_EQ(sprite.period, 40u);
    sprite.SetOrigin(5, 4);
    sprite.SetPosition(50, 30, 2);
    // The position names the hot spot, so the top left corner is (50 - 5, 30 - 4) = (45, 26), and
    // the 10 x 8 frame ends at (55, 34).
    EXPECT_EQ(sprite.bounds, (Rect{45, 26, 55, 34}));
    EXPECT_EQ(sprite.hitRect, sprite.bounds);

    director->AddRenderer(&sprite);
    EXPECT_EQ(image->target, director.get());
    EXPECT_EQ(image->plays, (std::vector<int>{0}));  // Start: endless
    // No Update or Present has run since the sprite was added, so attaching must already have
    // drawn it. Stage (46, 27) is image pixel (1, 1), index 20 + (0 + 1 + 3) = 24.
    EXPECT_EQ(StagePixel(*director, 46, 27), TestImage::PixelValue(0, 1, 1));
    EXPECT_EQ(StagePixel(*director, 45, 26), director->GetBackground()->colorIndex);

    director->RemoveRenderer(&sprite);
    EXPECT_EQ(image->target, nullptr);  // the only holder lets go of the stage
    EXPECT_EQ(image->stops, 1);
}

// Positions far off the stage (a script can ask for anything) wrap instead of overflowing and
// leave the stage alone.
TEST_F(SpriteTest, FarOffPositionsAreHarmless) {
    mSprite plain;
    plain.bounds = Rect{0, 0, 8, 8};
    mSpriteImage pictured;
    pictured.SetImage(NewImage(2, 16, 16, 40));
    pictured.SetOrigin(8, 8);
    director->AddRenderer(&plain);
    director->AddRenderer(&pictured);
    director->Present();
    // The casts give both list elements the same type; with two different pointer types the
    // element type could not be deduced.
    for (mSprite* s : {static_cast<mSprite*>(&plain), static_cast<mSprite*>(&pictured)}) {
        s->SetPosition(INT32_MAX, INT32_MIN, -1);
        // Wrapping brings the position back to (-2, -1), briefly on the stage again. The part of
        // either sprite visible there lies inside the {0, 0, 8, 8} they left, so it adds no other
        // dirty area.
        s->MoveBy(INT32_MAX, INT32_MAX, 0);
        s->SetPosition(INT32_MIN + 3, INT32_MAX - 2, -1);
    }
    // Only the places they left are dirty; drawing them touches nothing outside the stage.
    EXPECT_EQ(DirtyRects(*director), (std::vector<Rect>{{0, 0, 8, 8}}));
    director->Update();
    director->RemoveRenderer(&plain);
    director->RemoveRenderer(&pictured);
}

// One row of the timing table. The elapsed time must be at least the sprite's period, because the
// test subtracts period - 1 from it in unsigned arithmetic.
struct StepCase {
    const char* name;
    bool catchUp;
    uint32_t speed;
    uint32_t elapsed;  // since attach
    int32_t frames;    // advanced by one tick
    uint32_t period;   // afterwards
};

TEST_F(SpriteTest, TicksStepFramesWithAndWithoutCatchUp) {
    // In the late rows the first step was due at 40 ms, so a tick at 140 ms is 100 ms late.
    // Without catch-up that is one step and a full period again. With it, the steps due at 40, 80
    // and 120 are all made, and the period shrinks to 20 so that the next one falls at 160, back
    // on the original beat.
    const StepCase cases[] = {
        {"on time", false, 100, 40, 1, 40},
        {"late, no catch-up", false, 100, 140, 1, 40},
        {"late, catching up", true, 100, 140, 3, 20},
        {"on time, catching up", true, 100, 40, 1, 40},
        {"half speed", false, 50, 80, 1, 80},
        {"double speed", false, 200, 20, 1, 20},
    };
    for (const StepCase& c : cases) {
        SCOPED_TRACE(c.name);
        TestImage* image = NewImage(10, 8, 8, 40);
        mSpriteImage sprite;
        sprite.SetImage(image);
        sprite.SetCatchUp(c.catchUp);
        sprite.SetSpeed(c.speed);
        director->AddRenderer(&sprite);
        EXPECT_EQ(sprite.period, 40u * 100u / c.speed);
        // A tick one millisecond before the period ends must not step. The second advance then
        // makes up the rest, for example 39 + 101 = 140.
        const uint32_t early = sprite.period - 1;
        headless::AdvanceClock(early);
        director->Tick();
        EXPECT_EQ(sprite.frame, 0);
        headless::AdvanceClock(c.elapsed - early);
        director->Tick();
        EXPECT_EQ(sprite.frame, c.frames);
        EXPECT_EQ(image->frameInfo.currentFrame, c.frames);
        EXPECT_EQ(sprite.period, c.period);
        director->RemoveRenderer(&sprite);
    }
}

TEST_F(SpriteTest, WithoutLoopTheSpriteStopsOnTheLastFrame) {
    TestImage* image = NewImage(10, 8, 8, 40);
    mSpriteImage sprite;
    sprite.SetImage(image);
    sprite.SetLoop(false);
    director->AddRenderer(&sprite);
    // Nine steps reach frame 9, the last of ten. The remaining three rounds must leave the sprite
    // there, with period 0 so that it is no longer due.
    for (int i = 0; i < 12; ++i) {
        headless::AdvanceClock(40);
        director->Update();
    }
    EXPECT_EQ(sprite.frame, 9);
    EXPECT_EQ(sprite.period, 0u);
    const size_t seeks = image->seeks.size();
    headless::AdvanceClock(1000);
    EXPECT_EQ(director->Update(), 0u);
    EXPECT_EQ(image->seeks.size(), seeks);
    EXPECT_EQ(image->frameInfo.currentFrame, 9);

    // With the loop flag the frame after the last is frame 0.
    sprite.SetLoop(true);
    // Stopping left the period at 0, and setting the loop flag is not relied on to restore it, so
    // the test does that itself.
    sprite.period = 40;
    headless::AdvanceClock(40);
    director->Update();
    EXPECT_EQ(sprite.frame, 0);
    director->RemoveRenderer(&sprite);
}

TEST_F(SpriteTest, ZeroDelayEndsTheCatchUp) {
    TestImage* image = NewImage(5, 8, 8, 0);
    mSpriteImage sprite;
    sprite.SetImage(image);
    sprite.SetCatchUp(true);
    // Called directly, without a stage. A period of 0 takes nothing off the 100 ms of lateness, so
    // catching up must end after one step or it would never finish.
    sprite.OnTick(100);
    EXPECT_EQ(sprite.frame, 1);
    EXPECT_EQ(sprite.period, 0u);
}

TEST_F(SpriteTest, SharedImageIsSoughtToEachSpritesFrame) {
    TestImage* image = NewImage(10, 12, 12, 40);
    mSpriteImage a, b;
    a.SetImage(image);
    b.SetImage(image);
    EXPECT_EQ(image->useCount, 2);
    // The image has a single current frame, so each sprite has to seek it to its own frame before
    // drawing. Otherwise both would show whichever frame was sought last.
    a.frame = 3;
    b.frame = 7;
    a.SetPosition(10, 10, 1);
    b.SetPosition(100, 60, 2);
    director->AddRenderer(&a);
    director->AddRenderer(&b);
    director->Update();
    // Image pixel (5, 5) in both cases: frame 3 gives 20 + (15 + 5 + 15) = 55 and frame 7 gives 20
    // + (35 + 5 + 15) = 75, so a mix-up of frames shows.
    EXPECT_EQ(StagePixel(*director, 15, 15), TestImage::PixelValue(3, 5, 5));
    EXPECT_EQ(StagePixel(*director, 105, 65), TestImage::PixelValue(7, 5, 5));
    // Present also went to the window.
    const ColorEntry* colors = director->GetColorTable();
    EXPECT_EQ(headless::WindowPixels(director->GetWindow()).At(105, 65),
              stage_test::Rgb(colors[TestImage::PixelValue(7, 5, 5)]));

    // One sprite detached: the other still draws into the stage.
    director->RemoveRenderer(&a);
    // The target is cleared when the detaching sprite is the image's sole holder; here b still
    // needs it.
    EXPECT_EQ(image->target, director.get());
    director->RemoveRenderer(&b);
    EXPECT_EQ(image->target, director.get());  // a still holds the image
    b.SetImage(nullptr);
    EXPECT_EQ(image->useCount, 1);
}

TEST_F(SpriteTest, StandingStillInvalidatesOnlyTheChangedRectangle) {
    TestImage* image = NewImage(10, 20, 20, 40);
    image->changed = Rect{2, 3, 6, 9};
    mSpriteImage sprite;
    sprite.SetImage(image);
    sprite.SetPosition(101, 50, 1);
    director->AddRenderer(&sprite);
    director->Present();

    headless::AdvanceClock(40);
    director->Tick();
    // The changed part {2, 3, 6, 9} lies at x 103 to 107 on the stage. Horizontally the dirty
    // rectangle is widened to multiples of 4, giving 100 to 108, while the rows stay exact.
    EXPECT_EQ(DirtyRects(*director), (std::vector<Rect>{{100, 53, 108, 59}}));

    director->Present();
    sprite.SetPosition(111, 50, -1);
    // The old place (101 to 121) and the new one (111 to 131) overlap and are listed as one
    // rectangle, widened from 101..131 to 100..132.
    EXPECT_EQ(DirtyRects(*director), (std::vector<Rect>{{100, 50, 132, 70}}));

    // Hidden, it neither draws nor invalidates when it moves.
    director->Present();
    sprite.Hide();
    director->Present();
    sprite.SetPosition(20, 20, -1);
    EXPECT_TRUE(DirtyRects(*director).empty());
    EXPECT_EQ(sprite.bounds, (Rect{20, 20, 40, 40}));
    director->RemoveRenderer(&sprite);
}

// An 8 x 6 animation of index 50 whose frames 1, 2 and 3 paint rows 1, 3 and 5 with indices
// 61, 63 and 65: each frame changes rows the others leave alone.
std::vector<uint8_t> RowByRowFlic() {
    // Every index gets a colour of its own, so comparing window colours tells the indices apart.
    std::vector<uint8_t> rgb;
    for (int i = 0; i < 256; ++i) {
        rgb.insert(rgb.end(), {static_cast<uint8_t>(i), static_cast<uint8_t>(255 - i), 7});
    }
    flictest::FlicFile file;
    file.width = 8;
    file.height = 6;
    file.speed = 30;
    file.frames = {
        {flictest::Color256(0, rgb), flictest::RunLengthOf(std::vector<uint8_t>(48, 50), 8, 6)},
        {flictest::FillRow(1, 61, 8)},
        {flictest::FillRow(3, 63, 8)},
        {flictest::FillRow(5, 65, 8)},
        {},
        {}};
    return flictest::Build(file);
}

TEST_F(SpriteTest, CatchingUpRedrawsWhatEverySteppedFrameChanged) {
    const std::vector<uint8_t> bytes = RowByRowFlic();
    auto* image = new mImageFlic;
    ASSERT_TRUE(image->OpenMemory(bytes.data(), static_cast<int32_t>(bytes.size())));
    mSpriteImage sprite;
    sprite.SetImage(image);
    // bytes is declared before the sprite, so it is still there when the sprite goes and destroys
    // the image.
    sprite.SetTransparent(false);
    sprite.SetCatchUp(true);
    sprite.SetPosition(40, 20, 1);
    director->AddRenderer(&sprite);
    director->Update();
    ASSERT_EQ(sprite.period, 30u);

    // 60 ms late: frames 1, 2 and 3 in one tick.
    headless::AdvanceClock(90);
    director->Update();
    ASSERT_EQ(sprite.frame, 3);
    const headless::Framebuffer shown = headless::WindowPixels(director->GetWindow());
    const ColorEntry* colors = director->GetColorTable();
    for (int row = 0; row < 6; ++row) {
        // Each seek replaces the image's changed rectangle, so the sprite has to gather those of
        // all three steps. With only the last one, row 5 would be right while rows 1 and 3 still
        // showed 50.
        const uint8_t want = row == 1 ? 61 : row == 3 ? 63 : row == 5 ? 65 : 50;
        for (int column = 0; column < 8; ++column) {
            SCOPED_TRACE("row " + std::to_string(row) + ", column " + std::to_string(column));
            EXPECT_EQ(StagePixel(*director, 40 + column, 20 + row), want);
            EXPECT_EQ(shown.At(40 + column, 20 + row), stage_test::Rgb(colors[want]));
        }
    }
    director->RemoveRenderer(&sprite);
}

TEST_F(SpriteTest, ImagePaletteIsHandedToTheStageUnlessRemapped) {
    TestImage* image = NewImage(3, 8, 8, 40);
    // A further Open finds the type tag set and returns false without touching frameInfo, so the
    // flag set below survives SetImage.
    image->Open();
    image->frameInfo.paletteChanged = 1;
    mSpriteImage sprite;
    sprite.SetImage(image);
    director->AddRenderer(&sprite);
    const ColorEntry* table = director->GetColorTable();
    for (int i = 0; i < 256; ++i) {
        ASSERT_EQ(stage_test::Rgb(table[i]), stage_test::Rgb(image->palette[i])) << i;
    }
    EXPECT_GE(image->matches, 1);  // the stage palette changed: the image rematched
    director->RemoveRenderer(&sprite);

    // Remapped, the image keeps its colours to itself.
    headless::Reset();
    director = std::make_unique<mDirector>(MakeWindow(64, 64), 50);
    TestImage* remapped = NewImage(3, 8, 8, 40);
    remapped->Open();
    remapped->frameInfo.paletteChanged = 1;
    remapped->SetRemap(true);
    mSpriteImage other;
    other.SetImage(remapped);
    director->AddRenderer(&other);
    // Entry 100 stays black; had the palette been handed over, it would be (100, 155, 50).
    EXPECT_EQ(stage_test::Rgb(director->GetColorTable()[100]), 0u);
    director->RemoveRenderer(&other);
}

TEST_F(SpriteTest, PausedSpriteIsDrawnButDoesNotAdvance) {
    TestImage* image = NewImage(10, 8, 8, 40);
    mSpriteImage sprite;
    sprite.SetImage(image);
    sprite.Pause();
    EXPECT_EQ(image->pauses, 1);
    sprite.SetPosition(30, 30, 1);
    director->AddRenderer(&sprite);
    EXPECT_TRUE(image->plays.empty());  // paused sprites are not started on attach
    EXPECT_EQ(StagePixel(*director, 31, 31), TestImage::PixelValue(0, 1, 1));
    headless::AdvanceClock(200);
    director->Update();
    EXPECT_EQ(sprite.frame, 0);
    sprite.Resume();
    // Resume asks for a play count of 1, whereas attaching an unpaused sprite asks for 0.
    EXPECT_EQ(image->plays, (std::vector<int>{1}));
    headless::AdvanceClock(40);
    director->Update();
    EXPECT_EQ(sprite.frame, 1);
    director->RemoveRenderer(&sprite);
}

TEST_F(SpriteTest, DestroyingTheLastHolderDestroysTheImage) {
    bool destroyed = false;
    // Reports its own destruction through a flag outside the object, since the image cannot be
    // examined once it is gone.
    struct Watched : TestImage {
        explicit Watched(bool* watch) : TestImage(2, 4, 4, 40), flag(watch) {}
        ~Watched() override { *flag = true; }
        bool* flag;
    };
    auto* image = new Watched(&destroyed);
    {
        mSpriteImage sprite;
        sprite.SetImage(image);
        // Letting go of the old image before taking the new one would drop the count to 0 and
        // destroy the very image being set.
        sprite.SetImage(image);  // the same image again keeps it alive
        EXPECT_EQ(image->useCount, 1);
        director->AddRenderer(&sprite);
        EXPECT_EQ(director->useCount, 1);  // the image holds the stage
    }
    // The sprite went out of scope while still attached, without RemoveRenderer. Its destruction
    // alone must release the image, which in turn lets go of the stage.
    EXPECT_TRUE(destroyed);
    EXPECT_EQ(director->useCount, 0);
    EXPECT_TRUE(headless::Reports().empty());
}

}  // namespace
