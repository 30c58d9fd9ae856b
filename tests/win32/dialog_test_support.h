// What the settings dialog's and the About box's tests share under Wine: the build's
// Orrelin.scr loaded for its templates and animations, a message pump, and the measures of
// a laid-out dialog (control texts and places, fonts, a DPI change as the system sends it).
#pragma once

#include <windows.h>

#include <commctrl.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#ifndef ORRELIN_SCR_PATH
#error "the test needs the path of Orrelin.scr"
#endif

namespace dialogtest {

inline HMODULE LoadSaver() {
    char path[MAX_PATH] = "Z:";
    std::strncat(path, ORRELIN_SCR_PATH, sizeof path - 3);
    return LoadLibraryExA(path, nullptr, LOAD_LIBRARY_AS_DATAFILE);
}

// Dispatches everything for about `milliseconds`; a dialog's drive message pumps and steps
// from inside. The queue is never empty while a dialog runs (it posts the next drive message
// after every step), so the time alone ends the pump.
inline void Pump(DWORD milliseconds) {
    const DWORD start = GetTickCount();
    while (GetTickCount() - start < milliseconds) {
        MSG message;
        if (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&message);
            DispatchMessageA(&message);
        } else {
            Sleep(2);
        }
    }
}

inline std::string Text(HWND dialog, int id) {
    char text[64] = {};
    GetDlgItemTextA(dialog, id, text, sizeof text);
    return text;
}

inline SIZE WindowSize(HWND window) {
    RECT bounds;
    GetWindowRect(window, &bounds);
    return SIZE{bounds.right - bounds.left, bounds.bottom - bounds.top};
}

inline RECT BoundsIn(HWND dialog, HWND control) {
    RECT bounds;
    GetWindowRect(control, &bounds);
    MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(&bounds), 2);
    return bounds;
}

// A rectangle of the template, in dialog units, as the dialog opened it, scaled by num / den.
inline RECT TemplateRect(HWND dialog, int x, int y, int width, int height, int num = 1,
                         int den = 1) {
    RECT r{x, y, x + width, y + height};
    MapDialogRect(dialog, &r);
    return RECT{MulDiv(r.left, num, den), MulDiv(r.top, num, den), MulDiv(r.right, num, den),
                MulDiv(r.bottom, num, den)};
}

inline LONG FontHeight(HWND control) {
    HFONT font = reinterpret_cast<HFONT>(SendMessageA(control, WM_GETFONT, 0, 0));
    LOGFONTA described{};
    if (font == nullptr || GetObjectA(font, sizeof described, &described) == 0) {
        return 0;
    }
    return std::abs(described.lfHeight);
}

// A DPI change to dpi (from 96) with the window rectangle the system would suggest; returns
// that rectangle.
inline RECT SendDpiChange(HWND dialog, int dpi, const RECT& base) {
    RECT suggested{base.left, base.top, base.left + MulDiv(base.right - base.left, dpi, 96),
                   base.top + MulDiv(base.bottom - base.top, dpi, 96)};
    SendMessageA(dialog, WM_DPICHANGED, MAKEWPARAM(dpi, dpi), reinterpret_cast<LPARAM>(&suggested));
    return suggested;
}

inline RECT Scaled(const RECT& r, int num, int den) {
    return RECT{MulDiv(r.left, num, den), MulDiv(r.top, num, den), MulDiv(r.right, num, den),
                MulDiv(r.bottom, num, den)};
}

inline void ExpectNear(const RECT& got, const RECT& expected, int tolerance, const char* what) {
    EXPECT_NEAR(got.left, expected.left, tolerance) << what;
    EXPECT_NEAR(got.top, expected.top, tolerance) << what;
    EXPECT_NEAR(got.right, expected.right, tolerance) << what;
    EXPECT_NEAR(got.bottom, expected.bottom, tolerance) << what;
}

// Sends the dialog a DPI change from 96 to dpi and expects its window to take the rectangle
// the system suggests; returns the window's rectangle from before.
inline RECT ExpectDpiChangeTakesTheSuggestedRect(HWND dialog, int dpi) {
    RECT before;
    GetWindowRect(dialog, &before);
    const RECT suggested = SendDpiChange(dialog, dpi, before);
    RECT now;
    GetWindowRect(dialog, &now);
    ExpectNear(now, suggested, 0, "the window takes the suggested rectangle");
    return before;
}

// The build's Orrelin.scr as a data file, with the common controls its templates use.
class SaverModuleTest : public ::testing::Test {
  protected:
    void SetUp() override {
        module = LoadSaver();
        ASSERT_NE(module, nullptr) << "cannot open " << ORRELIN_SCR_PATH;
        INITCOMMONCONTROLSEX controls{sizeof controls, ICC_UPDOWN_CLASS | ICC_STANDARD_CLASSES};
        InitCommonControlsEx(&controls);
    }
    void TearDown() override {
        Pump(20);
        FreeLibrary(module);
    }

    HMODULE module = nullptr;
};

}  // namespace dialogtest
