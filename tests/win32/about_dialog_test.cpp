// The About box driven by its messages under Wine, built from the template and the animation
// of the build's Orrelin.scr: its stage animates until it closes, Tab reaches every button, a
// DPI change lays it out anew, and its links start the registered browser.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "images/flic.h"
#include "saver/color_state.h"
#include "saver/settings_store.h"
#include "saver/win32/about_dialog.h"
#include "stage/director.h"
#include "tests/win32/dialog_test_support.h"

namespace {

using namespace dialogtest;

// A box with a state of its own, as RunAboutDialog hands it over.
class AboutBoxTest : public SaverModuleTest {
  protected:
    HWND Open() {
        state = std::make_unique<AboutState>();
        return CreateDialogParamA(module, MAKEINTRESOURCEA(kAboutDialogTemplate), nullptr,
                                  AboutDialogProc, reinterpret_cast<LPARAM>(state.get()));
    }
    void TearDown() override {
        Pump(20);
        state.reset();
        SaverModuleTest::TearDown();
    }

    std::unique_ptr<AboutState> state;
};

// Posted from a thread timer that fires inside the box's animation loop.
struct AboutProbe {
    HWND dialog = nullptr;
    HWND picture = nullptr;
    int samples = 0;
    COLORREF first[64] = {};
    int changed = 0;
    WPARAM closeKey = 0;  // 0: the OK command instead of a key
};
AboutProbe probe;

void SamplePicture(bool compare) {
    HDC context = GetDC(probe.picture);
    for (int i = 0; i < 64; ++i) {
        const COLORREF color = GetPixel(context, 10 + (i % 8) * 14, 10 + (i / 8) * 14);
        if (compare && color != probe.first[i]) {
            ++probe.changed;
        }
        probe.first[i] = color;
    }
    ReleaseDC(probe.picture, context);
}

void CALLBACK ProbeTimer(HWND, UINT, UINT_PTR id, DWORD) {
    ++probe.samples;
    SamplePicture(probe.samples > 1);
    if (probe.samples == 4) {
        KillTimer(nullptr, id);
        if (probe.closeKey != 0) {
            PostMessageA(probe.dialog, WM_KEYDOWN, probe.closeKey, 1);
        } else {
            PostMessageA(probe.dialog, WM_COMMAND, IDOK, 0);
        }
    }
}

TEST_F(AboutBoxTest, AnimatesOnItsOwnStageUntilClosed) {
    for (WPARAM key : {WPARAM{VK_ESCAPE}, WPARAM{VK_RETURN}, WPARAM{0}}) {
        HWND about = Open();
        ASSERT_NE(about, nullptr);
        ASSERT_NE(state->stage, nullptr);
        const SIZE size = WindowSize(GetDlgItem(about, kIdAboutPicture));
        EXPECT_EQ(size.cx, 130);
        EXPECT_EQ(size.cy, 130);
        probe = AboutProbe();
        probe.dialog = about;
        probe.picture = GetDlgItem(about, kIdAboutPicture);
        probe.closeKey = key;
        SetTimer(nullptr, 0, 150, ProbeTimer);
        Pump(1500);
        EXPECT_EQ(probe.samples, 4) << key;
        EXPECT_GT(probe.changed, 4) << "the animation did not move (" << key << ")";
        EXPECT_FALSE(IsWindowVisible(about)) << key;
        EXPECT_EQ(state->stage, nullptr) << key;
        EXPECT_EQ(state->sprite, nullptr) << key;
        DestroyWindow(about);
    }
}

// The settings dialog hands over its working colours; without them the animation keeps its
// own.
TEST_F(AboutBoxTest, ShowsTheOpenersColoursOrItsOwn) {
    ColorEntry given[kColorTableSize];
    for (int i = 0; i < kColorTableSize; ++i) {
        given[i] = ColorEntry{static_cast<uint8_t>(i), static_cast<uint8_t>(255 - i),
                              static_cast<uint8_t>((i * 3) & 0xFF), 0};
    }
    for (const ColorEntry* colors :
         {static_cast<const ColorEntry*>(given), static_cast<const ColorEntry*>(nullptr)}) {
        state = std::make_unique<AboutState>();
        state->stageColors = colors;
        HWND about = CreateDialogParamA(module, MAKEINTRESOURCEA(kAboutDialogTemplate), nullptr,
                                        AboutDialogProc, reinterpret_cast<LPARAM>(state.get()));
        ASSERT_NE(about, nullptr);
        ASSERT_NE(state->stage, nullptr);
        const ColorEntry* own = state->image->frameInfo.palette;
        ASSERT_NE(own, nullptr);
        const ColorEntry* expected = colors != nullptr ? colors : own;
        for (int i = 10; i < 245; ++i) {
            ASSERT_EQ(std::memcmp(&state->stage->GetColorTable()[i], &expected[i], 3), 0)
                << "entry " << i << (colors != nullptr ? " of the given colours" : " of its own");
        }
        DestroyWindow(about);
        Pump(20);
    }
}

// Presses Tab in the About box from a timer inside its loop and notes where the focus is.
struct TabProbe {
    HWND dialog = nullptr;
    int ticks = 0;
    std::vector<int> focused;
};
TabProbe tabs;

void CALLBACK TabThroughAbout(HWND, UINT, UINT_PTR id, DWORD) {
    HWND focus = GetFocus();
    tabs.focused.push_back(focus != nullptr ? GetDlgCtrlID(focus) : 0);
    if (++tabs.ticks == 8) {
        KillTimer(nullptr, id);
        PostMessageA(tabs.dialog, WM_KEYDOWN, VK_ESCAPE, 1);
        return;
    }
    PostMessageA(focus != nullptr ? focus : tabs.dialog, WM_KEYDOWN, VK_TAB, 1);
}

TEST_F(AboutBoxTest, TabReachesEveryButton) {
    HWND about = Open();
    ASSERT_NE(about, nullptr);
    tabs = TabProbe();
    tabs.dialog = about;
    SetTimer(nullptr, 0, 120, TabThroughAbout);
    Pump(2000);
    const int buttons[] = {IDOK, kIdMakerPage, kIdMailMaker, kIdFirstOrganisation,
                           kIdSecondOrganisation};
    for (int id : buttons) {
        EXPECT_NE(std::find(tabs.focused.begin(), tabs.focused.end(), id), tabs.focused.end())
            << "Tab never reached " << id;
    }
    EXPECT_FALSE(IsWindowVisible(about));
    DestroyWindow(about);
}

TEST_F(AboutBoxTest, FollowsADpiChange) {
    HWND about = Open();
    ASSERT_NE(about, nullptr);
    HWND ok = GetDlgItem(about, IDOK);
    HWND picture = GetDlgItem(about, kIdAboutPicture);
    const RECT okBefore = BoundsIn(about, ok);
    const LONG font = FontHeight(ok);
    ExpectDpiChangeTakesTheSuggestedRect(about, 144);
    ExpectNear(BoundsIn(about, ok), Scaled(okBefore, 3, 2), 1, "OK");
    EXPECT_NEAR(FontHeight(ok), font * 3 / 2, 1);
    // The animation keeps its pixel size: at its room's corner where the room is smaller,
    // in its middle where the scaled room is larger.
    const RECT room = TemplateRect(about, 28, 13, 64, 63, 3, 2);
    const RECT moved = BoundsIn(about, picture);
    EXPECT_EQ(moved.right - moved.left, 130);
    EXPECT_EQ(moved.bottom - moved.top, 130);
    for (const auto& [placed, start, end] :
         {std::tuple<LONG, LONG, LONG>{moved.left, room.left, room.right},
          std::tuple<LONG, LONG, LONG>{moved.top, room.top, room.bottom}}) {
        EXPECT_NEAR(placed, start + std::max(0L, end - start - 130) / 2, 1);
    }
    SendMessageA(about, WM_COMMAND, kCommandAboutClosed, 0);
    DestroyWindow(about);
    Pump(50);
}

TEST_F(AboutBoxTest, TemplateHasItsTextsAndLinks) {
    HWND about = Open();
    ASSERT_NE(about, nullptr);
    char caption[64] = {};
    GetWindowTextA(about, caption, sizeof caption);
    EXPECT_STREQ(caption, "Orrelin Screen Saver");
    EXPECT_EQ(Text(about, kIdMakerPage), "Visit My Web Site");
    EXPECT_EQ(Text(about, kIdMailMaker), "Send Me Email");
    EXPECT_EQ(Text(about, IDOK), "OK");
    EXPECT_NE(Text(about, kIdFirstOrganisation), "");
    EXPECT_NE(Text(about, kIdSecondOrganisation), "");
    // Ended before its loop started: OK ends it at once once the stage is gone.
    SendMessageA(about, WM_COMMAND, kCommandAboutClosed, 0);
    EXPECT_EQ(state->stage, nullptr);
    EXPECT_FALSE(IsWindowVisible(about));
    DestroyWindow(about);
    Pump(50);
}

// The registered browser command, replaced for one test and put back afterwards.
class BrowserCommandKey {
  public:
    BrowserCommandKey() {
        DWORD size = sizeof saved;
        had = RegGetValueA(HKEY_CLASSES_ROOT, kBrowserCommandKey, nullptr, RRF_RT_REG_SZ, nullptr,
                           saved, &size) == ERROR_SUCCESS;
    }
    ~BrowserCommandKey() {
        if (had) {
            Set(saved);
        }
    }
    static void Set(const char* command) {
        RegSetValueA(HKEY_CLASSES_ROOT, kBrowserCommandKey, REG_SZ, command,
                     static_cast<DWORD>(std::strlen(command)));
    }

  private:
    char saved[512] = {};
    bool had = false;
};

std::string ReadWhenWritten(const char* path) {
    for (int i = 0; i < 200; ++i) {
        HANDLE file = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                  OPEN_EXISTING, 0, nullptr);
        if (file != INVALID_HANDLE_VALUE) {
            char text[256] = {};
            DWORD read = 0;
            ReadFile(file, text, sizeof text - 1, &read, nullptr);
            CloseHandle(file);
            std::string content(text, read);
            if (content.find('\n') != std::string::npos) {
                return content.substr(0, content.find_first_of("\r\n"));
            }
        }
        Sleep(50);
    }
    return "";
}

// Gives a link button the focus and presses Enter, from a timer inside the box's loop.
HWND enterAbout = nullptr;
void CALLBACK EnterOnFirstOrganisation(HWND, UINT, UINT_PTR id, DWORD) {
    KillTimer(nullptr, id);
    HWND button = GetDlgItem(enterAbout, kIdFirstOrganisation);
    SetFocus(button);
    PostMessageA(button, WM_KEYDOWN, VK_RETURN, 1);
}

TEST_F(AboutBoxTest, EnterOnAFocusedLinkOpensItAndClosesTheBox) {
    BrowserCommandKey key;
    constexpr char kRecord[] = "c:\\orrelin-enter.txt";
    DeleteFileA(kRecord);
    BrowserCommandKey::Set(
        "\"C:\\Windows\\System32\\CMD.EXE\" /c >c:\\orrelin-enter.txt echo \"%1\"");
    enterAbout = Open();
    ASSERT_NE(enterAbout, nullptr);
    SetTimer(nullptr, 0, 150, EnterOnFirstOrganisation);
    Pump(1200);
    EXPECT_EQ(ReadWhenWritten(kRecord), kFirstOrganisationPage);
    EXPECT_FALSE(IsWindowVisible(enterAbout));
    DestroyWindow(enterAbout);
    DeleteFileA(kRecord);
}

TEST(AboutLinks, TheRegisteredBrowserIsStartedWithTheAddressAsItsParameter) {
    BrowserCommandKey key;
    constexpr char kRecord[] = "c:\\orrelin-link.txt";
    DeleteFileA(kRecord);
    // A "browser" that writes the parameter it was given; the quoted placeholder is replaced.
    BrowserCommandKey::Set(
        "\"C:\\Windows\\System32\\CMD.EXE\" /c >c:\\orrelin-link.txt echo \"%1\"");
    OpenInBrowser("Orrelin: HTTP://Www.Example.org/Orrelin/");
    EXPECT_EQ(ReadWhenWritten(kRecord), "http://www.example.org/orrelin/");
    // The saver's own key is selected again afterwards.
    EXPECT_STREQ(SettingsStore::KeyPath(), kSettingsKeyPath);
    DeleteFileA(kRecord);
}

}  // namespace
