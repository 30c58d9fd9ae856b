#include "saver/win32/settings_dialog.h"

#include <commctrl.h>

#include <algorithm>
#include <cstdio>
#include <new>
#include <string>

#include "core/object.h"
#include "images/flic.h"
#include "images/image_bitmap.h"
#include "platform/win32/handles.h"
#include "saver/count_edits.h"
#include "saver/win32/about_dialog.h"
#include "saver/win32/dialog_common.h"
#include "saver/win32/dialog_dpi.h"
#include "saver/win32/sprite_file_dialog.h"
#include "stage/director.h"
#include "stage/sprite_image.h"

namespace {

platform::Window* Portable(HWND window) {
    return platform::win32::FromWindow(window);
}

platform::Module* Portable(HINSTANCE module) {
    return platform::win32::FromModule(module);
}

void SetCheck(HWND dialog, int id, bool on) {
    CheckDlgButton(dialog, id, on ? BST_CHECKED : BST_UNCHECKED);
}

void SetBar(HWND dialog, int id, int32_t low, int32_t high, int32_t position) {
    HWND bar = GetDlgItem(dialog, id);
    SetScrollRange(bar, SB_CTL, low, high, FALSE);
    SetScrollPos(bar, SB_CTL, position, TRUE);
}

void WriteCount(HWND dialog, int id, int32_t count) {
    char text[16];
    std::snprintf(text, sizeof text, "%d", static_cast<int>(count));
    SetDlgItemTextA(dialog, id, text);
}

int32_t ReadCount(HWND dialog, int id) {
    char text[kCountTextLength + 1] = {};
    GetDlgItemTextA(dialog, id, text, sizeof text);
    return ParseCountText(text);
}

void ShowCounts(const SettingsDialogState& state) {
    WriteCount(state.dialog, kIdLargeEdit, state.counts.nLarge);
    WriteCount(state.dialog, kIdSmallEdit, state.counts.nSmall);
}

// The colour animation moves the hue bar with it while the dialog runs.
void ShowHue(void* owner, int32_t hue) {
    const auto& state = *static_cast<const SettingsDialogState*>(owner);
    if (state.dialog != nullptr) {
        SetScrollPos(GetDlgItem(state.dialog, kIdHueBar), SB_CTL, hue, TRUE);
    }
}

// What OK stores, and what a rebuilt scene runs with: the scene's speed and colours, which
// the controls set, and the counts the edits show.
SaverSettings ChosenSettings(const SettingsDialogState& state) {
    SaverSettings chosen = state.scene.Settings();
    chosen.nLarge = state.counts.nLarge;
    chosen.nSmall = state.counts.nSmall;
    return chosen;
}

// ---- Panes ------------------------------------------------------------------------------------

// The large pane shows the scene: a repaint presents the current frame instead of the static
// control's black, which would flicker over every step.
LRESULT CALLBACK PaneProc(HWND pane, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR,
                          DWORD_PTR owner) {
    Scene& scene = reinterpret_cast<SettingsDialogState*>(owner)->scene;
    if (message == WM_ERASEBKGND && scene.IsRunning()) {
        return 1;
    }
    if (message == WM_PAINT && scene.IsRunning()) {
        PAINTSTRUCT paint;
        BeginPaint(pane, &paint);
        EndPaint(pane, &paint);
        scene.RepaintPreview(Portable(pane));
        return 0;
    }
    return DefSubclassProc(pane, message, wParam, lParam);
}

mDirector* StageOf(const SettingsDialogState& state, HWND picture) {
    if (state.previewStage1 != nullptr && state.previewStage1->GetWindow() == Portable(picture)) {
        return state.previewStage1;
    }
    if (state.previewStage2 != nullptr && state.previewStage2->GetWindow() == Portable(picture)) {
        return state.previewStage2;
    }
    return nullptr;
}

// The still pictures change only with the colours, so a repaint redraws the whole stage;
// the stage's own update would find nothing dirty.
LRESULT CALLBACK PictureProc(HWND picture, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR,
                             DWORD_PTR owner) {
    mDirector* stage = StageOf(*reinterpret_cast<SettingsDialogState*>(owner), picture);
    if (stage != nullptr && message == WM_ERASEBKGND) {
        return 1;
    }
    if (stage != nullptr && message == WM_PAINT) {
        PAINTSTRUCT paint;
        BeginPaint(picture, &paint);
        EndPaint(picture, &paint);
        const Rect whole{0, 0, stage->format.width, stage->format.height};
        stage->Invalidate(&whole, 1);
        stage->Compose();
        stage->Present();
        return 0;
    }
    return DefSubclassProc(picture, message, wParam, lParam);
}

// The pane procedures the dialog subclasses its three panes with, and their controls.
struct PaneSubclass {
    int id;
    SUBCLASSPROC procedure;
};
constexpr PaneSubclass kPaneSubclasses[] = {
    {kIdPane, PaneProc}, {kIdLargePicture, PictureProc}, {kIdSmallPicture, PictureProc}};

// The kind's still picture: the one the scene's art made for a chosen file (or beside one), else
// the built-in one from the resources. Null, reported, when neither can be had.
mImage* LoadStill(const SettingsDialogState& state, SpriteKind kind) {
    if (mImage* made = state.scene.Art().NewStill(kind)) {
        return made;
    }
    const WORD resourceId =
        kind == SpriteKind::Large ? kLargePictureResource : kSmallPictureResource;
    platform::ResourceBytes bytes{nullptr, 0};
    auto* image = new (std::nothrow) mImageFlic();
    if (image == nullptr) {
        ReportFailure(kSeverityError, kClassImageFlic, kErrorOutOfMemory, nullptr);
    } else if (platform::FindResourceById(Portable(state.module), resourceId, kSpriteResourceType,
                                          &bytes) &&
               bytes.data != nullptr && bytes.size <= static_cast<uint32_t>(INT32_MAX)) {
        image->OpenMemory(bytes.data, static_cast<int32_t>(bytes.size));
    } else {
        char detail[32];
        std::snprintf(detail, sizeof detail, "%s %u", kSpriteResourceType, resourceId);
        ReportFailure(kSeverityError, kClassImageFlic, kErrorFileOpen, detail);
    }
    return image;
}

void LoadPreviewSprite(SettingsDialogState& state, SpriteKind kind, mSpriteImage* sprite) {
    mImage* image = LoadStill(state, kind);
    sprite->SetImage(image);
    if (image != nullptr) {
        image->SetRemap(false);
        image->SetTransparent(true);
    }
    sprite->SetOrigin(0, 0);
    sprite->SetPosition(0, 0, state.nextPictureDepth++);
}

// The pane takes the picture's size plus its margin, centred where the template placed it,
// so the picture sits in the middle of its room at any DPI.
void FitPane(HWND pane, const RECT& room, const mImage* image) {
    const int width = image->frameInfo.width + kPictureMargin;
    const int height = image->frameInfo.height + kPictureMargin;
    const int left = (room.left + room.right - width) / 2;
    const int top = (room.top + room.bottom - height) / 2;
    MoveWindow(pane, left, top, width, height, TRUE);
}

// The picture in the middle of its stage, whatever the pane's border takes.
void CentreOnStage(mDirector* stage, mSpriteImage* sprite) {
    const mImage* image = stage != nullptr ? sprite->GetImage() : nullptr;
    if (image == nullptr) {
        return;
    }
    sprite->SetPosition((stage->format.width - image->frameInfo.width) / 2,
                        (stage->format.height - image->frameInfo.height) / 2, -1);
}

struct RowShift {
    HWND pictures[2];
    RECT before;  // the pictures' panes together, before they were fitted
    LONG bottom;  // where the fitted pictures end
    LONG top;     // the highest control below them that they reach
};

void MoveBy(HWND dialog, HWND control, LONG down);

// A control under the pictures, in their columns, that the fitted pictures now cover.
bool InPictureRow(const RowShift& row, const RECT& bounds) {
    return bounds.left < row.before.right && bounds.right > row.before.left &&
           bounds.top > row.before.top && bounds.top < row.bottom;
}

BOOL CALLBACK FindRowTop(HWND control, LPARAM data) {
    auto& row = *reinterpret_cast<RowShift*>(data);
    if (control != row.pictures[0] && control != row.pictures[1]) {
        const RECT bounds = ClientBounds(GetParent(control), control);
        if (InPictureRow(row, bounds) && bounds.top < row.top) {
            row.top = bounds.top;
        }
    }
    return TRUE;
}

BOOL CALLBACK ShiftRow(HWND control, LPARAM data) {
    auto& row = *reinterpret_cast<RowShift*>(data);
    if (control != row.pictures[0] && control != row.pictures[1]) {
        const RECT bounds = ClientBounds(GetParent(control), control);
        if (InPictureRow(row, bounds)) {
            MoveBy(GetParent(control), control, row.bottom - row.top);
        }
    }
    return TRUE;
}

void MoveBy(HWND dialog, HWND control, LONG down) {
    const RECT bounds = ClientBounds(dialog, control);
    MoveWindow(control, bounds.left, bounds.top + down, bounds.right - bounds.left,
               bounds.bottom - bounds.top, FALSE);
}

// The pictures keep their pixel size whatever the dialog font, so with a font smaller than
// the layout was drawn for they would cover the counts below them. They then rise into the
// room under the group's caption, and what is still covered moves down.
void ClearPictureRow(HWND dialog, HWND pane1, HWND pane2, const RECT& before, LONG captionBottom) {
    RowShift row{{pane1, pane2}, before, 0, 0};
    row.bottom = std::max(ClientBounds(dialog, pane1).bottom, ClientBounds(dialog, pane2).bottom);
    row.top = row.bottom;
    EnumChildWindows(dialog, FindRowTop, reinterpret_cast<LPARAM>(&row));
    if (row.top >= row.bottom) {
        return;
    }
    const LONG up = std::min(row.bottom - row.top, std::max(0L, before.top - captionBottom));
    if (up > 0) {
        MoveBy(dialog, pane1, -up);
        MoveBy(dialog, pane2, -up);
        row.bottom -= up;
    }
    row.top = row.bottom;
    EnumChildWindows(dialog, FindRowTop, reinterpret_cast<LPARAM>(&row));
    if (row.top < row.bottom) {
        EnumChildWindows(dialog, ShiftRow, reinterpret_cast<LPARAM>(&row));
    }
}

mDirector* MakePictureStage(HWND pane, mSpriteImage* sprite, HINSTANCE module) {
    auto* stage = new (std::nothrow) mDirector(Portable(pane), kPictureRectCapacity);
    if (stage == nullptr) {
        ReportFailure(kSeverityError, kClassDirector, kErrorOutOfMemory, nullptr);
        return nullptr;
    }
    UseFrameworkModule(Portable(module));
    stage->AddRenderer(sprite);
    return stage;
}

// The pictures keep their pixel size at any DPI: each pane is fitted into the room the
// template gives it (as scaled to the current DPI), then the row is cleared.
void PlacePictures(SettingsDialogState& state) {
    HWND pane1 = GetDlgItem(state.dialog, kIdLargePicture);
    HWND pane2 = GetDlgItem(state.dialog, kIdSmallPicture);
    const RECT room1 = state.layout.ScaledRect(pane1);
    const RECT room2 = state.layout.ScaledRect(pane2);
    RECT before;
    UnionRect(&before, &room1, &room2);
    const mImage* image1 = state.previewSprite1->GetImage();
    const mImage* image2 = state.previewSprite2->GetImage();
    if (image1 == nullptr || image2 == nullptr) {
        return;
    }
    FitPane(pane1, room1, image1);
    FitPane(pane2, room2, image2);
    ClearPictureRow(state.dialog, pane1, pane2, before, state.layout.Scaled(state.captionBottom));
}

void CreatePreviewPanes(SettingsDialogState& state) {
    auto* sprite1 = new (std::nothrow) mSpriteImage();
    auto* sprite2 = new (std::nothrow) mSpriteImage();
    if (sprite1 == nullptr || sprite2 == nullptr) {
        ReportFailure(kSeverityError, kClassSpriteImage, kErrorOutOfMemory, nullptr);
        delete sprite1;
        delete sprite2;
        return;
    }
    state.previewSprite1 = sprite1;
    state.previewSprite2 = sprite2;
    LoadPreviewSprite(state, SpriteKind::Large, sprite1);
    LoadPreviewSprite(state, SpriteKind::Small, sprite2);

    PlacePictures(state);
    HWND pane1 = GetDlgItem(state.dialog, kIdLargePicture);
    HWND pane2 = GetDlgItem(state.dialog, kIdSmallPicture);
    state.previewStage1 = MakePictureStage(pane1, sprite1, state.module);
    state.previewStage2 = MakePictureStage(pane2, sprite2, state.module);
    CentreOnStage(state.previewStage1, sprite1);
    CentreOnStage(state.previewStage2, sprite2);

    for (mDirector* stage : {state.previewStage1, state.previewStage2}) {
        if (stage != nullptr) {
            stage->SetPaletteEntries(state.scene.Colors().workColors, 0, kColorTableSize);
        }
    }
}

void DestroyPreviewPanes(SettingsDialogState& state) {
    // A destroyed sprite leaves its stage and releases its image.
    delete state.previewSprite1;
    delete state.previewSprite2;
    state.previewSprite1 = nullptr;
    state.previewSprite2 = nullptr;
    delete state.previewStage1;
    delete state.previewStage2;
    state.previewStage1 = nullptr;
    state.previewStage2 = nullptr;
}

// ---- Set-up and closing -------------------------------------------------------------------------

// The dialog's own settings drive every build: what the store held when it opened, then the
// speed on the bar and the colours as the controls set them. None of them is stored before
// OK, so Cancel leaves the store as it was.
void BuildScene(SettingsDialogState& state, const SaverSettings& settings) {
    state.scene.SetUp(Portable(state.pane), Portable(state.module), settings);
}

// The up-down controls rest in the middle of their range after every step, so holding an
// arrow never runs them into an end.
void RestSpin(HWND dialog, int id) {
    HWND spin = GetDlgItem(dialog, id);
    SendMessageA(spin, UDM_SETRANGE32, kSpinRangeLow, kSpinRangeHigh);
    SendMessageA(spin, UDM_SETPOS32, 0, kSpinRest);
}

void InitSettingsDialog(SettingsDialogState& state, HWND dialog) {
    state.dialog = dialog;
    state.module = reinterpret_cast<HINSTANCE>(GetWindowLongPtrA(dialog, GWLP_HINSTANCE));
    RegisterRenderWindowClass(Portable(state.module));

    // The dialog's one read of the store; the values live in the scene and the edits from now.
    SettingsStore::SelectKey(kSettingsKeyPath, Portable(dialog));
    const SaverSettings stored = SettingsStore::ReadAll();
    SetBar(dialog, kIdSpeedBar, kMinSpeed, kMaxSpeed, stored.speed);
    SetCheck(dialog, kIdAnimateCheck, stored.animateColor);
    SetCheck(dialog, kIdShiftRadio, stored.shiftColor);
    SetCheck(dialog, kIdColorizeRadio, !stored.shiftColor);
    SetBar(dialog, kIdHueBar, 0, kMaxHue, stored.hue);
    for (int id : {kIdLargeSpin, kIdSmallSpin}) {
        RestSpin(dialog, id);
    }
    state.counts = SpriteCounts{stored.nLarge, stored.nSmall};
    ShowCounts(state);

    state.pane = GetDlgItem(dialog, kIdPane);
    // Noted before the pictures are fitted: a DPI change lays out from the template's places.
    state.layout.Capture(dialog);
    RECT caption{0, 0, 0, kPictureRoomTop};
    MapDialogRect(dialog, &caption);
    state.captionBottom = caption.bottom;
    // A scene that could not be built still holds the settings, so OK stores what is shown.
    BuildScene(state, stored);
    CreatePreviewPanes(state);
    state.scene.EnterDialogMode(state.previewStage1, state.previewStage2,
                                HueDisplay{ShowHue, &state});

    // All three panes present their own pictures when the system asks them to repaint.
    for (const PaneSubclass& pane : kPaneSubclasses) {
        SetWindowSubclass(GetDlgItem(dialog, pane.id), pane.procedure, kPaneSubclassId,
                          reinterpret_cast<DWORD_PTR>(&state));
    }
    CenterOnDesktop(dialog);
}

void CloseSettings(SettingsDialogState& state) {
    // Hiding moves the focus, and an edit losing it must not build the scene again.
    state.editGuard = true;
    state.closed = true;
    state.scene.LeaveDialogMode();
    DestroyPreviewPanes(state);
    ShowWindow(state.dialog, SW_HIDE);
    EndDialog(state.dialog, 1);
}

// ---- Running ------------------------------------------------------------------------------------

void OnCountsEdited(SettingsDialogState& state, HWND control);

void PumpDialogMessages(SettingsDialogState& state) {
    MSG message;
    while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
        if (message.message == WM_QUIT) {
            // The quit belongs to the loop outside the dialog; close and let it arrive there.
            PostQuitMessage(static_cast<int>(message.wParam));
            state.closingRequested = true;
            return;
        }
        const bool enter = message.message == WM_KEYDOWN && message.wParam == VK_RETURN;
        const bool escape = message.message == WM_KEYDOWN && message.wParam == VK_ESCAPE;
        if (enter) {
            PressForEnter(state.dialog);
        } else if (escape) {
            PostMessageA(state.dialog, WM_COMMAND, IDCANCEL, 0);
        } else if (IsDialogMessageA(state.dialog, &message)) {
            // Tab and the arrow keys move between the controls as in any dialog.
            continue;
        }
        TranslateMessage(&message);
        DispatchMessageA(&message);
    }
}

void OnDrive(SettingsDialogState& state) {
    if (state.closed) {
        return;
    }
    const Scene::DriveGuard guard(state.scene);
    if (!guard.Held()) {
        return;
    }
    PumpDialogMessages(state);
    if (state.closingRequested) {
        CloseSettings(state);
        return;
    }
    if (state.pendingStep != nullptr) {
        HWND stepped = state.pendingStep;
        state.pendingStep = nullptr;
        OnCountsEdited(state, stepped);
    }
    // Paced as the full-screen saver is: at most one step per interval, the rest slept out.
    state.scene.Pace(Portable(state.dialog));
    PostMessageA(state.dialog, kDriveMessage, kDriveWParam, kDriveLParam);
}

// ---- Counts -------------------------------------------------------------------------------------

void RebuildScene(SettingsDialogState& state) {
    const SaverSettings shown = state.scene.Settings();
    if (state.counts.nLarge == shown.nLarge && state.counts.nSmall == shown.nSmall) {
        return;
    }
    state.scene.TearDown();
    BuildScene(state, ChosenSettings(state));
    state.rebuildTimer = SetTimer(state.dialog, kRebuildTimerId, kRebuildTimerInterval, nullptr);
}

// Reads both edits and resolves them, the count of `edited` winning; shows the result.
void TakeCounts(SettingsDialogState& state, EditedCount edited) {
    state.counts = ResolveEditedCounts(ReadCount(state.dialog, kIdLargeEdit),
                                       ReadCount(state.dialog, kIdSmallEdit), edited);
    ShowCounts(state);
}

EditedCount EditedBy(HWND control) {
    const int id = GetDlgCtrlID(control);
    return id == kIdLargeEdit || id == kIdLargeSpin ? EditedCount::Large : EditedCount::Small;
}

void OnCountsEdited(SettingsDialogState& state, HWND control) {
    if (state.editGuard) {
        return;
    }
    state.editGuard = true;
    TakeCounts(state, EditedBy(control));
    RebuildScene(state);
    state.editGuard = false;
}

void OnSpin(SettingsDialogState& state, WPARAM wParam, HWND control) {
    if (LOWORD(wParam) != SB_THUMBPOSITION) {
        return;
    }
    const int32_t position = static_cast<int16_t>(HIWORD(wParam));
    const int id = GetDlgCtrlID(control);
    if (id == kIdLargeSpin) {
        state.counts.nLarge = StepCount(state.counts.nLarge, kSpinRest, position, kMaxLargeCount);
    } else if (id == kIdSmallSpin) {
        state.counts.nSmall = StepCount(state.counts.nSmall, kSpinRest, position, kMaxSmallCount);
    } else {
        return;
    }
    RestSpin(state.dialog, id);
    ShowCounts(state);
    // Resolved and built once the burst of steps has been taken (see OnDrive).
    state.pendingStep = control;
}

// ---- Sprite files -------------------------------------------------------------------------------

// The stills show what the art holds now (a chosen file's first picture, and the other kind's
// in the colours chosen beside it): each sprite takes its new image and joins its stage anew,
// so the stage takes the image's colours, then the working colours.
void ShowStills(SettingsDialogState& state) {
    const struct {
        mSpriteImage* sprite;
        mDirector* stage;
        SpriteKind kind;
        int pane;
    } stills[] = {{state.previewSprite1, state.previewStage1, SpriteKind::Large, kIdLargePicture},
                  {state.previewSprite2, state.previewStage2, SpriteKind::Small, kIdSmallPicture}};
    for (const auto& still : stills) {
        if (still.sprite == nullptr || still.stage == nullptr) {
            continue;
        }
        still.stage->RemoveRenderer(still.sprite);
        mImage* image = LoadStill(state, still.kind);
        still.sprite->SetImage(image);
        if (image != nullptr) {
            image->SetRemap(false);
            image->SetTransparent(true);
        }
        still.stage->AddRenderer(still.sprite);
        CentreOnStage(still.stage, still.sprite);
        still.stage->SetPaletteEntries(state.scene.Colors().workColors, 0, kColorTableSize);
        InvalidateRect(GetDlgItem(state.dialog, still.pane), nullptr, FALSE);
    }
}

// The kind shows file from now on ("" for its built-in sprite): the scene is built again with
// it and the stills follow. A file that cannot be shown is refused with the reason, and
// everything stays as it was.
void UseSpriteFile(SettingsDialogState& state, SpriteKind kind, const std::string& file) {
    std::string reason;
    HCURSOR previous = SetCursor(LoadCursorA(nullptr, IDC_WAIT));
    const bool shown = state.scene.ChooseSpriteFile(kind, file, &reason);
    if (shown) {
        state.scene.TearDown();
        BuildScene(state, ChosenSettings(state));
        ShowStills(state);
    }
    SetCursor(previous);
    if (!shown) {
        ShowSpriteFileProblem(state.dialog, file, reason);
    }
}

void OnSpriteFile(SettingsDialogState& state, SpriteKind kind) {
    const SaverSettings shown = state.scene.Settings();
    const std::string& current = kind == SpriteKind::Large ? shown.largeFile : shown.smallFile;
    std::string chosen;
    {
        // The system's dialog runs a loop of its own, which would hand it the dialog's drive
        // message and with it the dialog's keys: the drive waits until it is closed.
        const Scene::DriveGuard paused(state.scene);
        const bool asked = AskForSpriteFile(state.dialog, current, &chosen);
        if (paused.Held()) {
            PostMessageA(state.dialog, kDriveMessage, kDriveWParam, kDriveLParam);
        }
        if (!asked) {
            return;
        }
    }
    UseSpriteFile(state, kind, chosen);
}

// ---- Scroll bars --------------------------------------------------------------------------------

// Every change of the bar, from the keyboard, the arrows, the trough or the thumb (while it is
// dragged, too), moves the thumb and recolours the scene and the pictures at once: the
// keyboard sends no end-of-scroll to wait for.
void OnHueBar(SettingsDialogState& state, int code, int position) {
    Scene& scene = state.scene;
    int32_t value = scene.Colors().hue;
    switch (code) {
        case SB_LINELEFT:
            value -= 1;
            break;
        case SB_LINERIGHT:
            value += 1;
            break;
        case SB_PAGELEFT:
            value -= kHuePage;
            break;
        case SB_PAGERIGHT:
            value += kHuePage;
            break;
        case SB_THUMBPOSITION:
        case SB_THUMBTRACK:
            value = position;
            break;
        case SB_LEFT:
            value = 0;
            break;
        case SB_RIGHT:
            value = kMaxHue;
            break;
        default:
            return;  // end-of-scroll: everything was shown already
    }
    value = LimitHue(value);
    SetScrollPos(GetDlgItem(state.dialog, kIdHueBar), SB_CTL, value, TRUE);
    if (value != scene.Colors().hue) {
        scene.SetHue(value);
        scene.Recolor();
    }
}

void OnSpeedBar(SettingsDialogState& state, int code, int position) {
    int32_t speed = state.scene.Settings().speed;
    switch (code) {
        case SB_LINELEFT:
        case SB_PAGELEFT:
            speed -= 1;
            break;
        case SB_LINERIGHT:
        case SB_PAGERIGHT:
            speed += 1;
            break;
        case SB_THUMBPOSITION:
            speed = position;
            break;
        case SB_LEFT:
            speed = kMinSpeed;
            break;
        case SB_RIGHT:
            speed = kMaxSpeed;
            break;
        case SB_THUMBTRACK:
        case SB_ENDSCROLL:
            return;
        default:
            break;
    }
    speed = LimitSpeed(speed);
    SetScrollPos(GetDlgItem(state.dialog, kIdSpeedBar), SB_CTL, speed, TRUE);
    state.scene.SetSpeed(speed);
}

// ---- Commands -----------------------------------------------------------------------------------

void OnOk(SettingsDialogState& state) {
    // Enter closes without moving the focus, so a count typed just before still counts.
    HWND focus = GetFocus();
    const int focusId =
        focus != nullptr && GetParent(focus) == state.dialog ? GetDlgCtrlID(focus) : 0;
    if (!state.editGuard && (focusId == kIdLargeEdit || focusId == kIdSmallEdit)) {
        TakeCounts(state, EditedBy(focus));
    } else if (state.pendingStep != nullptr) {
        TakeCounts(state, EditedBy(state.pendingStep));
    }
    // The dialog's one write: everything it shows.
    SettingsStore::WriteAll(ChosenSettings(state));
    state.closingRequested = true;
}

void SetShift(SettingsDialogState& state, bool shift) {
    SetCheck(state.dialog, kIdShiftRadio, shift);
    SetCheck(state.dialog, kIdColorizeRadio, !shift);
    state.scene.SetShift(shift);
}

void OnCommand(SettingsDialogState& state, int id, int code, HWND control) {
    Scene& scene = state.scene;
    const bool clicked = code == BN_CLICKED || code == BN_DOUBLECLICKED;
    switch (id) {
        case IDOK:
            OnOk(state);
            break;
        case IDCANCEL:
            state.closingRequested = true;
            break;
        case kIdAboutButton:
            RunAboutDialog(state.module, state.dialog, scene.Colors().workColors);
            break;
        case kCommandUpdatePictures:
            if (scene.IsRunning()) {
                for (mDirector* stage : {state.previewStage1, state.previewStage2}) {
                    if (stage != nullptr) {
                        stage->Update();
                    }
                }
            }
            break;
        case kIdLargeEdit:
        case kIdSmallEdit:
            if (code == EN_KILLFOCUS) {
                OnCountsEdited(state, control);
            }
            break;
        case kIdShiftRadio:
        case kIdColorizeRadio:
            // The radios also notify focus changes, which choose nothing.
            if (clicked) {
                SetShift(state, id == kIdShiftRadio);
            }
            break;
        case kIdRestoreColors:
            scene.SetHue(0);
            SetShift(state, true);
            SetBar(state.dialog, kIdHueBar, 0, kMaxHue, 0);
            break;
        case kIdLargeFile:
        case kIdSmallFile:
            if (clicked) {
                OnSpriteFile(state, id == kIdLargeFile ? SpriteKind::Large : SpriteKind::Small);
            }
            break;
        case kIdLargeBuiltIn:
        case kIdSmallBuiltIn:
            if (clicked) {
                UseSpriteFile(state, id == kIdLargeBuiltIn ? SpriteKind::Large : SpriteKind::Small,
                              "");
            }
            break;
        case kIdAnimateCheck:
            if (clicked) {
                scene.SetAnimate(!scene.Colors().animate);
                SetCheck(state.dialog, kIdAnimateCheck, scene.Colors().animate);
            }
            break;
        default:
            break;
    }
}

void OnDestroy(SettingsDialogState& state) {
    if (state.rebuildTimer != 0) {
        KillTimer(state.dialog, state.rebuildTimer);
        state.rebuildTimer = 0;
    }
    // A dialog destroyed without closing must not leave stages over its dead panes.
    if (!state.closed) {
        state.editGuard = true;
        state.closed = true;
        state.scene.LeaveDialogMode();
        DestroyPreviewPanes(state);
    }
    for (const PaneSubclass& pane : kPaneSubclasses) {
        RemoveWindowSubclass(GetDlgItem(state.dialog, pane.id), pane.procedure, kPaneSubclassId);
    }
    state.layout.Release();
    ForgetDialogState(state.dialog);
    state.dialog = nullptr;
}

void OnDpiChanged(SettingsDialogState& state, int dpi, const RECT& suggested) {
    state.layout.Apply(state.dialog, dpi, suggested);
    if (state.previewSprite1 != nullptr && state.previewSprite2 != nullptr) {
        PlacePictures(state);
    }
    state.scene.Resize();
}

}  // namespace

INT_PTR CALLBACK SettingsDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_INITDIALOG) {
        if (SettingsDialogState* given = KeepDialogState<SettingsDialogState>(dialog, lParam)) {
            InitSettingsDialog(*given, dialog);
            PostMessageA(dialog, kDriveMessage, kDriveWParam, kDriveLParam);
        }
        return TRUE;
    }
    SettingsDialogState* found = DialogState<SettingsDialogState>(dialog);
    if (found == nullptr) {
        return FALSE;
    }
    SettingsDialogState& state = *found;
    switch (message) {
        case kDriveMessage:
            OnDrive(state);
            return TRUE;
        case WM_PAINT:
            PostMessageA(dialog, WM_COMMAND, kCommandUpdatePictures, 0);
            if (lParam == kPresentLParam) {
                state.scene.PresentPreview(Portable(state.pane));
                // The step invalidated the pane as well; this was its picture, so the pane
                // must not present the same frame again for that.
                ValidateRect(state.pane, nullptr);
            }
            return FALSE;
        case WM_DPICHANGED:
            // Answered here, so the dialog manager does not scale the dialog a second time.
            OnDpiChanged(state, HIWORD(wParam), *reinterpret_cast<const RECT*>(lParam));
            return TRUE;
        case WM_COMMAND:
            OnCommand(state, LOWORD(wParam), HIWORD(wParam), reinterpret_cast<HWND>(lParam));
            return TRUE;
        case WM_HSCROLL: {
            const int id = GetDlgCtrlID(reinterpret_cast<HWND>(lParam));
            const int code = LOWORD(wParam);
            const int position = static_cast<int16_t>(HIWORD(wParam));
            if (id == kIdHueBar) {
                OnHueBar(state, code, position);
            } else if (id == kIdSpeedBar) {
                OnSpeedBar(state, code, position);
            }
            return TRUE;
        }
        case WM_VSCROLL:
            OnSpin(state, wParam, reinterpret_cast<HWND>(lParam));
            return TRUE;
        case WM_DESTROY:
            OnDestroy(state);
            return TRUE;
        default:
            return FALSE;
    }
}

INT_PTR RunSettingsDialog(HINSTANCE module, HWND owner) {
    INITCOMMONCONTROLSEX controls{sizeof controls, ICC_UPDOWN_CLASS | ICC_STANDARD_CLASSES};
    InitCommonControlsEx(&controls);
    SettingsDialogState state;
    return DialogBoxParamA(module, MAKEINTRESOURCEA(kSettingsDialogTemplate), owner,
                           SettingsDialogProc, reinterpret_cast<LPARAM>(&state));
}
