#include "saver/preview.h"

#include <algorithm>

#include "core/bitmap.h"
#include "stage/director.h"

namespace {

constexpr size_t kMostChangedAreas = 400;

// The window span whose samples fall inside the stage span [from, to): a little wider where
// the ends round, which only samples a pixel or two again.
void MapSpan(int64_t from, int64_t to, int64_t stageLength, int64_t windowLength, int32_t* low,
             int32_t* high) {
    *low = static_cast<int32_t>(std::max<int64_t>(0, from * windowLength / stageLength));
    *high = static_cast<int32_t>(
        std::min(windowLength, (to * windowLength + stageLength - 1) / stageLength));
}

}  // namespace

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
    SetPicture(nullptr, nullptr);
}

void PreviewPath::SetPicture(const mBitmap* stageBitmap, mBitmap* windowPicture) {
    stage = stageBitmap;
    picture = windowPicture;
    changed.clear();
    whole = true;
    if (HasPicture()) {
        const Rect all{0, 0, picture->format.width, picture->format.height};
        stage->BlitSampled(picture, all);
    }
}

void PreviewPath::SampleChanged(const mDirector& director) {
    const DirtyRect* sentinel = director.Sentinel();
    if (!HasPicture() || sentinel == nullptr) {
        return;
    }
    const BitmapFormat& from = stage->format;
    const BitmapFormat& to = picture->format;
    for (const DirtyRect* entry = director.FirstDirty(); entry != sentinel; entry = entry->next) {
        const int32_t left = std::max(entry->left, 0);
        const int32_t top = std::max(entry->top, 0);
        const int32_t right = std::min(entry->right, from.width);
        const int32_t bottom = std::min(entry->bottom, from.height);
        if (left >= right || top >= bottom) {
            continue;
        }
        Rect area{};
        MapSpan(left, right, from.width, to.width, &area.left, &area.right);
        MapSpan(top, bottom, from.height, to.height, &area.top, &area.bottom);
        if (!IsEmpty(area)) {
            stage->BlitSampled(picture, area);
            changed.push_back(area);
        }
    }
    // Steps that are never presented (a window that does not paint) must not pile up areas;
    // past a few hundred the whole picture is as cheap.
    if (changed.size() > kMostChangedAreas) {
        changed.clear();
        whole = true;
    }
}

void PreviewPath::Present(platform::Window* window, platform::Palette* palette) {
    if (!HasPicture() || window == nullptr) {
        return;
    }
    if (picture->format.paletteVersion != presentedColors) {
        whole = true;
    }
    if (!whole && changed.empty()) {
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
    if (whole) {
        const Rect all{0, 0, picture->format.width, picture->format.height};
        picture->DrawTo(dc, all, 0, 0);
    } else {
        for (const Rect& area : changed) {
            picture->DrawTo(dc, area, area.left, area.top);
        }
    }
    if (palette != nullptr) {
        platform::SelectPalette(dc, previous, false);
    }
    platform::ReleaseWindowContext(window, dc);
    changed.clear();
    whole = false;
    presentedColors = picture->format.paletteVersion;
}
