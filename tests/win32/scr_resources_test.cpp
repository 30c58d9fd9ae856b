// The resources Orrelin.scr carries: each animation under its own number with its frame size,
// the hue spectrum, the icon, the manifest and the version. A swapped or missing entry in the
// resource script shows here rather than as a wrong picture at run time.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>

namespace {

#ifndef ORRELIN_SCR_PATH
#error "the test needs the path of Orrelin.scr"
#endif

// The build's path, reached through the drive that Wine maps to the file system's root.
HMODULE LoadSaver() {
    char path[MAX_PATH] = "Z:";
    std::strncat(path, ORRELIN_SCR_PATH, sizeof path - 3);
    return LoadLibraryExA(path, nullptr, LOAD_LIBRARY_AS_DATAFILE);
}

struct Bytes {
    const uint8_t* data = nullptr;
    DWORD size = 0;
};

Bytes Find(HMODULE module, LPCSTR name, LPCSTR type) {
    Bytes bytes;
    HRSRC found = FindResourceA(module, name, type);
    if (found == nullptr) {
        return bytes;
    }
    HGLOBAL loaded = LoadResource(module, found);
    bytes.data = loaded ? static_cast<const uint8_t*>(LockResource(loaded)) : nullptr;
    bytes.size = bytes.data ? SizeofResource(module, found) : 0;
    return bytes;
}

uint16_t Word(const uint8_t* p) {
    return static_cast<uint16_t>(p[0] | p[1] << 8);
}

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
