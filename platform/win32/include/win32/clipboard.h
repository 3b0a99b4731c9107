// The clipboard, one per machine of the world and shared by all its processes, holding text;
// and the global memory blocks its data travels in.
#pragma once

#include "win32/types.h"

inline constexpr UINT CF_TEXT = 1;

// Fails with ERROR_ACCESS_DENIED while another thread of this process has it open.
BOOL OpenClipboard(HWND hWndNewOwner);
// The calls below need the clipboard open (ERROR_CLIPBOARD_NOT_OPEN otherwise).
BOOL CloseClipboard();
BOOL EmptyClipboard();
// Takes text (CF_TEXT only) up to its terminator; the block then belongs to the clipboard and
// the caller must not free it.
HANDLE SetClipboardData(UINT uFormat, HANDLE hMem);
// The text on the clipboard, or null when it holds none. The block belongs to the clipboard
// and stays valid until CloseClipboard.
HANDLE GetClipboardData(UINT uFormat);

inline constexpr UINT GMEM_FIXED = 0x0000;
inline constexpr UINT GMEM_MOVEABLE = 0x0002;
inline constexpr UINT GMEM_ZEROINIT = 0x0040;

// Blocks are always zeroed; the handle is also the block's address (a fixed block's use), and
// the calls check it, so a freed or foreign handle fails with ERROR_INVALID_HANDLE.
HGLOBAL GlobalAlloc(UINT uFlags, SIZE_T dwBytes);
LPVOID GlobalLock(HGLOBAL hMem);
// TRUE while the block stays locked; FALSE with NO_ERROR once it is unlocked.
BOOL GlobalUnlock(HGLOBAL hMem);
// Null on success, else the handle.
HGLOBAL GlobalFree(HGLOBAL hMem);
