// Reading the commands' numeric arguments.
#pragma once

#include <cstdint>
#include <string>

// A whole decimal integer within [minimum, maximum], with nothing before or after it.
bool ParseInteger(const std::string& text, int64_t minimum, int64_t maximum, int64_t* out);
