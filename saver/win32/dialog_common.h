// What the settings and About dialogs share: where they open and what Enter does in them.
#pragma once

#include <windows.h>

// Moves window to the middle of the desktop, keeping its size, and shows it.
void CenterOnDesktop(HWND window);

// The command Enter gives in dialog: the focused push button's, else OK.
int EnterCommand(HWND dialog);
// Posts dialog the click of EnterCommand's button.
void PressForEnter(HWND dialog);
