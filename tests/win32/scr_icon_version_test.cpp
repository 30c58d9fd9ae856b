// What the shell reads from Orrelin.scr without running it: the icon group, whose every size
// must turn into an icon of that size, and the version block, which must carry the version the
// About box shows.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <set>
#include <string>

#include "tests/win32/saver_resources.h"

namespace {

using saverfile::Bytes;
using saverfile::Find;
using saverfile::SaverPath;
using saverfile::Word;

// Both tests decode the raw resource bytes by hand and also put them, or the file itself, through
// Windows' own readers. The fixture maps the saver as data before a test and unmaps it afterwards,
// so pointers from Find are good only until TearDown. The icon test first walks the group's
// records and collects their sizes, then has the system choose and build an icon for each
// collected size. The version test reads the numbers through version.dll, by path rather than from
// the mapped module, and builds from them the text it looks for in the dialog template.
uint32_t Dword(const uint8_t* p) {
    // The cast comes before the shift because a 16-bit word promotes to signed int, where a high
    // word of 0x8000 or more would overflow.
    return Word(p) | static_cast<uint32_t>(Word(p + 2)) << 16;
}

class SaverFile : public ::testing::Test {
  protected:
    void SetUp() override {
        module = saverfile::LoadSaver();
        ASSERT_NE(module, nullptr) << "cannot open " << ORRELIN_SCR_PATH;
    }
    void TearDown() override { FreeLibrary(module); }
    HMODULE module = nullptr;
};

// The group's records (6-byte header, then 14 bytes each) name icon resources of the stated
// length; each size turns into an icon of that size, the 256-pixel one from its PNG.
TEST_F(SaverFile, IconGroupHoldsEverySizeAndEachLoads) {
    const Bytes group = Find(module, MAKEINTRESOURCEA(100), MAKEINTRESOURCEA(14));  // RT_GROUP_ICON
    ASSERT_GE(group.size, 6u);
    const int count = Word(group.data + 4);
    // Five records give 6 + 14 * 5 = 76 bytes. The exact match also keeps the loop's reads inside
    // the resource.
    ASSERT_EQ(group.size, 6u + 14u * count);
    std::set<int> sizes;
    for (int i = 0; i < count; ++i) {
        const uint8_t* record = group.data + 6 + 14 * i;
        // The width is one byte, so 256 does not fit and is written as 0.
        const int size = record[0] == 0 ? 256 : record[0];
        // A record ends in the 16-bit number of its icon resource, where an .ico file has a 32-bit
        // offset; hence 14 bytes, not 16.
        const Bytes icon = Find(module, MAKEINTRESOURCEA(Word(record + 12)), MAKEINTRESOURCEA(3));
        ASSERT_NE(icon.data, nullptr) << "record " << i;
        EXPECT_EQ(icon.size, Dword(record + 8)) << "record " << i;
        const bool png = icon.size >= 8 && std::memcmp(icon.data, "\x89PNG", 4) == 0;
        EXPECT_EQ(png, size == 256) << "only the 256-pixel image is PNG";
        sizes.insert(size);
    }
    // The set drops repeats, so several images of one size would still match here.
    EXPECT_EQ(sizes, (std::set<int>{16, 24, 32, 48, 256}));

    for (int size : sizes) {
        SCOPED_TRACE(size);
        const int id = LookupIconIdFromDirectoryEx(const_cast<PBYTE>(group.data), TRUE, size, size,
                                                   LR_DEFAULTCOLOR);
        const Bytes icon = Find(module, MAKEINTRESOURCEA(id), MAKEINTRESOURCEA(3));
        ASSERT_NE(icon.data, nullptr);
        HICON handle = CreateIconFromResourceEx(const_cast<PBYTE>(icon.data), icon.size, TRUE,
                                                0x00030000, size, size, LR_DEFAULTCOLOR);
        ASSERT_NE(handle, nullptr);
        ICONINFO info = {};
        // GetIconInfo makes new bitmaps that the caller owns, so both are deleted below, apart
        // from the icon. A monochrome icon has no colour bitmap, and its mask is measured instead.
        ASSERT_TRUE(GetIconInfo(handle, &info));
        BITMAP picture = {};
        GetObjectA(info.hbmColor != nullptr ? info.hbmColor : info.hbmMask, sizeof picture,
                   &picture);
        EXPECT_EQ(picture.bmWidth, size);
        DeleteObject(info.hbmColor);
        DeleteObject(info.hbmMask);
        DestroyIcon(handle);
    }
}

// The version the file manager shows: numbers, texts and the About box's "Orrelin x.y.z".
TEST_F(SaverFile, VersionBlockMatchesTheAboutBox) {
    HMODULE library = LoadLibraryA("version.dll");
    ASSERT_NE(library, nullptr);
    using SizeFunction = DWORD(WINAPI*)(LPCSTR, LPDWORD);
    using InfoFunction = BOOL(WINAPI*)(LPCSTR, DWORD, DWORD, LPVOID);
    using QueryFunction = BOOL(WINAPI*)(LPCVOID, LPCSTR, LPVOID*, PUINT);
    auto getSize = reinterpret_cast<SizeFunction>(
        reinterpret_cast<void*>(GetProcAddress(library, "GetFileVersionInfoSizeA")));
    auto getInfo = reinterpret_cast<InfoFunction>(
        reinterpret_cast<void*>(GetProcAddress(library, "GetFileVersionInfoA")));
    auto query = reinterpret_cast<QueryFunction>(
        reinterpret_cast<void*>(GetProcAddress(library, "VerQueryValueA")));
    ASSERT_TRUE(getSize != nullptr && getInfo != nullptr && query != nullptr);

    const std::string path = SaverPath();
    DWORD ignored = 0;
    const DWORD size = getSize(path.c_str(), &ignored);
    ASSERT_GT(size, 0u);
    // The queries return pointers into this buffer, so it must stay unchanged while value or fixed
    // is in use. That is also why fixed can still be read after version.dll is freed.
    std::string block(size, '\0');
    ASSERT_TRUE(getInfo(path.c_str(), 0, size, &block[0]));

    void* value = nullptr;
    UINT length = 0;
    ASSERT_TRUE(query(block.data(), "\\", &value, &length));
    ASSERT_GE(length, sizeof(VS_FIXEDFILEINFO));
    const auto* fixed = static_cast<const VS_FIXEDFILEINFO*>(value);
    EXPECT_EQ(fixed->dwSignature, 0xFEEF04BDu);
    // Each half packs two numbers, the high word first: 0x00010003 is 1.3 and 0x00010000 is 1.0,
    // together 1.3.1.0.
    EXPECT_EQ(fixed->dwFileVersionMS, 0x00010003u);
    EXPECT_EQ(fixed->dwFileVersionLS, 0x00010000u);
    EXPECT_EQ(fixed->dwProductVersionMS, fixed->dwFileVersionMS);
    EXPECT_EQ(fixed->dwProductVersionLS, fixed->dwFileVersionLS);

    const struct {
        const char* name;
        const char* expected;
    } texts[] = {
        {"FileDescription", "Orrelin screen saver"},
        {"ProductName", "Orrelin"},
        {"FileVersion", "1.3.1.0"},
        {"ProductVersion", "1.3.1.0"},
        {"OriginalFilename", "Orrelin.scr"},
    };
    for (const auto& text : texts) {
        // The block's key is the language 0409, US English, followed by the code page 04B0, which
        // is 1200, Unicode.
        const std::string key = std::string("\\StringFileInfo\\040904B0\\") + text.name;
        ASSERT_TRUE(query(block.data(), key.c_str(), &value, &length)) << text.name;
        EXPECT_STREQ(static_cast<const char*>(value), text.expected) << text.name;
    }
    FreeLibrary(library);

    // The About box's text, as UTF-16 in its dialog template.
    char about[32];
    std::snprintf(about, sizeof about, "Orrelin %u.%u.%u",
                  static_cast<unsigned>(HIWORD(fixed->dwFileVersionMS)),
                  static_cast<unsigned>(LOWORD(fixed->dwFileVersionMS)),
                  static_cast<unsigned>(HIWORD(fixed->dwFileVersionLS)));
    std::string wide;
    for (const char* c = about; *c != '\0'; ++c) {
        wide += *c;
        wide += '\0';
    }
    const Bytes dialog = Find(module, MAKEINTRESOURCEA(100), MAKEINTRESOURCEA(5));  // RT_DIALOG
    ASSERT_NE(dialog.data, nullptr);
    // The explicit length keeps the template's zero bytes, at which a plain C string would end.
    const std::string templateBytes(reinterpret_cast<const char*>(dialog.data), dialog.size);
    // The two added zero bytes are the UTF-16 terminator; without them "1.3.1" would also be found
    // in "1.3.10".
    EXPECT_NE(templateBytes.find(wide + std::string(2, '\0')), std::string::npos)
        << "the About box shows " << about;
}

}  // namespace
