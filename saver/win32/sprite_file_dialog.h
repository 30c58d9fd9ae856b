// Choosing a sprite file in the settings dialog: the system's open-file dialog, shown the kinds
// of file the framework reads, and the message that says why a chosen file cannot be shown.
#pragma once

#include <windows.h>

#include <string>

// The filter the open-file dialog shows: the readable kinds first, then every file.
extern const wchar_t kSpriteFileFilter[];

// Asks for a file, starting at current (a UTF-8 path; empty: where the dialog likes). True with
// the chosen file's UTF-8 path in *chosen; false when the user cancelled, or when the path does
// not fit the dialog's room or is not UTF-8 (said in a message box, never cut short).
bool AskForSpriteFile(HWND owner, const std::string& current, std::string* chosen);

// A box over owner saying that file cannot be shown as a sprite, and why, and that the sprite
// stays as it was.
void ShowSpriteFileProblem(HWND owner, const std::string& file, const std::string& reason);
