// The per-user store over the registry.
#include "platform/win32/handles.h"

namespace platform {

using win32::FromKey;
using win32::ToKey;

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

bool ReadStoreValue(StoreKey* key, const char* name, void* buffer, uint32_t* size, uint32_t* type) {
    // Without a buffer the system would answer the length alone and report success.
    if (key == nullptr || buffer == nullptr || size == nullptr || *size == 0) {
        return false;
    }
    DWORD storedType = 0;
    DWORD length = *size;
    const LONG status = RegQueryValueExA(ToKey(key), name, nullptr, &storedType,
                                         static_cast<BYTE*>(buffer), &length);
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

void CloseStoreKey(StoreKey* key) {
    if (key) {
        RegCloseKey(ToKey(key));
    }
}

}  // namespace platform
