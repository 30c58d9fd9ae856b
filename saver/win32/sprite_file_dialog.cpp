/*
 * Opens the system's file picker for a sprite and reports in a message box why a choice did not
 * work. Paths are UTF-8 on the caller's side and wide characters on the system's, so both
 * directions convert here. A failed choice leads to a message and a false result, while a
 * cancelled one returns false silently.
 */
#include "saver/win32/sprite_file_dialog.h"

#include <cderr.h>
#include <commdlg.h>

#include <vector>

#include "platform/win32/text.h"

namespace {

// The longest path the system takes, and its terminator.
constexpr DWORD kPathRoom = 32768;
constexpr wchar_t kCaption[] = L"Orrelin Settings";

void Say(HWND owner, const std::wstring& text) {
    MessageBoxW(owner, text.c_str(), kCaption, MB_OK | MB_ICONEXCLAMATION);
}

std::wstring Wide(const std::string& text) {
    std::wstring wide;
    return platform::win32::Utf8ToWide(text.c_str(), &wide) ? wide : L"?";
}

}  // namespace

const wchar_t kSpriteFileFilter[] =
    L"Animations and pictures (*.gif, *.fli, *.flc, *.avi, *.bmp, *.pcx, *.dcx)\0"
    L"*.gif;*.fli;*.flc;*.avi;*.bmp;*.pcx;*.dcx\0"
    L"All files (*.*)\0*.*\0";

bool AskForSpriteFile(HWND owner, const std::string& current, std::string* chosen) {
    std::vector<wchar_t> path(kPathRoom, L'\0');
    std::wstring start;
    // The buffer starts zero-filled and the copy is strictly shorter than it, so the text stays
    // terminated. A current path that does not convert or fit leaves it empty, and the picker then
    // opens without a preset name.
    if (platform::win32::Utf8ToWide(current.c_str(), &start) && start.size() < kPathRoom) {
        start.copy(path.data(), start.size());
    }
    OPENFILENAMEW ask{};
    ask.lStructSize = sizeof ask;
    ask.hwndOwner = owner;
    ask.lpstrFilter = kSpriteFileFilter;
    ask.nFilterIndex = 1;
    ask.lpstrFile = path.data();
    ask.nMaxFile = kPathRoom;
    ask.lpstrTitle = L"Choose a Sprite";
    ask.Flags =
        OFN_EXPLORER | OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST | OFN_HIDEREADONLY | OFN_NOCHANGEDIR;
    if (!GetOpenFileNameW(&ask)) {
        // Cancelling also makes the call fail, but with an extended error of 0, so only the
        // overlong path gets a message.
        if (CommDlgExtendedError() == FNERR_BUFFERTOOSMALL) {
            Say(owner,
                L"The path of that file is too long for Orrelin. The sprite stays as it "
                L"was.");
        }
        return false;
    }
    if (!platform::win32::WideToUtf8(path.data(), wcsnlen(path.data(), kPathRoom), chosen)) {
        Say(owner, L"The name of that file cannot be kept. The sprite stays as it was.");
        return false;
    }
    return true;
}

void ShowSpriteFileProblem(HWND owner, const std::string& file, const std::string& reason) {
    // The reason is said as a sentence of its own.
    std::wstring why = Wide(reason);
    // Only a to z are raised, so "bad header" becomes "Bad header" and a reason starting with a
    // digit or capital is left alone.
    if (!why.empty() && why[0] >= L'a' && why[0] <= L'z') {
        why[0] = static_cast<wchar_t>(why[0] - L'a' + L'A');
    }
    Say(owner, L"Orrelin cannot show this file as a sprite:\n\n" + Wide(file) + L"\n\n" + why +
                   L".\n\nThe sprite stays as it was.");
}
