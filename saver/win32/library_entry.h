// Entries of libraries the front end loads, or finds loaded, at run time.
#pragma once

#include <windows.h>

// A library entry under its real type (GetProcAddress answers with a generic one).
template <typename Function>
Function FindEntry(HMODULE library, const char* name) {
    return reinterpret_cast<Function>(reinterpret_cast<void (*)()>(GetProcAddress(library, name)));
}
