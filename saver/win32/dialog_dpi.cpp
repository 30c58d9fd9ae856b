#include "saver/win32/dialog_dpi.h"

#include <utility>

#include "saver/win32/library_entry.h"

namespace {

using DpiForWindowFunction = UINT(WINAPI*)(HWND window);

int SystemDpi() {
    HDC screen = GetDC(nullptr);
    const int value = screen != nullptr ? GetDeviceCaps(screen, LOGPIXELSY) : 0;
    if (screen != nullptr) {
        ReleaseDC(nullptr, screen);
    }
    return value > 0 ? value : 96;
}

// The DPI the window is laid out at: its own, where the system keeps one per window (a dialog
// opened on a monitor of another DPI than the primary's has that monitor's); the system's on
// older systems, which have one for all.
int WindowDpi(HWND window) {
    HMODULE user = GetModuleHandleA("USER32.DLL");
    const auto dpiForWindow =
        user != nullptr ? FindEntry<DpiForWindowFunction>(user, "GetDpiForWindow") : nullptr;
    const UINT dpi = dpiForWindow != nullptr ? dpiForWindow(window) : 0;
    return dpi > 0 ? static_cast<int>(dpi) : SystemDpi();
}

BOOL CALLBACK NoteChild(HWND control, LPARAM data) {
    auto* placed = reinterpret_cast<std::vector<HWND>*>(data);
    placed->push_back(control);
    return TRUE;
}

}  // namespace

RECT ClientBounds(HWND dialog, HWND control) {
    RECT bounds;
    GetWindowRect(control, &bounds);
    // A null source window means screen coordinates, and the RECT is passed as its two corner
    // points.
    MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(&bounds), 2);
    return bounds;
}

void DialogScaler::Capture(HWND dialog) {
    Release();
    baseDpi = WindowDpi(dialog);
    dpi = baseDpi;
    std::vector<HWND> children;
    EnumChildWindows(dialog, NoteChild, reinterpret_cast<LPARAM>(&children));
    for (HWND control : children) {
        // Only the dialog's own controls: an up-down's buddy is one, its inner windows are not.
        if (GetParent(control) == dialog) {
            placed.push_back({control, ClientBounds(dialog, control)});
        }
    }
    HFONT font = reinterpret_cast<HFONT>(SendMessageA(dialog, WM_GETFONT, 0, 0));
    hasFont = font != nullptr && GetObjectA(font, sizeof baseFont, &baseFont) == sizeof baseFont;
}

DialogScaler& DialogScaler::operator=(DialogScaler&& other) noexcept {
    if (this != &other) {
        Release();
        placed = std::move(other.placed);
        baseDpi = other.baseDpi;
        dpi = other.dpi;
        baseFont = other.baseFont;
        hasFont = other.hasFont;
        madeFont = other.madeFont;
        // Cleared before other.Release(), which would otherwise delete the font just taken over.
        other.madeFont = nullptr;
        other.Release();
    }
    return *this;
}

void DialogScaler::Release() {
    if (madeFont != nullptr) {
        DeleteObject(madeFont);
        madeFont = nullptr;
    }
    placed.clear();
    hasFont = false;
}

int DialogScaler::Scaled(int length) const {
    // MulDiv rounds to the nearest: 75 noted at 96 DPI becomes 94 at 120 (93.75 before rounding).
    return MulDiv(length, dpi, baseDpi);
}

RECT DialogScaler::ScaledRect(HWND control) const {
    for (const Placed& p : placed) {
        if (p.control == control) {
            // Edges are scaled, not widths, so two controls that share an edge still share it
            // afterwards.
            return RECT{Scaled(p.bounds.left), Scaled(p.bounds.top), Scaled(p.bounds.right),
                        Scaled(p.bounds.bottom)};
        }
    }
    return RECT{0, 0, 0, 0};
}

void DialogScaler::Apply(HWND dialog, int newDpi, const RECT& suggested) {
    if (newDpi <= 0 || placed.empty()) {
        return;
    }
    dpi = newDpi;
    HFONT previous = madeFont;
    // The fallback for a return to the base DPI or a failed creation. The dialog itself is not
    // sent the made font below, so it still reports its own.
    HFONT font = reinterpret_cast<HFONT>(SendMessageA(dialog, WM_GETFONT, 0, 0));
    madeFont = nullptr;
    if (hasFont && dpi != baseDpi) {
        LOGFONTA scaled = baseFont;
        scaled.lfHeight = Scaled(baseFont.lfHeight);
        scaled.lfWidth = Scaled(baseFont.lfWidth);
        madeFont = CreateFontIndirectA(&scaled);
    }
    if (madeFont != nullptr) {
        font = madeFont;
    }
    SetWindowPos(dialog, nullptr, suggested.left, suggested.top, suggested.right - suggested.left,
                 suggested.bottom - suggested.top, SWP_NOZORDER | SWP_NOACTIVATE);
    for (const Placed& p : placed) {
        const RECT bounds = ScaledRect(p.control);
        SendMessageA(p.control, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
        MoveWindow(p.control, bounds.left, bounds.top, bounds.right - bounds.left,
                   bounds.bottom - bounds.top, FALSE);
    }
    // The controls hold the font until they have the new one.
    if (previous != nullptr) {
        DeleteObject(previous);
    }
    // The controls were moved and given fonts without redrawing; this one repaint shows the whole
    // new layout.
    InvalidateRect(dialog, nullptr, TRUE);
}
