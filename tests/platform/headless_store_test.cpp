// The headless per-user store: key creation, raw reads of any type, integer writes.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/headless/headless.h"
#include "platform/platform.h"

namespace {

using headless::ValueType;
using platform::StoreRoot;

// Opens, reads, writes and closes keys through the platform calls, then checks the outcome through
// the headless backend's own helpers, which plant and inspect values by root and path without an
// open key. Tests spell paths and value names in a different case from the one stored, so a lookup
// that minds case would fail here. The fixture empties the store around each test, and the tests
// rely on starting without keys.
const char* const kPath = "Software\\Tessaline\\Orrelin";

// Resetting on both sides keeps keys and values from reaching the next test, even when an ASSERT
// ends one early.
class StoreTest : public ::testing::Test {
  protected:
    void SetUp() override { headless::Reset(); }
    void TearDown() override { headless::Reset(); }
};

TEST_F(StoreTest, OpeningCreatesTheKeyAndThoseAboveWithTheClass) {
    EXPECT_FALSE(headless::StoreKeyExists(StoreRoot::CurrentUser, kPath));
    platform::StoreKey* key = platform::OpenStoreKey(StoreRoot::CurrentUser, kPath, "SaverClass");
    ASSERT_NE(key, nullptr);
    EXPECT_EQ(headless::OpenStoreKeys(), 1);
    platform::CloseStoreKey(key);
    EXPECT_EQ(headless::OpenStoreKeys(), 0);

    // The parent was never opened by itself: opening the longer path has to create it on the way.
    EXPECT_TRUE(headless::StoreKeyExists(StoreRoot::CurrentUser, "software\\TESSALINE"));
    EXPECT_FALSE(headless::StoreKeyExists(StoreRoot::ClassesRoot, kPath));
    std::string keyClass;
    ASSERT_TRUE(headless::StoreKeyClass(StoreRoot::CurrentUser, kPath, &keyClass));
    EXPECT_EQ(keyClass, "SaverClass");

    // Opening again leaves the class as it was made.
    platform::CloseStoreKey(platform::OpenStoreKey(StoreRoot::CurrentUser, kPath, "Other"));
    ASSERT_TRUE(headless::StoreKeyClass(StoreRoot::CurrentUser, kPath, &keyClass));
    EXPECT_EQ(keyClass, "SaverClass");
}

TEST_F(StoreTest, OpeningFailsOnRequestAndOnMalformedPaths) {
    headless::FailStoreOpen(true);
    EXPECT_EQ(platform::OpenStoreKey(StoreRoot::CurrentUser, kPath, ""), nullptr);
    EXPECT_FALSE(headless::StoreKeyExists(StoreRoot::CurrentUser, kPath));
    // Switched off before the loop, or the malformed paths would return null for the wrong reason.
    headless::FailStoreOpen(false);
    // An empty part at the start, in the middle and at the end of the path.
    for (const char* bad : {"\\Software", "Software\\\\Tessaline", "Software\\"}) {
        EXPECT_EQ(platform::OpenStoreKey(StoreRoot::CurrentUser, bad, ""), nullptr) << bad;
    }
    EXPECT_EQ(platform::OpenStoreKey(StoreRoot::CurrentUser, nullptr, ""), nullptr);
    EXPECT_EQ(headless::OpenStoreKeys(), 0);
}

// When stored is false no value is planted, and type and bytes go unused.
struct RawCase {
    const char* name;
    bool stored;
    ValueType type;
    std::vector<uint8_t> bytes;
    bool readable;  // into a 4-byte buffer
};

// Reads copy raw bytes whatever the type, and tell the type; data longer than the buffer is a
// failure.
TEST_F(StoreTest, ReadsRawBytesOfAnyTypeUpToTheCapacity) {
    const std::vector<RawCase> cases = {
        {"dword", true, ValueType::Dword, {7, 0, 0, 0}, true},
        {"short string", true, ValueType::String, {'a', 'b', 0}, true},
        {"four-byte string", true, ValueType::String, {'a', 'b', 'c', 0}, true},
        {"long string", true, ValueType::String, {'a', 'b', 'c', 'd', 0}, false},
        {"empty binary", true, ValueType::Binary, {}, true},
        {"missing", false, ValueType::Dword, {}, false},
    };
    for (const RawCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share one value name, so without this "missing" would find the empty binary
        // left by the case before it.
        headless::Reset();
        if (c.stored) {
            headless::SetStoreValue(StoreRoot::CurrentUser, kPath, "Speed", c.type, c.bytes);
        }
        platform::StoreKey* key = platform::OpenStoreKey(StoreRoot::CurrentUser, kPath, "");
        // Twice the size that is declared to the read, so an overrun lands in the marked upper
        // half and shows as a changed byte.
        uint8_t buffer[8] = {0xAA, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA};
        uint32_t size = 4;
        uint32_t type = 0;
        // size goes in as the capacity and comes back as the length: 4 in and 3 out for the short
        // string.
        EXPECT_EQ(platform::ReadStoreValue(key, "speed", buffer, &size, &type), c.readable);
        if (c.readable) {
            EXPECT_EQ(type, static_cast<uint32_t>(c.type));
            EXPECT_EQ(size, c.bytes.size());
            EXPECT_EQ(std::vector<uint8_t>(buffer, buffer + size), c.bytes);
        }
        EXPECT_EQ(buffer[4], 0xAA);  // never past the capacity
        // A failed read leaves the buffer alone, and a three-byte one stops before index 3.
        if (!c.readable || size < 4) {
            EXPECT_EQ(buffer[3], 0xAA);
        }
        platform::CloseStoreKey(key);
    }
}

TEST_F(StoreTest, IntegersAreWrittenAsFourLittleEndianBytes) {
    platform::StoreKey* key = platform::OpenStoreKey(StoreRoot::CurrentUser, kPath, "");
    // -2 is 0xFFFFFFFE, so its low byte FE comes first; the four different bytes of 0x01020304
    // make any other order visible.
    ASSERT_TRUE(platform::WriteStoreInt(key, "hue", -2));
    ASSERT_TRUE(platform::WriteStoreInt(key, "speed", 0x01020304));
    platform::CloseStoreKey(key);
    EXPECT_FALSE(platform::WriteStoreInt(key, "hue", 1));  // closed

    std::vector<uint8_t> bytes;
    // Still -2, so the write through the closed key changed nothing.
    ASSERT_TRUE(headless::StoreValue(StoreRoot::CurrentUser, kPath, "HUE", &bytes));
    EXPECT_EQ(bytes, (std::vector<uint8_t>{0xFE, 0xFF, 0xFF, 0xFF}));
    ASSERT_TRUE(headless::StoreValue(StoreRoot::CurrentUser, kPath, "speed", &bytes));
    EXPECT_EQ(bytes, (std::vector<uint8_t>{4, 3, 2, 1}));

    headless::Reset();
    EXPECT_FALSE(headless::StoreValue(StoreRoot::CurrentUser, kPath, "hue", &bytes));
}

// The browser lookup reads the unnamed value of a key under the classes root.
TEST_F(StoreTest, DefaultValueUnderTheClassesRoot) {
    const std::string command = "browser %1";
    // The extra byte stores the terminator: ten characters make eleven bytes. The string
    // comparison below depends on it, since the buffer starts uninitialised.
    headless::SetStoreValue(
        StoreRoot::ClassesRoot, "HTTP\\shell\\open\\command", "", ValueType::String,
        std::vector<uint8_t>(command.c_str(), command.c_str() + command.size() + 1));
    platform::StoreKey* key =
        platform::OpenStoreKey(StoreRoot::ClassesRoot, "http\\shell\\open\\command", "");
    char buffer[256];
    uint32_t size = sizeof buffer;
    ASSERT_TRUE(platform::ReadStoreValue(key, "", buffer, &size, nullptr));
    EXPECT_EQ(size, command.size() + 1);
    EXPECT_STREQ(buffer, "browser %1");
    platform::CloseStoreKey(key);
}

}  // namespace
