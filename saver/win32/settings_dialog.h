// The settings dialog: edits the settings while the scene runs live in its large pane
// (through the preview path) and two small panes show a still picture of each sprite kind,
// with buttons under each to choose a file for the kind or go back to its built-in sprite.
// The colour controls recolour all three at once; a changed count rebuilds the scene; OK
// stores everything in one write, Cancel stores nothing. The dialog drives itself with the
// drive message it shares with the scene, posted to itself after every step.
//
// Ownership: whoever runs the dialog owns its SettingsDialogState and hands it over through
// the creation parameter (DialogBoxParam's); the dialog keeps it in its own storage
// (DWLP_USER) until it is destroyed. The state owns the scene, which the dialog builds over
// its pane and tears down when it closes, and the two still pictures (each sprite holds its
// image) and their stages.
#pragma once

#include <windows.h>

#include <cstdint>

#include "saver/scene.h"
#include "saver/settings_store.h"
#include "saver/win32/dialog_dpi.h"

class mDirector;
class mSpriteImage;

constexpr WORD kSettingsDialogTemplate = 2003;

// Control ids of the template.
enum : int {
    kIdAboutButton = 16,
    kIdSpeedBar = 1006,
    kIdPane = 1008,
    kIdHueBar = 1010,
    kIdLargePicture = 1015,
    kIdSmallPicture = 1016,
    kIdLargeSpin = 1027,
    kIdLargeEdit = 1028,
    kIdSmallEdit = 1029,
    kIdSmallSpin = 1030,
    kIdLargeFile = 1031,  // under each still: choose a file, or go back to the built-in sprite
    kIdLargeBuiltIn = 1032,
    kIdSmallFile = 1033,
    kIdSmallBuiltIn = 1034,
    kIdShiftRadio = 1051,
    kIdRestoreColors = 1052,
    kIdColorizeRadio = 1053,
    kIdAnimateCheck = 1054,
};
// Posted by the dialog to itself after a paint: the small pictures' stages update.
constexpr int kCommandUpdatePictures = 1024;

constexpr WORD kLargePictureResource = kLargeStillResource;  // pane 1015
constexpr WORD kSmallPictureResource = kSmallStillResource;  // pane 1016
constexpr int kPictureMargin = 8;    // pixels added to a picture's frame for its pane
constexpr int kPictureRoomTop = 13;  // dialog units: below the "Sprites" caption
constexpr int32_t kPictureRectCapacity = 50;
constexpr int kCountTextLength = 40;  // characters of an edit that are read
constexpr UINT_PTR kRebuildTimerId = 1;
constexpr UINT_PTR kPaneSubclassId = 1;  // the panes' subclass, one for all three
constexpr UINT kRebuildTimerInterval = 30;
constexpr int32_t kHuePage = 16;  // what a click in the hue bar's trough moves
// The up-down controls' range, high to low as the control's own default (the up arrow moves
// the position down), and the position they are put back to after every step: each report is
// one step away from it.
constexpr int32_t kSpinRangeLow = 100;
constexpr int32_t kSpinRangeHigh = 0;
constexpr int32_t kSpinRest = 50;

// What one settings dialog holds while it runs.
struct SettingsDialogState {
    HWND dialog = nullptr;
    HWND pane = nullptr;
    HINSTANCE module = nullptr;  // the dialog's resources: animations, pictures, About box
    // The scene in the large pane. Its speed and colours are the dialog's: what OK stores.
    Scene scene;
    // The counts the edits show, which OK stores; the scene takes them when it is rebuilt.
    SpriteCounts counts{kDefaultLargeCount, kDefaultSmallCount};
    mSpriteImage* previewSprite1 = nullptr;
    mSpriteImage* previewSprite2 = nullptr;
    mDirector* previewStage1 = nullptr;
    mDirector* previewStage2 = nullptr;
    int32_t nextPictureDepth = 0;   // 0 for the first still picture, 1 for the second
    bool closingRequested = false;  // OK or Cancel: the next drive message closes
    bool closed = false;            // CloseSettings ran; nothing is built any more
    bool editGuard = false;
    // An up-down step waiting for the end of the message burst it came in (a held arrow
    // sends many): the scene is rebuilt once for them all. The control that stepped last.
    HWND pendingStep = nullptr;
    UINT_PTR rebuildTimer = 0;
    DialogScaler layout;     // the template's places, for DPI changes
    LONG captionBottom = 0;  // pixels at the opening DPI: the "Sprites" caption's room
};

// The dialog procedure; WM_INITDIALOG's lParam is the SettingsDialogState to run with (a
// dialog created without one ends at once, with -1).
INT_PTR CALLBACK SettingsDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);

// Runs the dialog modally from module's template, owned by owner (may be null); returns its
// result (1 for OK and Cancel alike), or -1 when it could not be shown.
INT_PTR RunSettingsDialog(HINSTANCE module, HWND owner);
