// The masked edit: typing, deletion and the clipboard keep one character per mask position, and
// text set or read by the owner is fitted to the mask on the way.
#include "rules/mask_edit.h"

#include "mfc/window_api.h"
#include "win32/clipboard.h"

#include <algorithm>
#include <cstring>

namespace {

// Shown at an unfilled input position; OnGetText hands it to the owner as a blank. Accepts refuses
// an underscore, so typing cannot produce one.
constexpr char kEmptyInput = '_';
// With Ctrl held, a letter reaches WM_CHAR as its place in the alphabet: V is the 22nd, 0x16, and
// X the 24th, 0x18.
constexpr UINT kBackspace = 0x08;
constexpr UINT kCtrlV = 0x16;
constexpr UINT kCtrlX = 0x18;

bool IsDecimalDigit(UINT ch) {
    return ch >= '0' && ch <= '9';
}

bool IsWhiteSpace(UINT ch) {
    return ch == ' ' || (ch >= '\t' && ch <= '\r');
}

// The high bit says that the key is down now; the low bit is masked out because it tells of
// earlier presses.
bool IsKeyHeld(int virtualKey) {
    return (GetAsyncKeyState(virtualKey) & 0x8000) != 0;
}

// Set while the control changes its own text, so that the messages it sends itself get the
// standard edit behaviour.
class BusyScope {
public:
    // The destructor clears the flag and does not restore an earlier value, so scopes must not be
    // nested: the inner one would end the outer one's protection.
    explicit BusyScope(bool& busy) : m_busy(busy) { m_busy = true; }
    ~BusyScope() { m_busy = false; }
    BusyScope(const BusyScope&) = delete;
    BusyScope& operator=(const BusyScope&) = delete;

private:
    bool& m_busy;
};

}  // namespace

BEGIN_MESSAGE_MAP(CMaskEdit, CEdit)
ON_WM_CHAR()
ON_WM_KEYDOWN()
END_MESSAGE_MAP()

CMaskEdit::CMaskEdit() = default;

CMaskEdit::~CMaskEdit() = default;

// Splits the mask into one template character and one literal flag per position. The mask (\##)
// becomes (##) with the first # flagged as literal, and shows (#_).
void CMaskEdit::SetMask(LPCSTR lpszMask) {
    std::string_view mask = lpszMask ? lpszMask : "";
    m_template.clear();
    m_literal.clear();
    m_maskActive = false;
    // A null or empty mask turns masking off, clears the text and lifts the length limit.
    if (mask.empty()) {
        BusyScope busy(m_busy);
        SetWindowText("");
        LimitText(0);
        return;
    }
    m_maskActive = true;
    std::string display;
    for (std::size_t k = 0; k < mask.size(); ++k) {
        char c = mask[k];
        bool input = c == '#' || c == '@';
        if (input && k > 0 && mask[k - 1] == '\\') {
            // The backslash took the position; it becomes the literal it announced.
            m_template.back() = c;
            m_literal.back() = 1;
            display.back() = c;
            continue;
        }
        // Template, flags and display grow together, so one index means the same position in all
        // three.
        m_template += c;
        m_literal.push_back(0);
        display += input ? kEmptyInput : c;
    }
    LimitText(Length());
    // While busy, WindowProc passes WM_SETTEXT through, so the display text is stored as built.
    BusyScope busy(m_busy);
    SetWindowText(display.c_str());
}

// The position must lie from 0 to Length() - 1; nothing here checks it. A # or @ is input unless
// it is flagged, and other characters are static.
CMaskEdit::Kind CMaskEdit::KindAt(int position) const {
    auto index = static_cast<std::size_t>(position);
    char c = m_template[index];
    if (c != '#' && c != '@')
        return Kind::kStatic;
    if (m_literal[index])
        return Kind::kLiteral;
    return c == '#' ? Kind::kDigit : Kind::kLetter;
}

bool CMaskEdit::IsInput(int position) const {
    Kind kind = KindAt(position);
    return kind == Kind::kDigit || kind == Kind::kLetter;
}

bool CMaskEdit::Accepts(int position, UINT ch) const {
    // Positions count bytes of the text, so only a character of one byte fits one position.
    if (ch >= 0x80)
        return false;
    switch (KindAt(position)) {
        case Kind::kDigit:
            return IsDecimalDigit(ch);
        // A letter position also takes white space, so a blank can be entered there.
        case Kind::kLetter:
            return IsCharAlpha(ch) || IsWhiteSpace(ch);
        default:
            return false;
    }
}

// What a position shows with nothing entered: the underscore for input, its own character for a
// static or literal.
char CMaskEdit::Empty(int position) const {
    return IsInput(position) ? kEmptyInput : m_template[static_cast<std::size_t>(position)];
}

void CMaskEdit::ReadSelection() {
    DWORD start = 0;
    DWORD end = 0;
    SendMessage(EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
    m_selStart = static_cast<int>(start);
    m_selEnd = static_cast<int>(end);
}

void CMaskEdit::SetCaret(int position) {
    SendMessage(EM_SETSEL, static_cast<WPARAM>(position), position);
}

// Replaces one character by its empty form, so the text keeps its length. The caret ends up behind
// the position, which callers either use or correct with SetCaret.
void CMaskEdit::Rewrite(int position) {
    SendMessage(EM_SETSEL, static_cast<WPARAM>(position), position + 1);
    SendMessage(EM_SCROLLCARET);
    const char replacement[2] = {Empty(position), '\0'};
    SendMessage(EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>(replacement));
}

// Works position by position instead of deleting the range, which would pull later characters out
// of their places. A selection reaching past the mask is cut off at its end.
void CMaskEdit::EmptySelection(bool staticsToo) {
    int end = std::min(m_selEnd, Length());
    for (int i = m_selStart; i < end; ++i) {
        if (!staticsToo && KindAt(i) == Kind::kStatic)
            continue;
        Rewrite(i);
        SetCaret(m_selStart);
    }
    SetCaret(m_selStart);
}

// Callers have read the selection and made sure that it starts inside the mask. Without a selected
// range one position is emptied; the caret stays on an input position but moves past a static or
// literal.
void CMaskEdit::DeleteAtSelection() {
    BusyScope busy(m_busy);
    if (m_selStart != m_selEnd) {
        EmptySelection(false);
        return;
    }
    Rewrite(m_selStart);
    if (IsInput(m_selStart))
        SetCaret(m_selStart);
}

// Matches source and mask place by place and returns exactly to - from characters. With the mask
// ##-##, "12-3x" gives 12-3_, while "1234" gives 12-4_ because the 3 falls on the dash.
std::string CMaskEdit::Fit(std::string_view source, int from, int to) const {
    std::string result;
    std::size_t j = 0;
    for (int i = from; i < to; ++i) {
        // Tabs are dropped without using up a position, and a line break ends the source;
        // positions left over get their empty form.
        while (j < source.size() && source[j] == '\t')
            ++j;
        if (j < source.size() && (source[j] == '\r' || source[j] == '\n'))
            source = source.substr(0, j);
        if (j >= source.size()) {
            result += Empty(i);
            continue;
        }
        auto ch = static_cast<unsigned char>(source[j++]);
        // A character of several bytes stands against one position as a whole.
        while (j < source.size() && (static_cast<unsigned char>(source[j]) & 0xC0) == 0x80)
            ++j;
        result += Accepts(i, ch) ? static_cast<char>(ch) : Empty(i);
    }
    return result;
}

// Goes to DefWindowProc directly, past the WM_GETTEXT handling in WindowProc, and so returns the
// text as displayed, underscores included.
std::string CMaskEdit::OwnText() {
    auto length = static_cast<std::size_t>(DefWindowProc(WM_GETTEXTLENGTH, 0, 0));
    std::string text(length + 1, '\0');
    auto copied = static_cast<std::size_t>(
        DefWindowProc(WM_GETTEXT, text.size(), reinterpret_cast<LPARAM>(text.data())));
    text.resize(std::min(copied, length));
    return text;
}

void CMaskEdit::SetOwnText(const std::string& text) {
    DefWindowProc(WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text.c_str()));
}

void CMaskEdit::OnChar(UINT nChar, UINT nRepCnt, UINT nFlags) {
    if (!m_maskActive || m_busy) {
        CEdit::OnChar(nChar, nRepCnt, nFlags);
        return;
    }
    if (IsKeyHeld(VK_CONTROL)) {
        // Pasting and cutting go through their messages, so that the mask fits them; Backspace
        // would shift every position after it, so it keeps its masked handling below.
        if (nChar == kCtrlV) {
            SendMessage(WM_PASTE);
            return;
        }
        if (nChar == kCtrlX) {
            SendMessage(WM_CUT);
            return;
        }
        if (nChar != kBackspace) {
            CEdit::OnChar(nChar, nRepCnt, nFlags);
            return;
        }
    }
    ReadSelection();
    int p = m_selStart;
    if (nChar == kBackspace) {
        // With a range selected, Backspace empties the range; otherwise it empties the position
        // before the caret and steps back onto it.
        if (m_selStart != m_selEnd) {
            BusyScope busy(m_busy);
            EmptySelection(true);
            return;
        }
        if (p == 0)
            return;
        if (p > Length()) {
            CEdit::OnChar(nChar, nRepCnt, nFlags);
            return;
        }
        BusyScope busy(m_busy);
        Rewrite(p - 1);
        SetCaret(p - 1);
        return;
    }
    if (p >= Length()) {
        CEdit::OnChar(nChar, nRepCnt, nFlags);
        return;
    }
    Kind kind = KindAt(p);
    // The typed character is dropped on a static or literal position and the caret moves on by
    // one; it is not carried over to the next input position.
    if (kind == Kind::kStatic) {
        BusyScope busy(m_busy);
        Rewrite(p);
        return;
    }
    if (kind == Kind::kLiteral) {
        SetCaret(p + 1);
        return;
    }
    if (!Accepts(p, nChar))
        return;
    BusyScope busy(m_busy);
    if (m_selStart != m_selEnd)
        EmptySelection(false);
    // Selecting the one character at the caret makes the standard handling overwrite it, where it
    // would otherwise insert and shift the rest.
    SendMessage(EM_SETSEL, static_cast<WPARAM>(p), p + 1);
    CEdit::OnChar(nChar, nRepCnt, nFlags);
    // Skips to the next input position: in ##-## a digit typed at 1 takes the caret to 3. If there
    // is none, it stays behind the typed character.
    for (int next = p + 1; next < Length(); ++next) {
        if (IsInput(next)) {
            SetCaret(next);
            break;
        }
    }
}

void CMaskEdit::OnKeyDown(UINT nChar, UINT nRepCnt, UINT nFlags) {
    if (!m_maskActive || m_busy) {
        CEdit::OnKeyDown(nChar, nRepCnt, nFlags);
        return;
    }
    // Shift+Insert pastes; through WM_PASTE the mask fits what it brings.
    if (nChar == static_cast<UINT>(VK_INSERT) && IsKeyHeld(VK_SHIFT) && !IsKeyHeld(VK_CONTROL)) {
        SendMessage(WM_PASTE);
        return;
    }
    if (nChar != static_cast<UINT>(VK_DELETE)) {
        CEdit::OnKeyDown(nChar, nRepCnt, nFlags);
        return;
    }
    ReadSelection();
    if (m_selStart >= Length()) {
        CEdit::OnKeyDown(nChar, nRepCnt, nFlags);
        return;
    }
    DeleteAtSelection();
}

// Text set, read, cut, pasted or cleared from outside passes through the mask. During the
// control's own changes the busy flag sends set, get, cut and clear on to the standard handling.
LRESULT CMaskEdit::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    if (!m_maskActive)
        return CEdit::WindowProc(message, wParam, lParam);
    switch (message) {
        case WM_SETTEXT:
            if (m_busy)
                break;
            {
                BusyScope busy(m_busy);
                auto text = reinterpret_cast<LPCSTR>(lParam);
                SetOwnText(Fit(text ? text : "", 0, Length()));
            }
            return TRUE;
        case WM_GETTEXT:
            if (m_busy)
                break;
            return OnGetText(wParam, reinterpret_cast<LPSTR>(lParam));
        case WM_CUT:
            if (m_busy)
                break;
            OnCut();
            return 0;
        case WM_PASTE:
            OnPaste();
            return 0;
        case WM_CLEAR:
            if (m_busy)
                break;
            ReadSelection();
            if (m_selStart >= Length())
                break;
            DeleteAtSelection();
            return 0;
        default:
            break;
    }
    return CEdit::WindowProc(message, wParam, lParam);
}

LRESULT CMaskEdit::OnGetText(WPARAM size, LPSTR buffer) {
    std::string text;
    {
        BusyScope busy(m_busy);
        text = OwnText();
    }
    // The owner gets one character per position: 12-3_ is read as "12-3 ". Statics and literals
    // come from the template, and a text that is too short is filled out.
    for (int i = 0; i < Length(); ++i) {
        auto index = static_cast<std::size_t>(i);
        if (index >= text.size())
            text += IsInput(i) ? ' ' : m_template[index];
        else if (!IsInput(i))
            text[index] = m_template[index];
        else if (text[index] == kEmptyInput)
            text[index] = ' ';
    }
    if (size == 0 || !buffer)
        return 0;
    // The size given with WM_GETTEXT includes the terminator, so one character less is copied.
    std::size_t copied = std::min<std::size_t>(text.size(), size - 1);
    std::memcpy(buffer, text.data(), copied);
    buffer[copied] = '\0';
    return static_cast<LRESULT>(copied);
}

void CMaskEdit::OnCut() {
    ReadSelection();
    if (m_selStart == m_selEnd)
        return;
    BusyScope busy(m_busy);
    // The text is saved before the standard cut fills the clipboard and closes the gap. It is then
    // put back with the cut positions emptied: cutting positions 1 to 3 of 12-34 leaves 1_-_4.
    std::string text = OwnText();
    DefWindowProc(WM_CUT, 0, 0);
    int end = std::min({m_selEnd, Length(), static_cast<int>(text.size())});
    for (int i = m_selStart; i < end; ++i)
        text[static_cast<std::size_t>(i)] = Empty(i);
    SetOwnText(text);
    SetCaret(m_selStart);
}

// Fills selected positions only; with a bare caret nothing is pasted. If the clipboard has no
// text, the source stays empty and the selected positions are emptied.
void CMaskEdit::OnPaste() {
    ReadSelection();
    int end = std::min(m_selEnd, Length());
    if (m_selStart >= end || !OpenClipboard(m_hWnd))
        return;
    std::string source;
    if (HANDLE data = GetClipboardData(CF_TEXT)) {
        if (auto* bytes = static_cast<const char*>(GlobalLock(data))) {
            source = bytes;
            GlobalUnlock(data);
        }
    }
    // The selection is cut back to the mask's end, so that the fitted text replaces exactly as
    // many characters as it has.
    if (end != m_selEnd)
        SendMessage(EM_SETSEL, static_cast<WPARAM>(m_selStart), end);
    std::string fitted = Fit(source, m_selStart, end);
    SendMessage(EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>(fitted.c_str()));
    CloseClipboard();
}
