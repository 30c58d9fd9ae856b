/*
 * Every recolouring starts from the base colours, turns them by the current hue into the working
 * table and gives that table to the director, whose own table then colours the offscreen bitmap.
 * HueStep and Recolor share this path; only HueStep moves the hue first. InitColors has to come
 * before them, because until then both tables are plain white.
 */
#include "saver/color_state.h"

#include <cstring>

#include "saver/color_animation.h"
#include "stage/director.h"

ColorState::ColorState() {
    std::memset(baseColors, 0xFF, sizeof baseColors);
    std::memset(workColors, 0xFF, sizeof workColors);
}

void ColorState::InitColors(const ColorEntry* pictureColors, bool animateColor, bool shiftColor,
                            int32_t startHue, mDirector* director) {
    animate = animateColor;
    shift = shiftColor;
    hue = startHue;

    // Outside the picture colours both tables stay white; the stage never shows those entries.
    std::memset(baseColors, 0xFF, sizeof baseColors);
    std::memset(workColors, 0xFF, sizeof workColors);
    if (pictureColors != nullptr) {
        for (int i = kFirstPictureColor; i <= kLastPictureColor; ++i) {
            baseColors[i] = pictureColors[i];
        }
    }
    ComputeWorkColors();
    if (director != nullptr) {
        director->SetPaletteEntries(workColors, 0, kColorTableSize);
    }
}

void ColorState::HueStep(mDirector* director, mBitmap* offscreen, bool dialogMode) {
    if (!animate) {
        return;
    }
    // Moved before the recompute, so the colours and the hue shown in the dialog agree.
    hue = NextHue(hue);
    ComputeWorkColors();
    HandOn(director, offscreen);
    if (dialogMode) {
        if (hueDisplay.show != nullptr) {
            hueDisplay.show(hueDisplay.owner, hue);
        }
        HandToDialogStages();
    }
}

void ColorState::Recolor(mDirector* director, mBitmap* offscreen) {
    ComputeWorkColors();
    HandOn(director, offscreen);
    HandToDialogStages();
}

void ColorState::ComputeWorkColors() {
    for (int i = kFirstPictureColor; i <= kLastPictureColor; ++i) {
        // Derived from baseColors, not from the last result, so the losses of the HLS round trip
        // never add up from step to step.
        workColors[i] = HueShift(baseColors[i], hue, shift);
    }
}

void ColorState::HandOn(mDirector* director, mBitmap* offscreen) {
    if (director == nullptr) {
        return;
    }
    director->SetPaletteEntries(workColors, 0, kColorTableSize);
    // Read back after the director took the entries, so the bitmap gets the stage's table; without
    // a director it keeps its old colours.
    const ColorEntry* stageColors = director->GetColorTable();
    if (offscreen != nullptr && stageColors != nullptr) {
        offscreen->SetColorTable(stageColors, 0, kColorTableSize);
    }
}

void ColorState::HandToDialogStages() {
    for (mDirector* stage : dialogStages) {
        if (stage != nullptr) {
            stage->SetPaletteEntries(workColors, 0, kColorTableSize);
        }
    }
}
