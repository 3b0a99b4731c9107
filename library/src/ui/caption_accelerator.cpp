// The caption accelerator, built once per slack (VL_CAPTION_SLACK).
#include "library/caption_accelerator.h"

#include <mfc/gdi.h>
#include <mfc/wnd.h>

#include <string>

#ifndef VL_CAPTION_SLACK
#define VL_CAPTION_SLACK 0
#endif

namespace vl::library {

// Gives dialog labels their keyboard accelerators and fits them to the width of a reference
// control. AssignAccelerator marks the first letter or digit still free in m_used, then adds a
// colon or shortens the text until MeasuredWidth accepts it. Because m_used carries over between
// calls, the order in which labels are passed decides which keys they get.
const int CCaptionAccelerator::kSlack = VL_CAPTION_SLACK;

namespace {

constexpr char kCandidates[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";

// Only plain A to Z and 0 to 9 are candidates, so accented letters and "&" never match.
int CandidateIndex(char c) {
    if (c >= 'a' && c <= 'z')
        c = static_cast<char>(c - 'a' + 'A');
    for (int i = 0; i < CCaptionAccelerator::kCandidateCount; ++i) {
        if (kCandidates[i] == c)
            return i;
    }
    return -1;
}

}  // namespace

CCaptionAccelerator::CCaptionAccelerator(CWnd* referenceControl)
    : m_referenceControl(referenceControl) {}

int CCaptionAccelerator::MeasuredWidth(const CString& text) const {
    HWND control = m_referenceControl->GetSafeHwnd();
    HDC dc = ::GetDC(control);
    SIZE size{};
    std::string bytes(static_cast<const char*>(text));
    GetTextExtentPoint32(dc, bytes.c_str(), static_cast<int>(bytes.size()), &size);
    ::ReleaseDC(control, dc);
    return size.cx;
}

void CCaptionAccelerator::AssignAccelerator(CString& label) {
    std::string text(static_cast<const char*>(label));
    for (std::size_t position = 0; position < text.size(); ++position) {
        int candidate = CandidateIndex(text[position]);
        // After "File" has become "&File", "Find" finds F taken and becomes "F&ind". When every
        // candidate is taken, the label gets no mark.
        if (candidate >= 0 && !m_used[candidate]) {
            m_used[candidate] = true;
            text.insert(position, 1, '&');
            break;
        }
    }
    label = text.c_str();
    // Without a control there is no width to fit, so the label keeps its mark but gets no colon.
    if (m_referenceControl == nullptr)
        return;

    RECT client{};
    m_referenceControl->GetClientRect(&client);
    int limit = client.right - client.left + kSlack;
    if (MeasuredWidth((text + ":").c_str()) <= limit) {
        label = (text + ":").c_str();
        return;
    }
    // A label that never fits keeps at least its first character.
    int n = static_cast<int>(text.size());
    std::string shortened = text.substr(0, 1) + "... :";
    // The decrement comes first: a five-character text is tried at 4, 3, 2, then 1, and the last
    // try stands even if too wide.
    while (--n > 0) {
        shortened = text.substr(0, n) + "... :";
        if (MeasuredWidth(shortened.c_str()) <= limit)
            break;
    }
    label = shortened.c_str();
}

}  // namespace vl::library
