#include "tools/orrelin_tool/arguments.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

bool ParseInteger(const std::string& text, int64_t minimum, int64_t maximum, int64_t* out) {
    if (text.empty() || std::strchr("+-0123456789", text[0]) == nullptr) {
        return false;
    }
    errno = 0;
    char* end = nullptr;
    const long long value = std::strtoll(text.c_str(), &end, 10);
    if (errno != 0 || end == text.c_str() || *end != '\0' || value < minimum || value > maximum) {
        return false;
    }
    *out = value;
    return true;
}
