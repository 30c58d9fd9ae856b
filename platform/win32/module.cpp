// Report boxes, string resources and module resources over user32 and the kernel.
#include "platform/win32/handles.h"

namespace platform {

using win32::FromModule;
using win32::ToModule;

int ShowReport(const char* caption, const char* text, uint32_t icon) {
    // Owned by the active window so the box stays in front of a full-screen saver.
    return MessageBoxA(GetActiveWindow(), text ? text : "", caption ? caption : "",
                       MB_OK | (icon & MB_ICONMASK));
}

int ShowMessageBox(Window* owner, const char* text, const char* caption, uint32_t flags) {
    return MessageBoxA(win32::ToWindow(owner), text ? text : "", caption ? caption : "", flags);
}

int LoadStringResource(Module* module, uint32_t id, char* buffer, int capacity) {
    if (buffer == nullptr || capacity <= 0) {
        return 0;
    }
    buffer[0] = '\0';
    return LoadStringA(ToModule(module), id, buffer, capacity);
}

Module* ProgramModule() {
    return FromModule(GetModuleHandleA(nullptr));
}

namespace {

// The bitmap type is the system's predefined one; every other type is looked up by name.
LPCSTR ResourceType(const char* type) {
    if (lstrcmpA(type, "BITMAP") == 0) {
        return MAKEINTRESOURCEA(2);  // RT_BITMAP, spelled out: the ANSI form is wanted
    }
    return type;
}

bool LoadFound(HMODULE module, HRSRC found, ResourceBytes* out) {
    if (found == nullptr) {
        return false;
    }
    const DWORD size = SizeofResource(module, found);
    HGLOBAL loaded = LoadResource(module, found);
    const void* data = loaded ? LockResource(loaded) : nullptr;
    if (data == nullptr) {
        return false;
    }
    out->data = static_cast<const uint8_t*>(data);
    out->size = size;
    return true;
}

bool Find(Module* module, LPCSTR name, const char* type, ResourceBytes* out) {
    if (type == nullptr || out == nullptr) {
        return false;
    }
    HMODULE handle = ToModule(module);
    return LoadFound(handle, FindResourceA(handle, name, ResourceType(type)), out);
}

}  // namespace

bool FindResourceById(Module* module, uint32_t id, const char* type, ResourceBytes* out) {
    if (id == 0 || id > 0xFFFF) {
        return false;  // not an integer resource id
    }
    return Find(module, MAKEINTRESOURCEA(id), type, out);
}

bool FindResourceByName(Module* module, const char* name, const char* type, ResourceBytes* out) {
    if (name == nullptr) {
        return false;
    }
    return Find(module, name, type, out);
}

}  // namespace platform
