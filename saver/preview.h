// PreviewPath: how the scene shows a desktop-sized stage in a smaller window. The stage draws
// into a hidden render window of the desktop's size, so sprite sizes, speeds and bounce
// limits are those of the real screen. After every step the rectangles of the stage that
// changed are sampled (rows and columns dropped or repeated, never blended) into a picture of
// the window's own size, and only the window areas they cover are copied 1:1 to the window;
// a change of the picture's colours presents it whole. A step thus costs what the changes
// cost, not the whole stage.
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
    // copied to a window) to sample it into; the whole picture is sampled and presented next.
    void SetPicture(const mBitmap* stage, mBitmap* picture);
    bool HasPicture() const { return stage != nullptr && picture != nullptr; }

    // Samples the stage's rectangles still waiting in the director's list (composed, not yet
    // presented) into the picture, and notes the window areas they cover.
    void SampleChanged(const mDirector& director);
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
    const mBitmap* stage = nullptr;
    mBitmap* picture = nullptr;
    std::vector<Rect> changed;  // window areas sampled since the last presentation
    bool whole = false;
    uint32_t presentedColors = 0;  // the picture's palette version last presented
};
