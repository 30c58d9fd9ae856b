// Headless backend: the per-user store, an in-memory tree of keys holding typed raw values.
#include <algorithm>
#include <cctype>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/headless/headless.h"
#include "platform/headless/state.h"
#include "platform/platform.h"

namespace platform {

// Keeps keys and open handles in one shared state: a flat map from root and folded path to a key's
// values, and a second map that owns the handles. Tests fill and inspect it by root and path,
// while the application opens a handle and passes it to the read and write calls, which look it up
// again before touching a record. Closing a handle leaves the key's values in place; a reset drops
// keys, values and handles together.
struct StoreKey {
    StoreRoot root;
    std::string path;  // folded, as stored
};

}  // namespace platform

namespace headless {
namespace {

// The bytes are kept exactly as given, so the type decides who can use them: ReadStoreText takes
// String values only, while ReadStoreValue hands out whatever is stored.
struct StoredValue {
    ValueType type;
    std::vector<uint8_t> bytes;
};

// Values sit under their folded names, so writing "Volume" and then "volume" leaves one entry. The
// unnamed value has the empty name.
struct KeyRecord {
    std::string keyClass;
    std::map<std::string, StoredValue> values;  // by folded name
};

using KeyId = std::pair<platform::StoreRoot, std::string>;

struct StoreState {
    std::map<KeyId, KeyRecord> keys;  // by root and folded path; the roots themselves are implied
    // Each handle is filed under its own address, so an unknown pointer can be looked up without
    // being dereferenced.
    std::map<const platform::StoreKey*, std::unique_ptr<platform::StoreKey>> open;
    bool failOpen = false;
};

StoreState& Store() {
    static StoreState state;
    return state;
}

// The system compares key paths and value names without regard to case.
std::string Fold(const std::string& text) {
    std::string folded = text;
    // The lambda takes unsigned char because std::tolower is undefined for negative values, which
    // a plain char above 127 may become.
    std::transform(folded.begin(), folded.end(), folded.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return folded;
}

// A path names a key below the root: components separated by single backslashes, none empty.
// The empty path is the root itself.
bool ValidPath(const std::string& path) {
    if (path.empty()) {
        return true;
    }
    // Given "a\b" this holds; "\a", "a\" and "a\\b" fail. The empty path has to be dealt with
    // first, since front and back need at least one character.
    return path.front() != '\\' && path.back() != '\\' && path.find("\\\\") == std::string::npos;
}

// Makes the key and every key above it; returns the key's record.
KeyRecord* CreateKey(platform::StoreRoot root, const std::string& path,
                     const std::string& keyClass) {
    const std::string folded = Fold(path);
    KeyRecord* record = nullptr;
    for (size_t end = 0; end != std::string::npos;) {
        // Each turn ends the prefix at the next backslash: for "a\b\c" the keys made are "a",
        // "a\b" and "a\b\c". When no separator is left, end becomes npos, substr takes the whole
        // path and the loop stops.
        end = folded.find('\\', end + 1);
        const std::string prefix = folded.substr(0, end);
        auto inserted = Store().keys.try_emplace({root, prefix});
        // Only keys made by this call take the class, parents included; a key that was there
        // before keeps its own class and values.
        if (inserted.second) {
            inserted.first->second.keyClass = keyClass;
        }
        record = &inserted.first->second;
    }
    return record;
}

KeyRecord* FindKey(platform::StoreRoot root, const std::string& path) {
    auto found = Store().keys.find({root, Fold(path)});
    return found == Store().keys.end() ? nullptr : &found->second;
}

// An open key's record; the root's record is made on first use.
KeyRecord* OpenRecord(const platform::StoreKey* key) {
    // Null, closed and never opened handles all end here as not found, which is how the read and
    // write calls come to refuse them.
    auto found = Store().open.find(key);
    if (found == Store().open.end()) {
        return nullptr;
    }
    return &Store().keys[{found->second->root, found->second->path}];
}

// A null name and "" both mean the key's unnamed value.
const char* NameOrDefault(const char* name) {
    return name == nullptr ? "" : name;
}

}  // namespace

void ResetStore() {
    Store() = StoreState();
}

void SetStoreValue(platform::StoreRoot root, const std::string& path, const std::string& name,
                   ValueType type, const std::vector<uint8_t>& bytes) {
    if (!ValidPath(path)) {
        return;
    }
    KeyRecord* record = path.empty() ? &Store().keys[{root, ""}] : CreateKey(root, path, "");
    // Replaces type and bytes together, so a value may change its type from one write to the next.
    record->values[Fold(name)] = StoredValue{type, bytes};
}

bool StoreValue(platform::StoreRoot root, const std::string& path, const std::string& name,
                std::vector<uint8_t>* bytes) {
    const KeyRecord* record = FindKey(root, path);
    if (record == nullptr) {
        return false;
    }
    auto found = record->values.find(Fold(name));
    if (found == record->values.end()) {
        return false;
    }
    if (bytes != nullptr) {
        *bytes = found->second.bytes;
    }
    return true;
}

bool StoreKeyExists(platform::StoreRoot root, const std::string& path) {
    // A root exists even before it has a record, so the empty path is answered without a lookup.
    return path.empty() || FindKey(root, path) != nullptr;
}

bool StoreKeyClass(platform::StoreRoot root, const std::string& path, std::string* keyClass) {
    const KeyRecord* record = FindKey(root, path);
    if (record == nullptr) {
        return false;
    }
    if (keyClass != nullptr) {
        *keyClass = record->keyClass;
    }
    return true;
}

void FailStoreOpen(bool fail) {
    Store().failOpen = fail;
}

int OpenStoreKeys() {
    return static_cast<int>(Store().open.size());
}

}  // namespace headless

namespace platform {

using headless::Store;

StoreKey* OpenStoreKey(StoreRoot root, const char* path, const char* keyClass) {
    if (path == nullptr || Store().failOpen || !headless::ValidPath(path)) {
        return nullptr;
    }
    // Opening a root makes no record here; OpenRecord adds one when the handle is first used.
    if (path[0] != '\0') {
        headless::CreateKey(root, path, keyClass == nullptr ? "" : keyClass);
    }
    // Each open makes a new handle, even for the same key. Handles share the key's record, so a
    // write through one is seen through the others.
    auto key = std::make_unique<StoreKey>(StoreKey{root, headless::Fold(path)});
    StoreKey* handle = key.get();
    Store().open[handle] = std::move(key);
    return handle;
}

bool ReadStoreValue(StoreKey* key, const char* name, void* buffer, uint32_t* size, uint32_t* type) {
    const headless::KeyRecord* record = headless::OpenRecord(key);
    if (record == nullptr || size == nullptr) {
        return false;
    }
    auto found = record->values.find(headless::Fold(headless::NameOrDefault(name)));
    if (found == record->values.end()) {
        return false;
    }
    const std::vector<uint8_t>& bytes = found->second.bytes;
    // On entry *size is the buffer's capacity, and a value that does not fit leaves it unchanged.
    // A null buffer passes only for an empty value.
    if (bytes.size() > *size || (buffer == nullptr && !bytes.empty())) {
        return false;
    }
    if (!bytes.empty()) {
        std::memcpy(buffer, bytes.data(), bytes.size());
    }
    *size = static_cast<uint32_t>(bytes.size());
    if (type != nullptr) {
        *type = static_cast<uint32_t>(found->second.type);
    }
    return true;
}

bool WriteStoreInt(StoreKey* key, const char* name, int32_t value) {
    headless::KeyRecord* record = headless::OpenRecord(key);
    if (record == nullptr) {
        return false;
    }
    // The bytes are taken out by shifts, lowest first, so the stored form does not depend on the
    // host: 258 becomes 02 01 00 00.
    const uint32_t bits = static_cast<uint32_t>(value);
    std::vector<uint8_t> bytes = {static_cast<uint8_t>(bits), static_cast<uint8_t>(bits >> 8),
                                  static_cast<uint8_t>(bits >> 16),
                                  static_cast<uint8_t>(bits >> 24)};
    record->values[headless::Fold(headless::NameOrDefault(name))] =
        headless::StoredValue{headless::ValueType::Dword, std::move(bytes)};
    return true;
}

bool ReadStoreText(StoreKey* key, const char* name, char* buffer, uint32_t* size) {
    const headless::KeyRecord* record = headless::OpenRecord(key);
    if (size == nullptr) {
        return false;
    }
    // The capacity is saved before *size is cleared, so every later failure reports 0 except a
    // buffer that is null or too small.
    const uint32_t capacity = *size;
    *size = 0;
    if (record == nullptr) {
        return false;
    }
    auto found = record->values.find(headless::Fold(headless::NameOrDefault(name)));
    if (found == record->values.end() || found->second.type != headless::ValueType::String) {
        return false;
    }
    // Stored as the system stores text: with its terminator, which a writer may have left out.
    std::vector<uint8_t> text = found->second.bytes;
    // Works on a copy, so dropping the trailing zeros does not alter the stored value.
    while (!text.empty() && text.back() == 0) {
        text.pop_back();
    }
    // A zero inside the text would cut it short for a C string reader, so such a value is refused.
    if (std::find(text.begin(), text.end(), 0) != text.end()) {
        return false;
    }
    // For "abc", a capacity of 3 fails with *size set to 4, terminator included; a capacity of 4
    // succeeds with *size set to 3, terminator left out.
    if (buffer == nullptr || text.size() + 1 > capacity) {
        *size = static_cast<uint32_t>(text.size() + 1);
        return false;
    }
    std::memcpy(buffer, text.data(), text.size());
    buffer[text.size()] = '\0';
    *size = static_cast<uint32_t>(text.size());
    return true;
}

bool WriteStoreText(StoreKey* key, const char* name, const char* text) {
    headless::KeyRecord* record = headless::OpenRecord(key);
    if (record == nullptr || text == nullptr) {
        return false;
    }
    // The extra byte stores the terminator too, so "abc" takes four bytes when read back raw.
    std::vector<uint8_t> bytes(text, text + std::strlen(text) + 1);
    record->values[headless::Fold(headless::NameOrDefault(name))] =
        headless::StoredValue{headless::ValueType::String, std::move(bytes)};
    return true;
}

void CloseStoreKey(StoreKey* key) {
    // Erasing destroys the handle; null or an unknown pointer matches no entry and changes
    // nothing.
    Store().open.erase(key);
}

}  // namespace platform
