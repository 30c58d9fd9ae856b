// What the display tests share: colours that tell their index, 8-bit sections in memory
// contexts, and a fixture with a window class on a fresh backend.
#pragma once

#include <gtest/gtest.h>

#include <vector>

#include "platform/platform.h"
#include "tests/platform/backend.h"

namespace display_test {

// Supplies what display tests draw with and compare against. Telling and IdentityPalette produce
// colour data, SectionFixture holds an 8-bit image ready to copy, and both Rgb overloads pack an
// entry as 0xRRGGBB, so colours and palette entries compare directly with framebuffer pixels.
// DisplayTest resets the backend and registers the window class before each test, and MakeWindow
// depends on that registration.
inline intptr_t PlainProcedure(platform::Window* window, uint32_t message, uintptr_t wParam,
                               intptr_t lParam) {
    return platform::DefaultWindowProcedure(window, message, wParam, lParam);
}

inline uint32_t Rgb(const ColorEntry& c) {
    return (uint32_t{c.red} << 16) | (c.green << 8) | c.blue;
}
inline uint32_t Rgb(const PaletteEntry& c) {
    return (uint32_t{c.red} << 16) | (c.green << 8) | c.blue;
}

// Colours that tell their index: red = index.
inline ColorEntry Telling(int i) {
    // The fields run blue, green, red. Index 40 gives blue 215, green 20, red 40, or 0x2814D7.
    // Index 0 is pure blue, so a pixel nobody wrote, which is black, cannot pass for it.
    return ColorEntry{static_cast<uint8_t>(255 - i), static_cast<uint8_t>(i / 2),
                      static_cast<uint8_t>(i), 0};
}

inline BitmapInfoHeader Header(int width, int height) {
    BitmapInfoHeader header{};
    header.size = sizeof(BitmapInfoHeader);
    header.width = width;
    header.height = height;
    header.planes = 1;
    header.bitCount = 8;
    header.clrUsed = 256;
    return header;
}

// An 8-bit section in a memory context, with pixels reached from the top whatever the order.
struct SectionFixture {
    BitmapInfoHeader header{};
    platform::DrawContext* context = nullptr;
    platform::Section* section = nullptr;
    uint8_t* pixels = nullptr;
    int stride = 0;

    SectionFixture(int width, int height, const ColorEntry* colors) {
        header = Header(width, height);
        context = platform::CreateMemoryContext();
        section = platform::CreateSection(&header, colors, &pixels);
        platform::SelectSection(context, section);
        // Rows are padded to a multiple of four bytes: width 6 gives 79 / 32 * 4 = 8, and width 33
        // gives 36.
        stride = (width * 8 + 31) / 32 * 4;
    }
    ~SectionFixture() {
        // The section must leave the context first, because DeleteSection refuses one that is
        // still selected.
        platform::SelectSection(context, nullptr);
        platform::DeleteSection(section);
        platform::DeleteMemoryContext(context);
    }
    uint8_t& At(int x, int y) {
        const int rows = header.height < 0 ? -header.height : header.height;
        // With four bottom-up rows, y = 0 is stored row 3; with height -4 it is stored row 0.
        const int stored = header.height < 0 ? y : rows - 1 - y;
        return pixels[stored * stride + x];
    }
};

class DisplayTest : public ::testing::Test {
  protected:
    void SetUp() override {
        backend::Reset();
        ASSERT_TRUE(
            platform::RegisterWindowClass(platform::ProgramModule(), "Plain", PlainProcedure));
    }
    void TearDown() override { backend::Reset(); }

    platform::Window* MakeWindow(int width, int height) {
        return platform::CreateAppWindow(platform::ProgramModule(), "Plain", "",
                                         platform::kStylePopup | platform::kStyleVisible, 0, 0, 0,
                                         width, height, nullptr);
    }

    std::vector<ColorEntry> TellingTable() {
        std::vector<ColorEntry> table(256);
        for (int i = 0; i < 256; ++i) {
            table[i] = Telling(i);
        }
        return table;
    }

    // Entries 0-9 and 246-255 the system's own, the rest `own` and reserved.
    std::vector<PaletteEntry> IdentityPalette(const std::vector<ColorEntry>& own) {
        std::vector<PaletteEntry> entries(256);
        platform::GetSystemPalette(entries.data());
        // Overwrites the 236 middle entries only; the 20 at the ends keep what GetSystemPalette
        // wrote.
        for (int i = 10; i < 246; ++i) {
            entries[i] =
                PaletteEntry{own[i].red, own[i].green, own[i].blue, platform::kPaletteReserved};
        }
        return entries;
    }
};

}  // namespace display_test
