// What the settings and About dialogs share: how they hold the state they are run with,
// where they open and what Enter does in them.
#pragma once

#include <windows.h>

// A dialog's state is handed over as WM_INITDIALOG's lParam (DialogBoxParam's parameter) and
// kept in the dialog's own storage (DWLP_USER) until the dialog forgets it at its
// destruction. Without one the dialog ends at once, with -1, and null is returned.
template <typename State>
State* KeepDialogState(HWND dialog, LPARAM given) {
    auto* state = reinterpret_cast<State*>(given);
    if (state == nullptr) {
        EndDialog(dialog, -1);
        return nullptr;
    }
    SetWindowLongPtrA(dialog, DWLP_USER, reinterpret_cast<LONG_PTR>(state));
    return state;
}
// The state kept; null before the init message and after ForgetDialogState.
template <typename State>
State* DialogState(HWND dialog) {
    return reinterpret_cast<State*>(GetWindowLongPtrA(dialog, DWLP_USER));
}
// What reaches the dialog after its destruction finds no state.
void ForgetDialogState(HWND dialog);

// Moves window to the middle of the desktop, keeping its size, and shows it.
void CenterOnDesktop(HWND window);

// The command Enter gives in dialog: the focused push button's, else OK.
int EnterCommand(HWND dialog);
// Posts dialog the click of EnterCommand's button.
void PressForEnter(HWND dialog);
