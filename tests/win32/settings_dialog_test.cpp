// The settings dialog driven by its messages under Wine, built from the templates and
// animations of the build's Orrelin.scr: what the controls show, what each control changes in
// the running scene, what reaches the registry and when.
#include <windows.h>

#include <commctrl.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "images/image.h"
#include "platform/win32/handles.h"
#include "saver/color_animation.h"
#include "saver/preview.h"
#include "saver/scene.h"
#include "saver/settings_store.h"
#include "saver/win32/about_dialog.h"
#include "saver/win32/settings_dialog.h"
#include "stage/director.h"
#include "stage/sprite_image.h"
#include "tests/images/gif_builder.h"
#include "tests/win32/dialog_test_support.h"

namespace {

using namespace dialogtest;

constexpr char kKey[] = "Software\\Tessaline\\Orrelin";

void ClearSettings() {
    RegDeleteKeyA(HKEY_CURRENT_USER, kKey);
}

void Store(const char* name, DWORD value) {
    HKEY key = nullptr;
    ASSERT_EQ(
        RegCreateKeyExA(HKEY_CURRENT_USER, kKey, 0, nullptr, 0, KEY_WRITE, nullptr, &key, nullptr),
        ERROR_SUCCESS);
    RegSetValueExA(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value);
    RegCloseKey(key);
}

void StoreText(const char* name, const std::string& text) {
    HKEY key = nullptr;
    ASSERT_EQ(
        RegCreateKeyExA(HKEY_CURRENT_USER, kKey, 0, nullptr, 0, KEY_WRITE, nullptr, &key, nullptr),
        ERROR_SUCCESS);
    RegSetValueExA(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                   static_cast<DWORD>(text.size() + 1));
    RegCloseKey(key);
}

// The stored text, or "(none)" when there is none.
std::string StoredText(const char* name) {
    char text[MAX_PATH] = {};
    DWORD size = sizeof text - 1;
    DWORD type = 0;
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, kKey, 0, KEY_READ, &key) != ERROR_SUCCESS) {
        return "(none)";
    }
    const LONG result =
        RegQueryValueExA(key, name, nullptr, &type, reinterpret_cast<BYTE*>(text), &size);
    RegCloseKey(key);
    return result == ERROR_SUCCESS && type == REG_SZ ? std::string(text) : "(none)";
}

// The stored number, or -12345 when there is none.
constexpr long kMissing = -12345;
long Stored(const char* name) {
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, kKey, 0, KEY_READ, &key) != ERROR_SUCCESS) {
        return kMissing;
    }
    DWORD value = 0;
    DWORD size = sizeof value;
    const LONG result =
        RegQueryValueExA(key, name, nullptr, nullptr, reinterpret_cast<BYTE*>(&value), &size);
    RegCloseKey(key);
    return result == ERROR_SUCCESS ? static_cast<long>(static_cast<int32_t>(value)) : kMissing;
}

// How many of a grid of sample points over the window's client area are not black.
int LitSamples(HWND window) {
    RECT client;
    GetClientRect(window, &client);
    HDC context = GetDC(window);
    int lit = 0;
    for (int y = 2; y < client.bottom; y += 3) {
        for (int x = 2; x < client.right; x += 3) {
            const COLORREF color = GetPixel(context, x, y);
            if (color != CLR_INVALID &&
                (GetRValue(color) | GetGValue(color) | GetBValue(color)) > 24) {
                ++lit;
            }
        }
    }
    ReleaseDC(window, context);
    return lit;
}

bool IsInk(COLORREF color) {
    return color != CLR_INVALID && GetRValue(color) + GetGValue(color) + GetBValue(color) < 384;
}

// How many pixel columns of area hold some of the dark text.
int InkColumns(HDC context, const RECT& area) {
    int columns = 0;
    for (int x = area.left; x < area.right; ++x) {
        for (int y = area.top; y < area.bottom; ++y) {
            if (IsInk(GetPixel(context, x, y))) {
                ++columns;
                break;
            }
        }
    }
    return columns;
}

// Whether the edit shows the whole of its text: as many columns of ink inside its formatting
// rectangle, left of the up-down over its right end, as the text has drawn on its own in the
// edit's font. The edit must not have the focus (selected text is light on dark).
bool ShowsWhole(HWND edit, HWND spin) {
    char text[16] = {};
    GetWindowTextA(edit, text, sizeof text);
    HFONT font = reinterpret_cast<HFONT>(SendMessageA(edit, WM_GETFONT, 0, 0));
    RedrawWindow(edit, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
    RedrawWindow(spin, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
    RECT format{};
    SendMessageA(edit, EM_GETRECT, 0, reinterpret_cast<LPARAM>(&format));
    RECT arrows;
    GetWindowRect(spin, &arrows);
    MapWindowPoints(nullptr, edit, reinterpret_cast<POINT*>(&arrows), 2);
    format.right = std::min(format.right, arrows.left);
    HDC shown = GetDC(edit);
    const int inEdit = InkColumns(shown, format);
    ReleaseDC(edit, shown);

    HDC screen = GetDC(nullptr);
    HDC alone = CreateCompatibleDC(screen);
    HBITMAP canvas = CreateCompatibleBitmap(screen, 200, 60);
    ReleaseDC(nullptr, screen);
    HGDIOBJ oldCanvas = SelectObject(alone, canvas);
    HGDIOBJ oldFont = SelectObject(alone, font);
    RECT all{0, 0, 200, 60};
    FillRect(alone, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    SetTextColor(alone, RGB(0, 0, 0));
    SetBkColor(alone, RGB(255, 255, 255));
    TextOutA(alone, 10, 10, text, static_cast<int>(std::strlen(text)));
    const int drawn = InkColumns(alone, all);
    SelectObject(alone, oldFont);
    SelectObject(alone, oldCanvas);
    DeleteObject(canvas);
    DeleteDC(alone);
    return drawn > 0 && inEdit == drawn;
}

class SettingsDialogTest : public SaverModuleTest {
  protected:
    void SetUp() override {
        SaverModuleTest::SetUp();
        ClearSettings();
    }
    void TearDown() override {
        if (dialog != nullptr && IsWindow(dialog)) {
            DestroyWindow(dialog);
        }
        Pump(20);
        state.reset();
        ClearSettings();
        SaverModuleTest::TearDown();
    }

    // A new dialog with a state of its own, as RunSettingsDialog hands it over.
    void Open() {
        state = std::make_unique<SettingsDialogState>();
        dialog = CreateDialogParamA(module, MAKEINTRESOURCEA(kSettingsDialogTemplate), nullptr,
                                    SettingsDialogProc, reinterpret_cast<LPARAM>(state.get()));
        ASSERT_NE(dialog, nullptr);
        Pump(150);
    }
    void Command(int id, int code = BN_CLICKED) {
        SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(id, code),
                     reinterpret_cast<LPARAM>(GetDlgItem(dialog, id)));
    }
    void Scroll(UINT message, int id, int code, int position = 0) {
        SendMessageA(dialog, message, MAKEWPARAM(code, position),
                     reinterpret_cast<LPARAM>(GetDlgItem(dialog, id)));
    }
    // Types text into a count's edit and leaves it.
    void EditCount(int id, const char* text) {
        SetDlgItemTextA(dialog, id, text);
        Command(id, EN_KILLFOCUS);
    }
    bool Checked(int id) { return IsDlgButtonChecked(dialog, id) == BST_CHECKED; }
    int BarPosition(int id) { return GetScrollPos(GetDlgItem(dialog, id), SB_CTL); }

    std::unique_ptr<SettingsDialogState> state;
    HWND dialog = nullptr;
};

TEST_F(SettingsDialogTest, OpensWithTheStoredSettingsAndTheSceneRunningInItsPane) {
    Store("sprite 1 count", 4);
    Store("sprite 2 count", 7);
    Store("speed", 2);
    Store("hue", 77);
    Store("animate color", 0);
    Store("shift color", 0);
    Open();

    EXPECT_EQ(Text(dialog, kIdLargeEdit), "4");
    EXPECT_EQ(Text(dialog, kIdSmallEdit), "7");
    EXPECT_EQ(BarPosition(kIdSpeedBar), 2);
    EXPECT_EQ(BarPosition(kIdHueBar), 77);
    EXPECT_FALSE(Checked(kIdAnimateCheck));
    EXPECT_FALSE(Checked(kIdShiftRadio));
    EXPECT_TRUE(Checked(kIdColorizeRadio));

    const Scene& scene = state->scene;
    ASSERT_TRUE(scene.IsRunning());
    EXPECT_EQ(scene.Window(), platform::win32::FromWindow(GetDlgItem(dialog, kIdPane)));
    EXPECT_EQ(scene.Settings().nLarge, 4);
    EXPECT_EQ(scene.Settings().nSmall, 7);
    EXPECT_EQ(scene.Settings().speed, 2);
    EXPECT_TRUE(scene.InDialogMode());
    // The still pictures' panes fit their 90 x 90 frames plus the margin.
    for (int id : {kIdLargePicture, kIdSmallPicture}) {
        const SIZE size = WindowSize(GetDlgItem(dialog, id));
        EXPECT_EQ(size.cx, 98) << id;
        EXPECT_EQ(size.cy, 98) << id;
    }
    // Whatever the dialog font, the fitted pictures leave the counts below them uncovered.
    for (int picture : {kIdLargePicture, kIdSmallPicture}) {
        RECT pane;
        GetWindowRect(GetDlgItem(dialog, picture), &pane);
        for (int id : {kIdLargeEdit, kIdLargeSpin, kIdSmallEdit, kIdSmallSpin}) {
            RECT control;
            RECT overlap;
            GetWindowRect(GetDlgItem(dialog, id), &control);
            EXPECT_FALSE(IntersectRect(&overlap, &pane, &control)) << picture << " covers " << id;
        }
    }
    EXPECT_EQ(scene.Colors().dialogStages[0], state->previewStage1);
    EXPECT_EQ(scene.Colors().dialogStages[1], state->previewStage2);

    // The scene draws into a hidden render window of the desktop's size, which the system
    // created with the render window's own procedure.
    HWND render = reinterpret_cast<HWND>(scene.Preview().renderWindow);
    ASSERT_TRUE(IsWindow(render));
    EXPECT_FALSE(IsWindowVisible(render));
    char className[16] = {};
    GetClassNameA(render, className, sizeof className);
    EXPECT_STREQ(className, kRenderWindowClass);
    RECT renderClient;
    RECT desktopClient;
    GetClientRect(render, &renderClient);
    GetClientRect(GetDesktopWindow(), &desktopClient);
    EXPECT_EQ(renderClient.right, desktopClient.right);
    EXPECT_EQ(renderClient.bottom, desktopClient.bottom);
    EXPECT_EQ(scene.Stage()->format.width, desktopClient.right);

    // Centred on the desktop.
    RECT desktop;
    RECT bounds;
    GetWindowRect(GetDesktopWindow(), &desktop);
    GetWindowRect(dialog, &bounds);
    EXPECT_NEAR(bounds.left + bounds.right, desktop.right, 1);
    EXPECT_NEAR(bounds.top + bounds.bottom, desktop.bottom, 1);

    // Steps run: the scene's picture and both still pictures reach the screen.
    const uint32_t ticks = scene.PreviewSteps();
    Pump(600);
    EXPECT_GE(scene.PreviewSteps() - ticks, 5u);
    EXPECT_GT(LitSamples(GetDlgItem(dialog, kIdPane)), 20);
    EXPECT_GT(LitSamples(GetDlgItem(dialog, kIdLargePicture)), 20);
    EXPECT_GT(LitSamples(GetDlgItem(dialog, kIdSmallPicture)), 20);
    // Nothing is stored just by looking.
    EXPECT_EQ(Stored("speed"), 2);
    EXPECT_EQ(Stored("hue"), 77);
}

TEST_F(SettingsDialogTest, StoredCountsAreLimitedAsTheSceneLimitsThem) {
    Store("sprite 1 count", 12);  // 10 + 25 is beyond the slots: the defaults
    Store("sprite 2 count", 25);
    Open();
    EXPECT_EQ(Text(dialog, kIdLargeEdit), "3");
    EXPECT_EQ(Text(dialog, kIdSmallEdit), "5");
    EXPECT_EQ(state->scene.Settings().nLarge, 3);
}

TEST_F(SettingsDialogTest, LeavingACountEditResolvesTheCountsAndRebuildsOnlyOnChange) {
    struct Case {
        int32_t large;
        int32_t small;
        int edit;
        const char* typed;
        const char* shownLarge;
        const char* shownSmall;
        bool rebuilt;
    };
    const Case cases[] = {
        {3, 25, kIdLargeEdit, "12", "10", "20", true},  // limited to 10; the small count gives way
        {5, 5, kIdSmallEdit, "28", "2", "28", true},
        {4, 6, kIdLargeEdit, "abc", "0", "6", true},   // letters read as 0
        {4, 6, kIdSmallEdit, "  6", "4", "6", false},  // the same counts: nothing rebuilt
    };
    for (const Case& c : cases) {
        ClearSettings();
        Store("sprite 1 count", c.large);
        Store("sprite 2 count", c.small);
        Store("speed", 3);
        Open();
        // The dialog's colour values differ from the stored ones, so a rebuild shows.
        Command(kIdAnimateCheck);
        Scroll(WM_HSCROLL, kIdHueBar, SB_THUMBPOSITION, 90);
        Scroll(WM_HSCROLL, kIdHueBar, SB_ENDSCROLL);
        Command(kIdColorizeRadio);
        Scroll(WM_HSCROLL, kIdSpeedBar, SB_LEFT);  // 1 on the bar, 3 in the store
        Scene& scene = state->scene;
        const mDirector* before = scene.Stage();
        EditCount(c.edit, c.typed);

        EXPECT_EQ(Text(dialog, kIdLargeEdit), c.shownLarge) << c.typed;
        EXPECT_EQ(Text(dialog, kIdSmallEdit), c.shownSmall) << c.typed;
        EXPECT_EQ(std::to_string(scene.Settings().nLarge), c.shownLarge) << c.typed;
        EXPECT_EQ(std::to_string(scene.Settings().nSmall), c.shownSmall) << c.typed;
        EXPECT_TRUE(scene.IsRunning()) << c.typed;
        EXPECT_EQ(state->rebuildTimer != 0, c.rebuilt) << c.typed;
        if (c.rebuilt) {
            // The rebuilt scene runs with the dialog's colours and speed.
            EXPECT_EQ(scene.Colors().hue, 90) << c.typed;
            EXPECT_TRUE(scene.Colors().animate) << c.typed;
            EXPECT_FALSE(scene.Colors().shift) << c.typed;
            EXPECT_EQ(scene.Settings().speed, 1) << c.typed;
        } else {
            EXPECT_EQ(scene.Stage(), before) << c.typed;
        }
        // Everything waits for OK: a rebuild stores nothing.
        EXPECT_EQ(Stored("hue"), kMissing) << c.typed;
        EXPECT_EQ(Stored("animate color"), kMissing) << c.typed;
        EXPECT_EQ(Stored("shift color"), kMissing) << c.typed;
        EXPECT_EQ(Stored("sprite 1 count"), c.large) << c.typed;
        EXPECT_EQ(Stored("sprite 2 count"), c.small) << c.typed;
        DestroyWindow(dialog);
        dialog = nullptr;
    }
}

TEST_F(SettingsDialogTest, UpDownClicksStepOneCountByOne) {
    Store("sprite 1 count", 3);
    Store("sprite 2 count", 27);
    Open();
    HWND largeSpin = GetDlgItem(dialog, kIdLargeSpin);
    RECT spin;
    GetClientRect(largeSpin, &spin);
    // A real click on each arrow of the large count's control: up adds one, down takes one.
    auto click = [&](bool up) {
        const LPARAM at = MAKELPARAM(spin.right / 2, up ? spin.bottom / 4 : spin.bottom * 3 / 4);
        SendMessageA(largeSpin, WM_LBUTTONDOWN, MK_LBUTTON, at);
        SendMessageA(largeSpin, WM_LBUTTONUP, 0, at);
        Pump(20);
    };
    click(true);
    EXPECT_EQ(Text(dialog, kIdLargeEdit), "4");
    EXPECT_EQ(Text(dialog, kIdSmallEdit), "26");  // 4 + 27 is too many: the large count wins
    click(false);
    EXPECT_EQ(Text(dialog, kIdLargeEdit), "3");
    click(false);
    EXPECT_EQ(Text(dialog, kIdLargeEdit), "2");
    click(true);
    EXPECT_EQ(Text(dialog, kIdLargeEdit), "3");
    EXPECT_EQ(state->scene.Settings().nLarge, 3);
    EXPECT_EQ(state->scene.Settings().nSmall, 26);

    // Only the final position counts; the small count's control works the same way.
    HWND smallSpin = GetDlgItem(dialog, kIdSmallSpin);
    const int rest = static_cast<int>(SendMessageA(smallSpin, UDM_GETPOS32, 0, 0));
    Scroll(WM_VSCROLL, kIdSmallSpin, SB_ENDSCROLL, rest + 9);
    EXPECT_EQ(Text(dialog, kIdSmallEdit), "26");
    Scroll(WM_VSCROLL, kIdSmallSpin, SB_THUMBPOSITION, rest + 1);  // a higher position: one fewer
    EXPECT_EQ(Text(dialog, kIdSmallEdit), "25");
    // The same position again, as a control held at its end reports it: no step either way.
    const int now = static_cast<int>(SendMessageA(smallSpin, UDM_GETPOS32, 0, 0));
    Scroll(WM_VSCROLL, kIdSmallSpin, SB_THUMBPOSITION, now);
    EXPECT_EQ(Text(dialog, kIdSmallEdit), "25");
    EXPECT_EQ(Stored("sprite 1 count"), 3);  // nothing stored before OK
}

TEST_F(SettingsDialogTest, HoldingAnArrowKeyOnACountEndsAtItsEnd) {
    struct Case {
        int edit;
        WPARAM key;
        DWORD large;
        DWORD small;
        int end;
    };
    const Case cases[] = {
        {kIdLargeEdit, VK_DOWN, 3, 5, 0},
        {kIdSmallEdit, VK_DOWN, 3, 5, 0},
        {kIdLargeEdit, VK_UP, 8, 5, 10},
        {kIdSmallEdit, VK_UP, 0, 28, 30},
    };
    for (const Case& c : cases) {
        ClearSettings();
        Store("sprite 1 count", c.large);
        Store("sprite 2 count", c.small);
        Open();
        HWND edit = GetDlgItem(dialog, c.edit);
        SetFocus(edit);
        int count = std::atoi(Text(dialog, c.edit).c_str());
        // As the keyboard repeats a held key, for longer than the control's own range: repeated
        // key-downs, then one key-up. No press may move the count the other way.
        for (int i = 0; i < 130; ++i) {
            SendMessageA(edit, WM_KEYDOWN, c.key, i == 0 ? 1 : 0x40000001);
            const int shown = std::atoi(Text(dialog, c.edit).c_str());
            if (c.key == VK_DOWN) {
                ASSERT_LE(shown, count) << "press " << i << " on " << c.edit;
            } else {
                ASSERT_GE(shown, count) << "press " << i << " on " << c.edit;
            }
            count = shown;
        }
        SendMessageA(edit, WM_KEYUP, c.key, static_cast<LPARAM>(0xC0000001u));
        Pump(50);
        EXPECT_EQ(count, c.end) << c.edit;
        EXPECT_EQ(c.edit == kIdLargeEdit ? state->scene.Settings().nLarge
                                         : state->scene.Settings().nSmall,
                  c.end)
            << c.edit;
        DestroyWindow(dialog);
        dialog = nullptr;
    }
}

TEST_F(SettingsDialogTest, ScrollCodesMoveHueAndSpeed) {
    struct Case {
        int bar;
        int32_t start;
        int code;
        int position;
        int32_t expected;
    };
    const Case cases[] = {
        {kIdHueBar, 10, SB_LINELEFT, 0, 9},
        {kIdHueBar, 10, SB_LINERIGHT, 0, 11},
        {kIdHueBar, 40, SB_PAGELEFT, 0, 24},  // a click in the trough moves a page
        {kIdHueBar, 10, SB_PAGERIGHT, 0, 26},
        {kIdHueBar, 10, SB_THUMBPOSITION, 200, 200},
        {kIdHueBar, 10, SB_THUMBTRACK, 200, 200},  // dragging recolours as it goes
        {kIdHueBar, 10, SB_LEFT, 0, 0},
        {kIdHueBar, 10, SB_RIGHT, 0, 255},
        {kIdHueBar, 10, SB_ENDSCROLL, 0, 10},
        {kIdHueBar, 0, SB_LINELEFT, 0, 0},  // held to 0 ... 255
        {kIdHueBar, 255, SB_LINERIGHT, 0, 255},
        {kIdHueBar, 5, SB_PAGELEFT, 0, 0},
        {kIdHueBar, 250, SB_PAGERIGHT, 0, 255},
        {kIdSpeedBar, 2, SB_LEFT, 0, 1},
        {kIdSpeedBar, 2, SB_RIGHT, 0, 3},
        {kIdSpeedBar, 3, SB_LINERIGHT, 0, 3},
        {kIdSpeedBar, 1, SB_PAGELEFT, 0, 1},
        {kIdSpeedBar, 1, SB_THUMBPOSITION, 2, 2},
        {kIdSpeedBar, 1, SB_THUMBTRACK, 3, 1},
        {kIdSpeedBar, 7, SB_ENDSCROLL, 0, 3},  // a stored 7 is read as the fastest, 3
    };
    for (const Case& c : cases) {
        ClearSettings();
        Store(c.bar == kIdHueBar ? "hue" : "speed", static_cast<DWORD>(c.start));
        Open();
        Scene& scene = state->scene;
        ColorEntry colors[kColorTableSize];
        std::memcpy(colors, scene.Colors().workColors, sizeof colors);
        Scroll(WM_HSCROLL, c.bar, c.code, c.position);
        if (c.bar == kIdHueBar) {
            // The thumb, the scene and both still pictures follow at once: no end-of-scroll
            // comes after a key.
            EXPECT_EQ(scene.Colors().hue, c.expected) << c.code << " from " << c.start;
            EXPECT_EQ(BarPosition(kIdHueBar), c.expected) << c.code << " from " << c.start;
            const bool recoloured = c.expected != c.start;
            EXPECT_EQ(std::memcmp(colors, scene.Colors().workColors, sizeof colors) != 0,
                      recoloured)
                << c.code;
            for (int i = 10; i <= 245; ++i) {
                const ColorEntry expected =
                    HueShift(scene.Colors().baseColors[i], c.expected, true);
                ASSERT_EQ(std::memcmp(&scene.Colors().workColors[i], &expected, 3), 0) << i;
                ASSERT_EQ(std::memcmp(&state->previewStage1->GetColorTable()[i], &expected, 3), 0);
                ASSERT_EQ(std::memcmp(&state->previewStage2->GetColorTable()[i], &expected, 3), 0);
            }
        } else {
            EXPECT_EQ(BarPosition(kIdSpeedBar), c.expected) << c.code << " from " << c.start;
            EXPECT_EQ(scene.Settings().speed, c.expected) << c.code << " from " << c.start;
        }
        DestroyWindow(dialog);
        dialog = nullptr;
    }
}

// The hue bar from the keyboard, as a user meets it: every key moves the thumb and the colours
// at once, and OK stores the hue the bar shows.
TEST_F(SettingsDialogTest, TheHueBarFollowsTheKeyboardAndOkStoresWhatItShows) {
    struct Key {
        WPARAM key;
        int32_t hue;  // shown and used afterwards
    };
    const Key keys[] = {{VK_RIGHT, 1},   {VK_RIGHT, 2},   {VK_NEXT, 18},  {VK_END, 255},
                        {VK_RIGHT, 255}, {VK_PRIOR, 239}, {VK_LEFT, 238}, {VK_HOME, 0},
                        {VK_LEFT, 0},    {VK_RIGHT, 1}};
    Open();
    Scene& scene = state->scene;
    HWND bar = GetDlgItem(dialog, kIdHueBar);
    SetFocus(bar);
    for (const Key& k : keys) {
        ColorEntry before[kColorTableSize];
        std::memcpy(before, scene.Colors().workColors, sizeof before);
        const int32_t was = scene.Colors().hue;
        PostMessageA(bar, WM_KEYDOWN, k.key, 1);
        PostMessageA(bar, WM_KEYUP, k.key, 0xC0000001);
        Pump(80);
        EXPECT_EQ(BarPosition(kIdHueBar), k.hue) << k.key;
        EXPECT_EQ(scene.Colors().hue, k.hue) << k.key;
        EXPECT_EQ(std::memcmp(before, scene.Colors().workColors, sizeof before) != 0, was != k.hue)
            << k.key;
    }
    Command(IDOK);
    EXPECT_EQ(Stored("hue"), 1);
}

TEST_F(SettingsDialogTest, ColourButtonsSetModeHueAndAnimation) {
    Store("hue", 120);
    Store("shift color", 1);
    Store("animate color", 1);
    Open();
    Scene& scene = state->scene;
    Command(kIdColorizeRadio);
    EXPECT_FALSE(scene.Colors().shift);
    EXPECT_TRUE(Checked(kIdColorizeRadio));
    EXPECT_FALSE(Checked(kIdShiftRadio));
    // A radio that only gains the focus chooses nothing.
    Command(kIdShiftRadio, BN_SETFOCUS);
    EXPECT_FALSE(scene.Colors().shift);

    Command(kIdAnimateCheck);
    EXPECT_FALSE(scene.Colors().animate);
    EXPECT_FALSE(Checked(kIdAnimateCheck));

    Command(kIdRestoreColors);
    EXPECT_EQ(scene.Colors().hue, 0);
    EXPECT_TRUE(scene.Colors().shift);
    EXPECT_TRUE(Checked(kIdShiftRadio));
    EXPECT_FALSE(Checked(kIdColorizeRadio));
    EXPECT_EQ(BarPosition(kIdHueBar), 0);
    EXPECT_FALSE(scene.Colors().animate);  // untouched by the restore
    // The working colours are those of hue 0 turned, in the scene and the still pictures.
    for (int i = 10; i <= 245; ++i) {
        const ColorEntry expected = HueShift(scene.Colors().baseColors[i], 0, true);
        ASSERT_EQ(std::memcmp(&scene.Colors().workColors[i], &expected, 3), 0) << i;
        ASSERT_EQ(std::memcmp(&state->previewStage1->GetColorTable()[i], &expected, 3), 0) << i;
        ASSERT_EQ(std::memcmp(&state->previewStage2->GetColorTable()[i], &expected, 3), 0) << i;
    }
}

TEST_F(SettingsDialogTest, AnimatedColoursMoveTheHueBar) {
    Store("animate color", 1);
    Store("hue", 5);
    Open();
    Pump(800);
    const int32_t hue = state->scene.Colors().hue;
    EXPECT_GT(hue, 5);
    EXPECT_EQ(BarPosition(kIdHueBar), hue);
}

TEST_F(SettingsDialogTest, OkStoresEverythingAndTheNextStepCloses) {
    Store("sprite 1 count", 1);
    Store("sprite 2 count", 2);
    Open();
    EditCount(kIdLargeEdit, "6");
    Scroll(WM_HSCROLL, kIdSpeedBar, SB_RIGHT);
    Scroll(WM_HSCROLL, kIdHueBar, SB_THUMBPOSITION, 33);
    Scroll(WM_HSCROLL, kIdHueBar, SB_ENDSCROLL);
    Command(kIdColorizeRadio);
    Command(kIdAnimateCheck);
    Command(IDOK);
    EXPECT_EQ(Stored("sprite 1 count"), 6);
    EXPECT_EQ(Stored("sprite 2 count"), 2);
    EXPECT_EQ(Stored("speed"), 3);
    EXPECT_EQ(Stored("hue"), 33);
    EXPECT_EQ(Stored("animate color"), 1);
    EXPECT_EQ(Stored("shift color"), 0);
    EXPECT_TRUE(IsWindowVisible(dialog));  // closing waits for the drive message
    Pump(200);
    EXPECT_FALSE(IsWindowVisible(dialog));
    EXPECT_FALSE(state->scene.IsRunning());
    EXPECT_EQ(state->previewStage1, nullptr);
    EXPECT_EQ(state->previewSprite2, nullptr);
    EXPECT_EQ(state->scene.Colors().dialogStages[0], nullptr);
}

// Closes the About box once it shows, from a thread timer that fires inside its loop.
bool aboutSeen = false;
void CALLBACK CloseAboutWhenShown(HWND, UINT, UINT_PTR id, DWORD) {
    HWND about = FindWindowA(nullptr, "Orrelin Screen Saver");
    if (about != nullptr && IsWindowVisible(about)) {
        aboutSeen = true;
        KillTimer(nullptr, id);
        PostMessageA(about, WM_KEYDOWN, VK_ESCAPE, 1);
    }
}

// Cancel leaves the store as the dialog found it, whatever was changed before, a count change
// (which rebuilds the scene with the dialog's colours) included; the next run reads the old
// values.
TEST_F(SettingsDialogTest, CancelLeavesTheStoreAsItWasWhenTheDialogOpened) {
    Store("sprite 1 count", 1);
    Store("sprite 2 count", 2);
    Store("hue", 70);
    Store("animate color", 0);  // "shift color" and "speed" are not stored at all
    Open();
    Command(kIdAnimateCheck);
    Command(kIdColorizeRadio);
    Scroll(WM_HSCROLL, kIdHueBar, SB_PAGERIGHT);
    EditCount(kIdSmallEdit, "9");  // rebuilds the scene
    ASSERT_EQ(state->scene.Settings().nSmall, 9);
    EXPECT_TRUE(state->scene.Colors().animate) << "the rebuilt scene keeps the dialog's colours";
    EXPECT_EQ(state->scene.Colors().hue, 86);
    Scroll(WM_HSCROLL, kIdSpeedBar, SB_RIGHT);
    Command(IDCANCEL);
    Pump(200);
    EXPECT_FALSE(IsWindowVisible(dialog));
    EXPECT_EQ(Stored("sprite 1 count"), 1);
    EXPECT_EQ(Stored("sprite 2 count"), 2);
    EXPECT_EQ(Stored("hue"), 70);
    EXPECT_EQ(Stored("animate color"), 0);
    EXPECT_EQ(Stored("shift color"), kMissing);
    EXPECT_EQ(Stored("speed"), kMissing);
}

// A square of one pure blue, 20 x 20, as a user's GIF; it is grown into the still's box.
std::string WriteBlueGif() {
    const std::vector<uint8_t> bytes = giftest::SolidGif(20, 20, {0, 0, 255});
    char folder[MAX_PATH];
    GetTempPathA(MAX_PATH, folder);
    const std::string path = std::string(folder) + "orrelin_dialog_blue.gif";
    HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    DWORD written = 0;
    WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
    CloseHandle(file);
    return path;
}

// The still of a kind: its image's size and the colour at its middle as the stage shows it.
struct StillLook {
    int32_t width;
    int32_t height;
    ColorEntry middle;
};
StillLook LookAt(const mDirector* stage, const mSpriteImage* sprite) {
    const mImage* image = sprite->GetImage();
    const BitmapFormat& f = stage->format;
    const int x = f.width / 2;
    const int y = f.height / 2;
    const uint8_t index = f.topRow[static_cast<ptrdiff_t>(y) * f.rowStep + x];
    return StillLook{image->frameInfo.width, image->frameInfo.height, f.colorTable[index]};
}

// A stored sprite file shows in its still and in the scene at once; "Built-in" brings the
// built-in still back on the spot, and Cancel then stores nothing, while OK stores the empty
// choice.
TEST_F(SettingsDialogTest, StillsShowTheChosenFileAndBuiltInTakesItBack) {
    const std::string blue = WriteBlueGif();
    for (const bool ok : {false, true}) {
        ClearSettings();
        StoreText("sprite 1 file", blue);
        Open();
        ASSERT_NE(state->previewStage1, nullptr);
        StillLook look = LookAt(state->previewStage1, state->previewSprite1);
        EXPECT_EQ(look.width, 90);
        EXPECT_EQ(look.height, 90);
        // The stage's colours are chosen for what is shown, to within a few steps.
        EXPECT_GE(look.middle.blue, 240);
        EXPECT_LE(look.middle.red + look.middle.green, 16);
        EXPECT_EQ(state->scene.Art().ShownFile(SpriteKind::Large), blue);

        const uint32_t builds = state->scene.Builds();
        Command(kIdLargeBuiltIn);
        Pump(60);
        EXPECT_GT(state->scene.Builds(), builds) << "the pane shows the choice at once";
        EXPECT_EQ(state->scene.Settings().largeFile, "");
        EXPECT_EQ(state->scene.Art().ShownFile(SpriteKind::Large), "");
        look = LookAt(state->previewStage1, state->previewSprite1);
        EXPECT_EQ(look.width, 90);
        EXPECT_FALSE(look.middle.blue >= 240 && look.middle.red + look.middle.green <= 16)
            << "the built-in still is back";
        Command(ok ? IDOK : IDCANCEL);
        Pump(200);
        EXPECT_EQ(StoredText("sprite 1 file"), ok ? "" : blue) << ok;
        DestroyWindow(dialog);
        dialog = nullptr;
    }
    DeleteFileA(blue.c_str());
}

// Damaged values in the real registry: a wrong type counts as missing, a number out of range is
// held to it; the dialog shows the results and OK stores them as numbers.
TEST_F(SettingsDialogTest, ValuesOfTheWrongTypeOrOutOfRangeOpenAsTheirDefaultsOrLimits) {
    HKEY key = nullptr;
    ASSERT_EQ(
        RegCreateKeyExA(HKEY_CURRENT_USER, kKey, 0, nullptr, 0, KEY_WRITE, nullptr, &key, nullptr),
        ERROR_SUCCESS);
    RegSetValueExA(key, "speed", 0, REG_SZ, reinterpret_cast<const BYTE*>("2"), 2);
    RegSetValueExA(key, "animate color", 0, REG_SZ, reinterpret_cast<const BYTE*>("0"), 2);
    const BYTE fourBytes[4] = {9, 0, 0, 0};
    RegSetValueExA(key, "sprite 1 count", 0, REG_BINARY, fourBytes, sizeof fourBytes);
    RegCloseKey(key);
    Store("hue", 0xFFFFFFFF);
    Store("shift color", 0xFFFFFFFF);
    Open();
    EXPECT_EQ(BarPosition(kIdSpeedBar), 1);
    EXPECT_EQ(state->scene.Settings().speed, 1);
    EXPECT_FALSE(Checked(kIdAnimateCheck));
    EXPECT_EQ(Text(dialog, kIdLargeEdit), "3");
    EXPECT_EQ(BarPosition(kIdHueBar), 0);
    EXPECT_EQ(state->scene.Colors().hue, 0);
    EXPECT_TRUE(Checked(kIdColorizeRadio));
    Command(IDOK);
    EXPECT_EQ(Stored("speed"), 1);
    EXPECT_EQ(Stored("animate color"), 0);
    EXPECT_EQ(Stored("sprite 1 count"), 3);
    EXPECT_EQ(Stored("hue"), 0);
}

// Tab follows the dialog's reading order: sprites (counts, then files), speed, colours, About,
// OK, Cancel, and back to the first.
TEST_F(SettingsDialogTest, TabFollowsTheReadingOrder) {
    Store("shift color", 1);
    Open();
    const int order[] = {kIdLargeEdit,  kIdSmallEdit,     kIdLargeFile, kIdLargeBuiltIn,
                         kIdSmallFile,  kIdSmallBuiltIn,  kIdSpeedBar,  kIdAnimateCheck,
                         kIdShiftRadio, kIdRestoreColors, kIdHueBar,    kIdAboutButton,
                         IDOK,          IDCANCEL,         kIdLargeEdit};
    HWND at = GetDlgItem(dialog, order[0]);
    for (size_t i = 1; i < std::size(order); ++i) {
        at = GetNextDlgTabItem(dialog, at, FALSE);
        ASSERT_EQ(GetDlgCtrlID(at), order[i]) << "after " << order[i - 1];
    }
}

// Alt and a label's underlined letter take the focus to its control.
TEST_F(SettingsDialogTest, MnemonicsReachTheirControls) {
    struct Case {
        char letter;
        int control;
    };
    const Case cases[] = {{'n', kIdLargeEdit},  {'p', kIdSpeedBar},      {'a', kIdAnimateCheck},
                          {'h', kIdShiftRadio}, {'z', kIdColorizeRadio}, {'r', kIdRestoreColors},
                          {'c', kIdHueBar}};
    Store("animate color", 1);
    Open();
    for (const Case& c : cases) {
        SetFocus(GetDlgItem(dialog, IDOK));
        PostMessageA(GetDlgItem(dialog, IDOK), WM_SYSCHAR, static_cast<WPARAM>(c.letter), 1 << 29);
        Pump(60);
        EXPECT_EQ(GetDlgCtrlID(GetFocus()), c.control) << c.letter;
    }
    // The About button's letter presses it, which opens the About box.
    aboutSeen = false;
    const UINT_PTR watch = SetTimer(nullptr, 0, 100, CloseAboutWhenShown);
    PostMessageA(GetDlgItem(dialog, IDOK), WM_SYSCHAR, 'o', 1 << 29);
    Pump(1200);
    KillTimer(nullptr, watch);
    EXPECT_TRUE(aboutSeen);
}

// The pane steps as the full screen does: at most one step per 30 ms.
TEST_F(SettingsDialogTest, ThePaneStepsNoFasterThanTheFullScreen) {
    Open();
    const Scene& scene = state->scene;
    const uint32_t ticks = scene.PreviewSteps();
    const DWORD start = GetTickCount();
    Pump(1000);
    const DWORD elapsed = GetTickCount() - start;
    const uint32_t steps = scene.PreviewSteps() - ticks;
    EXPECT_GE(steps, 5u);
    EXPECT_LE(steps, elapsed / kStepInterval + 1) << "in " << elapsed << " ms";
}

// A held arrow sends a burst of steps: the counts take every one of them, and the scene is
// built once for the burst, without a pause.
TEST_F(SettingsDialogTest, ABurstOfUpDownStepsRebuildsTheSceneOnce) {
    Store("sprite 1 count", 0);
    Store("sprite 2 count", 2);
    Open();
    Scene& scene = state->scene;
    const uint32_t builds = scene.Builds();
    HWND spin = GetDlgItem(dialog, kIdSmallSpin);
    for (int i = 0; i < 12; ++i) {
        // One step further up each time, as the control reports a held arrow.
        PostMessageA(dialog, WM_VSCROLL, MAKEWPARAM(SB_THUMBPOSITION, kSpinRest - 1),
                     reinterpret_cast<LPARAM>(spin));
    }
    Pump(100);
    EXPECT_EQ(Text(dialog, kIdSmallEdit), "14");
    EXPECT_EQ(scene.Settings().nSmall, 14);
    EXPECT_EQ(scene.Builds() - builds, 1u);
}

TEST_F(SettingsDialogTest, AStoppedSceneNeverStepsAndStillCloses) {
    Open();
    Scene& scene = state->scene;
    scene.TearDown();  // as after a failed set-up
    const uint32_t ticks = scene.PreviewSteps();
    Pump(200);
    EXPECT_EQ(scene.PreviewSteps(), ticks);
    Command(IDCANCEL);
    Pump(200);
    EXPECT_FALSE(IsWindowVisible(dialog));
    EXPECT_EQ(state->previewStage1, nullptr);
}

TEST_F(SettingsDialogTest, EnterAndEscapeCloseEvenFromAnEdit) {
    struct Case {
        WPARAM key;
        bool stored;
    };
    for (const Case& c : {Case{VK_RETURN, true}, Case{VK_ESCAPE, false}}) {
        ClearSettings();
        Store("sprite 1 count", 2);
        Open();
        HWND edit = GetDlgItem(dialog, kIdLargeEdit);
        SetFocus(edit);
        // Typed but not yet left: Enter still takes it.
        SetWindowTextA(edit, "5");
        PostMessageA(edit, WM_KEYDOWN, c.key, 1);
        Pump(250);
        EXPECT_FALSE(IsWindowVisible(dialog)) << c.key;
        EXPECT_EQ(Stored("sprite 1 count"), c.stored ? 5 : 2) << c.key;
        EXPECT_EQ(Stored("speed"), c.stored ? 1 : kMissing) << c.key;
        EXPECT_FALSE(state->scene.IsRunning());
        DestroyWindow(dialog);
        dialog = nullptr;
    }
}

TEST_F(SettingsDialogTest, EnterPressesTheFocusedButton) {
    struct Case {
        int focus;
        bool closes;
        bool opensAbout;
        int32_t hue;  // the scene's hue afterwards
    };
    const Case cases[] = {
        {IDCANCEL, true, false, 40},
        {kIdAboutButton, false, true, 40},
        {kIdRestoreColors, false, false, 0},
    };
    for (const Case& c : cases) {
        ClearSettings();
        Store("hue", 40);
        Open();
        ClearSettings();
        aboutSeen = false;
        const UINT_PTR watch = SetTimer(nullptr, 0, 100, CloseAboutWhenShown);
        HWND button = GetDlgItem(dialog, c.focus);
        SetFocus(button);
        PostMessageA(button, WM_KEYDOWN, VK_RETURN, 1);
        Pump(1200);
        KillTimer(nullptr, watch);
        EXPECT_EQ(IsWindowVisible(dialog) == FALSE, c.closes) << c.focus;
        EXPECT_EQ(aboutSeen, c.opensAbout) << c.focus;
        EXPECT_EQ(state->scene.Colors().hue, c.hue) << c.focus;
        // Enter was not OK: nothing was stored.
        EXPECT_EQ(Stored("speed"), kMissing) << c.focus;
        EXPECT_EQ(Stored("hue"), kMissing) << c.focus;
        DestroyWindow(dialog);
        dialog = nullptr;
    }
}

// Counts the paint requests that reach the scene's pane: each would present the frame again.
WNDPROC paneBelow = nullptr;
int panePaints = 0;
LRESULT CALLBACK CountPanePaints(HWND pane, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_PAINT) {
        ++panePaints;
    }
    return CallWindowProcA(paneBelow, pane, message, wParam, lParam);
}

TEST_F(SettingsDialogTest, ThePanePresentsEachStepOnce) {
    Open();
    HWND pane = GetDlgItem(dialog, kIdPane);
    panePaints = 0;
    paneBelow = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrA(pane, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(CountPanePaints)));
    const Scene& scene = state->scene;
    const uint32_t ticks = scene.PreviewSteps();
    Pump(600);
    const uint32_t steps = scene.PreviewSteps() - ticks;
    SetWindowLongPtrA(pane, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(paneBelow));
    ASSERT_GE(steps, 5u);
    // Every step presents through the dialog's paint; the pane itself stays quiet.
    EXPECT_LE(panePaints, 1) << "over " << steps << " steps";
    EXPECT_GT(LitSamples(pane), 20);
}

TEST_F(SettingsDialogTest, TwoDigitCountsFitTheirEditsAndADpiChangeLaysTheDialogOut) {
    Store("sprite 1 count", 10);
    Store("sprite 2 count", 20);
    Open();
    HWND edits[] = {GetDlgItem(dialog, kIdLargeEdit), GetDlgItem(dialog, kIdSmallEdit)};
    HWND spins[] = {GetDlgItem(dialog, kIdLargeSpin), GetDlgItem(dialog, kIdSmallSpin)};
    // Two digits in each edit, shown while the focus is elsewhere.
    SetFocus(GetDlgItem(dialog, IDOK));
    auto expectWhole = [&](const char* when) {
        for (int i = 0; i < 2; ++i) {
            for (const char* digits : {"10", "25", "30", "88"}) {
                SetWindowTextA(edits[i], digits);
                EXPECT_TRUE(ShowsWhole(edits[i], spins[i])) << digits << " at " << when;
            }
        }
    };
    expectWhole("96 DPI");
    const int ids[] = {IDOK,        IDCANCEL,     kIdAboutButton, kIdPane,        kIdHueBar,
                       kIdSpeedBar, kIdLargeEdit, kIdSmallSpin,   kIdAnimateCheck};
    RECT before[sizeof ids / sizeof ids[0]];
    for (size_t i = 0; i < sizeof ids / sizeof ids[0]; ++i) {
        before[i] = BoundsIn(dialog, GetDlgItem(dialog, ids[i]));
    }
    const LONG font = FontHeight(GetDlgItem(dialog, IDOK));
    ASSERT_GT(font, 0);
    const RECT window = ExpectDpiChangeTakesTheSuggestedRect(dialog, 144);
    for (size_t i = 0; i < sizeof ids / sizeof ids[0]; ++i) {
        const std::string what = "control " + std::to_string(ids[i]);
        ExpectNear(BoundsIn(dialog, GetDlgItem(dialog, ids[i])), Scaled(before[i], 3, 2), 1,
                   what.c_str());
    }
    EXPECT_NEAR(FontHeight(GetDlgItem(dialog, IDOK)), font * 3 / 2, 1);
    EXPECT_NEAR(FontHeight(edits[0]), font * 3 / 2, 1);
    expectWhole("144 DPI");
    // The pictures keep their size, in the middle of the room the template gives them.
    struct Room {
        int id;
        int x;
        const mDirector* stage;
        const mSpriteImage* sprite;
    };
    for (const Room& r :
         {Room{kIdLargePicture, 251, state->previewStage1, state->previewSprite1},
          Room{kIdSmallPicture, 323, state->previewStage2, state->previewSprite2}}) {
        const RECT room = TemplateRect(dialog, r.x, 16, 64, 61, 3, 2);
        const RECT pane = BoundsIn(dialog, GetDlgItem(dialog, r.id));
        EXPECT_EQ(pane.right - pane.left, 98) << r.id;
        EXPECT_EQ(pane.bottom - pane.top, 98) << r.id;
        EXPECT_NEAR(pane.left + pane.right, room.left + room.right, 1) << r.id;
        EXPECT_NEAR(pane.top + pane.bottom, room.top + room.bottom, 1) << r.id;
        ASSERT_NE(r.stage, nullptr);
        EXPECT_EQ(r.sprite->x, (r.stage->format.width - 90) / 2) << r.id;
        EXPECT_EQ(r.sprite->y, (r.stage->format.height - 90) / 2) << r.id;
    }
    // The scene fills the pane at its new size.
    RECT paneClient;
    GetClientRect(GetDlgItem(dialog, kIdPane), &paneClient);
    EXPECT_EQ(state->scene.ClientWidth(), paneClient.right);
    EXPECT_EQ(state->scene.ClientHeight(), paneClient.bottom);

    // Back at 96 DPI everything is where it was, with the font it had.
    SendDpiChange(dialog, 96, window);
    for (size_t i = 0; i < sizeof ids / sizeof ids[0]; ++i) {
        const std::string what = "control " + std::to_string(ids[i]) + " at 96 DPI again";
        ExpectNear(BoundsIn(dialog, GetDlgItem(dialog, ids[i])), before[i], 0, what.c_str());
    }
    EXPECT_EQ(FontHeight(GetDlgItem(dialog, IDOK)), font);
}

}  // namespace
