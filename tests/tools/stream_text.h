// What a command wrote to one of its streams (a temporary file), for the tool tests.
#pragma once

#include <cstdio>
#include <string>

namespace tooltest {

// The whole text written to f so far; f is left at its end.
inline std::string Slurp(std::FILE* f) {
    std::rewind(f);
    std::string text;
    char buffer[256];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof(buffer), f)) > 0) {
        text.append(buffer, n);
    }
    return text;
}

}  // namespace tooltest
