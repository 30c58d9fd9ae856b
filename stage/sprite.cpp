/*
 * Moves, shows, hides and steps a sprite. A tick runs the script or, without one, advances the
 * frame counter, then goes through SetPosition so that the stage area is redrawn. Position, bounds
 * and hitRect shift together by the same amount, while pausing, hiding, hits and looping are kept
 * as bits in flags.
 */
#include "stage/sprite.h"

#include "audio/audio.h"
#include "stage/director.h"
#include "stage/script.h"

mSprite::mSprite() = default;

mSprite::~mSprite() {
    for (mAudio* sound : sounds) {
        Release(sound);
    }
    sounds.clear();
    Release(script);
    script = nullptr;
}

// A sprite paused before it is attached stays paused and keeps its pc; otherwise its program
// begins at instruction 0.
void mSprite::OnAttach() {
    if (!HasFlag(kSpritePaused)) {
        Start(0);
    }
}

void mSprite::OnTick(uint32_t late) {
    if (HasFlag(kSpritePaused)) {
        return;
    }
    for (;;) {
        if (script != nullptr) {
            RunScript();
        } else {
            frame += 1;
        }
        // A step of period 0 would never use up the lateness, so it ends the catch-up.
        if (HasFlag(kSpriteCatchUp) && period != 0 && late >= period) {
            late -= period;
            continue;
        }
        break;
    }
    // The position is unchanged here; the call is made to invalidate the area, since the step may
    // have changed the frame.
    SetPosition(x, y, depth);
}

void mSprite::OnHit(mRenderer* other) {
    SetFlag(kSpriteHit, true);
    lastHitId = other->hitId;
}

// An equal depth must not reach Restack, which would move the sprite behind or in front of its
// equals on every tick. Invalidating is left to the caller.
void mSprite::ApplyDepth(int32_t newDepth) {
    if (newDepth > 0 && newDepth != depth) {
        depth = newDepth;
        if (director != nullptr) {
            director->Restack(this);
        }
    }
}

void mSprite::SetPosition(int32_t newX, int32_t newY, int32_t newDepth) {
    const int32_t dx = WrapSub(newX, x);
    const int32_t dy = WrapSub(newY, y);
    hitRect = OffsetRect(hitRect, dx, dy);
    const Rect oldBounds = bounds;
    const Rect newBounds = OffsetRect(bounds, dx, dy);
    x = newX;
    y = newY;
    ApplyDepth(newDepth);
    if (director != nullptr) {
        // Both areas are needed: the new one to paint the sprite, the old one to bring back what
        // it covered.
        director->Invalidate(&newBounds, 1);
        director->Invalidate(&oldBounds, 1);
    }
    bounds = newBounds;
}

// A sum of 0 or less leaves the depth alone: at depth 5, a ddepth of -5 keeps 5.
void mSprite::MoveBy(int32_t dx, int32_t dy, int32_t ddepth) {
    SetPosition(WrapAdd(x, dx), WrapAdd(y, dy), WrapAdd(depth, ddepth));
}

void mSprite::SetOrigin(int32_t ox, int32_t oy) {
    originX = ox;
    originY = oy;
    SetPosition(x, y, depth);
}

void mSprite::Show() {
    if (showCount >= 0) {
        return;
    }
    // After two Hide calls the count is -2; the first Show gives -1 and changes nothing visible,
    // the second reaches 0 and clears the flag.
    showCount += 1;
    if (showCount == 0) {
        SetFlag(kSpriteHidden, false);
        InvalidateArea(bounds);
    }
}

void mSprite::Hide() {
    showCount -= 1;
    if (showCount == -1) {
        SetFlag(kSpriteHidden, true);
        InvalidateArea(bounds);
    }
}

void mSprite::Start(int32_t startPc) {
    SetFlag(kSpritePaused, false);
    pc = startPc;
}

void mSprite::Pause() {
    SetFlag(kSpritePaused, true);
}

void mSprite::Resume() {
    SetFlag(kSpritePaused, false);
}

void mSprite::SetSpeed(uint32_t percent) {
    if (percent == 0) {
        Warning(kClassSprite, kErrorOutOfRange, "SetSpeed");
        return;
    }
    speed = percent;
    period = period * 100u / percent;
}

void mSprite::SetCatchUp(bool on) {
    SetFlag(kSpriteCatchUp, on);
}

void mSprite::SetLoop(bool on) {
    SetFlag(kSpriteLoop, on);
}

void mSprite::AddSound(mAudio* sound) {
    if (sound == nullptr) {
        return;
    }
    Use(sound);
    sounds.push_back(sound);
}

bool mSprite::PlaySound(int32_t index, int32_t length, int32_t playCount) {
    if (index < 0 || static_cast<size_t>(index) >= sounds.size()) {
        return false;
    }
    sounds[static_cast<size_t>(index)]->Play(length, playCount);
    return true;
}

void mSprite::SetFlag(uint32_t flag, bool on) {
    if (on) {
        flags |= flag;
    } else {
        flags &= ~flag;
    }
}
