// The class library's wrappers of drawing objects and device contexts.
#include "mfc/gdi.h"

#include "gdi_objects.h"
#include "mfc/icons.h"
#include "mfc/win_app.h"

#include <map>
#include <memory>
#include <mutex>

// Wraps drawing handles and device contexts in C++ objects that mostly forward to the global
// functions of the same name. A CGdiObject deletes its object when it is destroyed, while
// FromHandle and the SelectObject calls hand out shared wrappers from static maps, made on first
// demand. One mutex guards those maps, and ForgetDcWrapper takes a context's entry out again.
IMPLEMENT_DYNAMIC(CGdiObject, CObject)
IMPLEMENT_DYNAMIC(CBrush, CGdiObject)
IMPLEMENT_DYNAMIC(CFont, CGdiObject)
IMPLEMENT_DYNAMIC(CBitmap, CGdiObject)
IMPLEMENT_DYNAMIC(CDC, CObject)

namespace {

std::mutex g_wrapperMutex;

// Never destroyed, so that the wrappers stay reachable until the process is gone.
template <typename Wrapper, typename Handle>
std::map<Handle, Wrapper*>& Wrappers() {
    // Each pair of template arguments has its own map, so one handle asked for as CBrush and as
    // CGdiObject gets two wrappers. Callers hold g_wrapperMutex.
    static auto* wrappers = new std::map<Handle, Wrapper*>;
    return *wrappers;
}

// The library's wrappers of handles it did not make. They are never deleted (so they never
// delete their object); a device context's goes when the context is released.
template <typename Wrapper, typename Handle>
Wrapper* WrapperOf(Handle handle) {
    if (!handle)
        return nullptr;
    std::lock_guard lock(g_wrapperMutex);
    Wrapper*& wrapper = Wrappers<Wrapper, Handle>()[handle];
    if (!wrapper) {
        wrapper = new Wrapper;
        wrapper->Attach(handle);
    }
    return wrapper;
}

}  // namespace

CGdiObject::~CGdiObject() {
    DeleteObject();
}

BOOL CGdiObject::Attach(HGDIOBJ hObject) {
    if (!hObject)
        return FALSE;
    // A handle already held is overwritten, not deleted, so detach or delete it first.
    m_hObject = hObject;
    return TRUE;
}

HGDIOBJ CGdiObject::Detach() {
    HGDIOBJ object = m_hObject;
    m_hObject = nullptr;
    return object;
}

BOOL CGdiObject::DeleteObject() {
    if (!m_hObject)
        return FALSE;
    // Detach empties the wrapper first, so a second call or the destructor finds null and does
    // nothing.
    return ::DeleteObject(Detach());
}

CBrush::CBrush(COLORREF crColor) {
    CreateSolidBrush(crColor);
}

BOOL CBrush::CreateSolidBrush(COLORREF crColor) {
    return Attach(::CreateSolidBrush(crColor));
}

CBrush* CBrush::FromHandle(HBRUSH hBrush) {
    auto* wrapper = WrapperOf<CBrush>(static_cast<HGDIOBJ>(hBrush));
    return wrapper;
}

BOOL CFont::CreateFontIndirect(const LOGFONT* lpLogFont) {
    return Attach(::CreateFontIndirect(lpLogFont));
}

int CFont::GetLogFont(LOGFONT* pLogFont) {
    return ::GetObject(m_hObject, sizeof(LOGFONT), pLogFont);
}

CFont* CFont::FromHandle(HFONT hFont) {
    return WrapperOf<CFont>(static_cast<HGDIOBJ>(hFont));
}

BOOL CBitmap::LoadBitmap(UINT nIDResource) {
    return Attach(::LoadBitmap(AfxGetResourceHandle(), MAKEINTRESOURCE(nIDResource)));
}

BOOL CDC::Attach(HDC hDC) {
    if (!hDC)
        return FALSE;
    m_hDC = hDC;
    return TRUE;
}

HDC CDC::Detach() {
    HDC dc = m_hDC;
    m_hDC = nullptr;
    return dc;
}

CDC* CDC::FromHandle(HDC hDC) {
    return WrapperOf<CDC>(hDC);
}

// Pointers that CDC::FromHandle gave out for this handle are dead afterwards. A handle nobody
// wrapped is simply not found.
void vl::mfc::detail::ForgetDcWrapper(HDC hDC) {
    std::lock_guard lock(g_wrapperMutex);
    auto& wrappers = Wrappers<CDC, HDC>();
    if (auto found = wrappers.find(hDC); found != wrappers.end()) {
        delete found->second;
        wrappers.erase(found);
    }
}

CSize CDC::GetTextExtent(LPCSTR lpszString, int nCount) const {
    // Starts at zero, so a failed measurement yields an empty extent.
    SIZE size{0, 0};
    GetTextExtentPoint32(m_hDC, lpszString, nCount, &size);
    return CSize(size);
}

CSize CDC::GetTextExtent(const CString& str) const {
    return GetTextExtent(str.c_str(), str.GetLength());
}

CBrush* CDC::SelectObject(CBrush* pBrush) {
    // The result is the library's shared wrapper, not the CBrush the caller selected earlier, even
    // if both hold the same handle. A null pBrush selects nothing and returns null.
    return CBrush::FromHandle(
        static_cast<HBRUSH>(::SelectObject(m_hDC, pBrush ? pBrush->m_hObject : nullptr)));
}

CFont* CDC::SelectObject(CFont* pFont) {
    return CFont::FromHandle(
        static_cast<HFONT>(::SelectObject(m_hDC, pFont ? pFont->m_hObject : nullptr)));
}

CGdiObject* CDC::SelectStockObject(int nIndex) {
    // The previous object may be a brush or a font, hence the common base class.
    return WrapperOf<CGdiObject>(::SelectObject(m_hDC, GetStockObject(nIndex)));
}

int CDC::GetClipBox(LPRECT lpRect) const {
    return ::GetClipBox(m_hDC, lpRect);
}

BOOL CDC::PatBlt(int x, int y, int nWidth, int nHeight, DWORD dwRop) {
    return ::PatBlt(m_hDC, x, y, nWidth, nHeight, dwRop);
}

void CDC::FillRect(LPCRECT lpRect, CBrush* pBrush) {
    ::FillRect(m_hDC, lpRect, pBrush ? static_cast<HBRUSH>(pBrush->m_hObject) : nullptr);
}
