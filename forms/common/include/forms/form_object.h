// The machinery that every form object has: its interfaces, its reference count, the view advise
// sinks, the message, site and session it holds and its shutdown. Each form adds its own opening
// (InitNew, Load), its verb and what it sends.
#pragma once

#include <com/ptr.h>
#include <forms/view_advise_sinks.h>
#include <mapi/form_interfaces.h>
#include <mapi/mapi.h>
#include <mfc/message_box.h>

#include <atomic>
#include <string>

namespace vl::forms {

// Every message box of a form program has the application's name as its caption.
inline void ShowFormError(const std::string& text) {
    AfxMessageBox(text.c_str(), MB_ICONSTOP);
}

// App is the form program's application object: the form ends its dialog's loop on shutdown.
template <class App>
class FormObject : public IPersistMessage, public IMAPIForm {
public:
    // IUnknown: IUnknown and IMAPIForm answer with the secondary interface.
    HRESULT QueryInterface(REFIID iid, void** object) override {
        if (!object)
            return E_POINTER;
        if (iid == IID_IPersistMessage) {
            *object = static_cast<IPersistMessage*>(this);
        } else if (iid == IID_IUnknown || iid == IID_IMAPIForm) {
            *object = static_cast<IMAPIForm*>(this);
        } else {
            *object = nullptr;
            return E_NOINTERFACE;
        }
        AddRef();
        return S_OK;
    }
    ULONG AddRef() override { return ++m_references; }
    ULONG Release() override {
        ULONG left = --m_references;
        if (left == 0) {
            delete this;
            return 0;
        }
        if (m_programReferences != 0 && left == m_programReferences && !m_shutDown)
            ShutdownForm(0);
        return left;
    }
    HRESULT GetLastError(HRESULT, ULONG, LPMAPIERROR* lppMAPIError) override {
        if (lppMAPIError)
            *lppMAPIError = nullptr;
        return S_OK;
    }

    // IPersistMessage: a form never holds unsaved changes.
    HRESULT GetClassID(LPCLSID lpClassID) override {
        if (lpClassID)
            *lpClassID = m_classId;
        return S_OK;
    }
    HRESULT IsDirty() override { return S_FALSE; }
    HRESULT Save(LPMESSAGE, ULONG) override { return S_OK; }
    HRESULT SaveCompleted(LPMESSAGE) override { return S_OK; }
    HRESULT HandsOffMessage() override { return S_OK; }

    // IMAPIForm.
    HRESULT SetViewContext(LPMAPIVIEWCONTEXT) override { return S_OK; }
    HRESULT GetViewContext(LPMAPIVIEWCONTEXT* ppViewContext) override {
        if (ppViewContext)
            *ppViewContext = nullptr;
        return S_OK;
    }
    // Ends the program's dialog loop: each form instantiates it where its App is complete.
    HRESULT ShutdownForm(ULONG ulSaveOptions) override;
    HRESULT Advise(LPMAPIVIEWADVISESINK pAdvise, ULONG_PTR* pulConnection) override {
        return m_sinks.Advise(pAdvise, pulConnection);
    }
    HRESULT Unadvise(ULONG_PTR ulConnection) override { return m_sinks.Unadvise(ulConnection); }

    HWND GetHostWindow() const { return m_host; }

    // Counts the references held so far as the program's own (its application and class
    // object): once only these are left, no client can reach the form any more (a client that
    // ended, or dropped the form without shutting it down), and the form shuts down.
    void KeepProgramReferences() { m_programReferences = m_references.load(); }

protected:
    FormObject(App& app, const CLSID& classId) : m_app(app), m_classId(classId) {}
    virtual ~FormObject() = default;

    // Keeps the first site and message it is given and opens their session; the failure (after
    // its box) when there is no session.
    HRESULT OpenSession(LPMAPIMESSAGESITE pMessageSite, LPMESSAGE pMessage) {
        if (!m_site)
            m_site = com::Ptr<IMAPIMessageSite>::Share(pMessageSite);
        if (!m_message)
            m_message = com::Ptr<IMessage>::Share(pMessage);
        HRESULT hr = S_OK;
        if (!m_session) {
            hr = m_site ? m_site->GetSession(m_session.Out()) : E_INVALIDARG;
            if (FAILED(hr))
                ShowFormError("Could not access your MAPI session.");
        }
        return hr;
    }

    App& m_app;
    ViewAdviseSinks m_sinks;
    com::Ptr<IMAPIMessageSite> m_site;
    com::Ptr<IMessage> m_message;
    com::Ptr<IMAPISession> m_session;
    HWND m_host = nullptr;

private:
    std::atomic<ULONG> m_references{1};
    ULONG m_programReferences = 0;
    bool m_shutDown = false;
    CLSID m_classId;
};

template <class App>
HRESULT FormObject<App>::ShutdownForm(ULONG) {
    m_shutDown = true;
    m_sinks.NotifyShutdown();
    m_message.Reset();
    m_site.Reset();
    m_session.Reset();
    m_app.EndForm();
    return S_OK;
}

}  // namespace vl::forms
