/*
 * Checks how the settings store reads, limits and writes the saver's values, using the headless
 * platform's store in place of a real one. SettingsStore keeps a selected key path and a key class
 * as shared state, so SelectKey has to come before the reads and writes that rely on it. The tests
 * plant raw typed bytes through the headless calls and read them back through SettingsStore, or
 * write through SettingsStore and inspect the raw bytes. Table-driven cases trace their inputs, so
 * a failure names the case it came from.
 */
#include "saver/settings_store.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/headless/headless.h"
#include "tests/support/byte_writers.h"

namespace {

using headless::ValueType;
using platform::StoreRoot;

// The headless store calls take a root and a path themselves and ignore what SettingsStore has
// selected, so the tests pass this path to look at the same key from the other side.
const std::string kKey = kSettingsKeyPath;

// Gives the bytes of a stored text value: Text("2") is 0x32 then 0, and with terminator false just
// 0x32. Zero bytes inside the string are kept, since the copy goes by the string's length and not
// by its first zero.
std::vector<uint8_t> Text(const std::string& text, bool terminator = true) {
    std::vector<uint8_t> bytes(text.begin(), text.end());
    if (terminator) {
        bytes.push_back(0);
    }
    return bytes;
}

// Gives the four bytes of a stored integer, lowest byte first, so Dword(300) is 2C 01 00 00.
// Negative values are passed as their unsigned pattern: 0xFFFFFFFF stands for -1.
std::vector<uint8_t> Dword(uint32_t v) {
    return testbytes::Writer{}.U32(v).bytes;
}

// Builds the expected settings of a case in one expression. Numbers and switches convert to each
// other silently, so arguments in the wrong order still compile; keep to counts, speed, animate,
// shift, hue, files.
SaverSettings Settings(int32_t nLarge, int32_t nSmall, int32_t speed, bool animate, bool shift,
                       int32_t hue, const std::string& largeFile = "",
                       const std::string& smallFile = "") {
    SaverSettings settings;
    settings.nLarge = nLarge;
    settings.nSmall = nSmall;
    settings.speed = speed;
    settings.animateColor = animate;
    settings.shiftColor = shift;
    settings.hue = hue;
    settings.largeFile = largeFile;
    settings.smallFile = smallFile;
    return settings;
}

// Gives each test an empty store with the saver's key selected, and afterwards checks that no
// store key was left open, which covers the failure paths as well.
class SettingsStoreTest : public testing::Test {
  protected:
    void SetUp() override {
        headless::Reset();
        // The selection outlives a test, and some tests leave another path selected, so it is set
        // again here. The null window leaves the key class as the last window set it; a test that
        // cares about the class has to select with a window first.
        SettingsStore::SelectKey(kSettingsKeyPath, nullptr);
    }
    // Every operation closes the keys it opened.
    void TearDown() override { EXPECT_EQ(headless::OpenStoreKeys(), 0); }
};

// Reading has a side effect: the key comes into being on the first read, but the default is only
// returned and not stored as a value.
TEST_F(SettingsStoreTest, FirstReadCreatesTheKeyAndGivesTheDefault) {
    EXPECT_FALSE(headless::StoreKeyExists(StoreRoot::CurrentUser, kKey));
    EXPECT_EQ(SettingsStore::ReadInt(kSettingSpeed, kDefaultSpeed), 1);
    EXPECT_TRUE(headless::StoreKeyExists(StoreRoot::CurrentUser, kKey));
    std::vector<uint8_t> bytes;
    EXPECT_FALSE(headless::StoreValue(StoreRoot::CurrentUser, kKey, kSettingSpeed, &bytes));
}

TEST_F(SettingsStoreTest, OnlyA32BitIntegerIsReadAsOne) {
    struct Case {
        const char* what;
        ValueType type;
        std::vector<uint8_t> bytes;
        int32_t defaultValue;
        int32_t expected;
    };
    // Both the type and the size must fit. Text("abc") is four bytes with its terminator and the
    // binary Dword(50) is four bytes too, yet both give the default because of their type; the
    // two-byte dword has the right type and fails on size. 300 comes back whole because ReadInt
    // itself knows no range.
    const Case cases[] = {
        {"dword", ValueType::Dword, Dword(7), 1, 7},
        {"negative dword", ValueType::Dword, Dword(0xFFFFFFFF), 0, -1},
        {"hue beyond a byte", ValueType::Dword, Dword(300), 0, 300},
        // Anything else counts as missing: its bytes mean no number.
        {"the text 2", ValueType::String, Text("2"), 1, 1},
        {"the text 0", ValueType::String, Text("0"), 0, 0},
        {"three characters", ValueType::String, Text("abc"), 9, 9},
        {"four binary bytes", ValueType::Binary, Dword(50), 1, 1},
        {"one byte", ValueType::Binary, {0x05}, -1, -1},
        {"no bytes", ValueType::Binary, {}, 9, 9},
        {"a dword of two bytes", ValueType::Dword, {2, 0}, 4, 4},
        {"eight bytes", ValueType::Binary, {1, 2, 3, 4, 5, 6, 7, 8}, -3, -3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case replaces the same value, so nothing needs to be reset between them.
        headless::SetStoreValue(StoreRoot::CurrentUser, kKey, kSettingHue, c.type, c.bytes);
        EXPECT_EQ(SettingsStore::ReadInt(kSettingHue, c.defaultValue), c.expected);
    }
}

// What the saver and the dialog start from: every value held to its range, whatever is stored.
TEST_F(SettingsStoreTest, ReadAllHoldsEveryValueToItsRange) {
    struct Stored {
        const char* name;
        ValueType type;
        std::vector<uint8_t> bytes;
    };
    struct Case {
        const char* what;
        std::vector<Stored> stored;
        SaverSettings expected;
    };
    // Read as a signed number this is -1, below the range of every numeric setting, so it lands on
    // the low ends: counts 0, speed 1, hue 0, and both switches off.
    const std::vector<uint8_t> all = Dword(0xFFFFFFFF);
    // A number out of range moves to the nearest limit, as speed 50 becomes 3 and hue 300 becomes
    // 255, while a value of the wrong type gives the default. File names are not shortened: one
    // byte over the limit, or a zero byte inside, gives an empty name, but a missing terminator is
    // accepted.
    const Case cases[] = {
        {"nothing stored", {}, Settings(3, 5, 1, false, true, 0)},
        {"in range",
         {{kSettingLargeCount, ValueType::Dword, Dword(2)},
          {kSettingSmallCount, ValueType::Dword, Dword(7)},
          {kSettingSpeed, ValueType::Dword, Dword(3)},
          {kSettingAnimateColor, ValueType::Dword, Dword(1)},
          {kSettingShiftColor, ValueType::Dword, Dword(0)},
          {kSettingHue, ValueType::Dword, Dword(255)},
          {kSettingLargeFile, ValueType::String, Text("C:\\Pictures\\cat.gif")},
          {kSettingSmallFile, ValueType::String, Text("/home/me/dog.flc")}},
         Settings(2, 7, 3, true, false, 255, "C:\\Pictures\\cat.gif", "/home/me/dog.flc")},
        {"beyond the top",
         {{kSettingSpeed, ValueType::Dword, Dword(50)},
          {kSettingHue, ValueType::Dword, Dword(300)},
          {kSettingLargeFile, ValueType::String, Text(std::string(kMaxSpriteFileBytes + 1, 'a'))}},
         Settings(3, 5, 3, false, true, 255)},
        {"files of the longest length and of any characters",
         {{kSettingLargeFile, ValueType::String, Text(std::string(kMaxSpriteFileBytes, 'a'))},
          {kSettingSmallFile, ValueType::String,
           Text("D:\\Bilder\\K\xC3\xA4tzchen \xE7\x8C\xAB.gif")}},
         Settings(3, 5, 1, false, true, 0, std::string(kMaxSpriteFileBytes, 'a'),
                  "D:\\Bilder\\K\xC3\xA4tzchen \xE7\x8C\xAB.gif")},
        {"every value all ones",
         {{kSettingLargeCount, ValueType::Dword, all},
          {kSettingSmallCount, ValueType::Dword, all},
          {kSettingSpeed, ValueType::Dword, all},
          {kSettingAnimateColor, ValueType::Dword, all},
          {kSettingShiftColor, ValueType::Dword, all},
          {kSettingHue, ValueType::Dword, all},
          {kSettingLargeFile, ValueType::Dword, all},
          {kSettingSmallFile, ValueType::Binary, Text("x.gif")}},
         Settings(0, 0, 1, false, false, 0)},
        {"numbers stored as text",
         {{kSettingSpeed, ValueType::String, Text("2")},
          {kSettingAnimateColor, ValueType::String, Text("0")},
          {kSettingShiftColor, ValueType::String, Text("0")},
          {kSettingLargeCount, ValueType::String, Text("9")}},
         Settings(3, 5, 1, false, true, 0)},
        {"files stored with a zero byte inside, or without a terminator",
         {{kSettingLargeFile, ValueType::String, Text(std::string("a.gif\0b.gif", 11))},
          {kSettingSmallFile, ValueType::String, Text("b.gif", false)}},
         Settings(3, 5, 1, false, true, 0, "", "b.gif")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Starting from an empty store matters because a case lists just the values it stores;
        // leftovers from the case before would take the place of the expected defaults.
        headless::Reset();
        SettingsStore::SelectKey(kSettingsKeyPath, nullptr);
        for (const Stored& value : c.stored) {
            headless::SetStoreValue(StoreRoot::CurrentUser, kKey, value.name, value.type,
                                    value.bytes);
        }
        const SaverSettings read = SettingsStore::ReadAll();
        EXPECT_EQ(read.nLarge, c.expected.nLarge);
        EXPECT_EQ(read.nSmall, c.expected.nSmall);
        EXPECT_EQ(read.speed, c.expected.speed);
        EXPECT_EQ(read.animateColor, c.expected.animateColor);
        EXPECT_EQ(read.shiftColor, c.expected.shiftColor);
        EXPECT_EQ(read.hue, c.expected.hue);
        EXPECT_EQ(read.largeFile, c.expected.largeFile);
        EXPECT_EQ(read.smallFile, c.expected.smallFile);
    }
}

// What the Linux program holds by its own rule: the numbers as stored, a value of another type
// as missing, the switches on above 0.
TEST_F(SettingsStoreTest, ReadAsStoredHoldsNothingToARange) {
    // ReadAll would change nearly all of these: the large count 11 would be held to 10, and 10 +
    // 25 is over 30, so the counts would fall back to 3 and 5; speed would be 3 and hue 0.
    headless::SetStoreValue(StoreRoot::CurrentUser, kKey, kSettingLargeCount, ValueType::Dword,
                            Dword(11));
    headless::SetStoreValue(StoreRoot::CurrentUser, kKey, kSettingSmallCount, ValueType::Dword,
                            Dword(25));
    headless::SetStoreValue(StoreRoot::CurrentUser, kKey, kSettingSpeed, ValueType::Dword,
                            Dword(50));
    headless::SetStoreValue(StoreRoot::CurrentUser, kKey, kSettingAnimateColor, ValueType::Dword,
                            Dword(7));
    // Parsed as a number this text would turn the switch off, so getting the default shows that it
    // was not parsed.
    headless::SetStoreValue(StoreRoot::CurrentUser, kKey, kSettingShiftColor, ValueType::String,
                            Text("0"));
    headless::SetStoreValue(StoreRoot::CurrentUser, kKey, kSettingHue, ValueType::Dword,
                            Dword(0xFFFFFFFF));
    const SaverSettings read = SettingsStore::ReadAsStored();
    EXPECT_EQ(read.nLarge, 11);
    EXPECT_EQ(read.nSmall, 25);
    EXPECT_EQ(read.speed, 50);
    EXPECT_TRUE(read.animateColor);
    EXPECT_EQ(read.shiftColor, kDefaultShiftColor > 0) << "text is no number";
    EXPECT_EQ(read.hue, -1);
}

TEST_F(SettingsStoreTest, WritesLittleEndianDwordsUnderTheSelectedKey) {
    EXPECT_TRUE(SettingsStore::WriteInt(kSettingHue, -1));
    std::vector<uint8_t> bytes;
    ASSERT_TRUE(headless::StoreValue(StoreRoot::CurrentUser, kKey, kSettingHue, &bytes));
    EXPECT_EQ(bytes, Dword(0xFFFFFFFF));
    EXPECT_EQ(SettingsStore::ReadInt(kSettingHue, 0), -1);

    SettingsStore::SelectKey("Software\\Elsewhere", nullptr);
    EXPECT_TRUE(SettingsStore::WriteInt(kSettingSpeed, 0x01020304));
    ASSERT_TRUE(
        headless::StoreValue(StoreRoot::CurrentUser, "Software\\Elsewhere", kSettingSpeed, &bytes));
    // The bytes are spelled out here so that the order is checked without leaning on the Dword
    // helper.
    EXPECT_EQ(bytes, (std::vector<uint8_t>{4, 3, 2, 1}));
    // Speed was written only after the selection moved, so finding it under the first key would
    // mean that the write had ignored the selection.
    EXPECT_FALSE(headless::StoreValue(StoreRoot::CurrentUser, kKey, kSettingSpeed, &bytes));
}

TEST_F(SettingsStoreTest, SpriteCountsAreLimited) {
    struct Case {
        int32_t storedLarge, storedSmall;  // INT32_MIN: not stored
        int32_t nLarge, nSmall;
    };
    // Each count is limited on its own first, large to 0..10 and small to 0..30, and then the sum
    // is checked: over 30, both go back to 3 and 5. So 11 and 20 become 10 + 20 = 30 and stay,
    // while 11 and 21 become 10 + 21 = 31 and are replaced. Limiting after the sum would fail the
    // 11, 20 and 0, 31 cases.
    const Case cases[] = {
        {INT32_MIN, INT32_MIN, 3, 5},
        {10, 25, 3, 5},
        {-4, 12, 0, 12},
        {15, 12, 10, 12},
        {10, 20, 10, 20},
        {0, 31, 0, 30},
        {0, 30, 0, 30},
        {11, 20, 10, 20},
        {11, 21, 3, 5},
        {-1, -1, 0, 0},
        {INT32_MAX, INT32_MAX, 3, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.storedLarge << ", " << c.storedSmall);
        headless::Reset();
        // One marker in the large count skips both writes, so a case cannot leave out the small
        // count alone.
        if (c.storedLarge != INT32_MIN) {
            SettingsStore::WriteInt(kSettingLargeCount, c.storedLarge);
            SettingsStore::WriteInt(kSettingSmallCount, c.storedSmall);
        }
        const SaverSettings counts = SettingsStore::ReadAll();
        EXPECT_EQ(counts.nLarge, c.nLarge);
        EXPECT_EQ(counts.nSmall, c.nSmall);
    }
    // This function has a lower limit only, as 7 passes unchanged; the upper limit of 3 shows up
    // in ReadAll.
    EXPECT_EQ(LimitSceneSpeed(0), 1);
    EXPECT_EQ(LimitSceneSpeed(-5), 1);
    EXPECT_EQ(LimitSceneSpeed(7), 7);
}

TEST_F(SettingsStoreTest, WriteAllStoresEverySettingWithSwitchesAsZeroOrOne) {
    // 413 bytes with characters outside ASCII, to show that a long path is neither cut nor
    // converted on its way in and back out.
    const std::string longPath = "C:\\" + std::string(400, 'd') + "\\\xC3\xA9t\xC3\xA9.gif";
    // Hue 300 is over the limit that ReadAll applies, yet it is expected in the store unchanged:
    // limits are applied on reading, not on writing.
    SettingsStore::WriteAll(Settings(4, 9, 2, true, false, 300, longPath, ""));
    const struct {
        const char* name;
        uint32_t value;
    } expected[] = {
        {kSettingLargeCount, 4},   {kSettingSmallCount, 9}, {kSettingSpeed, 2},
        {kSettingAnimateColor, 1}, {kSettingShiftColor, 0}, {kSettingHue, 300},
    };
    for (const auto& e : expected) {
        std::vector<uint8_t> bytes;
        ASSERT_TRUE(headless::StoreValue(StoreRoot::CurrentUser, kKey, e.name, &bytes)) << e.name;
        EXPECT_EQ(bytes, Dword(e.value)) << e.name;
    }
    // The files as text with its terminator, whole; the built-in one as empty text.
    std::vector<uint8_t> bytes;
    ASSERT_TRUE(headless::StoreValue(StoreRoot::CurrentUser, kKey, kSettingLargeFile, &bytes));
    EXPECT_EQ(bytes, Text(longPath));
    ASSERT_TRUE(headless::StoreValue(StoreRoot::CurrentUser, kKey, kSettingSmallFile, &bytes));
    EXPECT_EQ(bytes, Text(""));
    EXPECT_EQ(SettingsStore::ReadAll().largeFile, longPath);
}

TEST_F(SettingsStoreTest, ClassesStringFallsBackToTheDefault) {
    const std::string command = "HTTP\\shell\\open\\command";
    struct Case {
        const char* what;
        bool stored;
        ValueType type;
        std::vector<uint8_t> bytes;
        uint32_t capacity;
        std::string expected;
    };
    const std::string longText(300, 'x');
    // The capacity counts the terminator. "abcdefg" with its zero is exactly 8 bytes and fits; the
    // unterminated "abcdefgh" also has 8 bytes but leaves no room for a zero, so the default is
    // given instead of a cut text. The default itself may be cut: with capacity 3, "dummy" becomes
    // "du" and a zero.
    const Case cases[] = {
        {"missing", false, ValueType::String, {}, 256, "dummy"},
        {"present", true, ValueType::String, Text("browse \"%1\""), 256, "browse \"%1\""},
        {"unterminated", true, ValueType::String, Text("abc", false), 256, "abc"},
        {"fills the buffer", true, ValueType::String, Text("abcdefg"), 8, "abcdefg"},
        {"fills it unterminated", true, ValueType::String, Text("abcdefgh", false), 8, "dummy"},
        {"too long", true, ValueType::String, Text(longText), 256, "dummy"},
        {"default cut to fit", false, ValueType::String, {}, 3, "du"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        headless::Reset();
        // The selected path is not tied to a root: ReadInt looks it up under the current user,
        // ReadClassesString under the classes root.
        SettingsStore::SelectKey(command.c_str(), nullptr);
        if (c.stored) {
            headless::SetStoreValue(StoreRoot::ClassesRoot, command, "", c.type, c.bytes);
        }
        std::vector<char> buffer(c.capacity + 1, '#');  // one guard byte past the capacity
        EXPECT_EQ(SettingsStore::ReadClassesString("", buffer.data(), c.capacity, "dummy"),
                  buffer.data());
        // The search stops at the capacity, so a buffer without a terminator gives a length equal
        // to the capacity and fails the next check instead of being read past its end.
        const size_t length = strnlen(buffer.data(), c.capacity);
        ASSERT_LT(length, c.capacity) << "not terminated";
        EXPECT_EQ(std::string(buffer.data(), length), c.expected);
        EXPECT_EQ(buffer[c.capacity], '#');
        // Holds for the cases with nothing stored too: this read also creates the key it looks
        // for.
        EXPECT_TRUE(headless::StoreKeyExists(StoreRoot::ClassesRoot, command));
    }
}

TEST_F(SettingsStoreTest, UnopenableStoreGivesDefaultsAndFailsWrites) {
    // Stored while the store still opens. The last read finds 42 again, which shows both that the
    // default 7 came from the failed open and that the refused write changed nothing.
    headless::SetStoreValue(StoreRoot::CurrentUser, kKey, kSettingHue, ValueType::Dword, Dword(42));
    headless::FailStoreOpen(true);
    EXPECT_EQ(SettingsStore::ReadInt(kSettingHue, 7), 7);
    EXPECT_FALSE(SettingsStore::WriteInt(kSettingHue, 1));
    char buffer[16];
    EXPECT_STREQ(SettingsStore::ReadClassesString("", buffer, sizeof buffer, "dummy"), "dummy");
    headless::FailStoreOpen(false);
    EXPECT_EQ(SettingsStore::ReadInt(kSettingHue, 7), 42);
}

// The windows of the next test matter only for their class names, so default handling of the
// messages is enough.
intptr_t Procedure(platform::Window* window, uint32_t message, uintptr_t wParam, intptr_t lParam) {
    return platform::DefaultWindowProcedure(window, message, wParam, lParam);
}

TEST_F(SettingsStoreTest, KeyClassComesFromTheLastWindowGiven) {
    platform::Module* module = platform::ProgramModule();
    // Longer than the key class can hold: of its 50 characters the store keeps the first 39.
    const std::string longName(50, 'c');
    ASSERT_TRUE(platform::RegisterWindowClass(module, "WindowsScreenSaverClass", Procedure));
    ASSERT_TRUE(platform::RegisterWindowClass(module, longName.c_str(), Procedure));
    platform::Window* saver = platform::CreateAppWindow(
        module, "WindowsScreenSaverClass", "", platform::kStylePopup, 0, 0, 0, 64, 48, nullptr);
    platform::Window* other = platform::CreateAppWindow(
        module, longName.c_str(), "", platform::kStylePopup, 0, 0, 0, 64, 48, nullptr);
    ASSERT_NE(saver, nullptr);
    ASSERT_NE(other, nullptr);

    SettingsStore::SelectKey(kSettingsKeyPath, saver);
    EXPECT_STREQ(SettingsStore::KeyClass(), "WindowsScreenSaverClass");
    // The browser lookup selects without a window: the class stays.
    SettingsStore::SelectKey("HTTP\\shell\\open\\command", nullptr);
    EXPECT_STREQ(SettingsStore::KeyClass(), "WindowsScreenSaverClass");
    EXPECT_STREQ(SettingsStore::KeyPath(), "HTTP\\shell\\open\\command");
    SettingsStore::SelectKey(kSettingsKeyPath, other);
    EXPECT_EQ(std::string(SettingsStore::KeyClass()), longName.substr(0, 39));

    // A key created from here on carries that class.
    SettingsStore::SelectKey("Software\\Tessaline\\New", nullptr);
    // The write creates the key, as nothing has touched this path before, and the class is given
    // at that moment. It is the one taken from the last window selected with, although the latest
    // selection had no window.
    SettingsStore::WriteInt(kSettingHue, 1);
    std::string keyClass;
    ASSERT_TRUE(
        headless::StoreKeyClass(StoreRoot::CurrentUser, "Software\\Tessaline\\New", &keyClass));
    EXPECT_EQ(keyClass, longName.substr(0, 39));

    platform::DestroyAppWindow(other);
    platform::DestroyAppWindow(saver);
}

}  // namespace
