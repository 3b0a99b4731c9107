// The logon with the messaging system's profile choice, and the end of the session with what was
// made on it.
#include "library/mailbox.h"

#include "library/error_text.h"

#include <mapi/mapi.h>
#include <mfc/window_api.h>

namespace vl::library {

namespace {

constexpr ULONG kLogonFlags = MAPI_LOGON_UI | MAPI_ALLOW_OTHERS | MAPI_EXTENDED | MAPI_NO_MAIL;

}  // namespace

IMPLEMENT_SERIAL(CMailbox, CUserData, 1)

CMailbox::CMailbox() {
    m_monitor.m_handler = &m_handler;
}

CMailbox::~CMailbox() {
    Logoff();
}

bool CMailbox::Logon(HWND parent, bool& cancelled) {
    if (!parent || !IsWindow(parent)) {
        m_errorText = "An attempt to logon to a profile was made without a valid parent window.\n" +
                      SupportContactText();
        return false;
    }
    IMAPISession* session = nullptr;
    HRESULT result =
        MAPILogonEx(reinterpret_cast<ULONG_PTR>(parent), nullptr, nullptr, kLogonFlags, &session);
    if (FAILED(result)) {
        m_errorText = "Could not logon to a MAPI session.\n" + MapiErrorText(result);
        cancelled = result == MAPI_E_USER_CANCEL;
        return false;
    }
    Logoff();
    m_session = session;
    m_ownsSession = true;
    return true;
}

void CMailbox::SetSession(IMAPISession* session) {
    if (session == m_session)
        return;
    if (session)
        session->AddRef();
    Logoff();
    m_session = session;
    m_ownsSession = false;
}

void CMailbox::Logoff() {
    // The watches end first: once the kit's destroy returns, no callback of theirs runs any more.
    for (const AdviseRegistration& registration : m_adviseRegistrations) {
        if (!registration.advise)
            continue;
        // Logoff reports nothing: a name that was never registered leaves nothing to undo, and
        // the kit refuses the destroy only on the object's own poll thread, where a callback
        // must not log off.
        (void)edk::UnregisterSectionCallback(registration.advise, registration.name.c_str());
        (void)edk::DestroyConfigNotification(registration.advise);
    }
    m_adviseRegistrations.clear();
    m_monitor.ReleaseInbox();
    m_addressBook.Close();
    if (!m_session)
        return;
    if (m_ownsSession)
        m_session->Logoff(0, 0, 0);
    m_session->Release();
    m_session = nullptr;
    m_ownsSession = false;
}

bool CMailbox::HandleMessage(IMessage*, bool& deleteIt, const std::string&, CPropertySet&) {
    deleteIt = true;
    return true;
}

}  // namespace vl::library
