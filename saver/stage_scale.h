// The stage scale: how large the scene draws on a screen. A screen of many small pixels (a 4K
// monitor, a laptop at 175 % and more) would show the sprites at half the size they have on a
// 1080p one, so there the scene runs at scale 2: each kind's animation made at twice the size
// (its figures rendered anew, not its pixels doubled) and every step twice as long, so a
// sprite crosses the screen in the time it takes at scale 1. At scale 1 the scene is what it
// always was. The scale belongs to a run, not to the user's stored settings: it is chosen from
// the primary monitor when a scene is set up, or given by the run (Linux --scale, the tool).
#pragma once

#include <cstdint>

#include "platform/platform.h"
#include "saver/sprite_motion.h"

constexpr int kMaxStageScale = 2;

// Scale 2 from this shorter side of the primary monitor on (the longer side would call a
// portrait 1080p monitor high-resolution) or from this DPI on (175 %: 168 dots per inch).
constexpr int32_t kScale2ShorterSide = 1800;
constexpr int32_t kScale2Dpi = 168;

// The built-in animations, by kind and scale; all six FLIC resources of the program (these
// four and the settings dialog's two pictures) share one colour table.
constexpr uint32_t kLargeSpriteResource = 116;    // 130 x 130, "sprite 1 count"
constexpr uint32_t kSmallSpriteResource = 118;    // 70 x 70, "sprite 2 count"
constexpr uint32_t kLargeSpriteResource2x = 216;  // 260 x 260
constexpr uint32_t kSmallSpriteResource2x = 218;  // 140 x 140
constexpr const char* kSpriteResourceType = "FLIC";

// 2 where the primary monitor's shorter side has at least kScale2ShorterSide pixels or its DPI
// is at least kScale2Dpi, else 1.
int ChooseStageScale(const platform::MonitorInfo& primary);
// The scale a run asks for when it is 1 or 2; anything else (0: none asked) chooses from the
// primary monitor.
int StageScaleFor(int asked);

// The side of a kind's square box at a scale (scale 1: the built-in animation's frame size).
int SpriteSide(SpriteKind kind, int scale);
// The kind's built-in animation at a scale (scale 2 and above: the twice-size one).
uint32_t SpriteResource(SpriteKind kind, int scale);
