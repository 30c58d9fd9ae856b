// The portable handle types are the system's handles under another name: these casts are the
// one place that knows it. For the Win32 backend and the Win32 front end only.
#pragma once

#include <windows.h>

#include "platform/platform.h"

namespace platform::win32 {

// To<Name> gives the system's handle for a portable one, From<Name> the portable handle back.
#define ORRELIN_HANDLE_CASTS(Name, Portable, System) \
    inline System To##Name(Portable* handle) {       \
        return reinterpret_cast<System>(handle);     \
    }                                                \
    inline Portable* From##Name(System handle) {     \
        return reinterpret_cast<Portable*>(handle);  \
    }

ORRELIN_HANDLE_CASTS(Module, Module, HMODULE)
ORRELIN_HANDLE_CASTS(Block, MemoryBlock, HGLOBAL)
ORRELIN_HANDLE_CASTS(File, DiskFile, HANDLE)
ORRELIN_HANDLE_CASTS(Dc, DrawContext, HDC)
ORRELIN_HANDLE_CASTS(Bitmap, Section, HBITMAP)
ORRELIN_HANDLE_CASTS(Palette, Palette, HPALETTE)
ORRELIN_HANDLE_CASTS(Window, Window, HWND)
ORRELIN_HANDLE_CASTS(Key, StoreKey, HKEY)

#undef ORRELIN_HANDLE_CASTS

}  // namespace platform::win32
