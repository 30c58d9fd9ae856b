// mSprite: a renderer with a position, a hot spot, a visibility count, a frame counter that
// the director's ticks advance at a speed, an optional script that drives it, and a list of
// sounds. It draws nothing itself; mSpriteImage shows an image's frames.
//
// Ownership: a sprite holds one use of its script and of each sound, and destroys each one
// whose last use it drops.
#pragma once

#include <cstdint>
#include <vector>

#include "stage/renderer.h"

class mAudio;
class mFile;
class mScript;

enum : uint32_t {
    kSpriteHidden = 1u << 0,
    kSpritePaused = 1u << 1,
    kSpriteHit = 1u << 2,
    kSpriteCatchUp = 1u << 3,
    kSpriteLoop = 1u << 4,
};

class mSprite : public mRenderer {
  public:
    mSprite();
    ~mSprite() override;

    void OnAttach() override;
    void OnTick(uint32_t late) override;
    void OnHit(mRenderer* other) override;

    // A depth of 0 or less keeps the current depth (callers pass -1 for "unchanged").
    virtual void SetPosition(int32_t newX, int32_t newY, int32_t newDepth);
    virtual void MoveBy(int32_t dx, int32_t dy, int32_t ddepth);
    virtual void SetOrigin(int32_t ox, int32_t oy);
    virtual void Show();
    virtual void Hide();
    virtual void Start(int32_t startPc);
    virtual void Pause();
    virtual void Resume();
    // percent 0 has no meaning (periods divide by it): it is refused with a warning.
    virtual void SetSpeed(uint32_t percent);
    virtual void SetCatchUp(bool on);
    virtual void SetLoop(bool on);
    // Takes one use of the sound and appends it.
    virtual void AddSound(mAudio* sound);
    // False when there is no sound at index.
    virtual bool PlaySound(int32_t index, int32_t length, int32_t playCount);
    // Reads the sprite's definition (its script) from an open file.
    virtual bool Load(mFile* file);

    // One tick step of the script; nothing without a script or while paused.
    void RunScript();

    bool HasFlag(uint32_t flag) const { return (flags & flag) != 0; }

    uint32_t scriptFlags = 0;
    uint32_t lastHitId = 0;
    int32_t x = 0;
    int32_t y = 0;
    int32_t originX = 0;  // hot spot, subtracted from the position when placing the frame
    int32_t originY = 0;
    int32_t showCount = 0;  // 0 visible, -n hidden by n Hide calls not yet undone
    uint32_t speed = 100;   // percent, at least 1
    mScript* script = nullptr;
    int32_t pc = 0;
    int32_t frame = 0;
    uint32_t flags = 0;
    std::vector<mAudio*> sounds;  // in the order added

  protected:
    void SetFlag(uint32_t flag, bool on);
    // Stores a new depth (> 0 and different) and restacks when attached.
    void ApplyDepth(int32_t newDepth);
};
