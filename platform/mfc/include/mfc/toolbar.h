// The toolbar common control ("ToolbarWindow32"): buttons that carry a command identifier and
// an image from the toolbar's image list, which bitmaps of a module are added to.
#pragma once

#include "mfc/window_messages.h"
#include "mfc/window_types.h"

inline constexpr const char* TOOLBARCLASSNAME = "ToolbarWindow32";

struct TBBUTTON {
    int iBitmap;  // index into the toolbar's images
    int idCommand;
    BYTE fsState;
    BYTE fsStyle;
    DWORD_PTR dwData;
    INT_PTR iString;  // -1: no string; the address of a string: the tooltip
};
using LPTBBUTTON = TBBUTTON*;
using LPCTBBUTTON = const TBBUTTON*;

// TB_ADDBITMAP: nID is a bitmap resource of the module hInst.
struct TBADDBITMAP {
    HINSTANCE hInst;
    UINT_PTR nID;
};
using LPTBADDBITMAP = TBADDBITMAP*;

inline constexpr BYTE TBSTATE_ENABLED = 0x04;
inline constexpr BYTE TBSTYLE_BUTTON = 0x00;
inline constexpr BYTE TBSTYLE_SEP = 0x01;

// wParam the command, LOWORD(lParam) TRUE to enable; TRUE when a button has the command.
inline constexpr UINT TB_ENABLEBUTTON = WM_USER + 1;
// wParam the command: non-zero when that button is enabled, 0 when it is not or there is none.
inline constexpr UINT TB_ISBUTTONENABLED = WM_USER + 9;
// wParam the number of images in the bitmap, lParam a TBADDBITMAP: the index of the first new
// image, -1 when the bitmap cannot be loaded.
inline constexpr UINT TB_ADDBITMAP = WM_USER + 19;
// wParam the count, lParam the TBBUTTON array: TRUE.
inline constexpr UINT TB_ADDBUTTONS = WM_USER + 20;
// wParam the index, lParam the TBBUTTON to fill: TRUE, FALSE for an index past the end.
inline constexpr UINT TB_GETBUTTON = WM_USER + 23;
inline constexpr UINT TB_BUTTONCOUNT = WM_USER + 24;
// The images added so far.
inline constexpr UINT TB_GETIMAGECOUNT = WM_USER + 98;
