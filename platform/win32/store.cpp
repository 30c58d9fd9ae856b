// The per-user store over the registry. Text goes through the registry's wide functions, so a
// value holds any character, whatever the system's code page.
#include <string>
#include <vector>

#include "platform/win32/handles.h"
#include "platform/win32/text.h"

namespace platform {

using win32::FromKey;
using win32::ToKey;

// Opens the key or creates it if it is absent; RegCreateKeyExA does both, and the disposition that
// tells which is not used. A root other than ClassesRoot means the current user's hive. A non-null
// result has to go to CloseStoreKey.
StoreKey* OpenStoreKey(StoreRoot root, const char* path, const char* keyClass) {
    if (path == nullptr) {
        return nullptr;
    }
    HKEY base = root == StoreRoot::ClassesRoot ? HKEY_CLASSES_ROOT : HKEY_CURRENT_USER;
    HKEY key = nullptr;
    DWORD disposition = 0;
    const LONG status =
        RegCreateKeyExA(base, path, 0, const_cast<LPSTR>(keyClass ? keyClass : ""),
                        REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr, &key, &disposition);
    return status == ERROR_SUCCESS ? FromKey(key) : nullptr;
}

// Copies the value's raw bytes. On entry *size is the buffer's capacity, on success the number of
// bytes stored; on failure both *size and *type keep what they held. No terminator is added to
// text.
bool ReadStoreValue(StoreKey* key, const char* name, void* buffer, uint32_t* size, uint32_t* type) {
    // Without a buffer the system would answer the length alone and report success.
    if (key == nullptr || buffer == nullptr || size == nullptr || *size == 0) {
        return false;
    }
    DWORD storedType = 0;
    DWORD length = *size;
    const LONG status = RegQueryValueExA(ToKey(key), name, nullptr, &storedType,
                                         static_cast<BYTE*>(buffer), &length);
    // A buffer that is too small ends here as ERROR_MORE_DATA, and the length needed is not passed
    // on.
    if (status != ERROR_SUCCESS || length > *size) {
        return false;
    }
    *size = length;
    if (type != nullptr) {
        *type = storedType;
    }
    return true;
}

bool WriteStoreInt(StoreKey* key, const char* name, int32_t value) {
    if (key == nullptr) {
        return false;
    }
    const DWORD data = static_cast<DWORD>(value);
    return RegSetValueExA(ToKey(key), name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&data),
                          sizeof data) == ERROR_SUCCESS;
}

// On success *size is the text's length without its terminator. If the buffer is null or too
// small, *size is the capacity needed, terminator included; after other failures it is 0. A
// five-byte text with capacity 5 fails with *size 6, and with capacity 6 succeeds with *size 5.
bool ReadStoreText(StoreKey* key, const char* name, char* buffer, uint32_t* size) {
    if (size == nullptr) {
        return false;
    }
    const uint32_t capacity = *size;
    *size = 0;
    std::wstring wideName;
    if (key == nullptr || !win32::Utf8ToWide(name != nullptr ? name : "", &wideName)) {
        return false;
    }
    DWORD type = 0;
    DWORD length = 0;
    if (RegQueryValueExW(ToKey(key), wideName.c_str(), nullptr, &type, nullptr, &length) !=
            ERROR_SUCCESS ||
        type != REG_SZ) {
        return false;
    }
    // A little more than asked for: a value that grows between the two calls reads as "more
    // data", not as cut text.
    std::vector<wchar_t> wide(length / sizeof(wchar_t) + 2, L'\0');
    // The last element is never offered to the system. Ten bytes, four characters and a
    // terminator, make 7 elements, of which 12 bytes are offered.
    DWORD read = static_cast<DWORD>((wide.size() - 1) * sizeof(wchar_t));
    if (RegQueryValueExW(ToKey(key), wideName.c_str(), nullptr, &type,
                         reinterpret_cast<BYTE*>(wide.data()), &read) != ERROR_SUCCESS ||
        type != REG_SZ) {
        return false;
    }
    // Stored with its terminator, which a writer may have left out.
    size_t count = read / sizeof(wchar_t);
    while (count > 0 && wide[count - 1] == L'\0') {
        --count;
    }
    std::string text;
    // A null inside the text would end it early for a caller that reads a C string, so the value
    // is refused.
    for (size_t i = 0; i < count; ++i) {
        if (wide[i] == L'\0') {
            return false;
        }
    }
    if (!win32::WideToUtf8(wide.data(), count, &text)) {
        return false;
    }
    if (buffer == nullptr || text.size() + 1 > capacity) {
        *size = static_cast<uint32_t>(text.size() + 1);
        return false;
    }
    text.copy(buffer, text.size());
    buffer[text.size()] = '\0';
    *size = static_cast<uint32_t>(text.size());
    return true;
}

// A null name writes the key's default value; null text fails in Utf8ToWide.
bool WriteStoreText(StoreKey* key, const char* name, const char* text) {
    std::wstring wideName;
    std::wstring wideText;
    if (key == nullptr || !win32::Utf8ToWide(name != nullptr ? name : "", &wideName) ||
        !win32::Utf8ToWide(text, &wideText)) {
        return false;
    }
    // The size is in bytes and counts the terminator: "abc" gives (3 + 1) * 2 = 8.
    const DWORD bytes = static_cast<DWORD>((wideText.size() + 1) * sizeof(wchar_t));
    return RegSetValueExW(ToKey(key), wideName.c_str(), 0, REG_SZ,
                          reinterpret_cast<const BYTE*>(wideText.c_str()), bytes) == ERROR_SUCCESS;
}

void CloseStoreKey(StoreKey* key) {
    if (key) {
        RegCloseKey(ToKey(key));
    }
}

}  // namespace platform
