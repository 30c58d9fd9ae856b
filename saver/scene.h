// Scene: what the screen saver shows - up to 30 animated sprites of two kinds drifting over a
// desktop-sized stage, bouncing off its edges, recoloured by the hue animation. The same code
// runs in the full-screen saver window, in the control panel's small preview window and in
// the settings dialog's pane (both through the preview path). It drives itself with a
// message posted to its own window after every step, so it runs from the ordinary message
// loop without a timer, at most one step every 30 ms.
//
// Ownership: the scene belongs to whoever owns the window that shows it (the saver window's
// state, the settings dialog's state, the Linux program's run). It owns its director, its
// off-screen bitmap, its sprites (one per occupied slot) and, through the preview path, its
// render window. Each kind's animation is decoded once into frames its sprites share, each
// sprite at a frame of its own; the frames are held by the sprites and go with the last of
// them. It reads no settings: it is built with a SaverSettings value and runs with that. What
// the sprites show (the built-in animations, or files the user chose, fitted into the box of
// their kind at the stage's scale) is its SpriteArt, made at the first set-up and kept across
// rebuilds while the files and the scale stay the same.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "platform/platform.h"
#include "platform/types.h"
#include "saver/color_state.h"
#include "saver/preview.h"
#include "saver/settings_store.h"
#include "saver/sprite_art.h"
#include "saver/sprite_motion.h"
#include "saver/stage_scale.h"

class mBitmap;
class mDirector;
class mImage;

// Posted by a window to itself with both parameters -1; shared with the settings dialog.
constexpr uint32_t kDriveMessage = 7427;
constexpr uintptr_t kDriveWParam = static_cast<uintptr_t>(-1);
constexpr intptr_t kDriveLParam = -1;
// A paint message with this lParam asks the preview path to present the current frame.
constexpr intptr_t kPresentLParam = -1;

constexpr uint32_t kStepInterval = 30;  // milliseconds between steps, at least
constexpr int kHueStepEvery = 6;        // steps per notch of the hue animation
constexpr int32_t kInitialRectCapacity = 50;
constexpr int32_t kStageRectCapacity = 200;

// The settings dialog's still pictures of the two kinds, 90 x 90 (the built-in animations are
// in saver/stage_scale.h).
constexpr uint32_t kLargeStillResource = 122;
constexpr uint32_t kSmallStillResource = 124;

constexpr const char* kRenderWindowErrorText = "Error creating render window.";
constexpr const char* kRenderWindowErrorCaption = "Window Error";

// How the owner of the window that shows a scene wants it run; given when the scene is made.
struct SceneHost {
    // Every message the scene handles ends here: the host's default processing.
    platform::WindowProcedure defaultHandler = platform::DefaultWindowProcedure;
    // Seeds the sprite motion at every set-up.
    uint32_t (*randomSeed)() = platform::CalendarSeconds;
    // The full-screen saver's stage is its window's client area, whatever size a window
    // manager or a change of monitors gives the window; otherwise the stage is the desktop's.
    bool stageFollowsWindow = false;
    // 1 or 2 (saver/stage_scale.h); anything else lets each set-up choose from the primary
    // monitor, so the preview and the settings pane show what the full screen would.
    int stageScale = 0;
};

class Scene {
  public:
    explicit Scene(const SceneHost& host = SceneHost());
    Scene(const Scene&) = delete;
    Scene& operator=(const Scene&) = delete;
    ~Scene();

    // ---- Building and running ----
    // What the owner of a saver window does at its create message: registers the render
    // window class, builds the scene over window (SetUp; window also owns the render window)
    // and posts the first drive message.
    void Start(platform::Window* window, platform::Module* module, const SaverSettings& settings);
    // Builds the scene over window with settings, as whoever read them held them to their
    // ranges. module owns the render window and the sprite animations and becomes the
    // framework's module. On failure the scene is left stopped (torn down); either way it
    // keeps the settings, so Settings() answers what it was asked to show.
    void SetUp(platform::Window* window, platform::Module* module, const SaverSettings& settings);
    // Destroys what SetUp built and stops the scene; safe to repeat and on an unbuilt scene.
    void TearDown();

    // The scene's share of the saver window's messages; everything ends with the host's
    // default handler, whose result it returns.
    intptr_t SceneWindowProc(platform::Window* window, uint32_t message, uintptr_t wParam,
                             intptr_t lParam);
    // At most one step per kStepInterval of the tick count; a shorter interval is slept out.
    void Pace(platform::Window* window);
    // One step; in the preview path it then asks window to present (paint with lParam -1).
    void Tick(platform::Window* window);
    // Preview path: copies what the last steps changed into window, at the scene window's
    // client size.
    void PresentPreview(platform::Window* window);
    // Preview path: copies the whole picture into window (it was uncovered).
    void RepaintPreview(platform::Window* window);
    // The window or the desktop changed size: the same sprites go on over a stage of the new
    // size (each held inside it, its direction, frame and colours kept), or in the preview
    // path, when the stage keeps its size, the picture takes the new client size. Nothing is
    // read or written, nothing is drawn at random and nothing sleeps.
    void Resize();

    // ---- What it runs with and shows ----
    bool IsRunning() const { return !stopped; }
    // The stage is the window itself; otherwise it is seen through the preview path.
    bool IsFullScreen() const { return fullScreen; }
    // Its counts, speed and colours as they are now (the hue moves with the animation).
    SaverSettings Settings() const;
    // The scale the last set-up chose: the sprites' animations and steps (SceneHost).
    int StageScale() const { return scale; }
    // The stage's size: the desktop's, or the full-screen window's (SceneHost).
    int32_t StageWidth() const { return stageWidth; }
    int32_t StageHeight() const { return stageHeight; }
    int32_t ClientWidth() const { return clientWidth; }
    int32_t ClientHeight() const { return clientHeight; }
    platform::Window* Window() const { return window; }
    const mDirector* Stage() const { return director; }
    // Preview path: the window-sized picture the stage is sampled into; none full screen.
    const mBitmap* Picture() const { return offscreen; }
    const PreviewPath& Preview() const { return preview; }
    const ColorState& Colors() const { return colors; }
    const std::array<SpriteSlot, kSlotCount>& Slots() const { return slots; }
    // Steps made on each presentation path; never reset, not even by a rebuild.
    uint32_t FullScreenSteps() const { return fullTickCount; }
    uint32_t PreviewSteps() const { return previewTickCount; }
    // Set-ups begun.
    uint32_t Builds() const { return builds; }
    bool InDialogMode() const { return dialogMode; }
    // What the sprites show, and why a chosen file is not shown.
    const SpriteArt& Art() const { return art; }

    // ---- What the settings dialog asks of the scene ----
    // The dialog's pane shows the scene; its two still-picture stages are recoloured with it
    // and hueDisplay shows the animated hue on the dialog's colour bar.
    void EnterDialogMode(mDirector* pictureStage1, mDirector* pictureStage2,
                         const HueDisplay& hueDisplay);
    // Stops the scene and forgets the dialog's stages and hue display.
    void LeaveDialogMode();
    void SetSpeed(int32_t speed);
    void SetAnimate(bool animate);
    // The hue as the colour bar reports it, held to 0 - 255; the colours follow at the next
    // Recolor.
    void SetHue(int32_t hue);
    // Shift (true) or colorize mode, recoloured at once.
    void SetShift(bool shift);
    // Recomputes the working colours from hue and mode and hands them to every stage.
    void Recolor();
    // The kind's sprites show file (empty: the built-in animation) from the next set-up on,
    // and Settings() answers it. The file is read now, so a set-up with it only shows it.
    // False, with *reason, when the file cannot be shown: everything then stays as it was.
    bool ChooseSpriteFile(SpriteKind kind, const std::string& file, std::string* reason);

    // Holds the drive guard shared by the scene and the dialog for one scope; a nested
    // holder gets nothing and must return at once.
    class DriveGuard {
      public:
        explicit DriveGuard(Scene& scene) : guarded(scene), held(!scene.driveGuard) {
            scene.driveGuard = true;
        }
        DriveGuard(const DriveGuard&) = delete;
        DriveGuard& operator=(const DriveGuard&) = delete;
        ~DriveGuard() {
            if (held) {
                guarded.driveGuard = false;
            }
        }
        bool Held() const { return held; }

      private:
        Scene& guarded;
        bool held;
    };

  private:
    // The scene tests aim sprites at chosen edges through the slots.
    friend struct SceneSlots;

    // The window's client size now, the stage that goes with it, and whether the stage is
    // the window itself.
    struct Extent {
        int32_t clientWidth;
        int32_t clientHeight;
        int32_t stageWidth;
        int32_t stageHeight;
        bool fullScreen;
    };

    void TakeSettings(const SaverSettings& settings);
    // The two kinds' sources with the files the scene was asked to show.
    SpriteSource Source(SpriteKind kind) const;
    Extent Measure() const;
    void Take(const Extent& extent);
    void OnClose();
    void OnDrive(platform::Window* sceneWindow);
    bool BuildOffscreen();
    void FitPicture();
    bool BuildStageWindow();
    bool BuildStage(platform::Window* stageWindow);
    bool BuildSprites(uint32_t seed);
    bool SpawnSprite(mImage* image, int slotIndex, int32_t depth, int32_t startFrame);
    // For every occupied slot in slot order: move(slot, w, h) with the size of its frame
    // changes the slot, then the sprite goes where the slot says.
    template <typename Move>
    void MoveSprites(Move move);
    void MoveSpritesToNewStage();
    bool PreparePresentation();
    void DropStage();
    void EmptySlots();

    SceneHost host;
    bool stopped = true;
    bool fullScreen = false;
    bool paletteDevice = false;
    int scale = 1;
    int32_t stageWidth = 0;  // the desktop's size, or the window's (see SceneHost)
    int32_t stageHeight = 0;
    platform::Window* window = nullptr;
    platform::Window* saverWindow = nullptr;  // owner of the render window; none in the dialog
    platform::Module* module = nullptr;
    int32_t clientWidth = 0;
    int32_t clientHeight = 0;
    PreviewPath preview;  // render window, presented pixels and header
    mDirector* director = nullptr;
    mBitmap* offscreen = nullptr;                // preview path only
    platform::Palette* paletteHandle = nullptr;  // borrowed from the director
    // What it runs with: the counts and speed here, the colour switches and hue in colors.
    SpriteCounts counts{kDefaultLargeCount, kDefaultSmallCount};
    int32_t speed = kDefaultSpeed;
    std::string largeFile;  // the files asked for, shown or not
    std::string smallFile;
    SpriteArt art;
    ColorState colors;
    std::array<SpriteSlot, kSlotCount> slots{};
    uint32_t fullTickCount = 0;
    uint32_t previewTickCount = 0;
    bool paceBusy = false;
    uint32_t lastTickTime = 0;  // a set-up puts it one interval back: the first drive steps
    bool driveGuard = false;    // shared with the settings dialog's drive handler
    bool dialogMode = false;    // set by the settings dialog, cleared by every message here
    uint32_t builds = 0;
};
