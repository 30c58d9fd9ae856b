#include "stage/sprite_image.h"

#include <algorithm>

#include "images/image.h"
#include "images/image_bitmap.h"
#include "stage/director.h"

namespace {

bool SameRect(const Rect& a, const Rect& b) {
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

// A damaged file may carry a negative delay; it counts as none.
uint32_t DelayOf(const mImage& image) {
    const int32_t delay = image.frameInfo.delay;
    return delay > 0 ? static_cast<uint32_t>(delay) : 0u;
}

// The smallest rectangle holding both; an empty one adds nothing.
Rect UnionOf(const Rect& a, const Rect& b) {
    const bool aEmpty = a.left >= a.right || a.top >= a.bottom;
    const bool bEmpty = b.left >= b.right || b.top >= b.bottom;
    if (aEmpty || bEmpty) {
        return aEmpty ? b : a;
    }
    return Rect{std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right),
                std::max(a.bottom, b.bottom)};
}

}  // namespace

mSpriteImage::mSpriteImage() {
    SetFlag(kSpriteLoop, true);
}

mSpriteImage::~mSpriteImage() {
    Release(image);
    image = nullptr;
}

uint32_t mSpriteImage::ScaledDelay() const {
    return DelayOf(*image) * 100u / speed;
}

Rect mSpriteImage::FramePlace() const {
    const FrameInfo& info = image->frameInfo;
    const int32_t left = WrapSub(WrapSub(x, originX), info.offsetX);
    const int32_t top = WrapSub(WrapSub(y, originY), info.offsetY);
    return Rect{left, top, WrapAdd(left, info.width), WrapAdd(top, info.height)};
}

void mSpriteImage::HandOverPalette() {
    const FrameInfo& info = image->frameInfo;
    if (director != nullptr && info.paletteChanged != 0 && info.remap == 0) {
        director->SetPaletteEntries(info.palette, 0, 256);
    }
}

void mSpriteImage::OnAttach() {
    if (image == nullptr) {
        return;
    }
    image->SetTarget(director);
    image->Open();
    period = ScaledDelay();
    HandOverPalette();
    if (!HasFlag(kSpritePaused)) {
        Start(0);
    }
}

void mSpriteImage::OnDetach() {
    if (image == nullptr) {
        return;
    }
    // Other holders may still draw the image into this stage.
    if (image->useCount == 1) {
        image->SetTarget(nullptr);
    }
    image->Stop();
}

void mSpriteImage::Draw(const Rect* rectangles, int count) {
    if (HasFlag(kSpriteHidden) || image == nullptr) {
        return;
    }
    if (image->frameInfo.currentFrame != frame) {
        image->SeekFrame(frame, 0);
    }
    const Rect place = FramePlace();
    for (int i = 0; i < count; ++i) {
        image->Draw(place.left, place.top, &rectangles[i]);
    }
}

void mSpriteImage::OnTick(uint32_t late) {
    if (HasFlag(kSpritePaused)) {
        return;
    }
    if (image == nullptr) {
        mSprite::OnTick(late);
        return;
    }
    // Every frame stepped in this tick changed its own part of the picture.
    Rect changed{0, 0, 0, 0};
    for (;;) {
        period = 0;
        if (script != nullptr) {
            RunScript();
        } else {
            frame += 1;
        }
        const int32_t frameCount = image->imageInfo.frameCount;
        if (frame < 0 || frame >= frameCount) {
            if (HasFlag(kSpriteLoop)) {
                frame = 0;
            } else {
                // Parked on the last frame: with period 0 the director ticks it no more.
                frame = frameCount > 0 ? frameCount - 1 : 0;
                image->SeekFrame(frame, 0);
                changed = UnionOf(changed, image->frameInfo.changedRect);
                break;
            }
        }
        image->SeekFrame(frame, 0);
        changed = UnionOf(changed, image->frameInfo.changedRect);
        if (period == 0) {
            period = DelayOf(*image);
        }
        if (speed != 100) {
            period = period * 100u / speed;
        }
        if (HasFlag(kSpriteCatchUp)) {
            // A step of period 0 would never use up the lateness, so it ends the catch-up.
            if (period != 0 && late >= period) {
                late -= period;
                continue;
            }
            period -= late < period ? late : period;
        }
        break;
    }
    Place(x, y, depth, changed);
    HandOverPalette();
}

void mSpriteImage::OnPaletteChange() {
    if (image != nullptr) {
        image->MatchPalette();
    }
}

void mSpriteImage::SetPosition(int32_t newX, int32_t newY, int32_t newDepth) {
    Place(newX, newY, newDepth, image != nullptr ? image->frameInfo.changedRect : Rect{0, 0, 0, 0});
}

void mSpriteImage::Place(int32_t newX, int32_t newY, int32_t newDepth, const Rect& changed) {
    x = newX;
    y = newY;
    ApplyDepth(newDepth);
    if (image == nullptr) {
        return;
    }
    const Rect place = FramePlace();
    if (!HasFlag(kSpriteHidden) && director != nullptr) {
        if (SameRect(place, bounds)) {
            // Standing still: only the pixels the new frames changed.
            const Rect moved = OffsetRect(changed, place.left, place.top);
            director->Invalidate(&moved, 1);
        } else {
            const Rect oldBounds = bounds;
            director->Invalidate(&place, 1);
            director->Invalidate(&oldBounds, 1);
        }
    }
    bounds = place;
    hitRect = place;
}

void mSpriteImage::Start(int32_t startPc) {
    mSprite::Start(startPc);
    if (image != nullptr) {
        image->Play(0, 0);
    }
}

void mSpriteImage::Pause() {
    mSprite::Pause();
    if (image != nullptr) {
        image->Pause();
    }
}

void mSpriteImage::Resume() {
    mSprite::Resume();
    if (image != nullptr) {
        image->Play(0, 1);
    }
}

bool mSpriteImage::Load(mFile* file) {
    if (file == nullptr || file->file.isOpen == 0) {
        return false;
    }
    // Script and image-set lines share the text; each reader reads it from the same place.
    const int32_t start = file->ReadOffset();
    mSprite::Load(file);
    file->Seek(start, 0);
    if (image != nullptr && image->imageInfo.typeTag == kTypeBitmapSet) {
        // Only a real image set has a definition reader; another image claiming the tag
        // has nothing to read.
        if (auto* set = dynamic_cast<mImageBitmap*>(image)) {
            set->ReadImageSet(file);
            // The set had no frames when SetImage took it up: take it up again, at frame 0
            // with that frame's time, now that it has them.
            set->Open();
            period = ScaledDelay();
        }
    }
    return true;
}

void mSpriteImage::SetImage(mImage* newImage) {
    // The new use first, so handing the sprite its own image again cannot destroy it.
    Use(newImage);
    Release(image);
    image = newImage;
    if (image == nullptr) {
        return;
    }
    image->Open();
    image->SetAutoAdvance(false);
    period = ScaledDelay();
    if (director != nullptr) {
        image->SetTarget(director);
    }
}

void mSpriteImage::SetTransparent(bool on) {
    if (image != nullptr) {
        image->SetTransparent(on);
    }
}

void mSpriteImage::SetRemap(bool on) {
    if (image != nullptr) {
        image->SetRemap(on);
    }
}
