// The headless display's own parts: its palette display, the monitors and what they show,
// its failure injection.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "platform/headless/headless.h"
#include "platform/platform.h"
#include "tests/platform/display_fixture.h"

namespace {

using headless::DisplayKind;
using namespace display_test;

// Checks the simulated display by drawing 8-bit sections into windows and reading the results back
// as 0xRRGGBB pixels. On the palette display a colour passes from section index through the
// selected palette to a hardware slot, so tests choose the display first, then select and realize
// a palette before copying. All windows share that hardware palette, and a later realization can
// recolour pixels already drawn. The monitor tests replace the monitor list and compare the
// desktop's bounds and the composed picture of each monitor. The fixture's reset keeps these
// settings from reaching the next test.
TEST_F(DisplayTest, WindowStartsBlackAtItsClientSize) {
    for (DisplayKind kind : {DisplayKind::TrueColor, DisplayKind::Palette8Static20}) {
        headless::SetDisplay(kind, 800, 600);
        platform::Window* window = MakeWindow(7, 3);
        const headless::Framebuffer frame = headless::WindowPixels(window);
        EXPECT_EQ(frame.width, 7);
        EXPECT_EQ(frame.height, 3);
        // Seven by three makes 21 pixels, and all must be black before anything is drawn.
        EXPECT_EQ(frame.pixels, std::vector<uint32_t>(21, 0u));
        int width = 0;
        int height = 0;
        platform::GetDesktopSize(&width, &height);
        EXPECT_EQ(width, 800);
        EXPECT_EQ(height, 600);
    }
}

// The identity palette: index i lands in hardware slot i, and animating an entry recolours
// what is already on screen.
TEST_F(DisplayTest, PaletteDisplayShowsIdentityPaletteAndAnimatesInPlace) {
    headless::SetDisplay(DisplayKind::Palette8Static20, 640, 480);
    // Black in several entries, as a stage starts: only the index tells them apart.
    std::vector<ColorEntry> own = TellingTable();
    // Entries 100 to 109 now share one colour. A display that matched by colour alone would merge
    // them, and the animation below could then not change 100, 101 and 102 separately.
    std::fill(own.begin() + 100, own.begin() + 110, ColorEntry{0, 0, 0, 0});
    const std::vector<PaletteEntry> entries = IdentityPalette(own);
    std::vector<ColorEntry> table(256);
    for (int i = 0; i < 256; ++i) {
        // The section's table repeats the palette colour for colour, with the fields swapped
        // because ColorEntry starts with blue and PaletteEntry with red. Index i therefore means
        // the same colour on both sides.
        table[i] = ColorEntry{entries[i].blue, entries[i].green, entries[i].red, 0};
    }
    platform::Window* window = MakeWindow(256, 1);
    SectionFixture source(256, 1, table.data());
    for (int x = 0; x < 256; ++x) {
        source.At(x, 0) = static_cast<uint8_t>(x);
    }
    platform::Palette* palette = platform::CreateLogicalPalette(entries.data(), 256);
    platform::DrawContext* dc = platform::GetWindowContext(window);
    EXPECT_EQ(platform::SelectPalette(dc, palette, false), nullptr);
    // The result counts the slots filled: 256 less the 20 static ones.
    EXPECT_EQ(platform::RealizePalette(dc), 236u);
    EXPECT_EQ(platform::RealizePalette(dc), 0u);  // already the foreground palette
    // The copy comes after the realization, so the indices are drawn through the new palette and
    // not the default one.
    ASSERT_TRUE(platform::CopyRect(dc, 0, 0, 256, 1, source.context, 0, 0));
    platform::ReleaseWindowContext(window, dc);

    PaletteEntry hardware[256];
    headless::SystemPalette(hardware);
    headless::Framebuffer frame = headless::WindowPixels(window);
    for (int i = 0; i < 256; ++i) {
        EXPECT_EQ(frame.At(i, 0), Rgb(entries[i])) << i;
        // Comparing the hardware table as well as the pixels shows that entry i sits in slot i,
        // not merely that its colour turned up somewhere.
        EXPECT_EQ(Rgb(hardware[i]), Rgb(entries[i])) << i;
    }
    EXPECT_EQ(frame.At(3, 0), 0x808000u);    // a static colour
    EXPECT_EQ(frame.At(255, 0), 0xFFFFFFu);  // white at the top end

    const PaletteEntry animated[3] = {{1, 2, 3, platform::kPaletteReserved},
                                      {4, 5, 6, platform::kPaletteReserved},
                                      {7, 8, 9, platform::kPaletteReserved}};
    // Replaces entries 100 to 102. Nothing is copied afterwards, so the new colours can appear
    // only because the window's pixels still refer to hardware slots.
    platform::AnimatePalette(palette, 100, 3, animated);
    platform::AnimatePalette(palette, 5, 1, animated);  // a static entry: not reserved, ignored
    // The framebuffer is a snapshot with colours already resolved, so it has to be fetched again
    // to see the animation.
    frame = headless::WindowPixels(window);
    EXPECT_EQ(frame.At(99, 0), Rgb(entries[99]));
    EXPECT_EQ(frame.At(100, 0), 0x010203u);
    EXPECT_EQ(frame.At(101, 0), 0x040506u);
    EXPECT_EQ(frame.At(102, 0), 0x070809u);
    // Entry 103 was as black as its three animated neighbours and must stay black, which checks
    // the upper end of the range; entry 99 checks the lower.
    EXPECT_EQ(frame.At(103, 0), Rgb(entries[103]));
    EXPECT_EQ(frame.At(5, 0), 0x800080u);

    platform::DeletePalette(palette);
    EXPECT_EQ(headless::LiveDisplayObjects().palettes, 0);
}

// One hardware palette for all windows: the foreground palette takes the slots, and a window
// drawn through another palette shows the newcomer's colours until its own is realized again.
TEST_F(DisplayTest, ForegroundPaletteOwnsTheHardware) {
    headless::SetDisplay(DisplayKind::Palette8Static20, 640, 480);
    // Blue comes first, so this is red 200, shown as 0xC80000.
    std::vector<ColorEntry> reds(256, ColorEntry{0, 0, 200, 0});
    std::vector<ColorEntry> greens(256, ColorEntry{0, 200, 0, 0});
    const std::vector<PaletteEntry> redEntries = IdentityPalette(reds);
    const std::vector<PaletteEntry> greenEntries = IdentityPalette(greens);
    platform::Palette* red = platform::CreateLogicalPalette(redEntries.data(), 256);
    platform::Palette* green = platform::CreateLogicalPalette(greenEntries.data(), 256);
    platform::Window* window = MakeWindow(1, 1);
    std::vector<ColorEntry> table(256);
    for (int i = 0; i < 256; ++i) {
        table[i] = ColorEntry{redEntries[i].blue, redEntries[i].green, redEntries[i].red, 0};
    }
    SectionFixture source(1, 1, table.data());
    // Index 50 lies in the middle range, where the two palettes differ, so its slot changes owner
    // below.
    source.At(0, 0) = 50;

    platform::DrawContext* dc = platform::GetWindowContext(window);
    platform::SelectPalette(dc, red, false);
    platform::RealizePalette(dc);
    platform::CopyRect(dc, 0, 0, 1, 1, source.context, 0, 0);
    EXPECT_EQ(headless::WindowPixels(window).At(0, 0), 0xC80000u);

    platform::DrawContext* screen = platform::GetScreenContext();
    platform::SelectPalette(screen, green, false);
    // Realizing through the screen context replaces the middle 236 slots for every window. The
    // pixel drawn through the red palette still refers to slot 50, which now holds green.
    EXPECT_EQ(platform::RealizePalette(screen), 236u);
    EXPECT_EQ(headless::WindowPixels(window).At(0, 0), 0x00C800u);
    // All 236 slots are written again, as green had taken them, and the old pixel turns red
    // without a new copy.
    EXPECT_EQ(platform::RealizePalette(dc), 236u);  // back in the foreground, no redraw
    EXPECT_EQ(headless::WindowPixels(window).At(0, 0), 0xC80000u);

    // A deleted palette leaves its contexts with the default one.
    platform::DeletePalette(red);
    platform::CopyRect(dc, 0, 0, 1, 1, source.context, 0, 0);
    // Red 200 is 55 away from the static red 0xFF0000 and 72 from the dark red 0x800000, so the
    // brighter one wins.
    EXPECT_EQ(headless::WindowPixels(window).At(0, 0), 0xFF0000u);  // nearest static colour
    // A null return shows that deleting the palette had already detached it from dc, which was
    // still holding it.
    EXPECT_EQ(platform::SelectPalette(dc, nullptr, false), nullptr);
    platform::ReleaseWindowContext(window, dc);
    // Here green is deselected before it is deleted, the opposite order to red, and both must
    // leave no palette behind.
    platform::SelectPalette(screen, nullptr, false);
    platform::ReleaseScreenContext(screen);
    platform::DeletePalette(green);
    const headless::DisplayObjects live = headless::LiveDisplayObjects();
    EXPECT_EQ(live.palettes + live.windowContexts + live.screenContexts, 0);
}

// A fresh window context has the default palette: colours go to the nearest static colour,
// which is what a caller sees that forgets to select its palette.
TEST_F(DisplayTest, PaletteDisplayWithoutSelectedPaletteUsesStaticColors) {
    headless::SetDisplay(DisplayKind::Palette8Static20, 640, 480);
    std::vector<ColorEntry> table(256, ColorEntry{0, 0, 0, 0});
    // The order is blue, green, red: this is red 250 with a little green and blue, and it goes to
    // 0xFF0000.
    table[1] = ColorEntry{10, 10, 250, 0};    // near red
    // Red and green 190 and blue 200 lie within 8 of the static grey's 192 in each part, so the
    // pixel shows 0xC0C0C0.
    table[2] = ColorEntry{200, 190, 190, 0};  // near the light grey
    platform::Window* window = MakeWindow(3, 1);
    SectionFixture source(3, 1, table.data());
    source.At(1, 0) = 1;
    source.At(2, 0) = 2;
    platform::DrawContext* dc = platform::GetWindowContext(window);
    platform::CopyRect(dc, 0, 0, 3, 1, source.context, 0, 0);
    platform::ReleaseWindowContext(window, dc);
    const headless::Framebuffer frame = headless::WindowPixels(window);
    EXPECT_EQ(frame.At(0, 0), 0x000000u);
    EXPECT_EQ(frame.At(1, 0), 0xFF0000u);
    EXPECT_EQ(frame.At(2, 0), 0xC0C0C0u);
}

// A palette without flags shares static colours and puts the others into free slots in order.
TEST_F(DisplayTest, RealizationCollapsesOntoStaticColorsAndFillsFreeSlots) {
    headless::SetDisplay(DisplayKind::Palette8Static20, 640, 480);
    // White shares the static slot 255. The first (9, 9, 9) takes slot 10, the second shares it,
    // and the last must take slot 11 of its own because of its flag.
    const PaletteEntry entries[4] = {
        {255, 255, 255, 0}, {9, 9, 9, 0}, {9, 9, 9, 0}, {9, 9, 9, platform::kPaletteNoCollapse}};
    platform::Palette* palette = platform::CreateLogicalPalette(entries, 4);
    platform::DrawContext* screen = platform::GetScreenContext();
    platform::SelectPalette(screen, palette, false);
    EXPECT_EQ(platform::RealizePalette(screen), 2u);  // (9, 9, 9) once, and its no-collapse twin
    platform::ReleaseScreenContext(screen);

    PaletteEntry hardware[256];
    headless::SystemPalette(hardware);
    // The lower static colours end at slot 9, so filling starts at 10. Slot 12 is still black,
    // which shows that no third slot was used.
    EXPECT_EQ(Rgb(hardware[10]), 0x090909u);
    EXPECT_EQ(Rgb(hardware[11]), 0x090909u);
    EXPECT_EQ(Rgb(hardware[12]), 0u);
    EXPECT_EQ(Rgb(hardware[255]), 0xFFFFFFu);
    platform::DeletePalette(palette);
}

// The failure injection a test asks for: the next section, the next memory context.
TEST_F(DisplayTest, InjectedFailuresRefuseTheNextSectionAndContext) {
    BitmapInfoHeader header = Header(33, 2);
    uint8_t* pixels = nullptr;
    headless::FailNextSection();
    EXPECT_EQ(platform::CreateSection(&header, nullptr, &pixels), nullptr);
    // The failed call leaves the caller's pointer null, so it cannot be taken for usable pixels.
    EXPECT_EQ(pixels, nullptr);
    headless::FailNextMemoryContext();
    EXPECT_EQ(platform::CreateMemoryContext(), nullptr);
    // The injected failure is used up by one call, and the next one succeeds without any reset.
    platform::DrawContext* again = platform::CreateMemoryContext();
    EXPECT_NE(again, nullptr);
    platform::DeleteMemoryContext(again);
}

TEST_F(DisplayTest, CapsDescribeEachDisplay) {
    platform::DisplayCaps caps = platform::GetDisplayCaps();
    // The reset in SetUp leaves the true-colour display, which has no palette and reports -1
    // colours.
    EXPECT_FALSE(caps.hasPalette);
    EXPECT_EQ(caps.numColors, -1);
    headless::SetDisplay(DisplayKind::Palette8Static20, 1024, 768);
    caps = platform::GetDisplayCaps();
    EXPECT_TRUE(caps.hasPalette);
    EXPECT_EQ(caps.numColors, 20);
    EXPECT_EQ(caps.systemPaletteUse, platform::kSystemPaletteStatic);
    EXPECT_EQ(caps.bitsPerPixel, 8);
    // Overrides only the reported number of colours, so a test can have a palette display give the
    // answer of a true-colour one.
    headless::SetNumColorsAnswer(-1);
    EXPECT_EQ(platform::GetDisplayCaps().numColors, -1);
}

}  // namespace

// ---- Monitors ---------------------------------------------------------------------------

bool SameRect(const Rect& a, const Rect& b) {
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

// The desktop is the smallest rectangle around the monitors and may start at negative coordinates
// or include gaps that no monitor covers.
TEST_F(DisplayTest, DesktopIsTheRectangleAroundEveryMonitor) {
    struct Case {
        const char* name;
        std::vector<Rect> monitors;
        Rect desktop;
    };
    // In the overhanging case the top comes from the second monitor's -768, the right side from
    // its 1124, and the left and bottom from the primary's 0 and 600. The empty rectangle {5, 5,
    // 5, 2} gets its right and bottom raised to one past its left and top. Coordinates beyond
    // 16384 in either direction are cut to that limit.
    const Case cases[] = {
        {"one", {{0, 0, 1024, 768}}, {0, 0, 1024, 768}},
        {"second left of the primary",
         {{0, 0, 1920, 1080}, {-1280, 0, 0, 1024}},
         {-1280, 0, 1920, 1080}},
        {"second above, overhanging",
         {{0, 0, 800, 600}, {100, -768, 1124, 0}},
         {0, -768, 1124, 600}},
        {"second right and below, with a gap",
         {{0, 0, 800, 600}, {1000, 700, 1640, 1180}},
         {0, 0, 1640, 1180}},
        {"three around the primary",
         {{0, 0, 100, 100}, {-50, 0, 0, 80}, {100, -20, 160, 40}, {0, 100, 100, 130}},
         {-50, -20, 160, 130}},
        {"none: the default monitor", {}, {0, 0, 1920, 1080}},
        {"empty sides grow to one pixel", {{5, 5, 5, 2}}, {5, 5, 6, 6}},
        {"coordinates clamped", {{-20000, 0, 100, 20000}}, {-16384, 0, 100, 16384}},
    };
    for (const Case& c : cases) {
        // Each call replaces the whole list, so the cases do not add up.
        headless::SetMonitors(c.monitors);
        const Rect desktop = platform::GetDesktopRect();
        EXPECT_TRUE(SameRect(desktop, c.desktop))
            << c.name << ": " << desktop.left << "," << desktop.top << " - " << desktop.right << ","
            << desktop.bottom;
        int width = 0;
        int height = 0;
        platform::GetDesktopSize(&width, &height);
        // The size is a distance, not the right edge: from -1280 to 1920 is 3200.
        EXPECT_EQ(width, c.desktop.right - c.desktop.left) << c.name;
        EXPECT_EQ(height, c.desktop.bottom - c.desktop.top) << c.name;
        // An empty list still yields one monitor, the default.
        EXPECT_EQ(headless::Monitors().size(), std::max<size_t>(c.monitors.size(), 1)) << c.name;
    }
    // The display's size is one monitor again.
    headless::SetDisplay(DisplayKind::TrueColor, 640, 480);
    EXPECT_TRUE(SameRect(platform::GetDesktopRect(), Rect{0, 0, 640, 480}));
    ASSERT_EQ(headless::Monitors().size(), 1u);
}

// The primary monitor is the first one given, whatever lies around it; its DPI is the
// display's, kept through a change of monitors or display kind until Reset.
TEST_F(DisplayTest, PrimaryMonitorIsTheFirstAtTheDisplaysDpi) {
    const auto expectPrimary = [](int width, int height, int dpi) {
        const platform::MonitorInfo primary = platform::GetPrimaryMonitor();
        EXPECT_EQ(primary.width, width);
        EXPECT_EQ(primary.height, height);
        EXPECT_EQ(primary.dpi, dpi);
    };
    expectPrimary(1920, 1080, 96);
    // The second monitor is larger and lies to the left and above, yet neither size nor position
    // makes it the primary.
    headless::SetMonitors({{0, 0, 1920, 1080}, {-3840, -1080, 0, 1080}});
    expectPrimary(1920, 1080, 96);
    // The DPI is set before the monitors and the display kind change, so the next two checks show
    // that it survives both.
    headless::SetDpi(144);
    headless::SetMonitors({{0, 0, 3840, 2160}, {3840, 0, 5760, 1080}});
    expectPrimary(3840, 2160, 144);
    headless::SetDisplay(DisplayKind::Palette8Static20, 800, 600);
    expectPrimary(800, 600, 144);
    headless::SetDpi(0);
    // A DPI of 0 is raised to 1, so a scale worked out from it is never zero.
    expectPrimary(800, 600, 1);
    headless::Reset();
    expectPrimary(1920, 1080, 96);
}

// Two monitors, the second left of and above the primary. A window straddles both; a later
// one lies over it; hidden and child windows show nothing of their own.
TEST_F(DisplayTest, MonitorsShowTheVisibleTopLevelWindowsAtTheirPlaces) {
    // The second monitor is three by three pixels and covers x from -3 to -1 and y from -1 to 1.
    // Desktop row 0 is therefore its middle row but the first monitor's top row.
    headless::SetMonitors({{0, 0, 4, 2}, {-3, -1, 0, 2}});
    const std::vector<ColorEntry> table = TellingTable();
    auto open = [](int x, int y, int width, int height, uint32_t style, platform::Window* parent) {
        return platform::CreateAppWindow(platform::ProgramModule(), "Plain", "", style, 0, x, y,
                                         width, height, parent);
    };
    // Fills the window's single row with one index. The section is destroyed when the lambda
    // returns, so what the monitors show later comes from the window's own pixels.
    auto paint = [&table](platform::Window* window, int width, uint8_t index) {
        SectionFixture source(width, 1, table.data());
        for (int x = 0; x < width; ++x) {
            source.At(x, 0) = index;
        }
        platform::DrawContext* dc = platform::GetWindowContext(window);
        platform::CopyRect(dc, 0, 0, width, 1, source.context, 0, 0);
        platform::ReleaseWindowContext(window, dc);
    };
    const uint32_t visible = platform::kStylePopup | platform::kStyleVisible;
    // Covers x from -2 to 1 in row 0: two pixels on each monitor.
    platform::Window* straddling = open(-2, 0, 4, 1, visible, nullptr);
    paint(straddling, 4, 30);
    // Covers x = 1 and 2, hiding the last pixel of the first window. The first monitor's top row
    // thus reads a, b, b, desktop.
    platform::Window* over = open(1, 0, 2, 1, visible, nullptr);
    paint(over, 2, 60);
    // Would fill row 1 of both monitors if it were shown; it lacks the visible style, so that row
    // must keep the desktop colour.
    platform::Window* hidden = open(-3, 1, 7, 1, platform::kStylePopup, nullptr);
    paint(hidden, 7, 90);
    // Its colour, index 120, appears in neither expected picture: the parent's pixels show where
    // the child lies.
    platform::Window* child =
        open(0, 0, 1, 1, platform::kStyleChild | platform::kStyleVisible, straddling);
    paint(child, 1, 120);
    ASSERT_TRUE(straddling && over && hidden && child);

    const uint32_t d = headless::kDesktopColor;
    const uint32_t a = Rgb(Telling(30));
    const uint32_t b = Rgb(Telling(60));
    struct Case {
        size_t monitor;
        std::vector<uint32_t> pixels;  // row by row
    };
    const Case cases[] = {
        {0,
         {a, b, b, d,  //
          d, d, d, d}},
        {1,
         {d, d, d,  //
          d, a, a,  //
          d, d, d}},
    };
    for (const Case& c : cases) {
        const headless::Framebuffer shown = headless::MonitorPixels(c.monitor);
        // Sizes are taken from the monitor's own rectangle, as the two monitors differ in shape.
        const Rect m = headless::Monitors()[c.monitor];
        EXPECT_EQ(shown.width, m.right - m.left) << "monitor " << c.monitor;
        EXPECT_EQ(shown.height, m.bottom - m.top) << "monitor " << c.monitor;
        EXPECT_EQ(shown.pixels, c.pixels) << "monitor " << c.monitor;
    }
    // Index 2 is one past the last monitor and gives an empty picture.
    EXPECT_TRUE(headless::MonitorPixels(2).pixels.empty());
    platform::DestroyAppWindow(over);
    // The straddling window is not painted again, so its covered pixel must have been kept while
    // the other window lay over it.
    EXPECT_EQ(headless::MonitorPixels(0).At(1, 0), a) << "a destroyed window leaves";
}
