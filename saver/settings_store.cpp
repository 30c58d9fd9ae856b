/*
 * Reads and writes the saver's settings one value at a time, opening the key before each operation
 * and closing it afterwards. The selected path and class text are shared by the whole process, so
 * a call to SelectKey redirects every later per-user read and write. A failed read ends in a
 * default or an empty text, never in an error for the caller. Limits are applied only on the way
 * through ReadAll; ReadAsStored and WriteAll pass values on as they are.
 */
#include "saver/settings_store.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace {

constexpr int kKeyClassCapacity = 40;  // 39 characters and the terminator

// Starts at the standard path, so reads and writes work without a SelectKey call.
std::string keyPath = kSettingsKeyPath;
char keyClass[kKeyClassCapacity] = "";

platform::StoreKey* OpenSelected(platform::StoreRoot root) {
    return platform::OpenStoreKey(root, keyPath.c_str(), keyClass);
}

// Needs a capacity of at least 1, since capacity - 1 would wrap at 0. With capacity 4, "abcdef"
// becomes "abc" and the terminator.
void CopyText(char* buffer, uint32_t capacity, const char* text) {
    const size_t length = std::min<size_t>(std::strlen(text), capacity - 1);
    std::memcpy(buffer, text, length);
    buffer[length] = '\0';
}

}  // namespace

void SettingsStore::SelectKey(const char* path, platform::Window* window) {
    keyPath = path != nullptr ? path : "";
    // The name is fetched into a local buffer first, so a failed lookup leaves the earlier class
    // text untouched.
    char name[kKeyClassCapacity] = "";
    if (window != nullptr && platform::WindowClassName(window, name, kKeyClassCapacity) > 0) {
        std::memcpy(keyClass, name, sizeof keyClass);
        keyClass[kKeyClassCapacity - 1] = '\0';
    }
}

int32_t SettingsStore::ReadInt(const char* name, int32_t defaultValue) {
    platform::StoreKey* key = OpenSelected(platform::StoreRoot::CurrentUser);
    if (key == nullptr) {
        return defaultValue;
    }
    uint8_t bytes[4] = {};
    uint32_t size = sizeof bytes;
    uint32_t type = 0;
    int32_t result = defaultValue;
    if (platform::ReadStoreValue(key, name, bytes, &size, &type) &&
        type == platform::kStoreInteger && size == sizeof bytes) {
        // The lowest byte is stored first: 2C 01 00 00 gives 300. The shifts are done unsigned, so
        // a high top byte is no signed overflow; FF FF FF FF gives -1.
        result = static_cast<int32_t>(uint32_t{bytes[0]} | uint32_t{bytes[1]} << 8 |
                                      uint32_t{bytes[2]} << 16 | uint32_t{bytes[3]} << 24);
    }
    platform::CloseStoreKey(key);
    return result;
}

bool SettingsStore::WriteInt(const char* name, int32_t value) {
    platform::StoreKey* key = OpenSelected(platform::StoreRoot::CurrentUser);
    if (key == nullptr) {
        return false;
    }
    const bool written = platform::WriteStoreInt(key, name, value);
    platform::CloseStoreKey(key);
    return written;
}

std::string SettingsStore::ReadText(const char* name) {
    platform::StoreKey* key = OpenSelected(platform::StoreRoot::CurrentUser);
    if (key == nullptr) {
        return "";
    }
    // Read whole: a text that does not fit says how much room it needs, and is read again
    // with that (it may have grown in between).
    std::string text(256, '\0');
    for (;;) {
        uint32_t size = static_cast<uint32_t>(text.size());
        if (platform::ReadStoreText(key, name, &text[0], &size)) {
            text.resize(size);
            break;
        }
        // After a failure, size above the buffer's means more room is needed, so each retry uses a
        // strictly larger buffer. If the try with 256 reports 300, the next has 300.
        if (size <= text.size()) {
            text.clear();  // missing, or not text
            break;
        }
        text.assign(size, '\0');
    }
    platform::CloseStoreKey(key);
    return text;
}

bool SettingsStore::WriteText(const char* name, const std::string& text) {
    platform::StoreKey* key = OpenSelected(platform::StoreRoot::CurrentUser);
    if (key == nullptr) {
        return false;
    }
    const bool written = platform::WriteStoreText(key, name, text.c_str());
    platform::CloseStoreKey(key);
    return written;
}

char* SettingsStore::ReadClassesString(const char* name, char* buffer, uint32_t capacity,
                                       const char* defaultText) {
    if (buffer == nullptr || capacity == 0) {
        return buffer;
    }
    bool read = false;
    platform::StoreKey* key = OpenSelected(platform::StoreRoot::ClassesRoot);
    if (key != nullptr) {
        uint32_t size = capacity;
        read = platform::ReadStoreValue(key, name, buffer, &size, nullptr);
        if (read) {
            // Stored text need not carry its terminator; text that fills the buffer without
            // one does not fit.
            const bool terminated = size > 0 && size <= capacity && buffer[size - 1] == '\0';
            if (!terminated) {
                // With capacity 8, five unterminated bytes get their terminator at index 5, while
                // eight are given up for the default. A value of size 0 counts as read and gives
                // an empty text.
                if (size < capacity) {
                    buffer[size] = '\0';
                } else {
                    read = false;
                }
            }
        }
        platform::CloseStoreKey(key);
    }
    if (!read) {
        CopyText(buffer, capacity, defaultText != nullptr ? defaultText : "");
    }
    return buffer;
}

SaverSettings HeldToRanges(SaverSettings settings) {
    // The counts are limited together because their sum matters too: 10 and 25 are each in range,
    // but 35 exceeds the 30 slots, so they become 3 and 5.
    const SpriteCounts counts = LimitSpriteCounts(settings.nLarge, settings.nSmall);
    settings.nLarge = counts.nLarge;
    settings.nSmall = counts.nSmall;
    settings.speed = LimitSpeed(settings.speed);
    settings.hue = LimitHue(settings.hue);
    for (std::string* file : {&settings.largeFile, &settings.smallFile}) {
        if (file->size() > kMaxSpriteFileBytes) {
            // Cleared, not cut: a shortened path could name a different file.
            file->clear();
        }
    }
    return settings;
}

SaverSettings SettingsStore::ReadAsStored() {
    SaverSettings stored;
    stored.nLarge = ReadInt(kSettingLargeCount, kDefaultLargeCount);
    stored.nSmall = ReadInt(kSettingSmallCount, kDefaultSmallCount);
    stored.speed = ReadInt(kSettingSpeed, kDefaultSpeed);
    stored.animateColor = ReadInt(kSettingAnimateColor, kDefaultAnimateColor) > 0;
    stored.shiftColor = ReadInt(kSettingShiftColor, kDefaultShiftColor) > 0;
    stored.hue = ReadInt(kSettingHue, kDefaultHue);
    stored.largeFile = ReadText(kSettingLargeFile);
    stored.smallFile = ReadText(kSettingSmallFile);
    return stored;
}

SaverSettings SettingsStore::ReadAll() {
    return HeldToRanges(ReadAsStored());
}

// Each value is stored independently, so one failed write does not stop the rest.
void SettingsStore::WriteAll(const SaverSettings& settings) {
    WriteInt(kSettingHue, settings.hue);
    WriteInt(kSettingAnimateColor, settings.animateColor ? 1 : 0);
    WriteInt(kSettingShiftColor, settings.shiftColor ? 1 : 0);
    WriteInt(kSettingSpeed, settings.speed);
    WriteInt(kSettingLargeCount, settings.nLarge);
    WriteInt(kSettingSmallCount, settings.nSmall);
    WriteText(kSettingLargeFile, settings.largeFile);
    WriteText(kSettingSmallFile, settings.smallFile);
}

const char* SettingsStore::KeyPath() {
    // The pointer is good only until the next SelectKey, which may reallocate the string.
    return keyPath.c_str();
}

const char* SettingsStore::KeyClass() {
    return keyClass;
}
