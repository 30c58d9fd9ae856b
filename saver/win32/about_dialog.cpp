#include "saver/win32/about_dialog.h"

#include <shellapi.h>

#include <algorithm>
#include <new>
#include <string>

#include "core/object.h"
#include "images/flic.h"
#include "platform/win32/handles.h"
#include "saver/browser_command.h"
#include "saver/color_state.h"
#include "saver/scene.h"
#include "saver/settings_store.h"
#include "saver/win32/dialog_common.h"
#include "stage/director.h"
#include "stage/render_solid.h"
#include "stage/sprite_image.h"

namespace {

platform::Window* Portable(HWND window) {
    return platform::win32::FromWindow(window);
}

platform::Module* Portable(HINSTANCE module) {
    return platform::win32::FromModule(module);
}

void PostCommand(HWND dialog, int id) {
    PostMessageA(dialog, WM_COMMAND, static_cast<WPARAM>(id), 0);
}

// The animation goes first (it leaves its stage), then the stage.
void ReleaseStage(AboutState& state) {
    if (state.stage != nullptr && state.sprite != nullptr) {
        state.stage->RemoveRenderer(state.sprite);
    }
    if (state.sprite != nullptr) {
        delete state.sprite;
    } else {
        delete state.image;
    }
    state.sprite = nullptr;
    state.image = nullptr;
    delete state.stage;
    state.stage = nullptr;
}

// The picture takes the animation's pixel size at its room's corner, moved into the middle
// where the room (the template's, at the current DPI) is larger than the animation.
void PlacePicture(const AboutState& state) {
    if (state.image == nullptr || state.pictureControl == nullptr) {
        return;
    }
    const RECT room = state.layout.ScaledRect(state.pictureControl);
    const int width = state.image->frameInfo.width;
    const int height = state.image->frameInfo.height;
    const int left = room.left + std::max(0, static_cast<int>(room.right - room.left) - width) / 2;
    const int top = room.top + std::max(0, static_cast<int>(room.bottom - room.top) - height) / 2;
    MoveWindow(state.pictureControl, left, top, width, height, TRUE);
}

void InitAbout(AboutState& state, HWND dialog) {
    state.pictureControl = GetDlgItem(dialog, kIdAboutPicture);
    // Noted before the picture takes the animation's size: its room comes from the template.
    state.layout.Capture(dialog);

    HINSTANCE module = reinterpret_cast<HINSTANCE>(GetWindowLongPtrA(dialog, GWLP_HINSTANCE));
    state.image = new (std::nothrow) mImageFlic();
    state.sprite = new (std::nothrow) mSpriteImage();
    if (state.image == nullptr || state.sprite == nullptr) {
        ReportFailure(kSeverityError, kClassSpriteImage, kErrorOutOfMemory, nullptr);
        ReleaseStage(state);
    } else {
        platform::ResourceBytes bytes{nullptr, 0};
        if (platform::FindResourceById(Portable(module), kLargeSpriteResource, kSpriteResourceType,
                                       &bytes) &&
            bytes.data != nullptr && bytes.size <= static_cast<uint32_t>(INT32_MAX)) {
            state.image->OpenMemory(bytes.data, static_cast<int32_t>(bytes.size));
        } else {
            ReportFailure(kSeverityError, kClassImageFlic, kErrorFileOpen, "FLIC 116");
        }
        state.sprite->SetImage(state.image);
        state.image->SetRemap(false);
        state.image->SetTransparent(true);
        state.sprite->SetPosition(0, 0, 0);
        PlacePicture(state);

        state.stage =
            new (std::nothrow) mDirector(Portable(state.pictureControl), kAboutRectCapacity);
        if (state.stage == nullptr) {
            ReportFailure(kSeverityError, kClassDirector, kErrorOutOfMemory, nullptr);
        } else {
            UseFrameworkModule(Portable(module));
            state.stage->AddRenderer(state.sprite);
            if (state.stageColors != nullptr) {
                state.stage->SetPaletteEntries(state.stageColors, 0, kColorTableSize);
            }
        }
    }
    state.timerId = SetTimer(dialog, kAboutTimerId, kAboutTimerInterval, nullptr);
    CenterOnDesktop(dialog);
    // The init message answers 0, so the box gives its default button the focus itself.
    SetFocus(GetDlgItem(dialog, IDOK));
}

// The animation sits on the dialog's own face colour, read where the transparent picture
// control shows it.
void TakeFaceColor(const AboutState& state) {
    HDC context = GetDC(state.pictureControl);
    COLORREF color = context != nullptr ? GetPixel(context, 0, 0) : CLR_INVALID;
    if (context != nullptr) {
        ReleaseDC(state.pictureControl, context);
    }
    if (color == CLR_INVALID) {
        color = GetSysColor(COLOR_BTNFACE);
    }
    const ColorEntry face{GetBValue(color), GetGValue(color), GetRValue(color), 0};
    state.stage->SetPaletteEntries(&face, kFaceColorEntry, 1);
    if (mRenderSolid* background = state.stage->GetBackground()) {
        background->SetColor(face);
    }
}

// False once Escape asked to close (the key is not dispatched) or the quit arrived. Enter
// presses the focused button (OK unless a link has the focus); Tab and the arrow keys move
// between the buttons as in any dialog.
bool PumpAboutMessages(HWND dialog) {
    MSG message;
    while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
        if (message.message == WM_QUIT) {
            PostQuitMessage(static_cast<int>(message.wParam));
            PostCommand(dialog, kCommandAboutClosed);
            return false;
        }
        if (message.message == WM_KEYDOWN && message.wParam == VK_ESCAPE) {
            PostCommand(dialog, kCommandAboutClosed);
            return false;
        }
        if (message.message == WM_KEYDOWN && message.wParam == VK_RETURN) {
            PressForEnter(dialog);
            continue;
        }
        if (IsDialogMessageA(dialog, &message)) {
            continue;
        }
        TranslateMessage(&message);
        DispatchMessageA(&message);
    }
    return true;
}

void RunAnimationLoop(AboutState& state, HWND dialog) {
    if (state.stage == nullptr) {
        return;
    }
    TakeFaceColor(state);
    DWORD last = 0;
    bool running = true;
    while (running) {
        // Unsigned, so a tick count that wrapped still gives the right interval.
        const DWORD elapsed = GetTickCount() - last;
        if (elapsed < kAboutStepInterval) {
            Sleep(kAboutStepInterval - elapsed);
        }
        last = GetTickCount();
        state.stage->Update();
        if (state.closeRequested || !IsWindow(dialog)) {
            PostCommand(dialog, kCommandAboutClosed);
            break;
        }
        running = PumpAboutMessages(dialog);
        // A message handled in the pump may have ended the box and its stage already.
        running = running && state.stage != nullptr;
    }
}

INT_PTR OnAboutCommand(AboutState& state, HWND dialog, int id) {
    switch (id) {
        case IDOK:
        case IDCANCEL:
            if (state.stage != nullptr) {
                state.closeRequested = true;
            } else {
                EndDialog(dialog, 1);
            }
            return 0;
        case kCommandAboutClosed:
            ReleaseStage(state);
            EndDialog(dialog, 1);
            return 0;
        case kIdMakerPage:
            OpenInBrowser(kMakerPage);
            PostCommand(dialog, IDOK);
            return 1;
        case kIdFirstOrganisation:
            OpenInBrowser(kFirstOrganisationPage);
            PostCommand(dialog, IDOK);
            return 1;
        case kIdSecondOrganisation:
            OpenInBrowser(kSecondOrganisationPage);
            PostCommand(dialog, IDOK);
            return 1;
        case kIdMailMaker:
            // The address is the program's own text; the shell picks the mail program.
            ShellExecuteA(nullptr, nullptr, kMakerMail, nullptr, nullptr, SW_SHOWNORMAL);
            PostCommand(dialog, IDOK);
            return 1;
        default:
            return 1;
    }
}

void OnAboutDpiChanged(AboutState& state, HWND dialog, int dpi, const RECT& suggested) {
    state.layout.Apply(dialog, dpi, suggested);
    PlacePicture(state);
}

}  // namespace

void OpenInBrowser(const char* text) {
    char command[kBrowserCommandCapacity];
    SettingsStore::SelectKey(kBrowserCommandKey, nullptr);
    SettingsStore::ReadClassesString("", command, sizeof command, kNoBrowserCommand);
    SettingsStore::SelectKey(kSettingsKeyPath, nullptr);

    const BrowserCommand launch = BuildBrowserCommand(text, command);
    if (!launch.usable) {
        return;
    }
    // Program and parameters go separately, so the address cannot become part of the
    // program the shell starts.
    SHELLEXECUTEINFOA info = {};
    info.cbSize = sizeof info;
    info.hwnd = GetDesktopWindow();
    info.lpVerb = nullptr;
    info.lpFile = launch.program.c_str();
    info.lpParameters = launch.parameters.c_str();
    info.nShow = SW_SHOWNORMAL;
    ShellExecuteExA(&info);
}

INT_PTR CALLBACK AboutDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_INITDIALOG) {
        if (AboutState* given = KeepDialogState<AboutState>(dialog, lParam)) {
            InitAbout(*given, dialog);
        }
        return 0;
    }
    AboutState* found = DialogState<AboutState>(dialog);
    if (found == nullptr) {
        return 0;
    }
    AboutState& state = *found;
    switch (message) {
        case WM_TIMER:
            if (state.timerId != 0) {
                KillTimer(dialog, state.timerId);
                state.timerId = 0;
                RunAnimationLoop(state, dialog);
            }
            return 0;
        case WM_COMMAND:
            return OnAboutCommand(state, dialog, LOWORD(wParam));
        case WM_DPICHANGED:
            // Answered here, so the dialog manager does not scale the box a second time.
            OnAboutDpiChanged(state, dialog, HIWORD(wParam),
                              *reinterpret_cast<const RECT*>(lParam));
            return TRUE;
        case WM_DESTROY:
            // Ended some other way than through the loop: nothing may stay over the control.
            if (state.timerId != 0) {
                KillTimer(dialog, state.timerId);
                state.timerId = 0;
            }
            ReleaseStage(state);
            state.layout.Release();
            ForgetDialogState(dialog);
            return 0;
        default:
            return 0;
    }
}

INT_PTR RunAboutDialog(HINSTANCE module, HWND owner, const ColorEntry* stageColors) {
    AboutState state;
    state.stageColors = stageColors;
    return DialogBoxParamA(module, MAKEINTRESOURCEA(kAboutDialogTemplate), owner, AboutDialogProc,
                           reinterpret_cast<LPARAM>(&state));
}
