/*
 * Converts between UTF-8 and UTF-16 in two passes each way: the first asks the system for the
 * length, the second fills a string resized to it. The strict flags make malformed input fail, and
 * a failed conversion leaves the output string empty. Empty text succeeds without a system call.
 */
#include "platform/win32/text.h"

#include <windows.h>

#include <climits>

namespace platform::win32 {

bool Utf8ToWide(const char* text, std::wstring* wide) {
    wide->clear();
    if (text == nullptr) {
        return false;
    }
    if (text[0] == '\0') {
        return true;
    }
    // A length of -1 counts the terminator too, so "abc" gives 4 and is cut back to 3 below.
    const int needed = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text, -1, nullptr, 0);
    if (needed <= 0) {
        return false;
    }
    wide->resize(static_cast<size_t>(needed));
    if (MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text, -1, &(*wide)[0], needed) !=
        needed) {
        wide->clear();
        return false;
    }
    wide->resize(static_cast<size_t>(needed) - 1);  // the terminator
    return true;
}

bool WideToUtf8(const wchar_t* wide, size_t length, std::string* text) {
    text->clear();
    if (length == 0) {
        return true;
    }
    if (wide == nullptr || length > static_cast<size_t>(INT_MAX)) {
        return false;
    }
    const int count = static_cast<int>(length);
    const int needed = WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, wide, count, nullptr, 0,
                                           nullptr, nullptr);
    if (needed <= 0) {
        return false;
    }
    text->resize(static_cast<size_t>(needed));
    if (WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, wide, count, &(*text)[0], needed,
                            nullptr, nullptr) != needed) {
        text->clear();
        return false;
    }
    return true;
}

}  // namespace platform::win32
