// The edit class, single- and multi-line: typed characters (WM_CHAR) replace the selection
// within the length limit, Delete and the caret keys (WM_KEYDOWN), the text and selection
// messages, and Cut, Copy, Paste and Clear through the world's clipboard. Every change, also
// WM_SETTEXT, tells the parent EN_UPDATE and EN_CHANGE. Positions count bytes of the UTF-8 text;
// a multi-line control's lines end in CR LF, as its text reads.
#include "edit_widgets.h"
#include "keyboard.h"
#include "mfc/window_api.h"
#include "standard_classes.h"
#include "text_util.h"
#include "win32/clipboard.h"
#include "window_system.h"

#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QTextBlock>
#include <QTextCursor>

#include <cstring>

namespace vl::mfc::detail {

// Carries out the edit messages on a Qt line edit or plain text widget. Input method text is
// turned into WM_CHAR, so it takes the same path as typed keys. EditProc builds a short-lived Edit
// for each message; Edit works through TextBox, which hides the difference between the two
// widgets. Callers speak in byte positions and the widgets in Qt string indices, so Edit converts
// at its border. Typing, deleting, cutting and pasting meet in ReplaceSelection, which applies the
// limit, sets the modified mark and notifies the parent.
LineEditWidget::LineEditWidget(QWidget* parent) : QLineEdit(parent) {
    // Qt's own drag and drop would change the text without a message reaching the procedure.
    setAcceptDrops(false);
    setDragEnabled(false);
}

// Sends the committed text one code point at a time. A handler may destroy the window in the
// middle, so the handle is taken once at the start and looked up before each send.
void LineEditWidget::inputMethodEvent(QInputMethodEvent* event) {
    HWND hwnd = HandleOfWidget(this);
    for (char32_t ch : event->commitString().toStdU32String())
        if (FindWindow(hwnd))
            SendMessage(hwnd, WM_CHAR, ch, 1);
    event->accept();
}

void LineEditWidget::mousePressEvent(QMouseEvent* event) {
    // The middle button would paste the selection behind the procedure's back.
    if (event->button() != Qt::MiddleButton)
        QLineEdit::mousePressEvent(event);
}

// QLineEdit does its middle-button paste on release, so the release has to be filtered as well as
// the press.
void LineEditWidget::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::MiddleButton)
        QLineEdit::mouseReleaseEvent(event);
}

TextEditWidget::TextEditWidget(QWidget* parent) : QPlainTextEdit(parent) {
    setAcceptDrops(false);
    // Qt uses the Tab key to move the focus; a tab character enters the text only through WM_CHAR.
    setTabChangesFocus(true);
}

// Works as in LineEditWidget: code point by code point, with the window looked up before each
// send.
void TextEditWidget::inputMethodEvent(QInputMethodEvent* event) {
    HWND hwnd = HandleOfWidget(this);
    for (char32_t ch : event->commitString().toStdU32String())
        if (FindWindow(hwnd))
            SendMessage(hwnd, WM_CHAR, ch, 1);
    event->accept();
}

namespace {

struct EditData : ClassData {
    // Counted in bytes. ReplaceSelection enforces it; SetText does not, so WM_SETTEXT may store a
    // longer text.
    DWORD limit = 32767;
    // Set by ReplaceSelection, cleared by SetText, and set or cleared by EM_SETMODIFY.
    bool modified = false;
};

// These two are the limits that EM_LIMITTEXT sets when it is given 0.
constexpr DWORD kLargestSingleLineLimit = 0x7FFFFFFE;
constexpr DWORD kLargestMultiLineLimit = 0xFFFFFFFF;

// Bytes of the text as the control reads it (UTF-8, CR LF line ends in a multi-line control).
int ByteLength(QStringView text, bool crlf) {
    // Qt holds a line break as one LF, while callers see two bytes. "a\nb" is 3 bytes in UTF-8 and
    // counts as 4 with CR LF.
    int bytes = static_cast<int>(text.toUtf8().size());
    return crlf ? bytes + static_cast<int>(text.count(u'\n')) : bytes;
}

// The Qt string index at a byte position, rounded down to the start of its character.
int IndexAt(const QString& text, int bytes, bool crlf) {
    int count = 0;
    qsizetype index = 0;
    while (index < text.size()) {
        // A surrogate pair is measured as one character, because half of it has no UTF-8 form of
        // its own.
        qsizetype next = index + (text[index].isHighSurrogate() && index + 1 < text.size() ? 2 : 1);
        int size = ByteLength(QStringView(text).mid(index, next - index), crlf);
        // A position inside a character stops before it: in "é1", byte 1 gives index 0 and byte 2
        // gives index 1. A position between CR and LF likewise falls before the break, and one
        // past the end gives the text's length.
        if (count + size > bytes)
            break;
        count += size;
        index = next;
    }
    return static_cast<int>(index);
}

// Puts a CR before each LF for a multi-line control, so the result has the length that ByteLength
// counts.
std::string Encode(const QString& text, bool crlf) {
    std::string bytes = text.toStdString();
    if (!crlf)
        return bytes;
    std::string lines;
    for (char ch : bytes) {
        if (ch == '\n')
            lines += '\r';
        lines += ch;
    }
    return lines;
}

QString Decode(std::string_view text, bool multiline) {
    if (!multiline)
        return ToQt(text);
    std::string lines;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // A CR before an LF, or at the very end, is dropped, and any other CR becomes a line
        // break: "a\r\nb\rc" turns into "a\nb\nc", and "a\r" into "a".
        if (text[i] == '\r' && (i + 1 >= text.size() || text[i + 1] == '\n'))
            continue;
        lines += text[i] == '\r' ? '\n' : text[i];
    }
    return ToQt(lines);
}

// The text and selection of the widget, in Qt string indices.
class TextBox {
public:
    // At most one of the two pointers is set. With neither, the other methods have no widget to
    // work on, so Valid must be asked first.
    explicit TextBox(WindowRecord& record)
        : m_line(dynamic_cast<LineEditWidget*>(record.widget.data())),
          m_text(dynamic_cast<TextEditWidget*>(record.widget.data())) {}

    bool Valid() const { return m_line || m_text; }
    bool Multiline() const { return m_text != nullptr; }
    QString Text() const { return m_line ? m_line->text() : m_text->toPlainText(); }
    int Anchor() const {
        if (m_text)
            return m_text->textCursor().anchor();
        if (!m_line->hasSelectedText())
            return m_line->cursorPosition();
        // QLineEdit tells the selection's start and length but not its anchor. If the caret is at
        // the start, the anchor is the other end: selection 2 to 5 with the caret at 2 gives
        // anchor 5.
        int start = m_line->selectionStart();
        return m_line->cursorPosition() == start ? start + m_line->selectionLength() : start;
    }
    int Caret() const {
        return m_line ? m_line->cursorPosition() : m_text->textCursor().position();
    }
    // Keeps the direction of the selection. For a line edit the length may be negative: anchor 5
    // and caret 2 become start 5, length -3, which leaves the caret at 2.
    void Select(int anchor, int caret) {
        if (m_line) {
            if (anchor == caret)
                m_line->setCursorPosition(caret);
            else
                m_line->setSelection(anchor, caret - anchor);
            return;
        }
        QTextCursor cursor = m_text->textCursor();
        cursor.setPosition(anchor);
        cursor.setPosition(caret, QTextCursor::KeepAnchor);
        m_text->setTextCursor(cursor);
    }
    // Ends with the caret at the start, since QLineEdit's setText leaves it behind the last
    // character.
    void SetAll(const QString& text) {
        if (m_line)
            m_line->setText(text);
        else
            m_text->setPlainText(text);
        Select(0, 0);
    }
    // Needs from <= to, in Qt indices, and leaves the caret behind the inserted text. A line edit
    // gets its whole text set anew, while a multi-line one is edited in place through a cursor.
    void Replace(int from, int to, const QString& insert) {
        if (m_line) {
            QString text = m_line->text();
            m_line->setText(text.left(from) + insert + text.mid(to));
            m_line->setCursorPosition(from + static_cast<int>(insert.size()));
            return;
        }
        QTextCursor cursor = m_text->textCursor();
        cursor.setPosition(from);
        cursor.setPosition(to, QTextCursor::KeepAnchor);
        cursor.insertText(insert);
        m_text->setTextCursor(cursor);
    }
    void ScrollToCaret() {
        if (m_text)
            m_text->ensureCursorVisible();
    }
    void SetReadOnly(bool readOnly) {
        if (m_line)
            m_line->setReadOnly(readOnly);
        else
            m_text->setReadOnly(readOnly);
    }
    void KeyPress(QKeyEvent* event) {
        if (m_line)
            m_line->BaseKeyPress(event);
        else
            m_text->BaseKeyPress(event);
    }

private:
    LineEditWidget* m_line;
    TextEditWidget* m_text;
};

enum class Insert { kTyped, kFitted };

// Lives for one message and holds references into the window's record, so it must not be kept
// longer. The record's data has to be an EditData, as MakeEdit stores it.
class Edit {
public:
    Edit(HWND hwnd, WindowRecord& record)
        : m_hwnd(hwnd),
          m_record(record),
          m_data(*record.DataAs<EditData>()),
          m_box(record),
          m_crlf(m_box.Multiline()) {}

    bool Valid() const { return m_box.Valid(); }
    bool ReadOnly() const { return (m_record.style & ES_READONLY) != 0; }

    int ToBytes(int index) const {
        return ByteLength(QStringView(m_box.Text()).left(index), m_crlf);
    }
    int ToIndex(int bytes) const { return IndexAt(m_box.Text(), bytes, m_crlf); }
    std::string Text() const { return Encode(m_box.Text(), m_crlf); }
    // Selection in bytes, start before end.
    std::pair<int, int> Selection() const {
        int anchor = m_box.Anchor();
        int caret = m_box.Caret();
        return {ToBytes(std::min(anchor, caret)), ToBytes(std::max(anchor, caret))};
    }
    std::string SelectedText() const {
        // The positions are bytes of the encoded text, so the cut is made in Text() and not in the
        // Qt string.
        auto [start, end] = Selection();
        return Text().substr(static_cast<std::size_t>(start),
                             static_cast<std::size_t>(end - start));
    }

    // Replaces everything without looking at the limit or the read-only style. The modified mark
    // is cleared before the parent is told, so its handler already sees the new state.
    void SetText(std::string_view text) {
        m_box.SetAll(Decode(text, m_crlf));
        m_data.modified = false;
        Changed();
    }

    void SetSelection(int start, int end) {
        QString text = m_box.Text();
        int length = ByteLength(text, m_crlf);
        // A start of -1 drops the selection and leaves the caret where it is.
        if (start == -1) {
            int caret = m_box.Caret();
            m_box.Select(caret, caret);
            return;
        }
        // A negative or too large end means the end of the text, so 0 and -1 select everything.
        // The caret goes to the end position, even when that lies before the start.
        if (end < 0 || end > length)
            end = length;
        start = std::clamp(start, 0, length);
        m_box.Select(IndexAt(text, start, m_crlf), IndexAt(text, end, m_crlf));
    }

    // Replaces the selection. Typed text that does not fit is refused; other text is cut to
    // what fits. FALSE when nothing changed.
    bool ReplaceSelection(std::string_view utf8, Insert mode) {
        QString insert = Decode(utf8, m_crlf);
        int anchor = m_box.Anchor();
        int caret = m_box.Caret();
        int from = std::min(anchor, caret);
        int to = std::max(anchor, caret);
        QString text = m_box.Text();
        // The bytes that stay, outside the selection. With a limit of 10, 8 bytes of text and 3 of
        // them selected, 5 are kept and there is room for 5.
        long long kept =
            ByteLength(text, m_crlf) - ByteLength(QStringView(text).mid(from, to - from), m_crlf);
        long long room = static_cast<long long>(m_data.limit) - kept;
        int wanted = ByteLength(insert, m_crlf);
        bool cut = wanted > room;
        if (cut) {
            // A refusal leaves the text and the selection as they were and sends only EN_MAXTEXT.
            if (mode == Insert::kTyped || room <= 0) {
                NotifyParent(m_hwnd, EN_MAXTEXT);
                return false;
            }
            // Cut at a character boundary: with room for 5, "abéé" (6 bytes) becomes "abé" (4
            // bytes). The cast to int holds because room is smaller than wanted here.
            insert = insert.left(IndexAt(insert, static_cast<int>(room), m_crlf));
        }
        // With nothing to insert and nothing selected, the parent is not notified and the modified
        // mark stays as it was.
        if (insert.isEmpty() && from == to)
            return false;
        m_box.Replace(from, to, insert);
        // Set before the notifications, so a parent that asks EM_GETMODIFY in its handler gets the
        // new answer.
        m_data.modified = true;
        Changed();
        if (cut)
            NotifyParent(m_hwnd, EN_MAXTEXT);
        return true;
    }

    // Without a selection, the neighbouring character is selected first, so both cases go through
    // ReplaceSelection and notify alike. In a multi-line control a line break is one Qt character
    // and is removed whole.
    void DeleteCharacter(bool forward) {
        int anchor = m_box.Anchor();
        int caret = m_box.Caret();
        if (anchor == caret) {
            QString text = m_box.Text();
            int other = caret;
            // A surrogate pair counts as one character and takes two indices; removing one half
            // would leave broken text.
            if (forward && caret < text.size())
                other = caret + (text[caret].isHighSurrogate() ? 2 : 1);
            else if (!forward && caret > 0)
                other = caret - (text[caret - 1].isLowSurrogate() && caret > 1 ? 2 : 1);
            // The caret is at the edge of the text, with nothing to delete on that side.
            if (other == caret)
                return;
            m_box.Select(std::min(other, caret), std::max(other, caret));
        }
        ReplaceSelection("", Insert::kFitted);
    }

    void Copy() const {
        // A password must not reach the clipboard as plain text.
        if (m_record.style & ES_PASSWORD)
            return;
        std::string text = SelectedText();
        // An empty selection returns before EmptyClipboard, so the earlier clipboard content
        // survives.
        if (text.empty() || !OpenClipboard(m_hwnd))
            return;
        EmptyClipboard();
        // One byte more than the text, for the closing zero that CF_TEXT needs.
        HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, text.size() + 1);
        if (auto* bytes = static_cast<char*>(GlobalLock(block))) {
            std::memcpy(bytes, text.c_str(), text.size() + 1);
            GlobalUnlock(block);
            // From here on the clipboard owns the block, so it is not freed here.
            SetClipboardData(CF_TEXT, block);
        }
        CloseClipboard();
    }

    void Paste() {
        if (ReadOnly() || !OpenClipboard(m_hwnd))
            return;
        std::string text;
        if (HANDLE block = GetClipboardData(CF_TEXT)) {
            if (auto* bytes = static_cast<const char*>(GlobalLock(block))) {
                // Copied while the block is locked, up to its first zero byte; the pointer is no
                // longer valid after the unlock.
                text = bytes;
                GlobalUnlock(block);
            }
        }
        // Closed before the text is inserted, so that a parent handling EN_CHANGE can open the
        // clipboard itself.
        CloseClipboard();
        // A single line takes the first line of the text.
        if (!m_crlf)
            text = text.substr(0, text.find_first_of("\r\n"));
        ReplaceSelection(text, Insert::kFitted);
    }

    void Navigate(int virtualKey) {
        // Only Shift and Ctrl are passed on, so Shift extends the selection and Ctrl moves in
        // larger steps. The event carries no text, and the widget itself moves the caret.
        auto event = MakeKeyEvent(true, virtualKey, HeldModifiers() & (kShift | kControl), U"");
        m_box.KeyPress(event.get());
    }

    // The style bit and the widget are changed together: ReadOnly() asks the style, while the
    // widget follows its own flag.
    void SetReadOnly(bool readOnly) {
        if (readOnly)
            m_record.style |= ES_READONLY;
        else
            m_record.style &= ~ES_READONLY;
        m_box.SetReadOnly(readOnly);
    }

    void ScrollToCaret() { m_box.ScrollToCaret(); }

private:
    void Changed() {
        NotifyParent(m_hwnd, EN_UPDATE);
        NotifyParent(m_hwnd, EN_CHANGE);
    }

    HWND m_hwnd;
    WindowRecord& m_record;
    EditData& m_data;
    TextBox m_box;
    // Initialised from m_box, so it must stay declared after it.
    bool m_crlf;
};

// The clipboard keys send the clipboard messages to the window itself, as the platform's edit
// does, so that a subclass (a masked edit) sees every paste and cut.
void OnChar(HWND hwnd, Edit& edit, UINT ch, const WindowRecord& record) {
    // These stand before the read-only test so that copying still works in a read-only control;
    // WM_PASTE and WM_CUT make that test themselves.
    switch (ch) {
        case 0x03:
            SendMessage(hwnd, WM_COPY, 0, 0);
            return;
        case 0x16:
            SendMessage(hwnd, WM_PASTE, 0, 0);
            return;
        case 0x18:
            SendMessage(hwnd, WM_CUT, 0, 0);
            return;
        default:
            break;
    }
    if (edit.ReadOnly()) {
        MessageBeep(0);
        return;
    }
    bool multiline = (record.style & ES_MULTILINE) != 0;
    if (ch == 0x08) {
        edit.DeleteCharacter(false);
        return;
    }
    if (ch == '\r') {
        // The pair is decoded to one line break but counts as two bytes against the limit. A
        // single-line control ignores Enter.
        if (multiline)
            edit.ReplaceSelection("\r\n", Insert::kTyped);
        return;
    }
    if (ch == '\t') {
        if (multiline)
            edit.ReplaceSelection("\t", Insert::kTyped);
        return;
    }
    // Other control characters are dropped here without a beep, before the digit test could
    // complain about them.
    if (ch < 0x20 || ch == 0x7F)
        return;
    // Holds for typed characters only; pasted text and EM_REPLACESEL do not pass through here.
    if ((record.style & ES_NUMBER) && (ch < '0' || ch > '9')) {
        MessageBeep(0);
        return;
    }
    // The character is one code point and may need two Qt units, so it goes through a UTF-32
    // string. Upper-casing can also lengthen it, as "ß" becomes "SS".
    QString typed = QString::fromStdU32String(std::u32string(1, static_cast<char32_t>(ch)));
    if (record.style & ES_UPPERCASE)
        typed = typed.toUpper();
    edit.ReplaceSelection(typed.toStdString(), Insert::kTyped);
}

// Handles the keys that give no character of their own; the rest are ignored here because their
// text arrives as WM_CHAR.
void OnKeyDown(HWND hwnd, Edit& edit, int virtualKey) {
    switch (virtualKey) {
        case VK_DELETE:
            // Tested before read-only, so Shift+Delete in a read-only control still reaches
            // WM_CUT, which then only copies.
            if (IsKeyDown(VK_SHIFT)) {
                SendMessage(hwnd, WM_CUT, 0, 0);
            } else if (edit.ReadOnly()) {
                MessageBeep(0);
            } else {
                edit.DeleteCharacter(true);
            }
            return;
        case VK_INSERT:
            // Shift is asked first, so with Shift and Ctrl both held Insert pastes.
            if (IsKeyDown(VK_SHIFT))
                SendMessage(hwnd, WM_PASTE, 0, 0);
            else if (IsKeyDown(VK_CONTROL))
                SendMessage(hwnd, WM_COPY, 0, 0);
            return;
        case VK_LEFT:
        case VK_RIGHT:
        case VK_UP:
        case VK_DOWN:
        case VK_HOME:
        case VK_END:
        case VK_PRIOR:
        case VK_NEXT:
            edit.Navigate(virtualKey);
            return;
        default:
            return;
    }
}

LRESULT EditProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    WindowRecord* record = FindWindow(hwnd);
    if (!record)
        return 0;
    Edit edit(hwnd, *record);
    // Without one of the two edit widgets there is no text to work on, so the message gets the
    // default handling.
    if (!edit.Valid())
        return DefWindowProc(hwnd, message, wParam, lParam);
    auto* data = record->DataAs<EditData>();
    switch (message) {
        case WM_SETTEXT:
            edit.SetText(TextOf(reinterpret_cast<LPCSTR>(lParam)));
            return TRUE;
        case WM_GETTEXT:
            return CopyText(edit.Text(), reinterpret_cast<LPSTR>(lParam), static_cast<int>(wParam));
        case WM_GETTEXTLENGTH:
            return static_cast<LRESULT>(edit.Text().size());
        case WM_CHAR:
            OnChar(hwnd, edit, static_cast<UINT>(wParam), *record);
            return 0;
        case WM_KEYDOWN:
            OnKeyDown(hwnd, edit, static_cast<int>(wParam));
            return 0;
        case EM_GETSEL: {
            auto [start, end] = edit.Selection();
            if (wParam)
                *reinterpret_cast<DWORD*>(wParam) = static_cast<DWORD>(start);
            if (lParam)
                *reinterpret_cast<DWORD*>(lParam) = static_cast<DWORD>(end);
            // The packed result has 16 bits for each position: start 3 and end 7 give 0x00070003.
            // Larger positions return -1, and the caller has to read them through the two
            // pointers.
            if (start > 0xFFFF || end > 0xFFFF)
                return -1;
            return MAKELRESULT(static_cast<WORD>(start), static_cast<WORD>(end));
        }
        case EM_SETSEL:
            edit.SetSelection(static_cast<int>(wParam), static_cast<int>(lParam));
            return 0;
        // Not stopped by the read-only style, which blocks the user's keys, cut, paste and clear
        // but not the program's own replacement.
        case EM_REPLACESEL:
            edit.ReplaceSelection(TextOf(reinterpret_cast<LPCSTR>(lParam)), Insert::kFitted);
            return 0;
        case EM_SCROLLCARET:
            edit.ScrollToCaret();
            return TRUE;
        case EM_LIMITTEXT:
            data->limit = wParam ? static_cast<DWORD>(wParam)
                                 : ((record->style & ES_MULTILINE) ? kLargestMultiLineLimit
                                                                   : kLargestSingleLineLimit);
            return 0;
        case EM_GETLIMITTEXT:
            return static_cast<LRESULT>(data->limit);
        case EM_SETREADONLY:
            edit.SetReadOnly(wParam != 0);
            return TRUE;
        case EM_GETMODIFY:
            return data->modified ? TRUE : FALSE;
        case EM_SETMODIFY:
            data->modified = wParam != 0;
            return 0;
        case WM_COPY:
            edit.Copy();
            return 0;
        case WM_CUT:
            edit.Copy();
            // In a read-only control a cut only copies.
            if (!edit.ReadOnly())
                edit.ReplaceSelection("", Insert::kFitted);
            return 0;
        case WM_PASTE:
            edit.Paste();
            return 0;
        case WM_CLEAR:
            if (!edit.ReadOnly())
                edit.ReplaceSelection("", Insert::kFitted);
            return 0;
        default:
            return DefWindowProc(hwnd, message, wParam, lParam);
    }
}

// Chooses the widget by ES_MULTILINE and fills it directly, so the starting text sends no
// notifications and leaves the modified mark false.
void MakeEdit(WindowRecord& record, QWidget* parent) {
    record.data = std::make_unique<EditData>();
    if (record.style & ES_MULTILINE) {
        auto* text = new TextEditWidget(parent);
        // Lines wrap at the widget's width unless the style asks for horizontal scrolling.
        text->setLineWrapMode((record.style & ES_AUTOHSCROLL) ? QPlainTextEdit::NoWrap
                                                              : QPlainTextEdit::WidgetWidth);
        // The bars follow the window style alone; Qt's default would show and hide them as the
        // text grows.
        text->setVerticalScrollBarPolicy((record.style & WS_VSCROLL) ? Qt::ScrollBarAlwaysOn
                                                                     : Qt::ScrollBarAlwaysOff);
        text->setHorizontalScrollBarPolicy((record.style & WS_HSCROLL) ? Qt::ScrollBarAlwaysOn
                                                                       : Qt::ScrollBarAlwaysOff);
        if (!(record.style & WS_BORDER) && !(record.exStyle & WS_EX_CLIENTEDGE))
            text->setFrameShape(QFrame::NoFrame);
        text->setReadOnly(record.style & ES_READONLY);
        text->setPlainText(Decode(record.text, true));
        record.widget = text;
        return;
    }
    auto* line = new LineEditWidget(parent);
    line->setFrame((record.style & WS_BORDER) || (record.exStyle & WS_EX_CLIENTEDGE));
    line->setReadOnly(record.style & ES_READONLY);
    if (record.style & ES_PASSWORD)
        line->setEchoMode(QLineEdit::Password);
    line->setText(ToQt(record.text));
    // setText leaves the caret at the end, while a new control starts with it at the front.
    line->setCursorPosition(0);
    record.widget = line;
}

}  // namespace

void RegisterEditClass() {
    RegisterWindowClass("EDIT", &EditProc, &MakeEdit);
}

}  // namespace vl::mfc::detail
