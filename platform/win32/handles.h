// The portable handle types are the system's handles under another name: these casts are the
// one place that knows it. For the Win32 backend and the Win32 front end only.
#pragma once

#include <windows.h>

#include "platform/platform.h"

namespace platform::win32 {

inline HMODULE ToModule(Module* module) {
    return reinterpret_cast<HMODULE>(module);
}
inline HGLOBAL ToBlock(MemoryBlock* block) {
    return reinterpret_cast<HGLOBAL>(block);
}
inline HANDLE ToFile(DiskFile* file) {
    return reinterpret_cast<HANDLE>(file);
}
inline HDC ToDc(DrawContext* context) {
    return reinterpret_cast<HDC>(context);
}
inline HBITMAP ToBitmap(Section* section) {
    return reinterpret_cast<HBITMAP>(section);
}
inline HPALETTE ToPalette(Palette* palette) {
    return reinterpret_cast<HPALETTE>(palette);
}
inline HWND ToWindow(Window* window) {
    return reinterpret_cast<HWND>(window);
}
inline HKEY ToKey(StoreKey* key) {
    return reinterpret_cast<HKEY>(key);
}

inline Module* FromModule(HMODULE module) {
    return reinterpret_cast<Module*>(module);
}
inline MemoryBlock* FromBlock(HGLOBAL block) {
    return reinterpret_cast<MemoryBlock*>(block);
}
inline DiskFile* FromFile(HANDLE file) {
    return reinterpret_cast<DiskFile*>(file);
}
inline DrawContext* FromDc(HDC context) {
    return reinterpret_cast<DrawContext*>(context);
}
inline Section* FromBitmap(HBITMAP bitmap) {
    return reinterpret_cast<Section*>(bitmap);
}
inline Palette* FromPalette(HPALETTE palette) {
    return reinterpret_cast<Palette*>(palette);
}
inline Window* FromWindow(HWND window) {
    return reinterpret_cast<Window*>(window);
}
inline StoreKey* FromKey(HKEY key) {
    return reinterpret_cast<StoreKey*>(key);
}

}  // namespace platform::win32
