// The About box: the large sprite's animation on a small stage of its own, the program's name
// and version, and link buttons (the maker's page, a mail to the maker, two organisations'
// sites). It animates from inside one timer message at one step every 50 ms until it closes;
// every link button also closes it.
//
// Ownership: whoever runs the box owns its AboutState and hands it over through the creation
// parameter (DialogBoxParam's); the box keeps it in its own storage (DWLP_USER) until it is
// destroyed. The state owns the sprite (which holds the image) and the stage, from the init
// message until the box ends.
#pragma once

#include <windows.h>

#include <cstdint>

#include "platform/types.h"
#include "saver/win32/dialog_dpi.h"

class mDirector;
class mImageFlic;
class mSpriteImage;

constexpr WORD kAboutDialogTemplate = 100;

enum : int {
    kIdAboutPicture = 1012,
    kIdMakerPage = 1044,
    kIdMailMaker = 1045,
    kIdFirstOrganisation = 1046,
    kIdSecondOrganisation = 1047,
};
// Posted by the animation loop once it has stopped: the stage goes and the box ends.
constexpr int kCommandAboutClosed = 104;

constexpr UINT_PTR kAboutTimerId = 1;
constexpr UINT kAboutTimerInterval = 30;
constexpr DWORD kAboutStepInterval = 50;  // milliseconds per animation step, at least
constexpr int32_t kAboutRectCapacity = 50;
constexpr int32_t kFaceColorEntry = 245;  // the stage entry that takes the dialog's face colour

// The link targets are settings of the build.
#ifndef ORRELIN_MAKER_PAGE
#define ORRELIN_MAKER_PAGE "http://www.tessaline.example/orrelin/"
#endif
#ifndef ORRELIN_MAKER_MAIL
#define ORRELIN_MAKER_MAIL "mailto:orrelin@tessaline.example?subject=Orrelin"
#endif
#ifndef ORRELIN_FIRST_ORGANISATION_PAGE
#define ORRELIN_FIRST_ORGANISATION_PAGE "https://www.wikimediafoundation.org/"
#endif
#ifndef ORRELIN_SECOND_ORGANISATION_PAGE
#define ORRELIN_SECOND_ORGANISATION_PAGE "https://archive.org/"
#endif
constexpr const char* kMakerPage = ORRELIN_MAKER_PAGE;
constexpr const char* kMakerMail = ORRELIN_MAKER_MAIL;
constexpr const char* kFirstOrganisationPage = ORRELIN_FIRST_ORGANISATION_PAGE;
constexpr const char* kSecondOrganisationPage = ORRELIN_SECOND_ORGANISATION_PAGE;

// Where the default browser's command is registered, under the classes root.
constexpr const char* kBrowserCommandKey = "HTTP\\shell\\open\\command";
constexpr uint32_t kBrowserCommandCapacity = 256;
constexpr const char* kNoBrowserCommand = "dummy";

struct AboutState {
    // The colours the animation is shown in (256 entries), borrowed from the opener for the
    // init message; null: the animation's own.
    const ColorEntry* stageColors = nullptr;
    HWND pictureControl = nullptr;
    mImageFlic* image = nullptr;  // held by the sprite once it has it
    mSpriteImage* sprite = nullptr;
    mDirector* stage = nullptr;
    UINT_PTR timerId = 0;
    bool closeRequested = false;
    DialogScaler layout;  // the template's places, for DPI changes
};

// The box's procedure; WM_INITDIALOG's lParam is the AboutState to run with (a box created
// without one ends at once, with -1).
INT_PTR CALLBACK AboutDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);

// Runs the box modally from module's template, owned by owner, the animation in stageColors
// (the settings dialog's working colours; null: its own).
INT_PTR RunAboutDialog(HINSTANCE module, HWND owner, const ColorEntry* stageColors);

// Opens the web address in text (from its first "http" on) in a new window of the default
// browser. A failed launch is silent.
void OpenInBrowser(const char* text);
