// The read window: a plain message or a report as the client shows it itself.
#pragma once

#include "mail_store.h"

#include <mfc/dialog.h>

namespace vl::mailclient {

class CReadWindow : public CDialog {
public:
    CReadWindow(const MessageContent& content, CWnd* parent);
    BOOL OnInitDialog() override;

private:
    MessageContent m_content;
};

}  // namespace vl::mailclient
