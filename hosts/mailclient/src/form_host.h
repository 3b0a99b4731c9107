// How the mail client shows messages of a custom class in their forms: it resolves the class
// through the form manager, starts the form, gives it a message site and a view context, and
// hears from it through a view advise sink. The forms run in programs of their own; the site
// serves their calls back (the session, a new message, deleting and submitting the message).
#pragma once

#include "mail_store.h"

#include <com/ptr.h>
#include <mapi/form_interfaces.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace vl::mailclient {

// Opens the form manager of a session; tests give one of their own.
using FormManagerOpener = std::function<HRESULT(IMAPISession*, LPMAPIFORMMGR*)>;

class FormHost {
public:
    // changed runs on the client's thread when a form submitted, deleted or closed a message,
    // so the client shows its folders as they now are.
    FormHost(MailStore& store, std::function<void()> changed,
             FormManagerOpener opener = MAPIOpenFormMgr);

    // The form of the message's class, with the message loaded and shown. S_FALSE when no
    // form is published for the class (the client shows the message itself). A form that
    // refuses the message, or fails later, is shut down and the code returned; refused tells
    // whether it was the form's own refusal (which the form explains to the user itself).
    HRESULT OpenInForm(HWND parent, IMAPIFolder* folder, IMessage* message,
                       const std::string& messageClass, bool* refused = nullptr);
    // A new message of the class, composed in its form from the organization forms library.
    // A form that fails once started is shut down, so that its program ends.
    HRESULT ComposeInForm(HWND parent, const std::string& messageClass);

    // Whether a form shown by this host is still open: it has not reported its shutdown and
    // its program still answers.
    bool FormsOpen();

private:
    // The form the manager creates for the class, as its two interfaces.
    HRESULT CreateForm(IMAPIFormMgr* manager, HWND parent, ULONG flags, IMAPIFormInfo* info,
                       vl::com::Ptr<IPersistMessage>& persist, vl::com::Ptr<IMAPIForm>& form);
    // Listens to the form and counts it as open until it reports its shutdown.
    void Track(IMAPIForm* form);
    // A form that cannot go on has no more use: its program ends once it is shut down.
    HRESULT ShutDown(IMAPIForm* form, HRESULT failure);

    MailStore& m_store;
    std::function<void()> m_changed;
    FormManagerOpener m_opener;
    std::size_t m_formsStarted = 0;
    struct OpenForm;
    std::vector<std::shared_ptr<OpenForm>> m_open;
};

// The message site of one message shown in a form: kept by the form, called back from it.
vl::com::Ptr<IMAPIMessageSite> NewMessageSite(MailStore& store, IMAPIFolder* folder,
                                              IMessage* message, std::function<void()> changed);
vl::com::Ptr<IMAPIViewContext> NewViewContext();

}  // namespace vl::mailclient
