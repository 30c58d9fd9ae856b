// The resources Orrelin.scr carries: each animation under its own number with its frame size,
// the hue spectrum, the icon, the manifest and the version. A swapped or missing entry in the
// resource script shows here rather than as a wrong picture at run time.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>

#include "tests/win32/saver_resources.h"

namespace {

using saverfile::Bytes;
using saverfile::Find;
using saverfile::LoadSaver;
using saverfile::Word;

class SaverResources : public ::testing::Test {
  protected:
    void SetUp() override {
        module = LoadSaver();
        ASSERT_NE(module, nullptr) << "cannot open " << ORRELIN_SCR_PATH;
    }
    void TearDown() override { FreeLibrary(module); }
    HMODULE module = nullptr;
};

TEST_F(SaverResources, AnimationsAreFlcFilesOfTheirSizes) {
    struct Case {
        WORD id;
        uint16_t frames;
        uint16_t width;
        uint16_t height;
    };
    const Case cases[] = {
        {116, 150, 130, 130},  // large sprite
        {118, 150, 70, 70},    // small sprite
        {216, 150, 260, 260},  // large sprite at twice the size
        {218, 150, 140, 140},  // small sprite at twice the size
        {122, 1, 90, 90},      // settings picture of the large sprite
        {124, 1, 90, 90},      // settings picture of the small sprite
    };
    for (const Case& c : cases) {
        const Bytes flic = Find(module, MAKEINTRESOURCEA(c.id), "FLIC");
        ASSERT_GE(flic.size, 128u) << c.id;
        uint32_t fileSize;
        std::memcpy(&fileSize, flic.data, 4);
        EXPECT_EQ(fileSize, flic.size) << c.id;
        EXPECT_EQ(Word(flic.data + 4), 0xAF12) << c.id;  // FLC magic
        EXPECT_EQ(Word(flic.data + 6), c.frames) << c.id;
        EXPECT_EQ(Word(flic.data + 8), c.width) << c.id;
        EXPECT_EQ(Word(flic.data + 10), c.height) << c.id;
    }
}

// The sprites at two sizes make most of the file; it is still one small download.
TEST_F(SaverResources, FileStaysBelowEightMegabytes) {
    WIN32_FILE_ATTRIBUTE_DATA data;
    ASSERT_TRUE(GetFileAttributesExA(saverfile::SaverPath().c_str(), GetFileExInfoStandard, &data));
    EXPECT_EQ(data.nFileSizeHigh, 0u);
    EXPECT_LT(data.nFileSizeLow, 8000000u);
}

TEST_F(SaverResources, HueSpectrumIsAnEightBitBitmap) {
    const Bytes bitmap = Find(module, MAKEINTRESOURCEA(130), MAKEINTRESOURCEA(2));  // RT_BITMAP
    ASSERT_GE(bitmap.size, sizeof(BITMAPINFOHEADER));
    BITMAPINFOHEADER header;
    std::memcpy(&header, bitmap.data, sizeof header);
    EXPECT_EQ(header.biSize, sizeof header);
    EXPECT_EQ(header.biWidth, 280);
    EXPECT_EQ(header.biHeight, 15);
    EXPECT_EQ(header.biBitCount, 8);
}

TEST_F(SaverResources, IconManifestAndVersionArePresent) {
    EXPECT_NE(Find(module, MAKEINTRESOURCEA(100), MAKEINTRESOURCEA(14)).data, nullptr);  // icon
    const Bytes manifest = Find(module, MAKEINTRESOURCEA(1), MAKEINTRESOURCEA(24));
    ASSERT_NE(manifest.data, nullptr);
    const std::string text(reinterpret_cast<const char*>(manifest.data), manifest.size);
    EXPECT_NE(text.find("Microsoft.Windows.Common-Controls"), std::string::npos);
    EXPECT_NE(text.find("PerMonitorV2"), std::string::npos);
    EXPECT_NE(Find(module, MAKEINTRESOURCEA(1), MAKEINTRESOURCEA(16)).data, nullptr);  // version
}

}  // namespace
