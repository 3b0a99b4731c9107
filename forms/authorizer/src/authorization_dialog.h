// The authorization dialog: the requested changes, eight rows at a time, each with its accept
// box and its value; the comments dialog beside it.
#pragma once

#include <language/language_strings.h>
#include <mfc/controls.h>
#include <mfc/dialog.h>

#include <array>
#include <string>

namespace vl::forms {

class CAuthorizationForm;

class CCommentsDialog : public CDialog {
public:
    CCommentsDialog(const CLanguageStrings& texts, std::string comments, CWnd* parent);
    BOOL OnInitDialog() override;
    void OnOK() override;
    const std::string& GetComments() const { return m_comments; }

private:
    const CLanguageStrings& m_texts;
    std::string m_comments;
};

class CAuthorizationDialog : public CDialog {
public:
    static constexpr int kVisibleRows = 8;
    struct Row {
        int slot = -1;
        std::string value;
        std::string label;
        bool accepted = true;
    };

    CAuthorizationDialog();
    ~CAuthorizationDialog() override;

    // Makes the dialog hidden, and its waiting dialog shown.
    BOOL Create();
    BOOL OnInitDialog() override;
    // Lets ShowRequest go on: the program has made the dialog its main window.
    void SetReady();
    // Fills the rows from the form's request and shows the dialog; 1 when it shows a row.
    int ShowRequest(CAuthorizationForm& form);

    CLanguageStrings& GetTexts() { return m_texts; }
    int GetRowCount() const { return m_rowCount; }
    const Row& GetRow(int index) const { return m_rows[index]; }
    CDialog& GetWaitingDialog() { return m_waiting; }

    // OK copies the rows into the form and sends the answer; Cancel shuts the form down.
    void OnOK() override;
    void OnCancel() override;

protected:
    afx_msg void OnVScroll(UINT nSBCode, UINT nPos, CScrollBar* pScrollBar);
    afx_msg void OnAcceptClicked(UINT id);
    afx_msg void OnValueChanged(UINT id);
    afx_msg void OnRejectAll();
    afx_msg void OnComments();
    afx_msg void OnHelp();
    afx_msg void OnClose();
    DECLARE_MESSAGE_MAP()

private:
    // Moves the view as the scroll code says and draws the eight rows from there.
    void Scroll(UINT code, int position);
    int ScrollPosition();
    // The row table index that control row r (0 to 7) shows now, or -1.
    int RowOfControl(int controlRow);

    CDialog m_waiting;
    HANDLE m_ready = nullptr;
    CAuthorizationForm* m_form = nullptr;
    std::array<Row, 30> m_rows{};
    int m_rowCount = 0;
    CLanguageStrings m_texts;
};

// What a manager or direct-reports value shows: the text after the count's directory names;
// a value without ";" whole.
std::string ListValueDisplayText(const std::string& value);

}  // namespace vl::forms
