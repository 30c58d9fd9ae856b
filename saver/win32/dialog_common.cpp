#include "saver/win32/dialog_common.h"

void ForgetDialogState(HWND dialog) {
    SetWindowLongPtrA(dialog, DWLP_USER, 0);
}

int EnterCommand(HWND dialog) {
    HWND focus = GetFocus();
    if (focus != nullptr && GetParent(focus) == dialog) {
        const LRESULT code = SendMessageA(focus, WM_GETDLGCODE, 0, 0);
        if (code & (DLGC_DEFPUSHBUTTON | DLGC_UNDEFPUSHBUTTON)) {
            return GetDlgCtrlID(focus);
        }
    }
    return IDOK;
}

void PressForEnter(HWND dialog) {
    const int id = EnterCommand(dialog);
    PostMessageA(dialog, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED),
                 reinterpret_cast<LPARAM>(GetDlgItem(dialog, id)));
}

void CenterOnDesktop(HWND window) {
    RECT desktop;
    RECT bounds;
    GetWindowRect(GetDesktopWindow(), &desktop);
    GetWindowRect(window, &bounds);
    // Half of the space left over: a desktop 1920 wide and a window from 100 to 500 give (1920 +
    // 100 - 500) / 2 = 760.
    const int x = (desktop.right + bounds.left - bounds.right) / 2;
    const int y = (desktop.bottom + bounds.top - bounds.bottom) / 2;
    MoveWindow(window, x, y, bounds.right - bounds.left, bounds.bottom - bounds.top, FALSE);
    ShowWindow(window, SW_SHOW);
}
