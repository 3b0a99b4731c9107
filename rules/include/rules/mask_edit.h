// An edit control that holds its text to an input mask: "#" takes a digit, "@" a letter or a
// blank, a backslash before either makes it a fixed character, and every other character of the
// mask is fixed. Owners set and read plain values; an empty input position reads as a blank.
#pragma once

#include "mfc/controls.h"

#include <string>
#include <string_view>
#include <vector>

class CMaskEdit : public CEdit {
public:
    CMaskEdit();
    ~CMaskEdit() override;

    // Sets the mask (an empty one makes this a plain edit again) and resets the text; called
    // after subclassing and before the value is set.
    void SetMask(LPCSTR lpszMask);

    afx_msg void OnChar(UINT nChar, UINT nRepCnt, UINT nFlags);
    afx_msg void OnKeyDown(UINT nChar, UINT nRepCnt, UINT nFlags);
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

protected:
    DECLARE_MESSAGE_MAP()

private:
    enum class Kind { kDigit, kLetter, kLiteral, kStatic };

    int Length() const { return static_cast<int>(m_template.size()); }
    Kind KindAt(int position) const;
    bool IsInput(int position) const;
    bool Accepts(int position, UINT ch) const;
    // What a position shows when nothing was entered: "_" or its fixed character.
    char Empty(int position) const;
    void ReadSelection();
    void SetCaret(int position);
    void Rewrite(int position);
    // Puts the input and literal positions of the selection (and its statics, which keep their
    // character) back to empty, one by one; caret at the selection start.
    void EmptySelection(bool staticsToo);
    // Delete and WM_CLEAR with the selection start inside the template.
    void DeleteAtSelection();
    std::string Fit(std::string_view source, int from, int to) const;
    std::string OwnText();
    void SetOwnText(const std::string& text);
    LRESULT OnGetText(WPARAM size, LPSTR buffer);
    void OnCut();
    void OnPaste();

    std::string m_template;
    std::vector<BYTE> m_literal;
    bool m_maskActive = false;
    bool m_busy = false;
    int m_selStart = 0;
    int m_selEnd = 0;
};
