// Scene: what the screen saver shows - up to 30 animated sprites of two kinds drifting over a
// desktop-sized stage, bouncing off its edges, recoloured by the hue animation. The same code
// runs in the full-screen saver window, in the control panel's small preview window and in
// the settings dialog's pane (both through the preview path). It drives itself with a
// message posted to its own window after every step, so it runs from the ordinary message
// loop without a timer, at most one step every 30 ms.
//
// Ownership: the scene owns its director, its off-screen bitmap, its sprites (one per
// occupied slot) and, through the preview path, its render window. The two sprite images
// are held by the sprites and go with the last of them.
#pragma once

#include <cstdint>

#include "platform/platform.h"
#include "platform/types.h"
#include "saver/color_state.h"
#include "saver/preview.h"
#include "saver/settings_store.h"
#include "saver/sprite_motion.h"

class mBitmap;
class mDirector;
class mImage;
class mImageFlic;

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

constexpr uint32_t kLargeSpriteResource = 116;  // 130 x 130, "sprite 1 count"
constexpr uint32_t kSmallSpriteResource = 118;  // 70 x 70, "sprite 2 count"
// The same figures at twice the size, for a stage drawn at scale 2.
constexpr uint32_t kLargeSpriteResource2x = 216;  // 260 x 260
constexpr uint32_t kSmallSpriteResource2x = 218;  // 140 x 140
constexpr const char* kSpriteResourceType = "FLIC";

constexpr const char* kRenderWindowErrorText = "Error creating render window.";
constexpr const char* kRenderWindowErrorCaption = "Window Error";

class Scene {
  public:
    Scene();
    Scene(const Scene&) = delete;
    Scene& operator=(const Scene&) = delete;
    ~Scene();

    // Builds the scene over window; module owns the render window and the sprite
    // animations and becomes the framework's resource module. counts must be loaded and
    // limited beforehand; speed and colours are read from the store. On failure the scene is
    // left stopped (torn down).
    void SetUp(platform::Window* window, platform::Module* module);
    // The same with every setting given (counts included), nothing read from the store.
    void SetUpWith(platform::Window* window, platform::Module* module,
                   const SaverSettings& settings);
    // Destroys what SetUp built and stops the scene; safe to repeat and on an unbuilt scene.
    void TearDown();

    // The scene's share of the saver window's messages; everything ends with defaultHandler
    // (the host's default processing), whose result it returns.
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
    // The window or the desktop changed size: the stage follows (built again with the
    // settings it runs with), or in the preview path the picture takes the new client size.
    void FollowWindowSize();

    bool IsRunning() const { return !stopped; }

    // ---- What the settings dialog asks of the scene ----
    // The dialog's pane shows the scene; its two still-picture stages are recoloured with it
    // and showHue (may be null) shows the animated hue on the dialog's colour bar.
    void EnterDialogMode(mDirector* pictureStage1, mDirector* pictureStage2,
                         void (*showHue)(int32_t hue));
    // Stops the scene and forgets the dialog's stages and hue display.
    void LeaveDialogMode();
    // Builds the scene over the dialog's pane with the dialog's settings (held by the dialog
    // until OK; the store is not read).
    void SetUpInPane(platform::Window* pane, platform::Module* programModule,
                     const SaverSettings& shown);
    // What the scene runs with now: its counts, speed and colours.
    SaverSettings RunningSettings() const;
    void SetSpeed(int32_t dialogSpeed);
    void SetAnimate(bool animate);
    // The hue as the colour bar reports it, held to 0 - 255; the colours follow at the next
    // Recolor.
    void SetHue(int32_t hue);
    // Shift (true) or colorize mode, recoloured at once.
    void SetShift(bool shift);
    // Recomputes the working colours from hue and mode and hands them to every stage.
    void Recolor();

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

    // State, read by the settings dialog, the tools and the tests.
    bool stopped = true;
    bool fullScreen = false;
    bool paletteDevice = false;
    int32_t desktopWidth = 0;  // the stage's size: the desktop's, or the window's (see below)
    int32_t desktopHeight = 0;
    platform::Window* window = nullptr;
    Rect clientRect{0, 0, 0, 0};
    int32_t clientWidth = 0;
    int32_t clientHeight = 0;
    PreviewPath preview;  // render window, presented pixels and header
    mDirector* director = nullptr;
    mBitmap* offscreen = nullptr;  // preview path: the window-sized picture; none full screen
    platform::Palette* paletteHandle = nullptr;  // borrowed from the director
    int32_t speed = 1;
    SpriteSlot slots[kSlotCount];
    // One step counter per presentation path; never reset, not even by a rebuild.
    uint32_t fullTickCount = 0;
    uint32_t previewTickCount = 0;
    bool paceBusy = false;
    uint32_t lastTickTime = 0;  // a set-up puts it one interval back: the first drive steps
    bool driveGuard = false;    // shared with the settings dialog's drive handler
    bool dialogMode = false;    // set by the settings dialog, cleared by every message here
    uint32_t builds = 0;        // set-ups begun, for the dialog's tests
    ColorState colors;

    // Set by the host (or the settings dialog) before the scene is built.
    SpriteCounts counts{kDefaultLargeCount, kDefaultSmallCount};
    platform::Module* module = nullptr;       // ProgramModule() unless set
    platform::Window* saverWindow = nullptr;  // owner of the render window; none in the dialog
    platform::WindowProcedure defaultHandler = nullptr;  // DefaultWindowProcedure unless set
    uint32_t (*randomSeed)() = nullptr;  // seeds the sprite motion; CalendarSeconds unless set
    // The full-screen saver's stage is its window's client area, whatever size a window
    // manager or a change of monitors gives the window; otherwise the stage is the desktop's.
    bool stageFollowsWindow = false;

  private:
    void OnCreate(platform::Window* sceneWindow);
    void OnClose();
    void OnDrive(platform::Window* sceneWindow);
    void MeasureWindows();
    void MeasureClient();  // the window's client size, kept in clientWidth/Height/Rect
    bool BuildOffscreen();
    void FitPicture();
    bool BuildStage(platform::Window* stageWindow);
    bool BuildSprites();
    bool SpawnSprite(mImage* image, int slotIndex, int32_t depth);
    bool PreparePresentation();
    void EmptySlots();
};

// The process's one scene, reached by the saver window's procedure.
Scene& ProcessScene();
