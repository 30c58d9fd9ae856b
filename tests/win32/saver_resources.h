// Reading the built Orrelin.scr's resources without running it, for the tests that check what
// the file carries.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>

#ifndef ORRELIN_SCR_PATH
#error "the test needs the path of Orrelin.scr"
#endif

namespace saverfile {

// The build's path, reached through the drive that Wine maps to the file system's root.
inline std::string SaverPath() {
    return std::string("Z:") + ORRELIN_SCR_PATH;
}

inline HMODULE LoadSaver() {
    return LoadLibraryExA(SaverPath().c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
}

struct Bytes {
    const uint8_t* data = nullptr;
    DWORD size = 0;
};

// A resource's bytes; data is null when the module has no such resource.
inline Bytes Find(HMODULE module, LPCSTR name, LPCSTR type) {
    Bytes bytes;
    HRSRC found = FindResourceA(module, name, type);
    HGLOBAL loaded = found != nullptr ? LoadResource(module, found) : nullptr;
    bytes.data = loaded != nullptr ? static_cast<const uint8_t*>(LockResource(loaded)) : nullptr;
    bytes.size = bytes.data != nullptr ? SizeofResource(module, found) : 0;
    return bytes;
}

inline uint16_t Word(const uint8_t* p) {
    return static_cast<uint16_t>(p[0] | p[1] << 8);
}

}  // namespace saverfile
