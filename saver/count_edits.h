// The rules the settings dialog applies when the user changes a sprite count, by typing into
// a count's edit or by clicking its up-down arrows. Kept apart from the dialog so that they can
// be checked without one.
#pragma once

#include <cstdint>

#include "saver/settings_store.h"

// Which count the user just changed; it keeps its value when the two together are too many.
enum class EditedCount { Large, Small };

// The number at the start of an edit's text: blanks skipped, an optional sign, then decimal
// digits up to the first other character; 0 when there are none. Beyond the 32-bit range it
// saturates, so a long row of digits still reads as "too many" rather than as garbage.
int32_t ParseCountText(const char* text);

// Both counts limited to their ranges; when the sum exceeds the scene's slots, the other count
// gives way so that the edited one wins.
SpriteCounts ResolveEditedCounts(int32_t nLarge, int32_t nSmall, EditedCount edited);

// An up-down control reports a position, not a direction: a position above the previous one
// means one fewer, below it one more, and the same position (the control stands at an end)
// no change. The result is limited to 0 ... max.
int32_t StepCount(int32_t count, int32_t previousPosition, int32_t reportedPosition, int32_t max);
