// PreviewPath: how the scene shows a desktop-sized stage in a smaller window. The stage draws
// into a hidden render window of the desktop's size, so sprite sizes, speeds and bounce
// limits are those of the real screen, and after every step the whole stage is stretched
// into the small window by sampling (rows and columns dropped or repeated, never blended).
//
// Ownership: the path owns its render window; the pixels (the director's frame buffer) and
// the header with its colour table (the scene's off-screen bitmap) are borrowed from the
// scene, which keeps both alive while the path presents.
#pragma once

#include <cstdint>

#include "platform/platform.h"
#include "platform/types.h"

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
    // Destroys the render window, if any, and forgets the borrowed picture.
    void DestroyRenderWindow();

    // The picture to present: pixels of a source-sized 8-bit bitmap and a header followed by
    // its colour table describing the same size and depth.
    void SetPicture(const uint8_t* bits, const BitmapInfoHeader* info);
    bool HasPicture() const { return presentBits != nullptr && presentInfo != nullptr; }

    // Stretches the whole stage into window's (0, 0, width, height). With a palette (palette
    // devices only) it is selected in the foreground for the copy and the previous one put
    // back afterwards. The copy's result is of no consequence and ignored.
    void Present(platform::Window* window, int width, int height, platform::Palette* palette) const;

    platform::Window* renderWindow = nullptr;
    int32_t sourceWidth = 0;
    int32_t sourceHeight = 0;
    const uint8_t* presentBits = nullptr;
    const BitmapInfoHeader* presentInfo = nullptr;
};
