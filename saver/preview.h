// PreviewPath: how the scene shows a desktop-sized stage in a smaller window. The stage draws
// into a hidden render window of the desktop's size, so sprite sizes, speeds and bounce
// limits are those of the real screen. The picture keeps the stage's proportions: the stage
// is scaled into the largest rectangle of its shape that fits the window, centred, and the
// rest of the window is black bars (above and below a wide desktop in a squarer window, at
// the sides of a taller one), so a round figure stays round. After every step the rectangles
// of the stage that changed are sampled (rows and columns dropped or repeated, never blended)
// into a picture of the window's own size, and only the window areas they cover are copied
// 1:1 to the window; a change of the picture's colours presents it whole. A step thus costs
// what the changes cost, not the whole stage.
//
// Ownership: the path owns its render window; the stage (the director) and the window-sized
// picture (the scene's off-screen bitmap) are borrowed from the scene, which keeps both alive
// while the path presents.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/platform.h"
#include "platform/types.h"

class mBitmap;
class mDirector;

constexpr const char* kRenderWindowClass = "FSCLASS";
constexpr const char* kRenderWindowTitle = "RenderWnd";
constexpr uint32_t kRenderWindowStyle = 4;  // hidden, no other standard style bits

// The render window handles nothing: every message is answered with its lParam.
intptr_t RenderWindowProc(platform::Window* window, uint32_t message, uintptr_t wParam,
                          intptr_t lParam);
// Registers the render window class; a class that exists already is fine, so the result
// may be ignored.
bool RegisterRenderWindowClass(platform::Module* module);

// Where a stage of stageWidth x stageHeight shows in a window of width x height: the largest
// rectangle of the stage's proportions (rounded to whole pixels, at least one) that fits,
// centred. Empty when either has no pixels.
Rect FitStage(int32_t stageWidth, int32_t stageHeight, int32_t width, int32_t height);

class PreviewPath {
  public:
    PreviewPath() = default;
    PreviewPath(const PreviewPath&) = delete;
    PreviewPath& operator=(const PreviewPath&) = delete;
    ~PreviewPath() { DestroyRenderWindow(); }

    // The hidden width x height render window, owned by owner (may be null). Records the
    // size as the presentation's source size. False when there is no window.
    bool CreateRenderWindow(platform::Module* module, int width, int height,
                            platform::Window* owner);
    // Destroys the render window, if any, and forgets the borrowed stage and picture.
    void DestroyRenderWindow();

    // The stage to sample and the window-sized 8-bit picture (in section form, so it can be
    // copied to a window) to sample it into; the whole picture is sampled (the bars in the
    // stage's background colour) and presented next.
    void SetPicture(const mDirector* stage, mBitmap* picture);
    bool HasPicture() const { return stage != nullptr && picture != nullptr; }
    // The part of the picture that shows the stage (FitStage); the rest is the bars.
    const Rect& View() const { return view; }

    // Samples the stage's rectangles still waiting in its list (composed, not yet presented)
    // into the picture, and notes the window areas they cover. When the background took
    // another palette entry, the whole picture is sampled again, bars included.
    void SampleChanged();
    // The whole picture goes to the window at the next Present (the window was uncovered).
    void PresentWholeNext() { whole = true; }

    // Copies what changed since the last presentation 1:1 into window: the noted areas, or the
    // whole picture after SetPicture, PresentWholeNext or a change of the picture's colours.
    // With a palette (palette devices only) it is selected in the foreground for the copy and
    // the previous one put back afterwards.
    void Present(platform::Window* window, platform::Palette* palette);

    platform::Window* renderWindow = nullptr;
    int32_t sourceWidth = 0;
    int32_t sourceHeight = 0;

  private:
    // Bars in the background's entry, the stage sampled into the view, all presented next.
    void SampleWhole();

    const mDirector* stage = nullptr;
    mBitmap* picture = nullptr;
    Rect view{0, 0, 0, 0};
    int32_t barIndex = 0;       // the background's palette entry the bars were filled with
    std::vector<Rect> changed;  // window areas sampled since the last presentation
    bool whole = false;
    uint32_t presentedColors = 0;  // the picture's palette version last presented
};
