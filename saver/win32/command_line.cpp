#include "saver/win32/command_line.h"

#include <windows.h>

namespace {

const char* SkipSpaces(const char* text) {
    while (*text == ' ') {
        ++text;
    }
    return text;
}

// The window number after a mode letter: "/p 1234" and "/p:1234" are both sent by real hosts.
uint32_t NumberAfterLetter(const char* afterLetter) {
    if (*afterLetter == ':') {
        ++afterLetter;
    }
    return ParseHandle(SkipSpaces(afterLetter));
}

}  // namespace

const char* ProgramArguments(const char* commandLine) {
    const char* p = commandLine;
    if (*p == '"') {
        ++p;
        // A lead byte of a double-byte character may be followed by a byte that looks like
        // a quote, so step by characters, not bytes.
        while (*p != '\0' && *p != '"') {
            p = CharNextA(p);
        }
        if (*p == '"') {
            ++p;
        }
    } else {
        while (static_cast<unsigned char>(*p) > ' ') {
            ++p;
        }
    }
    while (*p != '\0' && static_cast<unsigned char>(*p) <= ' ') {
        ++p;
    }
    return p;
}

uint32_t ParseHandle(const char* text) {
    uint32_t value = 0;
    for (const char* p = text; *p >= '0' && *p <= '9'; ++p) {
        value = value * 10 + static_cast<uint32_t>(*p - '0');
    }
    return value;
}

ModeChoice ChooseMode(const char* arguments, bool win9x) {
    for (const char* p = arguments;; ++p) {
        switch (*p) {
            case '\0':
                return {SaverMode::Settings, 0};
            case ' ':
            case '-':
            case '/':
                continue;
            case 'a':
            case 'A':
                if (!win9x) {
                    return {SaverMode::Invalid, 0};
                }
                return {SaverMode::ChangePassword, NumberAfterLetter(p + 1)};
            case 'c':
            case 'C':
                // Only the colon form names the owner; "/c" alone leaves it to the host.
                return {SaverMode::OwnedSettings, p[1] == ':' ? NumberAfterLetter(p + 1) : 0};
            case 'p':
            case 'P':
            case 'l':
            case 'L':
                return {SaverMode::Preview, NumberAfterLetter(p + 1)};
            case 's':
            case 'S':
                return {SaverMode::FullScreen, 0};
            default:
                return {SaverMode::Invalid, 0};
        }
    }
}
