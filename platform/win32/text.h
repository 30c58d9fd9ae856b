// The program's text is UTF-8; the system's wide functions take UTF-16. These convert between
// the two, refusing what is not well-formed rather than changing it. For the Win32 backend and
// the Win32 front end only.
#pragma once

#include <string>

namespace platform::win32 {

// False for text that is not UTF-8 (and for null).
bool Utf8ToWide(const char* text, std::wstring* wide);
// False for text that is not UTF-16 (an unpaired surrogate).
bool WideToUtf8(const wchar_t* wide, size_t length, std::string* text);

}  // namespace platform::win32
