/*
 * Shrinks a stage into a window-sized picture and copies the picture to a window, in two separate
 * stages. SetPicture fixes the view and samples everything once; after that, SampleChanged turns
 * the stage's dirty rectangles into window areas and Present copies them and forgets them. The two
 * meet only in the changed list and the whole flag, where whole overrides the list. SampleChanged
 * has to run while the stage still holds its dirty list, so Scene::Tick calls it between Compose
 * and DiscardChanges.
 */
#include "saver/preview.h"

#include <algorithm>

#include "core/bitmap.h"
#include "stage/director.h"
#include "stage/render_solid.h"

namespace {

// Checked only after a step's rectangles are all added, so one step may exceed it before the list
// collapses into a whole copy.
constexpr size_t kMostChangedAreas = 400;

// The window span whose samples fall inside the stage span [from, to), the stage's
// stageLength mapped onto the view's [viewLow, viewHigh): a little wider where the ends
// round, which only samples a pixel or two again.
void MapSpan(int64_t from, int64_t to, int64_t stageLength, int64_t viewLow, int64_t viewHigh,
             int32_t* low, int32_t* high) {
    // The start rounds down and the end up: with a stage length of 1920 and a view of [0, 192),
    // the span [15, 25) maps to 1.5 and 2.5 and gives [1, 3). Rounding down by division needs from
    // >= 0, which the caller's clipping ensures.
    const int64_t viewLength = viewHigh - viewLow;
    *low = static_cast<int32_t>(viewLow + from * viewLength / stageLength);
    *high = static_cast<int32_t>(
        std::min(viewHigh, viewLow + (to * viewLength + stageLength - 1) / stageLength));
}

// a * b / c rounded to the nearest whole number, at least 1 (all positive).
int32_t ScaledSide(int64_t a, int64_t b, int64_t c) {
    // Adding half the divisor rounds halves up: 152 * 1080 / 1920 is 85.5 and gives 86. The
    // minimum of 1 keeps a very thin stage from vanishing.
    return static_cast<int32_t>(std::max<int64_t>(1, (2 * a * b + c) / (2 * c)));
}

}  // namespace

Rect FitStage(int32_t stageWidth, int32_t stageHeight, int32_t width, int32_t height) {
    if (stageWidth <= 0 || stageHeight <= 0 || width <= 0 || height <= 0) {
        return Rect{0, 0, 0, 0};
    }
    // Only one side shrinks. A 1920 x 1080 stage in a 152 x 112 window keeps the width and gets
    // height 86, so the view is {0, 13, 152, 99}.
    int32_t fitWidth = width;
    int32_t fitHeight = height;
    // The window is wider than the stage's shape: full height, bars at the sides.
    if (int64_t{width} * stageHeight > int64_t{height} * stageWidth) {
        fitWidth = std::min(width, ScaledSide(height, stageWidth, stageHeight));
    } else {
        fitHeight = std::min(height, ScaledSide(width, stageHeight, stageWidth));
    }
    // An odd leftover pixel goes to the right or bottom bar.
    const int32_t left = (width - fitWidth) / 2;
    const int32_t top = (height - fitHeight) / 2;
    return Rect{left, top, left + fitWidth, top + fitHeight};
}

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
    // Also forgets the stage and picture, so SetPicture must follow before anything is presented
    // again.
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
    // Overwrites the borrowed pointers without following them; Scene::DropStage has already
    // deleted both objects when it gets here.
    SetPicture(nullptr, nullptr);
}

void PreviewPath::SetPicture(const mDirector* stageBitmap, mBitmap* windowPicture) {
    stage = stageBitmap;
    picture = windowPicture;
    changed.clear();
    view = Rect{0, 0, 0, 0};
    if (HasPicture()) {
        view = FitStage(stage->format.width, stage->format.height, picture->format.width,
                        picture->format.height);
        SampleWhole();
    }
    whole = true;
}

void PreviewPath::SampleWhole() {
    // Remembered so that SampleChanged can tell when the bars no longer match the background.
    barIndex = stage->GetBackground() != nullptr ? stage->GetBackground()->colorIndex : 0;
    const Rect all{0, 0, picture->format.width, picture->format.height};
    // Only the bars: the view is sampled over at once.
    const Rect bars[] = {
        {all.left, all.top, all.right, view.top},
        {all.left, view.bottom, all.right, all.bottom},
        {all.left, view.top, view.left, view.bottom},
        {view.right, view.top, all.right, view.bottom},
    };
    picture->FillRects(static_cast<uint32_t>(barIndex), bars, 4);
    stage->BlitSampled(picture, view, all);
    changed.clear();
    whole = true;
}

void PreviewPath::SampleChanged() {
    const DirtyRect* sentinel = HasPicture() ? stage->Sentinel() : nullptr;
    if (sentinel == nullptr) {
        return;
    }
    // Dirty rectangles lie on the stage and never reach the bars, so a new background entry needs
    // the full pass, which also covers this step's changes.
    const mRenderSolid* background = stage->GetBackground();
    if (background != nullptr && background->colorIndex != barIndex) {
        SampleWhole();
        return;
    }
    const BitmapFormat& from = stage->format;
    for (const DirtyRect* entry = stage->FirstDirty(); entry != sentinel; entry = entry->next) {
        const int32_t left = std::max(entry->left, 0);
        const int32_t top = std::max(entry->top, 0);
        const int32_t right = std::min(entry->right, from.width);
        const int32_t bottom = std::min(entry->bottom, from.height);
        if (left >= right || top >= bottom) {
            continue;
        }
        Rect area{};
        MapSpan(left, right, from.width, view.left, view.right, &area.left, &area.right);
        MapSpan(top, bottom, from.height, view.top, view.bottom, &area.top, &area.bottom);
        if (!IsEmpty(area)) {
            // The full view is passed with just a smaller area, so the scale stays that of
            // SampleWhole.
            stage->BlitSampled(picture, view, area);
            changed.push_back(area);
        }
    }
    // Steps that are never presented (a window that does not paint) must not pile up areas;
    // past a few hundred the whole picture is as cheap.
    if (changed.size() > kMostChangedAreas) {
        // The samples are already in the picture; only the notes of where they lie are dropped.
        changed.clear();
        whole = true;
    }
}

void PreviewPath::Present(platform::Window* window, platform::Palette* palette) {
    if (!HasPicture() || window == nullptr) {
        return;
    }
    // New colours alter pixels whose indices did not change, so no dirty area would cover them.
    if (picture->format.paletteVersion != presentedColors) {
        whole = true;
    }
    if (!whole && changed.empty()) {
        return;
    }
    // Without a context the pending areas and the whole flag stay set for the next call.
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
    // Cleared only once the copy is done.
    changed.clear();
    whole = false;
    presentedColors = picture->format.paletteVersion;
}
