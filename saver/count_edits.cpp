#include "saver/count_edits.h"

namespace {

bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

int32_t Limited(int32_t value, int32_t max) {
    return value < 0 ? 0 : (value > max ? max : value);
}

}  // namespace

int32_t ParseCountText(const char* text) {
    if (text == nullptr) {
        return 0;
    }
    while (IsBlank(*text)) {
        ++text;
    }
    bool negative = false;
    if (*text == '+' || *text == '-') {
        negative = *text == '-';
        ++text;
    }
    // Accumulated as a magnitude that stops growing at the 32-bit limit.
    constexpr int64_t kLimit = static_cast<int64_t>(INT32_MAX) + 1;
    int64_t magnitude = 0;
    for (; *text >= '0' && *text <= '9'; ++text) {
        magnitude = magnitude * 10 + (*text - '0');
        if (magnitude > kLimit) {
            magnitude = kLimit;
        }
    }
    if (negative) {
        return static_cast<int32_t>(-magnitude);
    }
    return static_cast<int32_t>(magnitude > INT32_MAX ? INT32_MAX : magnitude);
}

SpriteCounts ResolveEditedCounts(int32_t nLarge, int32_t nSmall, EditedCount edited) {
    nLarge = Limited(nLarge, kMaxLargeCount);
    nSmall = Limited(nSmall, kMaxSmallCount);
    if (nLarge + nSmall > kMaxSpriteCount) {
        if (edited == EditedCount::Large) {
            nSmall = kMaxSpriteCount - nLarge;
        } else {
            nLarge = kMaxSpriteCount - nSmall;
        }
    }
    return {nLarge, nSmall};
}

int32_t StepCount(int32_t count, int32_t previousPosition, int32_t reportedPosition, int32_t max) {
    // A control held at its end keeps reporting the same position: that is no step at all,
    // never a step the other way. Computed wide: the count may come from anywhere in the
    // 32-bit range.
    const int step = reportedPosition > previousPosition   ? -1
                     : reportedPosition < previousPosition ? 1
                                                           : 0;
    const int64_t stepped = static_cast<int64_t>(count) + step;
    return stepped < 0 ? 0 : (stepped > max ? max : static_cast<int32_t>(stepped));
}
