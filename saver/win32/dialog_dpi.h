// DialogScaler: lays a dialog out again when it moves to a display of another DPI. Every
// control's rectangle is noted once, at the DPI the dialog opened with, and each change scales
// from those notes (never from the last scaling, so no rounding builds up), with a font made
// for the new DPI rather than the old glyphs stretched.
//
// Ownership: one scaler per dialog; it owns the font it made until Release or the next change.
#pragma once

#include <windows.h>

#include <vector>

class DialogScaler {
  public:
    DialogScaler() = default;
    DialogScaler(const DialogScaler&) = delete;
    DialogScaler& operator=(const DialogScaler&) = delete;
    // Taking another scaler's notes takes its font too.
    DialogScaler& operator=(DialogScaler&& other) noexcept;
    ~DialogScaler() { Release(); }

    // Notes every child's rectangle (in the dialog's client coordinates) and the dialog's font
    // at the DPI the dialog opened with: its window's own where the system keeps one, else the
    // system's.
    void Capture(HWND dialog);
    // The dialog takes the suggested window rectangle; every noted control its rectangle
    // scaled to dpi, and a font of the matching size.
    void Apply(HWND dialog, int dpi, const RECT& suggested);
    // Deletes the font the scaler made and forgets the notes.
    void Release();

    // A length noted at the opening DPI, at the current one.
    int Scaled(int length) const;
    // The noted rectangle of control, at the current DPI; empty when it was not noted.
    RECT ScaledRect(HWND control) const;
    int Dpi() const { return dpi; }

  private:
    struct Placed {
        HWND control;
        RECT bounds;
    };
    std::vector<Placed> placed;
    int baseDpi = 96;
    int dpi = 96;
    LOGFONTA baseFont{};
    bool hasFont = false;
    HFONT madeFont = nullptr;
};

// The bounds of control in the client coordinates of dialog.
RECT ClientBounds(HWND dialog, HWND control);
