// The per-user store's text values, on every native backend: written and read back whole
// whatever they hold and however long they are, never cut short to a buffer, and never taken
// for a number or a number for them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/platform.h"
#include "tests/platform/backend.h"

namespace {

using platform::StoreRoot;

constexpr char kPath[] = "Software\\Tessaline\\OrrelinContract";

class StoreText : public ::testing::Test {
  protected:
    void SetUp() override {
        backend::Reset();
        key = platform::OpenStoreKey(StoreRoot::CurrentUser, kPath, "");
        ASSERT_NE(key, nullptr);
    }
    void TearDown() override { platform::CloseStoreKey(key); }
    // The text as read into a buffer of exactly its length and terminator.
    std::string Read(const char* name) {
        uint32_t size = 0;
        EXPECT_FALSE(platform::ReadStoreText(key, name, nullptr, &size));
        std::vector<char> buffer(size > 0 ? size : 1, '#');
        uint32_t capacity = size;
        if (!platform::ReadStoreText(key, name, buffer.data(), &capacity)) {
            return "(not read)";
        }
        EXPECT_EQ(capacity + 1, size) << "the length without its terminator";
        EXPECT_EQ(buffer[capacity], '\0');
        return std::string(buffer.data(), capacity);
    }

    platform::StoreKey* key = nullptr;
};

TEST_F(StoreText, ComesBackWholeWhateverItHolds) {
    const std::string cases[] = {
        "",
        "C:\\Pictures\\cat.gif",
        "/home/me/a \"quoted\" = name\\with\\backslashes.gif",
        "D:\\Bilder\\K\xC3\xA4tzchen \xE7\x8C\xAB \xF0\x9F\x90\x88.gif",  // two, three, four bytes
        "C:\\" + std::string(300, 'd') + "\\x.gif",                       // past MAX_PATH
        std::string(40000, 'p'),
    };
    for (const std::string& text : cases) {
        SCOPED_TRACE(text.substr(0, 60));
        ASSERT_TRUE(platform::WriteStoreText(key, "sprite 1 file", text.c_str()));
        EXPECT_EQ(Read("sprite 1 file"), text);
    }
    // A shorter text after a longer one is that text alone.
    ASSERT_TRUE(platform::WriteStoreText(key, "sprite 1 file", "a.gif"));
    EXPECT_EQ(Read("sprite 1 file"), "a.gif");
}

TEST_F(StoreText, IsNeverCutToTheBuffer) {
    ASSERT_TRUE(platform::WriteStoreText(key, "sprite 2 file", "abcdef"));
    for (uint32_t capacity : {0u, 1u, 6u}) {
        char buffer[8] = "#######";
        uint32_t size = capacity;
        EXPECT_FALSE(platform::ReadStoreText(key, "sprite 2 file", buffer, &size)) << capacity;
        EXPECT_EQ(size, 7u) << "the room it needs, terminator included";
        EXPECT_STREQ(buffer, "#######") << "nothing written into a buffer it does not fit";
    }
    char buffer[8] = "#######";
    uint32_t size = 7;
    ASSERT_TRUE(platform::ReadStoreText(key, "sprite 2 file", buffer, &size));
    EXPECT_EQ(size, 6u);
    EXPECT_STREQ(buffer, "abcdef");
}

TEST_F(StoreText, IsNoNumberNorANumberText) {
    ASSERT_TRUE(platform::WriteStoreInt(key, "hue", 12));
    ASSERT_TRUE(platform::WriteStoreText(key, "sprite 1 file", "12"));
    char buffer[16] = "";
    uint32_t size = sizeof buffer;
    EXPECT_FALSE(platform::ReadStoreText(key, "hue", buffer, &size));
    EXPECT_EQ(size, 0u) << "a number is no text";
    size = sizeof buffer;
    EXPECT_FALSE(platform::ReadStoreText(key, "missing", buffer, &size));
    EXPECT_EQ(size, 0u);
    // Read raw, the text says it is text, with its terminator.
    uint32_t type = 0;
    size = sizeof buffer;
    ASSERT_TRUE(platform::ReadStoreValue(key, "sprite 1 file", buffer, &size, &type));
    EXPECT_EQ(type, platform::kStoreText);
    EXPECT_EQ(size, 3u);
    EXPECT_STREQ(buffer, "12");
    // A text written over a number replaces it.
    ASSERT_TRUE(platform::WriteStoreText(key, "hue", "x"));
    EXPECT_EQ(Read("hue"), "x");
}

}  // namespace
