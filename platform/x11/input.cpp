// Linux backend: input in the system's words. A key message carries the virtual-key code of
// the key (the one Win32 gives it, whatever the keyboard layout's shift level), and a mouse
// message the key-state flags of the buttons and modifiers held.
#include <X11/keysym.h>

#include "platform/x11/internal.h"

namespace x11 {
namespace {

// Virtual-key codes of the keys without a letter or digit of their own.
struct KeyName {
    KeySym symbol;
    uint8_t code;
};

constexpr KeyName kNamedKeys[] = {
    {XK_BackSpace, 0x08},    {XK_Tab, 0x09},        {XK_ISO_Left_Tab, 0x09}, {XK_Clear, 0x0C},
    {XK_Return, 0x0D},       {XK_KP_Enter, 0x0D},   {XK_Shift_L, 0x10},      {XK_Shift_R, 0x10},
    {XK_Control_L, 0x11},    {XK_Control_R, 0x11},  {XK_Alt_L, 0x12},        {XK_Alt_R, 0x12},
    {XK_Pause, 0x13},        {XK_Caps_Lock, 0x14},  {XK_Escape, 0x1B},       {XK_space, 0x20},
    {XK_Prior, 0x21},        {XK_Next, 0x22},       {XK_End, 0x23},          {XK_Home, 0x24},
    {XK_Left, 0x25},         {XK_Up, 0x26},         {XK_Right, 0x27},        {XK_Down, 0x28},
    {XK_Select, 0x29},       {XK_Print, 0x2C},      {XK_Insert, 0x2D},       {XK_Delete, 0x2E},
    {XK_Help, 0x2F},         {XK_Super_L, 0x5B},    {XK_Super_R, 0x5C},      {XK_Menu, 0x5D},
    {XK_KP_Multiply, 0x6A},  {XK_KP_Add, 0x6B},     {XK_KP_Separator, 0x6C}, {XK_KP_Subtract, 0x6D},
    {XK_KP_Decimal, 0x6E},   {XK_KP_Divide, 0x6F},  {XK_KP_Home, 0x24},      {XK_KP_Left, 0x25},
    {XK_KP_Up, 0x26},        {XK_KP_Right, 0x27},   {XK_KP_Down, 0x28},      {XK_KP_Prior, 0x21},
    {XK_KP_Next, 0x22},      {XK_KP_End, 0x23},     {XK_KP_Begin, 0x0C},     {XK_KP_Insert, 0x2D},
    {XK_KP_Delete, 0x2E},    {XK_Num_Lock, 0x90},   {XK_Scroll_Lock, 0x91},  {XK_semicolon, 0xBA},
    {XK_equal, 0xBB},        {XK_comma, 0xBC},      {XK_minus, 0xBD},        {XK_period, 0xBE},
    {XK_slash, 0xBF},        {XK_grave, 0xC0},      {XK_bracketleft, 0xDB},  {XK_backslash, 0xDC},
    {XK_bracketright, 0xDD}, {XK_apostrophe, 0xDE}, {XK_less, 0xE2},
};

uintptr_t CodeOf(KeySym symbol) {
    if (symbol >= XK_a && symbol <= XK_z) {
        return 'A' + (symbol - XK_a);
    }
    if (symbol >= XK_A && symbol <= XK_Z) {
        return 'A' + (symbol - XK_A);
    }
    if (symbol >= XK_0 && symbol <= XK_9) {
        return '0' + (symbol - XK_0);
    }
    if (symbol >= XK_KP_0 && symbol <= XK_KP_9) {
        return 0x60 + (symbol - XK_KP_0);
    }
    if (symbol >= XK_F1 && symbol <= XK_F24) {
        return 0x70 + (symbol - XK_F1);
    }
    for (const KeyName& key : kNamedKeys) {
        if (key.symbol == symbol) {
            return key.code;
        }
    }
    return 0;  // a key without a virtual-key code (a media key): still a key message
}

}  // namespace

// The key's own symbol (shift level 0), so Shift+A is A as on the system; the keypad's digits
// count as such only while Num Lock turns them into digits.
uintptr_t VirtualKey(XKeyEvent* event) {
    const KeySym digit = XLookupKeysym(event, 1);
    if ((event->state & Mod2Mask) != 0 && digit >= XK_KP_0 && digit <= XK_KP_9) {
        return CodeOf(digit);
    }
    return CodeOf(XLookupKeysym(event, 0));
}

uintptr_t PointerKeyState(unsigned int state) {
    uintptr_t flags = 0;
    flags |= (state & Button1Mask) ? 0x0001 : 0;  // MK_LBUTTON
    flags |= (state & Button3Mask) ? 0x0002 : 0;  // MK_RBUTTON
    flags |= (state & ShiftMask) ? 0x0004 : 0;    // MK_SHIFT
    flags |= (state & ControlMask) ? 0x0008 : 0;  // MK_CONTROL
    flags |= (state & Button2Mask) ? 0x0010 : 0;  // MK_MBUTTON
    return flags;
}

}  // namespace x11
