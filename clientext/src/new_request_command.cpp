// The new request command: the user's site from his address, the form of that site through
// the form manager, a new message of the client for it, and the time of the verification.
#include "new_request_command.h"

#include "user_address.h"
#include "verification_reminder.h"

#include <com/class_factory.h>
#include <library/error_text.h>
#include <mapi/form_interfaces.h>
#include <mapi/form_manager.h>
#include <mapi/memory.h>
#include <mapi/property_tags.h>
#include <mapi/property_value.h>
#include <mfc/message_box.h>

#include <string>

namespace vl::clientext {

namespace {

// One reference of an interface, given up at the end of the command.
template <typename T>
struct Held {
    T* p = nullptr;
    Held() = default;
    Held(const Held&) = delete;
    Held& operator=(const Held&) = delete;
    ~Held() {
        if (p)
            p->Release();
    }
};

// The messaging text of a code, without the code that the shared text adds after it.
std::string CodeText(HRESULT code) {
    std::string text = library::MapiErrorText(code);
    std::size_t suffix = text.rfind(" (");
    if (suffix != std::string::npos)
        text.erase(suffix);
    return text;
}

class Command {
public:
    Command(LPEXCHEXTCALLBACK callback, FormManagerOpener openFormManager)
        : m_callback(callback), m_openFormManager(openFormManager) {}
    HRESULT Run();

private:
    // Shows the step's text (with the code's text for a failed request) and gives the result.
    HRESULT Fail(const char* text, HRESULT code);

    LPEXCHEXTCALLBACK m_callback;
    FormManagerOpener m_openFormManager;
    HWND m_window = nullptr;
    // In the order they are given up.
    Held<IMAPIFormMgr> m_formManager;
    Held<IMAPIFormInfo> m_formInfo;
    Held<IPersistMessage> m_persist;
    Held<IMAPIForm> m_form;
    Held<IMAPISession> m_session;
    Held<IMessage> m_message;
    Held<IMAPIViewContext> m_viewContext;
    Held<IMAPIMessageSite> m_site;
};

HRESULT Command::Fail(const char* text, HRESULT code) {
    std::string message = text;
    if (FAILED(code))
        message += "\n" + CodeText(code);
    MessageBox(m_window, message.c_str(), kCommandCaption, MB_ICONSTOP | MB_OK);
    return FAILED(code) ? code : E_FAIL;
}

HRESULT Command::Run() {
    if (FAILED(m_callback->GetWindow(&m_window)))
        m_window = nullptr;
    HRESULT hr = m_callback->GetSession(&m_session.p, nullptr);
    if (FAILED(hr) || !m_session.p)
        return Fail("Could not reference your current MAPI session.", hr);

    UserAddress user = ReadUserAddress(m_session.p);
    if (FAILED(user.result)) {
        switch (user.failedStep) {
            case AddressStep::Identity:
                return Fail("Could not query your identity.", user.result);
            case AddressStep::Entry:
                return Fail("Could not open your user entry.", user.result);
            default:
                return Fail("Could not retrieve your user properties.", user.result);
        }
    }
    if (user.address.empty())
        return Fail("Could not locate your information.", S_OK);
    std::optional<std::string> site = SiteOfAddress(user.address);
    if (!site)
        return Fail("Could not locate your information.", S_OK);
    std::string messageClass = "IPM.VLUForm" + *site;
    if (messageClass.size() > 511)
        return Fail("Could not locate your information.", S_OK);

    hr = m_openFormManager(m_session.p, &m_formManager.p);
    if (FAILED(hr))
        return Fail("Could not access the form manager.", hr);
    hr = m_formManager.p->ResolveMessageClass(messageClass.c_str(), MAPIFORM_EXACTMATCH, nullptr,
                                              &m_formInfo.p);
    if (FAILED(hr))
        return Fail("Could not locate this form in the organization forms folder.", hr);
    hr = m_formManager.p->CreateForm(reinterpret_cast<ULONG_PTR>(m_window), MAPI_DIALOG,
                                     m_formInfo.p, IID_IPersistMessage,
                                     reinterpret_cast<void**>(&m_persist.p));
    if (FAILED(hr))
        return Fail("Could not create a new form.", hr);
    hr = m_persist.p->QueryInterface(IID_IMAPIForm, reinterpret_cast<void**>(&m_form.p));
    if (FAILED(hr))
        return Fail("Could not obtain an interface for a new form.", hr);
    hr = m_form.p->DoVerb(EXCHIVERB_OPEN, nullptr, reinterpret_cast<ULONG_PTR>(m_window), nullptr);
    if (FAILED(hr))
        return Fail("Could not initialize the new form.", hr);

    for (int attempt = 0; attempt < 2; ++attempt) {
        hr = m_callback->GetNewMessageSite(FALSE, nullptr, m_persist.p, &m_message.p, &m_site.p,
                                           &m_viewContext.p, 0);
        if (hr != E_INVALIDARG)
            break;
    }
    if (FAILED(hr) || !m_message.p || !m_site.p)
        return Fail("Could not obtain a message site to create a new form.", hr);

    SPropValue classValue{};
    classValue.ulPropTag = PR_MESSAGE_CLASS;
    classValue.Value.lpszA = messageClass.data();
    hr = m_message.p->SetProps(1, &classValue, nullptr);
    if (FAILED(hr))
        return Fail("Could not set the properties of the new form.", hr);
    hr = m_persist.p->InitNew(m_site.p, m_message.p);
    if (FAILED(hr))
        return Fail("Could not associate a new message with this form.", hr);
    // The form shows itself in InitNew, and its program ends as soon as its user closes it:
    // a form closed that quickly is gone when the last two calls arrive. It was shown, so that
    // is no failure to show it.
    hr = m_form.p->SetViewContext(m_viewContext.p);
    if (hr != RPC_E_DISCONNECTED) {
        if (FAILED(hr))
            return Fail("Could not display a new form.", hr);
        hr = m_form.p->DoVerb(EXCHIVERB_OPEN, nullptr, reinterpret_cast<ULONG_PTR>(m_window),
                              nullptr);
    }
    if (hr == RPC_E_DISCONNECTED)
        hr = S_OK;
    if (FAILED(hr))
        return Fail("Could not display a new form.", hr);

    RecordVerification(user.address);
    return hr;
}

}  // namespace

HRESULT RunNewRequestCommand(LPEXCHEXTCALLBACK callback, FormManagerOpener openFormManager) {
    Command command(callback, openFormManager);
    return command.Run();
}

}  // namespace vl::clientext
