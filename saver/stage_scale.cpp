/*
 * Settles on scale 1 or 2, from the caller's wish or the primary monitor, and turns it into each
 * kind's box side and animation resource.
 */
#include "saver/stage_scale.h"

#include <algorithm>

int ChooseStageScale(const platform::MonitorInfo& primary) {
    const int32_t shorter = std::min(primary.width, primary.height);
    // 1920 x 1080 at 168 DPI gives 2 through the DPI alone; at 96 DPI it gives 1.
    return shorter >= kScale2ShorterSide || primary.dpi >= kScale2Dpi ? 2 : 1;
}

int StageScaleFor(int asked) {
    if (asked >= 1 && asked <= kMaxStageScale) {
        return asked;
    }
    return ChooseStageScale(platform::GetPrimaryMonitor());
}

int SpriteSide(SpriteKind kind, int scale) {
    const int side = kind == SpriteKind::Large ? kLargeFrameSize : kSmallFrameSize;
    // Clamped to agree with SpriteResource outside 1 ... 2: scale 3 gives a large side of 260,
    // scale 0 gives 130.
    return side * std::clamp(scale, 1, kMaxStageScale);
}

uint32_t SpriteResource(SpriteKind kind, int scale) {
    if (scale >= 2) {
        return kind == SpriteKind::Large ? kLargeSpriteResource2x : kSmallSpriteResource2x;
    }
    return kind == SpriteKind::Large ? kLargeSpriteResource : kSmallSpriteResource;
}
