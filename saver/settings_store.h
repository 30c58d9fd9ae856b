// SettingsStore: the saver's settings in the per-user store, each read with a default: six
// named 32-bit integers and the two sprite files as text, and the one string the About
// dialog's browser lookup reads from under the classes root. The limits that turn stored numbers
// into usable ones live here too; ReadAll applies them, so a run reads its settings once, as one
// value held to its ranges.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/platform.h"

constexpr const char* kSettingsKeyPath = "Software\\Tessaline\\Orrelin";

// Value names and their defaults.
constexpr const char* kSettingLargeCount = "sprite 1 count";
constexpr const char* kSettingSmallCount = "sprite 2 count";
constexpr const char* kSettingSpeed = "speed";
constexpr const char* kSettingAnimateColor = "animate color";
constexpr const char* kSettingShiftColor = "shift color";
constexpr const char* kSettingHue = "hue";
// The files the two kinds of sprite show; empty for the built-in animation.
constexpr const char* kSettingLargeFile = "sprite 1 file";
constexpr const char* kSettingSmallFile = "sprite 2 file";

constexpr int32_t kDefaultLargeCount = 3;
constexpr int32_t kDefaultSmallCount = 5;
constexpr int32_t kDefaultSpeed = 1;
constexpr int32_t kDefaultAnimateColor = 0;
constexpr int32_t kDefaultShiftColor = 1;
constexpr int32_t kDefaultHue = 0;

constexpr int32_t kMaxLargeCount = 10;
constexpr int32_t kMaxSmallCount = 30;
constexpr int32_t kMaxSpriteCount = 30;  // the scene's slots

struct SpriteCounts {
    int32_t nLarge;
    int32_t nSmall;
};

// The limits applied when the saver window is created and when the settings dialog opens:
// each count clamped to its range, and a sum beyond the slots falls back to the defaults.
constexpr SpriteCounts LimitSpriteCounts(int32_t nLarge, int32_t nSmall) {
    nLarge = nLarge > kMaxLargeCount ? kMaxLargeCount : (nLarge < 0 ? 0 : nLarge);
    nSmall = nSmall > kMaxSmallCount ? kMaxSmallCount : (nSmall < 0 ? 0 : nSmall);
    if (nLarge + nSmall > kMaxSpriteCount) {
        return {kDefaultLargeCount, kDefaultSmallCount};
    }
    return {nLarge, nSmall};
}

// The scene runs at least one pixel per step, whatever speed it is handed.
constexpr int32_t LimitSceneSpeed(int32_t stored) {
    return stored < 1 ? 1 : stored;
}

// What the stored speed and hue may be: the speed bar's 1 (slower) to 3 (faster), and one
// turn of the hue.
constexpr int32_t kMinSpeed = 1;
constexpr int32_t kMaxSpeed = 3;
constexpr int32_t kMaxHue = 255;

// The longest sprite file path kept: the longest path Windows takes (32767 UTF-16 units), each
// unit at most three bytes of UTF-8. A longer stored text names no file the system could open.
constexpr size_t kMaxSpriteFileBytes = 32767 * 3;

constexpr int32_t LimitSpeed(int32_t stored) {
    return stored < kMinSpeed ? kMinSpeed : (stored > kMaxSpeed ? kMaxSpeed : stored);
}
constexpr int32_t LimitHue(int32_t stored) {
    return stored < 0 ? 0 : (stored > kMaxHue ? kMaxHue : stored);
}

// Every setting, each with its default: what a run reads from the store once, held to their
// ranges, what the scene is built with, and what the settings dialog stores with OK.
// A setting added later joins here with its default, in HeldToRanges and in the store's
// ReadAsStored and WriteAll.
struct SaverSettings {
    int32_t nLarge = kDefaultLargeCount;
    int32_t nSmall = kDefaultSmallCount;
    int32_t speed = kDefaultSpeed;
    bool animateColor = kDefaultAnimateColor > 0;
    bool shiftColor = kDefaultShiftColor > 0;
    int32_t hue = kDefaultHue;
    // UTF-8 paths (on Linux the bytes of the name); empty: the built-in animation.
    std::string largeFile;
    std::string smallFile;
};

// Every value held to its range: the counts by LimitSpriteCounts, speed and hue by LimitSpeed
// and LimitHue, a file path longer than kMaxSpriteFileBytes dropped (the built-in animation).
SaverSettings HeldToRanges(SaverSettings settings);

// Process-wide: one selected key path and the class text for keys that must be created.
class SettingsStore {
  public:
    // Selects the key path (relative to the root of each operation). The class text of
    // created keys becomes the window's class name; with no window it stays as it was.
    static void SelectKey(const char* path, platform::Window* window);

    // The stored 32-bit integer. Default when the key cannot be opened, the value is missing,
    // or it is not a 32-bit integer (another type, or another size): a string "2" is no
    // number here. Creates a missing key.
    static int32_t ReadInt(const char* name, int32_t defaultValue);
    // Stores a 32-bit integer; callers may ignore a failure.
    static bool WriteInt(const char* name, int32_t value);
    // The stored text, whole; empty when the key cannot be opened, the value is missing or it
    // is not text (a number is no text here).
    static std::string ReadText(const char* name);
    // Stores text; callers may ignore a failure.
    static bool WriteText(const char* name, const std::string& text);
    // Reads a text value from the classes root into buffer (capacity bytes, always
    // terminated); defaultText (cut to fit) when it cannot be read. Returns buffer.
    static char* ReadClassesString(const char* name, char* buffer, uint32_t capacity,
                                   const char* defaultText);

    // Every setting as stored: each the stored number or text, or its default where ReadInt
    // or ReadText gives that; the switches on when greater than 0. Nothing is held to a range.
    static SaverSettings ReadAsStored();
    // Every setting held to its range (HeldToRanges of ReadAsStored): what a run starts from.
    static SaverSettings ReadAll();
    // All settings, in the order of the dialog's OK (the two files last).
    static void WriteAll(const SaverSettings& settings);

    static const char* KeyPath();
    static const char* KeyClass();
};
