// The read window of plain mail and reports.
#include "read_window.h"

#include "mailclient_resources.h"

namespace vl::mailclient {

namespace {

// Edit controls break lines at CR LF; message bodies carry bare line feeds.
std::string WithCrLf(const std::string& text) {
    std::string out;
    for (char c : text) {
        if (c == '\n' && (out.empty() || out.back() != '\r'))
            out += '\r';
        out += c;
    }
    return out;
}

}  // namespace

CReadWindow::CReadWindow(const MessageContent& content, CWnd* parent)
    : CDialog(IDD_READ, parent), m_content(content) {}

BOOL CReadWindow::OnInitDialog() {
    CDialog::OnInitDialog();
    SetWindowText(
        (m_content.subject.empty() ? std::string("(no subject)") : m_content.subject).c_str());
    SetDlgItemText(IDC_FROM, m_content.sender.c_str());
    SetDlgItemText(IDC_TO, m_content.recipients.c_str());
    SetDlgItemText(IDC_SUBJECT, m_content.subject.c_str());
    SetDlgItemText(IDC_CLASS, m_content.messageClass.c_str());
    SetDlgItemText(IDC_BODY, WithCrLf(m_content.body).c_str());
    return TRUE;
}

}  // namespace vl::mailclient
