// ColorState: the scene's recolouring state - the animations' own picture colours, the
// working table derived from them by one hue value, and the switches that say how that value
// is applied and whether it moves on by itself. The tables always go out whole (256 entries,
// white outside the picture colours).
//
// Ownership: borrows the directors and bitmaps it is handed for each call; the dialog stages
// and the hue display are the settings dialog's, set (and cleared) by it.
#pragma once

#include <cstdint>

#include "platform/types.h"

class mBitmap;
class mDirector;

constexpr int kColorTableSize = 256;

// Where the animated hue is shown (the settings dialog's colour bar): show is called with
// owner and the new hue.
struct HueDisplay {
    void (*show)(void* owner, int32_t hue) = nullptr;
    void* owner = nullptr;
};

class ColorState {
  public:
    ColorState();

    // Takes the switches and the hue, the picture colours from pictureColors (the
    // animations' own 256-entry palette; null leaves them white), and hands the working table
    // to the director.
    void InitColors(const ColorEntry* pictureColors, bool animateColor, bool shiftColor,
                    int32_t startHue, mDirector* director);
    // With animate on: the hue moves on one notch and the working table goes to the director,
    // then to offscreen (the preview's window picture), and in dialog mode also to the
    // dialog's hue display and small stages. With animate off nothing changes.
    void HueStep(mDirector* director, mBitmap* offscreen, bool dialogMode);
    // After the dialog changed hue or shift: recomputes and hands on as HueStep does, without
    // moving the hue.
    void Recolor(mDirector* director, mBitmap* offscreen);

    bool animate = false;
    bool shift = true;  // true: turn every hue; false: colorize in one hue
    int32_t hue = 0;    // not limited; its low 8 bits select the hue
    ColorEntry baseColors[kColorTableSize];
    ColorEntry workColors[kColorTableSize];

    // Set by the settings dialog while it runs: its two still-picture stages and its colour
    // scroll bar.
    mDirector* dialogStages[2] = {nullptr, nullptr};
    HueDisplay hueDisplay;

  private:
    void ComputeWorkColors();
    void HandOn(mDirector* director, mBitmap* offscreen);
    void HandToDialogStages();
};
