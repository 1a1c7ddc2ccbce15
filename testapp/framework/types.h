// The basic types, constants and user-interface functions of the dialog
// framework layer, under the names the Windows programming interface gives
// them. Only what TestTovelin uses is here.
#ifndef TOVELIN_FRAMEWORK_TYPES_H
#define TOVELIN_FRAMEWORK_TYPES_H

#include <cstdint>

using BOOL = int;
using BYTE = std::uint8_t;
using WORD = std::uint16_t;
using DWORD = std::uint32_t;
using UINT = unsigned int;
using INT_PTR = std::intptr_t;
using UINT_PTR = std::uintptr_t;
using WPARAM = std::uintptr_t;
using LPARAM = std::intptr_t;
using LRESULT = std::intptr_t;
using LPSTR = char*;
using LPCSTR = const char*;

#ifndef TRUE
#define TRUE 1
#endif
#ifndef FALSE
#define FALSE 0
#endif

// Handles. Each points to a record of the layer; null means "none".
struct WindowRecord;
struct MenuRecord;
struct IconRecord;
struct PaintRecord;
struct ModuleRecord;
using HWND = WindowRecord*;
using HMENU = MenuRecord*;
using HICON = IconRecord*;
using HCURSOR = HICON;
using HDC = PaintRecord*;
using HINSTANCE = ModuleRecord*;

struct RECT {
    long left;
    long top;
    long right;
    long bottom;
};
using LPRECT = RECT*;

// Resource names: this layer knows resources by number only.
inline LPCSTR MAKEINTRESOURCEA(UINT id) {
    return reinterpret_cast<LPCSTR>(static_cast<UINT_PTR>(static_cast<WORD>(id)));
}
inline UINT resourceNumber(LPCSTR name) {
    return static_cast<WORD>(reinterpret_cast<UINT_PTR>(name));
}
#define MAKEINTRESOURCE(id) MAKEINTRESOURCEA(id)

constexpr WORD LOWORD(UINT_PTR value) {
    return static_cast<WORD>(value & 0xFFFF);
}
constexpr WORD HIWORD(UINT_PTR value) {
    return static_cast<WORD>((value >> 16) & 0xFFFF);
}
constexpr WPARAM MAKEWPARAM(WORD low, WORD high) {
    return WPARAM(low) | (WPARAM(high) << 16);
}

// Resource kinds.
#define RT_DIALOG MAKEINTRESOURCEA(5)
#define RT_STRING MAKEINTRESOURCEA(6)
#define RT_GROUP_ICON MAKEINTRESOURCEA(14)

// Window messages.
constexpr UINT WM_PAINT = 0x000F;
constexpr UINT WM_CLOSE = 0x0010;
constexpr UINT WM_ICONERASEBKGND = 0x0027;
constexpr UINT WM_QUERYDRAGICON = 0x0037;
constexpr UINT WM_SETICON = 0x0080;
constexpr UINT WM_INITDIALOG = 0x0110;
constexpr UINT WM_COMMAND = 0x0111;
constexpr UINT WM_SYSCOMMAND = 0x0112;

// WM_SETICON's first parameter.
constexpr WPARAM ICON_SMALL = 0;
constexpr WPARAM ICON_BIG = 1;

// System commands.
constexpr UINT SC_CLOSE = 0xF060;

// Notifications and standard commands.
constexpr WORD BN_CLICKED = 0;
constexpr int IDOK = 1;
constexpr int IDCANCEL = 2;
constexpr UINT ID_HELP = 0xE146;

// Menu item flags.
constexpr UINT MF_STRING = 0x0000;
constexpr UINT MF_SEPARATOR = 0x0800;

// System metrics.
constexpr int SM_CXICON = 11;
constexpr int SM_CYICON = 12;

// Message box types.
constexpr UINT MB_OK = 0x0000;

// Show commands.
constexpr int SW_SHOWNORMAL = 1;

// Window styles. WS_GROUP and WS_TABSTOP are the bits that a top-level
// window reads as its minimise and maximise boxes.
constexpr DWORD WS_POPUP = 0x80000000;
constexpr DWORD WS_CHILD = 0x40000000;
constexpr DWORD WS_VISIBLE = 0x10000000;
constexpr DWORD WS_CAPTION = 0x00C00000;
constexpr DWORD WS_SYSMENU = 0x00080000;
constexpr DWORD WS_GROUP = 0x00020000;
constexpr DWORD WS_TABSTOP = 0x00010000;
constexpr DWORD WS_MINIMIZEBOX = 0x00020000;
constexpr DWORD WS_MAXIMIZEBOX = 0x00010000;
constexpr DWORD WS_EX_APPWINDOW = 0x00040000;

// Dialog, button and static styles.
constexpr DWORD DS_SETFONT = 0x0040;
constexpr DWORD DS_MODALFRAME = 0x0080;
constexpr DWORD BS_PUSHBUTTON = 0x0000;
constexpr DWORD BS_DEFPUSHBUTTON = 0x0001;
constexpr DWORD SS_LEFT = 0x0000;
constexpr DWORD SS_ICON = 0x0003;
constexpr DWORD SS_TYPEMASK = 0x001F;
constexpr DWORD SS_NOPREFIX = 0x0080;

/// The window's system menu, or null when the window has none. With revert
/// true the menu is put back to its standard items and null is returned.
HMENU GetSystemMenu(HWND window, BOOL revert);
/// Appends a separator (MF_SEPARATOR) or a text item (MF_STRING) with the
/// command id to the menu; FALSE for a null menu or a null text item.
BOOL AppendMenuA(HMENU menu, UINT flags, UINT_PTR id, LPCSTR text);
/// Delivers the message to the window's handlers and returns their result;
/// 0 for a null window.
LRESULT SendMessageA(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
/// The icon group with that number from the module's resources, as a handle
/// shared by every call; null when the module has no such icon.
HICON LoadIconA(HINSTANCE module, LPCSTR name);
/// Whether the window is minimised.
BOOL IsIconic(HWND window);
/// SM_CXICON and SM_CYICON: the size of a window icon; 0 for other indices.
int GetSystemMetrics(int index);
/// The client area, with left and top 0; FALSE for a null window.
BOOL GetClientRect(HWND window, LPRECT rect);
/// Draws the icon's big picture with its top left corner at x, y; FALSE when
/// there is no paint context or no icon.
BOOL DrawIcon(HDC context, int x, int y, HICON icon);

#endif
