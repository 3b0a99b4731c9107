// The window interface of the system: windows and their messages, dialogs and their items,
// focus, geometry, timers and the keyboard. Every window is a real window on the screen (or on
// the headless screen of tests).
//
// A window handle names its process: the process id is in the handle's high 32 bits, so
// handles are unique across the processes of a world and GetWindowThreadProcessId answers for
// another process's window too. Windows live on the program's main (user-interface) thread; a
// call from another thread is carried out there while the caller waits, as SendMessage does.
#pragma once

#include "mfc/window_messages.h"
#include "mfc/window_types.h"
#include "win32/process.h"

#include <rc/styles.h>

// Window creation. The classes are the system's: "BUTTON", "EDIT", "STATIC", "LISTBOX",
// "COMBOBOX", "SCROLLBAR", "msctls_updown32", "msctls_progress32", "SysTabControl32" and the
// dialog class "#32770"; a child's hMenu is its identifier.
HWND CreateWindowEx(DWORD dwExStyle, LPCSTR lpClassName, LPCSTR lpWindowName, DWORD dwStyle, int x,
                    int y, int nWidth, int nHeight, HWND hWndParent, HMENU hMenu,
                    HINSTANCE hInstance, LPVOID lpParam);
// Destroys the windows it owns and its children with it (WM_DESTROY, then WM_NCDESTROY).
BOOL DestroyWindow(HWND hWnd);
// Also TRUE for a window of another process of the world while that process runs.
BOOL IsWindow(HWND hWnd);
// The thread that made the window; for another process's window that process's main thread.
DWORD GetWindowThreadProcessId(HWND hWnd, LPDWORD lpdwProcessId);
int GetClassName(HWND hWnd, LPSTR lpClassName, int nMaxCount);

// Messages. SendMessage runs the window procedure at once; PostMessage queues the message for
// the window's thread. PostQuitMessage ends the thread's message loop (and any modal loop in it).
LRESULT SendMessage(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam);
BOOL PostMessage(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam);
void PostQuitMessage(int nExitCode);
// The standard behaviour of a window (text, font, icons, close, erasing).
LRESULT DefWindowProc(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam);
LRESULT CallWindowProc(WNDPROC lpPrevWndFunc, HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam);

inline constexpr int GWL_STYLE = -16;
inline constexpr int GWL_EXSTYLE = -20;
inline constexpr int GWLP_WNDPROC = -4;
inline constexpr int GWLP_ID = -12;
inline constexpr int GWLP_USERDATA = -21;
// Dialogs: the message result a dialog procedure leaves and the procedure itself.
inline constexpr int DWLP_MSGRESULT = 0;
inline constexpr int DWLP_DLGPROC = 8;
inline constexpr int DWLP_USER = 16;
// GWLP_WNDPROC replaces the window procedure (subclassing) and returns the one it replaced.
LONG_PTR GetWindowLongPtr(HWND hWnd, int nIndex);
LONG_PTR SetWindowLongPtr(HWND hWnd, int nIndex, LONG_PTR dwNewLong);

// Dialogs from the dialog templates of a module (null: the program). The dialog procedure gets
// WM_INITDIALOG with dwInitParam; returning FALSE from it leaves a message to the default.
HWND CreateDialogParam(HINSTANCE hInstance, LPCSTR lpTemplateName, HWND hWndParent,
                       DLGPROC lpDialogFunc, LPARAM dwInitParam);
// Runs the dialog's modal loop; the result given to EndDialog, -1 when it cannot be made.
INT_PTR DialogBoxParam(HINSTANCE hInstance, LPCSTR lpTemplateName, HWND hWndParent,
                       DLGPROC lpDialogFunc, LPARAM dwInitParam);
BOOL EndDialog(HWND hDlg, INT_PTR nResult);
// A dialog's default behaviour: DM_GETDEFID, WM_CLOSE as the Cancel command.
LRESULT DefDlgProc(HWND hDlg, UINT Msg, WPARAM wParam, LPARAM lParam);
// Dialog units to pixels with the dialog's font.
BOOL MapDialogRect(HWND hDlg, LPRECT lpRect);

HWND GetDlgItem(HWND hDlg, int nIDDlgItem);
int GetDlgCtrlID(HWND hWnd);
LRESULT SendDlgItemMessage(HWND hDlg, int nIDDlgItem, UINT Msg, WPARAM wParam, LPARAM lParam);
BOOL SetDlgItemText(HWND hDlg, int nIDDlgItem, LPCSTR lpString);
UINT GetDlgItemText(HWND hDlg, int nIDDlgItem, LPSTR lpString, int cchMax);
BOOL SetDlgItemInt(HWND hDlg, int nIDDlgItem, UINT uValue, BOOL bSigned);
UINT GetDlgItemInt(HWND hDlg, int nIDDlgItem, BOOL* lpTranslated, BOOL bSigned);
BOOL CheckDlgButton(HWND hDlg, int nIDButton, UINT uCheck);
UINT IsDlgButtonChecked(HWND hDlg, int nIDButton);
BOOL CheckRadioButton(HWND hDlg, int nIDFirstButton, int nIDLastButton, int nIDCheckButton);

inline constexpr UINT GW_HWNDNEXT = 2;
inline constexpr UINT GW_HWNDPREV = 3;
inline constexpr UINT GW_OWNER = 4;
inline constexpr UINT GW_CHILD = 5;
HWND GetParent(HWND hWnd);
// Children in their order of creation (the order of the template).
HWND GetWindow(HWND hWnd, UINT uCmd);
BOOL IsChild(HWND hWndParent, HWND hWnd);

// Text. Lengths and buffer sizes count bytes.
int GetWindowText(HWND hWnd, LPSTR lpString, int nMaxCount);
int GetWindowTextLength(HWND hWnd);
BOOL SetWindowText(HWND hWnd, LPCSTR lpString);

// State.
BOOL EnableWindow(HWND hWnd, BOOL bEnable);  // TRUE when the window was disabled before
BOOL IsWindowEnabled(HWND hWnd);
inline constexpr int SW_HIDE = 0;
inline constexpr int SW_SHOWMAXIMIZED = 3;
inline constexpr int SW_MAXIMIZE = 3;
inline constexpr int SW_SHOWNA = 8;
inline constexpr int SW_RESTORE = 9;
// Also SW_SHOWNORMAL and SW_SHOW of <win32/process.h>. TRUE when the window was visible before.
BOOL ShowWindow(HWND hWnd, int nCmdShow);
// TRUE when the window and all its parents are visible.
BOOL IsWindowVisible(HWND hWnd);
HWND SetFocus(HWND hWnd);
HWND GetFocus();
HWND GetActiveWindow();
BOOL SetForegroundWindow(HWND hWnd);
BOOL BringWindowToTop(HWND hWnd);

// Geometry in pixels: a child's position is in its parent's client area.
BOOL GetClientRect(HWND hWnd, LPRECT lpRect);
BOOL GetWindowRect(HWND hWnd, LPRECT lpRect);
BOOL MoveWindow(HWND hWnd, int X, int Y, int nWidth, int nHeight, BOOL bRepaint);
inline const HWND HWND_TOP = nullptr;
inline const HWND HWND_BOTTOM = reinterpret_cast<HWND>(1);
inline constexpr UINT SWP_NOSIZE = 0x0001;
inline constexpr UINT SWP_NOMOVE = 0x0002;
inline constexpr UINT SWP_NOZORDER = 0x0004;
inline constexpr UINT SWP_NOACTIVATE = 0x0010;
inline constexpr UINT SWP_SHOWWINDOW = 0x0040;
inline constexpr UINT SWP_HIDEWINDOW = 0x0080;
BOOL SetWindowPos(HWND hWnd, HWND hWndInsertAfter, int X, int Y, int cx, int cy, UINT uFlags);
BOOL ScreenToClient(HWND hWnd, LPPOINT lpPoint);
BOOL ClientToScreen(HWND hWnd, LPPOINT lpPoint);
BOOL InvalidateRect(HWND hWnd, LPCRECT lpRect, BOOL bErase);
BOOL UpdateWindow(HWND hWnd);

// Timers: WM_TIMER with the timer's id to the window, or the procedure called.
UINT_PTR SetTimer(HWND hWnd, UINT_PTR nIDEvent, UINT uElapse, TIMERPROC lpTimerFunc);
BOOL KillTimer(HWND hWnd, UINT_PTR uIDEvent);

// Scroll bar controls (SB_CTL only).
int SetScrollInfo(HWND hWnd, int nBar, LPCSCROLLINFO lpsi, BOOL redraw);
BOOL GetScrollInfo(HWND hWnd, int nBar, LPSCROLLINFO lpsi);
int SetScrollPos(HWND hWnd, int nBar, int nPos, BOOL bRedraw);
int GetScrollPos(HWND hWnd, int nBar);
BOOL SetScrollRange(HWND hWnd, int nBar, int nMinPos, int nMaxPos, BOOL bRedraw);
BOOL GetScrollRange(HWND hWnd, int nBar, LPINT lpMinPos, LPINT lpMaxPos);
BOOL EnableScrollBar(HWND hWnd, UINT wSBflags, UINT wArrows);

// The keyboard as the program's windows have seen it: the high bit is set while a key is down.
SHORT GetKeyState(int nVirtKey);
SHORT GetAsyncKeyState(int vKey);
// ch is a character code as WM_CHAR carries it (a Unicode code point).
BOOL IsCharAlpha(UINT ch);
BOOL MessageBeep(UINT uType);

inline constexpr UINT HELP_CONTEXT = 0x0001;
inline constexpr UINT HELP_QUIT = 0x0002;
inline constexpr UINT HELP_CONTENTS = 0x0003;
inline constexpr UINT HELP_FINDER = 0x000B;
// Opens the help file with the shell (the world records it as opened); HELP_QUIT does nothing.
BOOL WinHelp(HWND hWndMain, LPCSTR lpszHelp, UINT uCommand, ULONG_PTR dwData);
