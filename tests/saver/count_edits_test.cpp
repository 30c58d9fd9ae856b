// The count rules of the settings dialog: what an edit's text reads as, how the edited count
// wins when the two are too many, and how an up-down click turns into one step.
#include "saver/count_edits.h"

#include <gtest/gtest.h>

namespace {

TEST(CountEdits, TextReadsAsTheLeadingDecimalNumber) {
    struct Case {
        const char* text;
        int32_t value;
    };
    const Case cases[] = {
        {"12", 12},
        {"  7", 7},
        {"\t-3", -3},
        {"+4", 4},
        {"5abc", 5},
        {"abc", 0},  // letters count as no number
        {"", 0},
        {"-", 0},
        {"1 2", 1},
        {"007", 7},
        {"2147483647", 2147483647},
        {"99999999999999999999", 2147483647},  // saturates instead of wrapping
        {"-2147483648", INT32_MIN},
        {"-99999999999999999999", INT32_MIN},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ParseCountText(c.text), c.value) << '"' << c.text << '"';
    }
    EXPECT_EQ(ParseCountText(nullptr), 0);
}

TEST(CountEdits, EditedCountWinsWhenTheSumExceedsTheSlots) {
    struct Case {
        int32_t nLarge;
        int32_t nSmall;
        EditedCount edited;
        SpriteCounts expected;
    };
    const Case cases[] = {
        {12, 25, EditedCount::Large, {10, 20}},  // limited first, then the small count gives way
        {5, 28, EditedCount::Small, {2, 28}},
        {10, 30, EditedCount::Small, {0, 30}},
        {10, 30, EditedCount::Large, {10, 20}},
        {3, 5, EditedCount::Large, {3, 5}},      // nothing to resolve
        {-4, 40, EditedCount::Large, {0, 30}},   // both limited, sum fits
        {10, 20, EditedCount::Small, {10, 20}},  // exactly the slots
        {INT32_MAX, INT32_MIN, EditedCount::Small, {10, 0}},
    };
    for (const Case& c : cases) {
        const SpriteCounts got = ResolveEditedCounts(c.nLarge, c.nSmall, c.edited);
        EXPECT_EQ(got.nLarge, c.expected.nLarge) << c.nLarge << " + " << c.nSmall;
        EXPECT_EQ(got.nSmall, c.expected.nSmall) << c.nLarge << " + " << c.nSmall;
    }
}

TEST(CountEdits, EachReportedPositionIsOneStep) {
    struct Case {
        int32_t count;
        int32_t previous;
        int32_t reported;
        int32_t max;
        int32_t expected;
    };
    const Case cases[] = {
        {3, 0, 1, 10, 2},      // position grew: one fewer
        {3, 1, 0, 10, 4},      // position fell: one more
        {3, 0, 0, 10, 3},      // held at the control's end the position stays: no step
        {0, 100, 100, 10, 0},  // held down at the end, the count stays at its lowest
        {10, 0, 0, 10, 10},    // held up at the end, it stays at its highest
        {0, 4, 5, 10, 0},      // never below 0
        {10, 5, 4, 10, 10},    // never above the maximum
        {30, 2, 1, 30, 30},   {INT32_MAX, 1, 0, 30, 30}, {INT32_MIN, 0, 1, 30, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(StepCount(c.count, c.previous, c.reported, c.max), c.expected)
            << c.count << " from " << c.previous << " to " << c.reported;
    }
}

}  // namespace
