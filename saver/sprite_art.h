// SpriteArt: what the two kinds of sprite show. Each kind shows its built-in animation or a
// file the user chose. While both are built-in, nothing is made here: the scene shows the
// animations from the resources in their own colours. Once a file is chosen, every animation
// shown is read once, fitted into the box of its kind (the built-in animation's size,
// proportions kept) and kept in one bitmap per kind, and the stage's picture colours (entries
// 10 - 245, which the colour animation turns) are chosen for what is shown: the chosen
// pictures' colours and the built-in animation's where a kind keeps it, so a chosen picture
// looks like itself. Entry 10 is black, so the background stays black whatever the colours.
//
// A chosen file that cannot be read leaves its kind built-in, silently: Problem says why, and
// nothing is ever shown to the user from here (the saver runs full screen).
//
// Ownership: the art holds one use of each kind's frame bitmaps; every image it makes holds
// its own (the caller owns the image, whose useCount is 0), so images outlive the art and the
// art outlives scene rebuilds.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "platform/types.h"
#include "saver/picture_fitting.h"
#include "saver/sprite_motion.h"

class mBitmap;
class mImageBitmap;

// The picture colours the stage animates, and the one kept black among them.
constexpr int kFirstArtColor = 10;
constexpr int kLastArtColor = 245;
constexpr int kArtBlack = kFirstArtColor;

// Where a kind's pictures come from: its built-in animation and still picture (resources of
// type kind "FLIC"), and the file chosen in their place (empty: none).
struct SpriteSource {
    uint32_t animationResource;
    uint32_t stillResource;
    std::string file;
};

class SpriteArt {
  public:
    SpriteArt() = default;
    SpriteArt(const SpriteArt&) = delete;
    SpriteArt& operator=(const SpriteArt&) = delete;
    SpriteArt(SpriteArt&& other) noexcept;
    SpriteArt& operator=(SpriteArt&& other) noexcept;
    ~SpriteArt();

    // Makes the art for the two kinds' sources (large, small) from module's resources; kept
    // as it is when it was made from the same sources already.
    void Prepare(platform::Module* module, const SpriteSource& large, const SpriteSource& small);
    // Lets go of everything: both kinds built-in.
    void Release();

    // The stage's colours for what is shown (256 entries); null while both kinds show their
    // built-in animations in their own colours.
    const ColorEntry* Colors() const { return made ? colors.data() : nullptr; }
    // A new image of the kind's animation, every frame of it fitted and in Colors(); null when
    // the built-in animation shows in its own colours (or no image can be had).
    mImageBitmap* NewAnimation(SpriteKind kind) const;
    // A new image of the kind's still picture for the settings dialog, in the still's size,
    // the picture in its middle; null as NewAnimation.
    mImageBitmap* NewStill(SpriteKind kind) const;
    // Why the kind's chosen file is not shown; empty when it is, or when none is chosen.
    const std::string& Problem(SpriteKind kind) const { return kinds[Index(kind)].problem; }
    // The file shown for the kind; empty for the built-in animation.
    const std::string& ShownFile(SpriteKind kind) const;

  private:
    // One kind's frames, all in one bitmap, and where each lies in it.
    struct Frames {
        mBitmap* bitmap = nullptr;  // one use held
        std::vector<Rect> places;
        std::vector<uint32_t> delays;
    };
    struct Kind {
        SpriteSource source;
        Frames animation;
        Frames still;
        std::string problem;
        bool fromFile = false;  // the frames are the chosen file's
    };

    static int Index(SpriteKind kind) { return kind == SpriteKind::Large ? 0 : 1; }
    bool Matches(platform::Module* module, const SpriteSource& large,
                 const SpriteSource& small) const;
    static mImageBitmap* NewImage(const Frames& frames);
    // Both kinds built-in after all; the chosen files' problem is reason.
    void GiveUp(const char* reason);
    static void ReleaseFrames(Frames& frames);

    platform::Module* preparedModule = nullptr;
    bool prepared = false;
    bool made = false;  // frames and colours were made (a file is shown)
    std::array<Kind, 2> kinds;
    std::array<ColorEntry, 256> colors{};
};
