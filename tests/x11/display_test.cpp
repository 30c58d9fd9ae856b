// The backend's copy paths as the server shows them: 1:1 copies of changed rectangles and
// the preview's stretch, through shared memory and through plain transfers, on the 24 and
// 16-bit screens; exposures repainted from the window's frame; displays it cannot serve.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "backend_window.h"
#include "platform/platform.h"
#include "platform/x11/x11.h"
#include "x_test_support.h"

// After GoogleTest: Xlib's macros would break its names.
#include <X11/extensions/Xfixes.h>

namespace {

// Draws through the platform layer into a small window and compares what the X server then shows,
// read back over the test's own display connection. The fixture opens the window and fills an
// 8-bit section whose indices and colours can be computed for any position, so an expected pixel
// is a formula and not a stored picture. A test draws through a window context, releases it, pumps
// the backend and only then captures; a capture taken earlier could miss a transfer still under
// way. The fixture's tests run with shared memory asked for and without it. The last two tests
// manage their connections themselves.
constexpr int kWindowWidth = 64;
constexpr int kWindowHeight = 48;
constexpr int kSectionWidth = 40;
constexpr int kSectionHeight = 30;

intptr_t PlainProc(platform::Window* w, uint32_t m, uintptr_t wp, intptr_t lp) {
    return platform::DefaultWindowProcedure(w, m, wp, lp);
}

// The second and third fields always add up to 255, so no index gives black and a drawn pixel
// can't be taken for an untouched one. Index 10 gives 70, 245, 10. At 16 bits neighbouring indices
// such as 8 and 9 can fall on the same shown colour.
ColorEntry TestColor(int i) {
    return ColorEntry{static_cast<uint8_t>((i * 7) & 255), static_cast<uint8_t>(255 - i),
                      static_cast<uint8_t>(i), 0};
}

// Takes y from the top. The highest value is 39 + 3 * 29 + 1 = 127, so the cast never wraps inside
// the section, and index 0 never occurs. One column changes the index by 1 and one row by 3, so a
// copy that is off by a pixel or upside down shows up.
uint8_t SectionIndex(int x, int y) {
    return static_cast<uint8_t>(x + 3 * y + 1);
}

// Describes an uncompressed 8-bit picture; the fields not set here stay zero. A caller that passes
// a negative height gets top-down rows instead.
BitmapInfoHeader Header8(int width, int height) {
    BitmapInfoHeader header{};
    header.size = sizeof header;
    header.width = width;
    header.height = height;  // positive: bottom-up rows
    header.planes = 1;
    header.bitCount = 8;
    return header;
}

// The parameter says whether shared memory is asked for. SetUp leaves the section selected into
// the memory context, ready to be a copy's source.
class Copies : public xtest::BackendWindowTest, public ::testing::WithParamInterface<bool> {
  protected:
    void SetUp() override {
        OpenWindow("CopyTest", PlainProc, kWindowWidth, kWindowHeight, GetParam());
        // A skip or a fatal failure inside OpenWindow returns only from OpenWindow, so SetUp has
        // to look for it and stop before it uses a window that may not exist.
        if (IsSkipped() || HasFatalFailure()) {
            return;
        }
        int opcode = 0, firstEvent = 0, firstError = 0;
        const bool serverShares =
            XQueryExtension(probe, "MIT-SHM", &opcode, &firstEvent, &firstError);
        // Shared memory must be in use exactly when it was asked for and the server has the
        // extension; the plain variant must stay without it even on a server that offers it.
        EXPECT_EQ(x11::UsingSharedMemory(), GetParam() && serverShares);
        Pump();

        std::vector<ColorEntry> colors(256);
        for (int i = 0; i < 256; ++i) {
            colors[i] = TestColor(i);
        }
        const BitmapInfoHeader header = Header8(kSectionWidth, kSectionHeight);
        uint8_t* pixels = nullptr;
        section = platform::CreateSection(&header, colors.data(), &pixels);
        ASSERT_NE(pixels, nullptr);
        // DIB rows are padded to a multiple of four bytes. At a width of 40 this gives 43 & ~3 =
        // 40, so there is no padding, but the formula keeps the fill right if the width changes.
        const int stride = (kSectionWidth + 3) & ~3;
        for (int y = 0; y < kSectionHeight; ++y) {
            for (int x = 0; x < kSectionWidth; ++x) {
                // The section is bottom-up, so the top row, y = 0, lies last in memory, at offset
                // 29 * 40 = 1160.
                pixels[(kSectionHeight - 1 - y) * stride + x] = SectionIndex(x, y);
            }
        }
        memory = platform::CreateMemoryContext();
        platform::SelectSection(memory, section);
    }
    void TearDown() override {
        // The context is still null when SetUp stopped early. Otherwise the section is taken out
        // of the context first, so neither is deleted while the other still refers to it.
        if (memory != nullptr) {
            platform::SelectSection(memory, nullptr);
            platform::DeleteMemoryContext(memory);
            platform::DeleteSection(section);
        }
        BackendWindowTest::TearDown();
        // Counted for this process after the base class has torn down, and in the plain variant
        // too.
        EXPECT_EQ(xtest::SegmentsOf(getpid()), 0) << "a shared-memory segment was left behind";
    }
    // Lets the backend answer what the server sent (exposures) and finish its transfers.
    void Pump() {
        platform::Message message{};
        // One pass isn't enough, because events travel over another connection and may arrive
        // after the queue was found empty. Five rounds with a 10 ms pause give them at least 50
        // ms.
        for (int i = 0; i < 5; ++i) {
            while (platform::PeekWindowMessage(&message, nullptr, true)) {
                platform::DispatchWindowMessage(&message);
            }
            XSync(probe, False);
            xtest::Sleep(10);
        }
    }
    // Goes through the screen's own colour depth, so the same tests hold on 24 and 16-bit screens.
    uint32_t Expected(int index) {
        const ColorEntry c = TestColor(index);
        return xtest::Quantized(probe, c.red, c.green, c.blue);
    }
    void Copy(int dx, int dy, int width, int height, int sx, int sy) {
        // The check on the copy is not fatal, so the context is released even when the copy fails.
        platform::DrawContext* dc = platform::GetWindowContext(window);
        EXPECT_TRUE(platform::CopyRect(dc, dx, dy, width, height, memory, sx, sy));
        platform::ReleaseWindowContext(window, dc);
        Pump();
    }

    // Both are null until SetUp creates them, and the fixture owns them.
    platform::Section* section = nullptr;
    platform::DrawContext* memory = nullptr;
};

TEST_P(Copies, RectangleArrivesExactlyAndNothingElseChanges) {
    Copy(5, 6, 20, 10, 3, 4);
    const xtest::Picture shown = xtest::Capture(probe, id);
    ASSERT_EQ(shown.width, kWindowWidth);
    for (int y = 0; y < kWindowHeight; ++y) {
        for (int x = 0; x < kWindowWidth; ++x) {
            const bool inside = x >= 5 && x < 25 && y >= 6 && y < 16;
            // Window pixel (5, 6) must show section pixel (3, 4), whose index is 3 + 12 + 1 = 16.
            // Outside the rectangle the window must still be black.
            const uint32_t want = inside ? Expected(SectionIndex(x - 5 + 3, y - 6 + 4)) : 0;
            ASSERT_EQ(shown.At(x, y), want) << x << "," << y;
        }
    }
}

// Long runs of one index take a faster path than mixed pixels; both must show the same.
TEST_P(Copies, RunsAndMixedPixelsMapAlike) {
    // A multiple of four, so rows have no padding and y * kWidth is the true row offset. Drawn at
    // x = 1 the rows end at column 60, inside the window.
    constexpr int kWidth = 60;
    std::vector<ColorEntry> colors(256);
    for (int i = 0; i < 256; ++i) {
        colors[i] = TestColor(i);
    }
    const BitmapInfoHeader header = Header8(kWidth, -3);  // top-down rows
    uint8_t* pixels = nullptr;
    platform::Section* runs = platform::CreateSection(&header, colors.data(), &pixels);
    ASSERT_NE(pixels, nullptr);
    // Gives the index for a position, both to fill the section and to check the window. Row 1
    // holds 9 up to x = 39 and then 140 to 159; row 2 has its odd pixel at the 32nd place.
    const auto index = [](int x, int y) {
        switch (y) {
            case 0:
                return 7;  // one run over the whole row
            case 1:
                return x < 40 ? 9 : 100 + x;  // a run, then mixed pixels
            default:
                return x == 31 ? 1 : 2;  // a run broken at the end of its first block
        }
    };
    for (int y = 0; y < 3; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            pixels[y * kWidth + x] = static_cast<uint8_t>(index(x, y));
        }
    }
    platform::DrawContext* source = platform::CreateMemoryContext();
    platform::SelectSection(source, runs);
    platform::DrawContext* dc = platform::GetWindowContext(window);
    EXPECT_TRUE(platform::CopyRect(dc, 1, 2, kWidth, 3, source, 0, 0));
    platform::ReleaseWindowContext(window, dc);
    Pump();
    const xtest::Picture shown = xtest::Capture(probe, id);
    for (int y = 0; y < 3; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            ASSERT_EQ(shown.At(1 + x, 2 + y), Expected(index(x, y))) << x << "," << y;
        }
    }
    platform::SelectSection(source, nullptr);
    platform::DeleteMemoryContext(source);
    platform::DeleteSection(runs);
}

TEST_P(Copies, RectanglesOverTheEdgesAreClipped) {
    // Past the window's right and bottom edges, and from before the section's top-left.
    Copy(50, 40, 40, 30, 0, 0);
    // The section's corner lands on window pixel (4, 2), so only 6 x 8 of the 10 x 10 pixels have
    // a source.
    Copy(0, 0, 10, 10, -4, -2);
    const xtest::Picture shown = xtest::Capture(probe, id);
    // Only 14 x 8 pixels of the first copy fit in the window, and its last one, (63, 47), shows
    // section pixel (13, 7), index 13 + 21 + 1 = 35.
    EXPECT_EQ(shown.At(63, 47), Expected(SectionIndex(13, 7)));
    EXPECT_EQ(shown.At(50, 40), Expected(SectionIndex(0, 0)));
    EXPECT_EQ(shown.At(4, 2), Expected(SectionIndex(0, 0)));
    // This pixel would come from section column -1, so it must keep the window's black.
    EXPECT_EQ(shown.At(3, 2), 0u);
    EXPECT_EQ(shown.At(9, 9), Expected(SectionIndex(5, 7)));
}

TEST_P(Copies, ExposedWindowIsRepaintedFromItsFrame) {
    Copy(0, 0, kSectionWidth, kSectionHeight, 0, 0);
    const xtest::Picture before = xtest::Capture(probe, id);
    // The server may drop the contents of an unmapped window and sends an exposure when it is
    // mapped again. The test copies nothing a second time, so the picture can only come back
    // through the backend's answer to that exposure.
    XUnmapWindow(probe, id);
    XSync(probe, False);
    XMapWindow(probe, id);
    ASSERT_TRUE(xtest::WaitViewable(probe, id));
    Pump();
    EXPECT_TRUE(xtest::Capture(probe, id) == before);
}

TEST_P(Copies, StretchSamplesNearestSourcePixels) {
    // 4 x 2 source: each pixel its own index, rows counted from the bottom as in a DIB.
    const BitmapInfoHeader header = Header8(4, 2);
    std::vector<ColorEntry> colors(256);
    for (int i = 0; i < 256; ++i) {
        colors[i] = TestColor(i);
    }
    const uint8_t pixels[8] = {
        10, 11, 12, 13,  // bottom row (source y 1 from the top)
        20, 21, 22, 23,  // top row
    };
    // The source pixel is the one under the destination pixel's centre. Reducing 4 columns to 3
    // puts the centres at 0.67, 2 and 3.33, hence columns 0, 2, 3; reducing 2 rows to 1 puts the
    // centre at 1, hence row 1.
    const struct {
        int width, height;
        std::vector<int> columns, rows;  // source column and top-down row per destination
    } kCases[] = {
        {8, 6, {0, 0, 1, 1, 2, 2, 3, 3}, {0, 0, 0, 1, 1, 1}},  // enlarged
        {3, 1, {0, 2, 3}, {1}},                                // reduced
    };
    for (const auto& c : kCases) {
        platform::DrawContext* dc = platform::GetWindowContext(window);
        ASSERT_TRUE(platform::DrawDib(dc, 2, 3, c.width, c.height, 0, 0, 4, 2, &header,
                                      colors.data(), pixels));
        platform::ReleaseWindowContext(window, dc);
        Pump();
        const xtest::Picture shown = xtest::Capture(probe, id);
        for (int y = 0; y < c.height; ++y) {
            for (int x = 0; x < c.width; ++x) {
                // Row 0 is the top one, which is stored second, so its indices start at 20.
                const int index = c.rows[y] == 0 ? 20 + c.columns[x] : 10 + c.columns[x];
                EXPECT_EQ(shown.At(2 + x, 3 + y), Expected(index)) << x << "," << y;
            }
        }
    }
}

TEST_P(Copies, StretchRefusesWhatItCannotDraw) {
    const BitmapInfoHeader header = Header8(4, 2);
    const ColorEntry colors[256] = {};
    const uint8_t pixels[8] = {};
    platform::DrawContext* dc = platform::GetWindowContext(window);
    // A destination without width must be refused, not reported as drawn.
    EXPECT_FALSE(platform::DrawDib(dc, 0, 0, 0, 8, 0, 0, 4, 2, &header, colors, pixels));
    BitmapInfoHeader deep = header;
    // A 24-bit picture of 4 x 2 would take 24 bytes and the buffer holds 8, so the refusal has to
    // come before any pixel is read.
    deep.bitCount = 24;
    EXPECT_FALSE(platform::DrawDib(dc, 0, 0, 8, 8, 0, 0, 4, 2, &deep, colors, pixels));
    platform::ReleaseWindowContext(window, dc);
}

// As on the system, a source rectangle reaching past the picture draws what lies inside it:
// destination pixels whose centre falls outside keep what they showed (black here).
TEST_P(Copies, StretchOfASourcePastThePictureDrawsWhatIsInside) {
    const BitmapInfoHeader header = Header8(4, 2);
    std::vector<ColorEntry> colors(256);
    for (int i = 0; i < 256; ++i) {
        colors[i] = TestColor(i);
    }
    const uint8_t pixels[8] = {
        10, 11, 12, 13,  // bottom row
        20, 21, 22, 23,  // top row
    };
    // The source's y counts from the bottom. With sy = 1 the rectangle covers the picture's upper
    // row and one above it that doesn't exist, so the destination's upper half stays black and its
    // lower half shows row 0. With sx = 1 destination column 6 samples 1 + 3 = 4, one past the
    // last column.
    const struct {
        const char* name;
        int sx, sy;
        std::vector<int> columns, rows;  // source column and top-down row, -1 outside
    } kCases[] = {
        {"one column past the right", 1, 0, {1, 1, 2, 2, 3, 3, -1, -1}, {0, 0, 0, 0, 1, 1, 1, 1}},
        {"one row past the top", 0, 1, {0, 0, 1, 1, 2, 2, 3, 3}, {-1, -1, -1, -1, 0, 0, 0, 0}},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        platform::DrawContext* dc = platform::GetWindowContext(window);
        // Black first, so what the stretch leaves alone shows as black.
        const ColorEntry black[256] = {};
        const uint8_t none[8 * 8] = {};
        BitmapInfoHeader blank = Header8(8, 8);
        ASSERT_TRUE(platform::DrawDib(dc, 0, 0, 8, 8, 0, 0, 8, 8, &blank, black, none));
        ASSERT_TRUE(
            platform::DrawDib(dc, 0, 0, 8, 8, c.sx, c.sy, 4, 2, &header, colors.data(), pixels));
        platform::ReleaseWindowContext(window, dc);
        Pump();
        const xtest::Picture shown = xtest::Capture(probe, id);
        for (int y = 0; y < 8; ++y) {
            for (int x = 0; x < 8; ++x) {
                const bool inside = c.columns[x] >= 0 && c.rows[y] >= 0;
                // For a position marked -1 this number means nothing; the check below uses it only
                // when inside is true.
                const int index = c.rows[y] == 0 ? 20 + c.columns[x] : 10 + c.columns[x];
                EXPECT_EQ(shown.At(x, y), inside ? Expected(index) : 0u) << x << "," << y;
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(SharedMemoryAndPlain, Copies, ::testing::Values(true, false),
                         [](const ::testing::TestParamInfo<bool>& p) {
                             return p.param ? "Shared" : "Plain";
                         });

// Whether the pointer, as the server shows it now, has any visible pixel.
bool PointerVisible(Display* display) {
    XFixesCursorImage* cursor = XFixesGetCursorImage(display);
    if (cursor == nullptr) {
        return false;
    }
    bool visible = false;
    for (int i = 0; i < cursor->width * cursor->height; ++i) {
        // Each element carries one ARGB pixel in its low 32 bits, so the shift leaves the alpha. A
        // hidden pointer can still have an image, one whose pixels are all transparent, which is
        // why a non-null image alone proves nothing.
        visible = visible || (cursor->pixels[i] >> 24) != 0;
    }
    XFree(cursor);
    return visible;
}

// The full-screen saver hides the pointer; other windows keep it.
TEST(Pointer, HiddenOverTheFullScreenWindowOnly) {
    Display* probe = XOpenDisplay(nullptr);
    ASSERT_NE(probe, nullptr);
    if (!xtest::ScreenServable(probe)) {
        XCloseDisplay(probe);
        GTEST_SKIP() << "the screen is neither 24 nor 16-bit TrueColor";
    }
    std::string error;
    ASSERT_TRUE(x11::Connect(x11::ConnectOptions{}, &error)) << error;
    platform::RegisterWindowClass(platform::ProgramModule(), "PointerTest", PlainProc);
    for (const bool fullScreen : {false, true}) {
        // The topmost style is the only difference between the two windows, so it alone must
        // decide whether the pointer shows.
        const uint32_t exStyle = fullScreen ? uint32_t{platform::kExStyleTopmost} : 0u;
        platform::Window* window = platform::CreateAppWindow(
            platform::ProgramModule(), "PointerTest", "",
            platform::kStylePopup | platform::kStyleVisible, exStyle, 0, 0, 200, 200, nullptr);
        ASSERT_NE(window, nullptr);
        ASSERT_TRUE(xtest::WaitViewable(probe, x11::WindowId(window)));
        // The window's cursor applies only while the pointer is over it, so the pointer is put at
        // the middle of the 200 x 200 window.
        XWarpPointer(probe, None, x11::WindowId(window), 0, 0, 0, 0, 100, 100);
        XSync(probe, False);
        xtest::Sleep(50);
        EXPECT_EQ(PointerVisible(probe), !fullScreen) << (fullScreen ? "full screen" : "window");
        platform::DestroyAppWindow(window);
        x11::WaitForEvents(0);
    }
    x11::Disconnect();
    XCloseDisplay(probe);
}

TEST(Connection, OnlyTrueColorOfDepth24Or16IsServed) {
    Display* probe = XOpenDisplay(nullptr);
    ASSERT_NE(probe, nullptr);
    std::string error;
    const bool connected = x11::Connect(x11::ConnectOptions{}, &error);
    // Holds in both directions: a servable screen must connect and another must be refused with a
    // message that names what is needed.
    EXPECT_EQ(connected, xtest::ScreenServable(probe));
    if (!connected) {
        EXPECT_NE(error.find("TrueColor visual of depth 24 or 16"), std::string::npos) << error;
    }
    x11::Disconnect();
    XCloseDisplay(probe);
    // Relies on no server running as display :93. The error has to name the display that was asked
    // for.
    EXPECT_FALSE(x11::Connect(x11::ConnectOptions{":93"}, &error));
    EXPECT_NE(error.find(":93"), std::string::npos);
}

}  // namespace
