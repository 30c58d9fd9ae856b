/*
 * Keeps a hidden window for the stage to draw into and stretches the finished picture into a
 * smaller visible one. CreateRenderWindow comes first, SetPicture next, and Present may then run
 * repeatedly. Creating or destroying the window forgets the picture, so SetPicture has to follow
 * again.
 */
#include "saver/preview.h"

intptr_t RenderWindowProc(platform::Window* window, uint32_t message, uintptr_t wParam,
                          intptr_t lParam) {
    // Never default processing: the window exists only as the director's drawing surface.
    return lParam;
}

bool RegisterRenderWindowClass(platform::Module* module) {
    return platform::RegisterWindowClass(module, kRenderWindowClass, RenderWindowProc);
}

bool PreviewPath::CreateRenderWindow(platform::Module* module, int width, int height,
                                     platform::Window* owner) {
    // Lets a repeated call replace the old window instead of leaking it.
    DestroyRenderWindow();
    renderWindow = platform::CreateAppWindow(module, kRenderWindowClass, kRenderWindowTitle,
                                             kRenderWindowStyle, 0, 0, 0, width, height, owner);
    sourceWidth = width;
    sourceHeight = height;
    return renderWindow != nullptr;
}

void PreviewPath::DestroyRenderWindow() {
    if (renderWindow != nullptr) {
        platform::DestroyAppWindow(renderWindow);
        renderWindow = nullptr;
    }
    // Cleared even when there was no window; the pixels are borrowed, so they are dropped and not
    // freed, and Present does nothing until SetPicture runs again.
    presentBits = nullptr;
    presentInfo = nullptr;
}

void PreviewPath::SetPicture(const uint8_t* bits, const BitmapInfoHeader* info) {
    presentBits = bits;
    presentInfo = info;
}

void PreviewPath::Present(platform::Window* window, int width, int height,
                          platform::Palette* palette) const {
    if (!HasPicture() || window == nullptr) {
        return;
    }
    platform::DrawContext* dc = platform::GetWindowContext(window);
    if (dc == nullptr) {
        return;
    }
    platform::Palette* previous = nullptr;
    if (palette != nullptr) {
        previous = platform::SelectPalette(dc, palette, false);
        platform::RealizePalette(dc);
    }
    // The colour table follows the header directly.
    const auto* colors = reinterpret_cast<const ColorEntry*>(presentInfo + 1);
    // The source is the full size recorded at creation and the target is the size passed in, so
    // width and height are scaled independently.
    platform::DrawDib(dc, 0, 0, width, height, 0, 0, sourceWidth, sourceHeight, presentInfo, colors,
                      presentBits);
    if (palette != nullptr) {
        platform::SelectPalette(dc, previous, false);
    }
    platform::ReleaseWindowContext(window, dc);
}
