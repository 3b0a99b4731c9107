// Drawing and text measurement: device contexts of windows, brushes and fonts, and the class
// library's wrappers of them.
#pragma once

#include "mfc/cstring.h"
#include "mfc/geometry.h"
#include "mfc/object.h"
#include "mfc/window_types.h"

// A window's device context. It draws only while the window paints itself (WM_ERASEBKGND);
// outside that it measures. Its font is the window's own (WM_SETFONT), so text measured in it
// is the width the window shows.
HDC GetDC(HWND hWnd);
int ReleaseDC(HWND hWnd, HDC hDC);
// The width of the text in the context's font and the height of its line.
BOOL GetTextExtentPoint32(HDC hdc, LPCSTR lpString, int c, LPSIZE lpSize);
HGDIOBJ SelectObject(HDC hdc, HGDIOBJ h);
int GetClipBox(HDC hdc, LPRECT lprect);
inline constexpr DWORD PATCOPY = 0x00F00021;
// Fills with the context's brush (PATCOPY only).
BOOL PatBlt(HDC hdc, int x, int y, int w, int h, DWORD rop);
int FillRect(HDC hDC, LPCRECT lprc, HBRUSH hbr);

inline constexpr int WHITE_BRUSH = 0;
inline constexpr int BLACK_BRUSH = 4;
inline constexpr int NULL_BRUSH = 5;
inline constexpr int SYSTEM_FONT = 13;
inline constexpr int DEFAULT_GUI_FONT = 17;
// Stock objects are never deleted.
HGDIOBJ GetStockObject(int i);
HBRUSH CreateSolidBrush(COLORREF color);
HFONT CreateFontIndirect(const LOGFONT* lplf);
BOOL DeleteObject(HGDIOBJ ho);
// Fills a LOGFONT for a font (the size asked for is sizeof(LOGFONT)); the bytes written.
int GetObject(HGDIOBJ h, int c, LPVOID pv);
inline constexpr LONG FW_NORMAL = 400;
inline constexpr LONG FW_BOLD = 700;

class CGdiObject : public CObject {
    DECLARE_DYNAMIC(CGdiObject)
public:
    CGdiObject() = default;
    // Deletes the object it holds.
    ~CGdiObject() override;

    operator HGDIOBJ() const { return m_hObject; }
    HGDIOBJ GetSafeHandle() const { return m_hObject; }
    BOOL Attach(HGDIOBJ hObject);
    HGDIOBJ Detach();
    BOOL DeleteObject();

    HGDIOBJ m_hObject = nullptr;
};

class CBrush : public CGdiObject {
    DECLARE_DYNAMIC(CBrush)
public:
    CBrush() = default;
    explicit CBrush(COLORREF crColor);
    BOOL CreateSolidBrush(COLORREF crColor);
    operator HBRUSH() const { return static_cast<HBRUSH>(m_hObject); }
    // A wrapper the library keeps while the brush exists; never delete it.
    static CBrush* FromHandle(HBRUSH hBrush);
};

class CFont : public CGdiObject {
    DECLARE_DYNAMIC(CFont)
public:
    BOOL CreateFontIndirect(const LOGFONT* lpLogFont);
    int GetLogFont(LOGFONT* pLogFont);
    operator HFONT() const { return static_cast<HFONT>(m_hObject); }
    static CFont* FromHandle(HFONT hFont);
};

class CBitmap : public CGdiObject {
    DECLARE_DYNAMIC(CBitmap)
public:
    // From the resource module's bitmaps.
    BOOL LoadBitmap(UINT nIDResource);
    operator HBITMAP() const { return static_cast<HBITMAP>(m_hObject); }
};

class CDC : public CObject {
    DECLARE_DYNAMIC(CDC)
public:
    CDC() = default;
    ~CDC() override = default;

    operator HDC() const { return m_hDC; }
    HDC GetSafeHdc() const { return m_hDC; }
    BOOL Attach(HDC hDC);
    HDC Detach();
    // A wrapper the library keeps until the context is released; never delete it.
    static CDC* FromHandle(HDC hDC);

    CSize GetTextExtent(LPCSTR lpszString, int nCount) const;
    CSize GetTextExtent(const CString& str) const;
    // The object selected before, as a wrapper of the library.
    CBrush* SelectObject(CBrush* pBrush);
    CFont* SelectObject(CFont* pFont);
    CGdiObject* SelectStockObject(int nIndex);
    int GetClipBox(LPRECT lpRect) const;
    BOOL PatBlt(int x, int y, int nWidth, int nHeight, DWORD dwRop);
    void FillRect(LPCRECT lpRect, CBrush* pBrush);

    HDC m_hDC = nullptr;
};
