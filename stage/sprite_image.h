// mSpriteImage: a sprite that shows the frames of an image. It takes the frame delay from the
// image, draws the current frame clipped to the director's dirty rectangles, invalidates only
// the changed part of the frame while it stays in place, and hands the image's palette to
// the stage.
//
// Ownership: the sprite holds one use of its image; the last holder destroys it. Any number
// of sprites may share one image: each seeks it to its own frame before drawing.
#pragma once

#include "stage/sprite.h"

class mImage;

class mSpriteImage : public mSprite {
  public:
    mSpriteImage();
    ~mSpriteImage() override;

    void OnAttach() override;
    void OnDetach() override;
    void Draw(const Rect* rectangles, int count) override;
    void OnTick(uint32_t late) override;
    void OnPaletteChange() override;

    void SetPosition(int32_t newX, int32_t newY, int32_t newDepth) override;
    void Start(int32_t startPc) override;
    void Pause() override;
    void Resume() override;
    bool Load(mFile* file) override;

    // Releases the old image (destroying it at its last use) and takes the new one, which
    // may be null. Neither resets the frame nor invalidates.
    void SetImage(mImage* newImage);
    mImage* GetImage() const { return image; }
    void SetTransparent(bool on);
    void SetRemap(bool on);

    mImage* image = nullptr;

  private:
    // SetPosition, with `changed` (frame coordinates) as what to redraw when standing still.
    void Place(int32_t newX, int32_t newY, int32_t newDepth, const Rect& changed);
    // The frame's place on the stage for the current position.
    Rect FramePlace() const;
    // The image's delay scaled by the speed.
    uint32_t ScaledDelay() const;
    // Hands the image's palette to the stage when the image brought new colours.
    void HandOverPalette();
};
