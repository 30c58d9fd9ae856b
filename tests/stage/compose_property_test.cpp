// Whatever sequence of moves, restacks, hides and frame steps happens, the presented window
// must equal a composition of every renderer from scratch.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include "stage/director.h"
#include "stage/render_solid.h"
#include "stage/sprite_image.h"
#include "tests/stage/stage_test_support.h"

namespace {

using stage_test::MakeWindow;
using stage_test::Rgb;
using stage_test::StagePixel;
using stage_test::TestImage;

// A rectangle clipped to column 203 has its right edge rounded up to 204, one column past the
// stage.
constexpr int kWidth = 203;  // not a multiple of 4: rounded rectangles pass the right edge
constexpr int kHeight = 150;

// A rectangle whose pattern is fixed to its own corner, so a stale copy shows after a move.
class Block : public mRenderer {
  public:
    // Sets the inherited fields directly. No director is attached yet, so there is nothing to
    // invalidate; adding the block later brings it onto the stage.
    Block(uint8_t blockBase, int32_t blockDepth, Rect area) : base(blockBase) {
        depth = blockDepth;
        bounds = area;
        hitRect = area;
    }
    // Gives base to base + 8. A pixel 3 right of and 4 below the corner gives (3 + 8) % 9 = 2, so
    // base + 2. The point must lie inside bounds, since % of a negative sum would be negative and
    // fall below base.
    uint8_t Value(int32_t px, int32_t py) const {
        return static_cast<uint8_t>(base + ((px - bounds.left) + 2 * (py - bounds.top)) % 9);
    }
    // Writes straight into stage memory with no clipping of its own, so the director has to hand
    // over rectangles already cut to the stage and to bounds.
    void Draw(const Rect* rectangles, int count) override {
        for (int i = 0; i < count; ++i) {
            const Rect& r = rectangles[i];
            for (int32_t py = r.top; py < r.bottom; ++py) {
                for (int32_t px = r.left; px < r.right; ++px) {
                    director->format
                        .topRow[static_cast<ptrdiff_t>(py) * director->format.rowStep + px] =
                        Value(px, py);
                }
            }
        }
    }
    // The old area must be copied before bounds is overwritten. Both areas are marked: the old one
    // so that what lies below shows again, the new one so that the block is painted there.
    void MoveTo(const Rect& area) {
        const Rect old = bounds;
        bounds = area;
        hitRect = area;
        InvalidateArea(old);
        InvalidateArea(bounds);
    }
    uint8_t base;
};

// Refers to one renderer both through its base class and through its concrete type. Nothing here
// owns it: the fixture's blocks and sprites do, so an Item must not be used after those are
// cleared.
struct Item {
    mRenderer* renderer;
    Block* block;  // one of these two
    mSpriteImage* sprite;
    TestImage* image;
    uint64_t stamp;  // when it was added or last restacked
};

// Room for every rectangle the steps make; the saver's full-screen capacity; a list that
// overflows on nearly every step.
constexpr int32_t kRoomyCapacity = 4000;
constexpr int32_t kSaverCapacity = 200;
constexpr int32_t kTinyCapacity = 4;

// Runs the test for one display kind and one dirty list capacity. The items list mirrors what the
// director was given, and Reference paints from it without using the director's dirty list or
// display order.
class ComposeProperty
    : public ::testing::TestWithParam<std::tuple<headless::DisplayKind, int32_t>> {
  protected:
    // The display has to be chosen before the director exists, because the director creates its
    // palette at construction. The capacity is set before any renderer is added, since changing it
    // drops what is pending.
    void SetUp() override {
        headless::Reset();
        headless::SetDisplay(std::get<0>(GetParam()), 1024, 768);
        window = MakeWindow(kWidth, kHeight);
        director = std::make_unique<mDirector>(window, 50);
        director->SetRectCapacity(std::get<1>(GetParam()));
        ColorEntry table[256];
        // The second member is i itself, so no two entries of this table are equal even though the
        // first wraps: entry 100 gets 300 - 256 = 44 there.
        for (int i = 0; i < 256; ++i) {
            table[i] = ColorEntry{static_cast<uint8_t>(i * 3), static_cast<uint8_t>(i),
                                  static_cast<uint8_t>(255 - i), 0};
        }
        director->SetPaletteEntries(table, 0, 256);
        director->Update();
    }

    // Renderers leave the director while they are still alive; clearing the vectors first would
    // leave the display list pointing at destroyed objects.
    void TearDown() override {
        for (Item& item : items) {
            director->RemoveRenderer(item.renderer);
        }
        sprites.clear();
        blocks.clear();
        director.reset();
    }

    // The stamp is set before the copy goes into items, so whatever stamp the caller passed is
    // replaced.
    void Add(Item item) {
        item.stamp = ++clock;
        items.push_back(item);
        director->AddRenderer(item.renderer);
    }

    // The stage as painted from nothing: background, then every renderer by depth, equal
    // depths in the order they were added or restacked.
    std::vector<uint8_t> Reference() const {
        // The background is not among the items, so its colour fills the stage first. The items'
        // depths stay at 1 or more, which puts them above it.
        std::vector<uint8_t> stage(kWidth * kHeight,
                                   static_cast<uint8_t>(director->GetBackground()->colorIndex));
        std::vector<const Item*> order;
        for (const Item& item : items) {
            order.push_back(&item);
        }
        // Stamps are unique, so two different items never compare equal and the order is fully
        // determined.
        std::stable_sort(order.begin(), order.end(), [](const Item* a, const Item* b) {
            return a->renderer->depth != b->renderer->depth
                       ? a->renderer->depth < b->renderer->depth
                       : a->stamp < b->stamp;
        });
        // Later items simply overwrite earlier ones, so the highest depth ends up on top.
        for (const Item* item : order) {
            if (item->block != nullptr) {
                const Rect& r = item->block->bounds;
                // Clips to the stage with half-open bounds; a block wholly outside gives an empty
                // loop.
                for (int y = std::max(r.top, 0); y < std::min(r.bottom, kHeight); ++y) {
                    for (int x = std::max(r.left, 0); x < std::min(r.right, kWidth); ++x) {
                        stage[y * kWidth + x] = item->block->Value(x, y);
                    }
                }
                continue;
            }
            const mSpriteImage& s = *item->sprite;
            // A negative show count means the sprite is hidden and adds no pixels.
            if (s.showCount < 0) {
                continue;
            }
            // The sprite's position is where its origin lands: x = 10 with originX = -5 puts the
            // left edge at 15.
            const int left = s.x - s.originX;
            const int top = s.y - s.originY;
            for (int fy = 0; fy < item->image->height; ++fy) {
                for (int fx = 0; fx < item->image->width; ++fx) {
                    const int x = left + fx;
                    const int y = top + fy;
                    const uint8_t v = item->image->FramePixel(s.frame, fx, fy);
                    // Value 0 is transparent and keeps what was painted below. Parts of a frame
                    // outside the stage are skipped pixel by pixel.
                    if (x >= 0 && x < kWidth && y >= 0 && y < kHeight && v != 0) {
                        stage[y * kWidth + x] = v;
                    }
                }
            }
        }
        return stage;
    }

    // True when stage and window match the reference; reports the first difference.
    bool Matches(int step) {
        const std::vector<uint8_t> expected = Reference();
        const headless::Framebuffer shown = headless::WindowPixels(window);
        // The size comes first because the loops below read the window at each stage coordinate.
        if (shown.width != kWidth || shown.height != kHeight) {
            ADD_FAILURE() << "window is " << shown.width << " x " << shown.height;
            return false;
        }
        const ColorEntry* colors = director->GetColorTable();
        for (int y = 0; y < kHeight; ++y) {
            for (int x = 0; x < kWidth; ++x) {
                const uint8_t want = expected[y * kWidth + x];
                // The stage is compared by index and the window by colour, so a failure tells a
                // composing error from a presenting one.
                if (StagePixel(*director, x, y) != want || shown.At(x, y) != Rgb(colors[want])) {
                    ADD_FAILURE() << "at (" << x << ", " << y << ") after step " << step
                                  << ": stage " << int{StagePixel(*director, x, y)} << ", window "
                                  << shown.At(x, y) << ", expected " << int{want};
                    return false;
                }
            }
        }
        return true;
    }

    // The left edge runs from -20 to 222 and the top from -20 to 169, with sizes of 1 to 50 by 1
    // to 40. Rectangles are therefore never empty but may lie partly or wholly off the stage.
    Rect RandomRect() {
        const int32_t left = static_cast<int32_t>(random() % (kWidth + 40)) - 20;
        const int32_t top = static_cast<int32_t>(random() % (kHeight + 40)) - 20;
        return Rect{left, top, left + 1 + static_cast<int32_t>(random() % 50),
                    top + 1 + static_cast<int32_t>(random() % 40)};
    }

    platform::Window* window = nullptr;
    std::unique_ptr<mDirector> director;
    std::vector<std::unique_ptr<Block>> blocks;
    std::vector<std::unique_ptr<mSpriteImage>> sprites;
    std::vector<Item> items;
    uint64_t clock = 0;
    // The seed is fixed and each parameter pair gets a new fixture, so every run of the test
    // starts from the same generator state.
    std::mt19937 random{20261218};
};

TEST_P(ComposeProperty, PresentedWindowEqualsCompositionFromScratch) {
    for (int i = 0; i < 4; ++i) {
        // Depths come out as 1, 2, 3, 1, so the first and last block tie. Bases lie 10 apart and
        // patterns span 9 values, so no two blocks share an index.
        blocks.push_back(
            std::make_unique<Block>(static_cast<uint8_t>(100 + 10 * i), 1 + i % 3, RandomRect()));
        Add(Item{blocks.back().get(), blocks.back().get(), nullptr, nullptr, 0});
    }
    // Two images, each shared by two sprites, and one of its own.
    TestImage* shared[2] = {new TestImage(7, 23, 17, 30), new TestImage(5, 14, 14, 45)};
    for (int i = 0; i < 5; ++i) {
        TestImage* image = i < 4 ? shared[i % 2] : new TestImage(3, 31, 9, 70);
        image->SetTransparent(true);
        auto sprite = std::make_unique<mSpriteImage>();
        sprite->SetImage(image);
        sprite->frame = i % image->frameCount;  // each starts elsewhere in its animation
        sprite->SetCatchUp(i % 2 == 0);
        sprite->SetPosition(static_cast<int32_t>(random() % kWidth),
                            static_cast<int32_t>(random() % kHeight), 1 + i % 4);
        // Must come before the move below, which empties the local pointer. The sprite itself
        // stays at the same address, so the raw pointers in the item remain good.
        Add(Item{sprite.get(), nullptr, sprite.get(), image, 0});
        sprites.push_back(std::move(sprite));
    }
    director->Present();
    ASSERT_TRUE(Matches(-1));

    for (int step = 0; step < 250; ++step) {
        SCOPED_TRACE(testing::Message() << "step " << step);
        const int operations = 1 + static_cast<int>(random() % 4);
        for (int n = 0; n < operations; ++n) {
            // A reference, so that new stamps reach the list Reference reads.
            Item& item = items[random() % items.size()];
            const int what = static_cast<int>(random() % 4);
            if (item.block != nullptr) {
                if (what == 0) {
                    item.block->SetDepth(1 + static_cast<int32_t>(random() % 5));
                    // SetDepth restacks the block behind its equals even when the depth is
                    // unchanged, so the stamp is renewed unconditionally, unlike for sprites
                    // below.
                    item.stamp = ++clock;
                } else {
                    item.block->MoveTo(RandomRect());
                }
                continue;
            }
            mSpriteImage& s = *item.sprite;
            if (what == 0) {
                if (s.showCount < 0) {
                    s.Show();
                } else {
                    s.Hide();
                }
            } else if (what == 1) {
                s.SetOrigin(static_cast<int32_t>(random() % 20) - 5,
                            static_cast<int32_t>(random() % 20) - 5);
            } else {
                // About one move in four asks for a depth from 1 to 5; -1 leaves the depth alone.
                const int32_t newDepth =
                    random() % 4 == 0 ? 1 + static_cast<int32_t>(random() % 5) : -1;
                // Compared before SetPosition, which changes s.depth. Asking for the present depth
                // does not restack a sprite.
                if (newDepth > 0 && newDepth != s.depth) {
                    item.stamp = ++clock;
                }
                s.SetPosition(s.x + static_cast<int32_t>(random() % 41) - 20,
                              s.y + static_cast<int32_t>(random() % 41) - 20, newDepth);
            }
        }
        headless::AdvanceClock(static_cast<uint32_t>(random() % 80));
        director->Tick();
        director->CheckHits();
        director->Compose();
        // Looked at before Present, which empties the list. The smaller capacities are meant to
        // run full, so they are left out.
        if (director->RectCapacity() == kRoomyCapacity) {
            ASSERT_LT(director->RectsTaken(), director->RectCapacity()) << "room to spare";
        }
        director->Present();
        ASSERT_TRUE(Matches(step));
    }
}

// Two displays by three capacities give six runs, with names such as true_color_capacity_4000.
INSTANTIATE_TEST_SUITE_P(
    DisplaysAndCapacities, ComposeProperty,
    ::testing::Combine(::testing::Values(headless::DisplayKind::TrueColor,
                                         headless::DisplayKind::Palette8Static20),
                       ::testing::Values(kRoomyCapacity, kSaverCapacity, kTinyCapacity)),
    [](const ::testing::TestParamInfo<std::tuple<headless::DisplayKind, int32_t>>& p) {
        return std::string(std::get<0>(p.param) == headless::DisplayKind::TrueColor ? "true_color"
                                                                                    : "palette8") +
               "_capacity_" + std::to_string(std::get<1>(p.param));
    });

}  // namespace
