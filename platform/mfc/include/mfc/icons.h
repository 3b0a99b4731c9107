// Icons, bitmaps and cursors from a module's resources (the ICON and BITMAP statements of its
// resource script) and the system's own.
#pragma once

#include "mfc/window_types.h"
#include "win32/resource.h"

inline const LPCSTR IDI_APPLICATION = MAKEINTRESOURCE(32512);
inline const LPCSTR IDI_HAND = MAKEINTRESOURCE(32513);
inline const LPCSTR IDI_QUESTION = MAKEINTRESOURCE(32514);
inline const LPCSTR IDI_EXCLAMATION = MAKEINTRESOURCE(32515);
inline const LPCSTR IDI_ASTERISK = MAKEINTRESOURCE(32516);
inline const LPCSTR IDC_ARROW = MAKEINTRESOURCE(32512);
inline const LPCSTR IDC_WAIT = MAKEINTRESOURCE(32514);

// A null module gives the system's icons and cursors (IDI_ and IDC_ names). Loading the same
// resource again gives the same handle, which lives as long as the process; null with the
// error of FindResource when the module has no such resource.
HICON LoadIcon(HINSTANCE hInstance, LPCSTR lpIconName);
HCURSOR LoadCursor(HINSTANCE hInstance, LPCSTR lpCursorName);
HBITMAP LoadBitmap(HINSTANCE hInstance, LPCSTR lpBitmapName);
// Shared icons stay; TRUE.
BOOL DestroyIcon(HICON hIcon);
// The cursor shown over the program's windows; the one before.
HCURSOR SetCursor(HCURSOR hCursor);
