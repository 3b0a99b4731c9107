// The client side of a shown form: its message site, view context and view advise sink, and
// the sequences that open a received message in its form and compose a new one.
#include "form_host.h"

#include "form_scripts.h"

#include <com/class_factory.h>
#include <com/ref_counted.h>
#include <mapi/error_info.h>
#include <mapi/memory.h>
#include <mapi/property_tags.h>

namespace vl::mailclient {

using vl::com::Ptr;

namespace {

// Holds no state but its own last error, so nothing ties it to one message or window and each form
// simply gets a new one.
class ViewContext : public vl::com::RefCounted<IMAPIViewContext> {
public:
    HRESULT GetLastError(HRESULT hResult, ULONG ulFlags, LPMAPIERROR* lppMAPIError) override {
        return m_error.Get(hResult, ulFlags, lppMAPIError);
    }

private:
    vl::mapi::ErrorInfo m_error{"View context"};
};

// Tells the client of the form's submission and shutdown; the shutdown also ends the form's
// claim on the client's program.
class ViewAdviseSink : public vl::com::RefCounted<IMAPIViewAdviseSink> {
public:
    explicit ViewAdviseSink(std::function<void()> changed) : m_changed(std::move(changed)) {}
    HRESULT OnShutdown() override {
        // Set before the client is told, so that a client which asks FormsOpen from within that
        // call already finds the form closed.
        m_shut = true;
        return Report();
    }
    bool Shut() const { return m_shut; }
    HRESULT OnNewMessage() override { return S_OK; }
    // A submission is reported too, but does not set the flag: the form counts as open until it
    // shuts down.
    HRESULT OnSubmitted() override { return Report(); }

private:
    // The function may be empty, and calling an empty one would throw.
    HRESULT Report() {
        if (m_changed)
            m_changed();
        return S_OK;
    }
    std::function<void()> m_changed;
    bool m_shut = false;
};

// Binds one message to its folder for a form. A successful deletion or submission drops the
// message, and from then on both calls fail with MAPI_E_INVALID_PARAMETER, so a message cannot be
// submitted twice through one site.
class MessageSite : public vl::com::RefCounted<IMAPIMessageSite> {
public:
    MessageSite(MailStore& store, IMAPIFolder* folder, IMessage* message,
                std::function<void()> changed)
        : m_store(store),
          m_folder(Ptr<IMAPIFolder>::Share(folder)),
          m_message(Ptr<IMessage>::Share(message)),
          m_changed(std::move(changed)) {}

    HRESULT GetLastError(HRESULT hResult, ULONG ulFlags, LPMAPIERROR* lppMAPIError) override {
        return m_error.Get(hResult, ulFlags, lppMAPIError);
    }

    HRESULT GetSession(LPMAPISESSION* ppSession) override {
        if (!ppSession)
            return m_error.Fail(MAPI_E_INVALID_PARAMETER, "No place for the session was given.");
        *ppSession = Ptr<IMAPISession>::Share(m_store.Session()).Detach();
        return S_OK;
    }

    // Creates the message first and fills in the three results only when nothing can fail any
    // more, so they are null after a failure. The new site gets the same store and callback as
    // this one, so what happens to the new message is reported to the client as well.
    HRESULT NewMessage(ULONG fComposeInFolder, LPMAPIFOLDER pFolderFocus, LPPERSISTMESSAGE,
                       LPMESSAGE* ppMessage, LPMAPIMESSAGESITE* ppMessageSite,
                       LPMAPIVIEWCONTEXT* ppViewContext) override {
        if (!ppMessage || !ppMessageSite || !ppViewContext)
            return m_error.Fail(MAPI_E_INVALID_PARAMETER, "No place for the results was given.");
        *ppMessage = nullptr;
        *ppMessageSite = nullptr;
        *ppViewContext = nullptr;
        // A message composed outside a folder waits in the Outbox until it is submitted.
        Ptr<IMAPIFolder> folder =
            Ptr<IMAPIFolder>::Share(fComposeInFolder ? pFolderFocus : nullptr);
        HRESULT result = S_OK;
        // Reached without a folder only when the form asked for none or named none.
        if (!folder && FAILED(result = m_store.OpenFolder(m_store.OutboxId(), folder)))
            return m_error.Fail(result, "The Outbox could not be opened.");
        Ptr<IMessage> message;
        if (FAILED(result = folder->CreateMessage(nullptr, 0, message.Out())))
            return m_error.Fail(result, "The new message could not be created.");
        *ppMessageSite = NewMessageSite(m_store, folder.Get(), message.Get(), m_changed).Detach();
        *ppViewContext = NewViewContext().Detach();
        *ppMessage = message.Detach();
        return S_OK;
    }

    HRESULT DeleteMessage(LPMAPIVIEWCONTEXT, LPCRECT) override {
        if (!m_message)
            return m_error.Fail(MAPI_E_INVALID_PARAMETER, "The site has no message.");
        // The macro makes a structure laid out like SPropTagArray with room for one tag, hence the
        // cast at the call.
        SizedSPropTagArray(1, tags) = {1, {PR_ENTRYID}};
        ULONG count = 0;
        LPSPropValue values = nullptr;
        HRESULT result =
            m_message->GetProps(reinterpret_cast<LPSPropTagArray>(&tags), 0, &count, &values);
        // A message never saved has no entry identifier and nothing in the store to delete.
        if (SUCCEEDED(result) && count == 1 && values[0].ulPropTag == PR_ENTRYID) {
            // For a property it lacks, GetProps still succeeds but returns a tag of the error
            // type, so the comparison above is what proves the identifier is real. The list points
            // into values, which therefore may be freed only after the deletion.
            ENTRYLIST list{1, &values[0].Value.bin};
            result = m_folder->DeleteMessages(&list, 0, nullptr, 0);
        } else if (SUCCEEDED(result)) {
            // Replaces the warning that GetProps gives for a missing property, so the form sees
            // plain success.
            result = S_OK;
        }
        MAPIFreeBuffer(values);
        if (FAILED(result))
            return m_error.Fail(result, "The message could not be deleted.");
        m_message.Reset();
        if (m_changed)
            m_changed();
        return S_OK;
    }

    // Submission saves the message; one the form marked delete-after-submit leaves no copy.
    HRESULT SubmitMessage(ULONG ulFlags) override {
        if (!m_message)
            return m_error.Fail(MAPI_E_INVALID_PARAMETER, "The site has no message.");
        // After a failure the message is kept, so the form can try again through the same site.
        HRESULT result = m_message->SubmitMessage(ulFlags);
        if (FAILED(result))
            return m_error.Fail(result, "The message could not be submitted.");
        m_message.Reset();
        if (m_changed)
            m_changed();
        return S_OK;
    }

private:
    MailStore& m_store;
    Ptr<IMAPIFolder> m_folder;
    Ptr<IMessage> m_message;
    std::function<void()> m_changed;
    vl::mapi::ErrorInfo m_error{"Message site"};
};

}  // namespace

// The class is hidden in this file; the extensions' callback and both sequences below get their
// sites through this function.
Ptr<IMAPIMessageSite> NewMessageSite(MailStore& store, IMAPIFolder* folder, IMessage* message,
                                     std::function<void()> changed) {
    return Ptr<IMAPIMessageSite>(new MessageSite(store, folder, message, std::move(changed)));
}

Ptr<IMAPIViewContext> NewViewContext() {
    return Ptr<IMAPIViewContext>(new ViewContext);
}

// The sink is kept beside the form so that its flag can still be read after the form has let go of
// its own reference.
struct FormHost::OpenForm {
    Ptr<IMAPIForm> form;
    Ptr<ViewAdviseSink> sink;
};

// A form ends in one of two ways: it reports its shutdown to the sink, or its program vanishes and
// the call to it fails as disconnected. Another error from that call leaves the form in the list.
bool FormHost::FormsOpen() {
    std::erase_if(m_open, [](const std::shared_ptr<OpenForm>& open) {
        if (open->sink->Shut())
            return true;
        Ptr<IMAPIViewContext> view;
        return open->form->GetViewContext(view.Out()) == RPC_E_DISCONNECTED;
    });
    return !m_open.empty();
}

namespace {

// Forms show themselves when they get their message, and a form's program ends as soon as its
// user closes it: a form closed that quickly is gone before these two calls, and was shown.
HRESULT Show(IMAPIForm* form, IMAPIViewContext* view, HWND parent) {
    HRESULT result = form->SetViewContext(view);
    if (SUCCEEDED(result))
        result = form->DoVerb(EXCHIVERB_OPEN, view, reinterpret_cast<ULONG_PTR>(parent), nullptr);
    return result == RPC_E_DISCONNECTED ? S_OK : result;
}

}  // namespace

FormHost::FormHost(MailStore& store, std::function<void()> changed, FormManagerOpener opener)
    : m_store(store), m_changed(std::move(changed)), m_opener(std::move(opener)) {}

// Returns S_FALSE when no form is found for the class, which is different from a failure. The
// optional refused flag becomes true only when the form was started but would not load the
// message.
HRESULT FormHost::OpenInForm(HWND parent, IMAPIFolder* folder, IMessage* message,
                             const std::string& messageClass, bool* refused) {
    if (refused)
        *refused = false;
    Ptr<IMAPIFormMgr> manager;
    HRESULT result = m_opener(m_store.Session(), manager.Out());
    if (FAILED(result))
        return result;
    Ptr<IMAPIFormInfo> info;
    // Without the exact-match flag a form of a parent class will do: a message of class
    // IPM.Note.Sample may open in the form of IPM.Note.
    result = manager->ResolveMessageClass(messageClass.c_str(), 0, folder, info.Out());
    if (result == MAPI_E_NOT_FOUND)
        return S_FALSE;
    if (FAILED(result))
        return result;
    Ptr<IPersistMessage> persist;
    Ptr<IMAPIForm> form;
    if (FAILED(result = CreateForm(manager.Get(), parent, 0, info.Get(), persist, form)))
        return result;
    auto shutDown = [&](HRESULT failure) { return ShutDown(form.Get(), failure); };
    // Tracked before it gets the message, since a form may show itself and be closed during Load;
    // the sink has to be connected by then to hear of it.
    Track(form.Get());
    Ptr<IMAPIMessageSite> site = NewMessageSite(m_store, folder, message, m_changed);
    Ptr<IMAPIViewContext> view = NewViewContext();
    SizedSPropTagArray(1, tags) = {1, {PR_MESSAGE_FLAGS}};
    ULONG count = 0;
    LPSPropValue values = nullptr;
    // Stays 0 when the flags cannot be read; the message is opened all the same.
    ULONG messageFlags = 0;
    if (SUCCEEDED(
            message->GetProps(reinterpret_cast<LPSPropTagArray>(&tags), 0, &count, &values)) &&
        count == 1 && values[0].ulPropTag == PR_MESSAGE_FLAGS)
        messageFlags = static_cast<ULONG>(values[0].Value.l);
    MAPIFreeBuffer(values);
    if (FAILED(result = persist->Load(site.Get(), message, 0, messageFlags))) {
        if (refused)
            *refused = true;
        // ShutDown hands back the failure it is given, so the caller sees the reason and not the
        // result of closing the form.
        return shutDown(result);
    }
    if (FAILED(result = Show(form.Get(), view.Get(), parent)))
        return shutDown(result);
    return result;
}

// Starts the form and fetches both interfaces the sequences need: one to hand over the message and
// one to drive the form. The second is asked of the first, so both belong to the same form.
HRESULT FormHost::CreateForm(IMAPIFormMgr* manager, HWND parent, ULONG flags, IMAPIFormInfo* info,
                             Ptr<IPersistMessage>& persist, Ptr<IMAPIForm>& form) {
    // Handed on before the form is started, so that it is in place when the form runs. The count
    // rises even when the start fails, so each attempt uses its own number.
    HandOnFormScript(m_formsStarted++);
    HRESULT result =
        manager->CreateForm(reinterpret_cast<ULONG_PTR>(parent), flags, info, IID_IPersistMessage,
                            reinterpret_cast<LPVOID*>(persist.Out()));
    if (FAILED(result))
        return result;
    return persist->QueryInterface(IID_IMAPIForm, reinterpret_cast<void**>(form.Out()));
}

// Connects a sink to the form and lists the two together, which is what FormsOpen goes by.
void FormHost::Track(IMAPIForm* form) {
    Ptr<ViewAdviseSink> sink(new ViewAdviseSink(m_changed));
    ULONG_PTR connection = 0;
    form->Advise(sink.Get(), &connection);
    m_open.push_back(std::make_shared<OpenForm>(OpenForm{Ptr<IMAPIForm>::Share(form), sink}));
}

// Closes the form without saving and removes its entry. ComposeInForm may fail before the form is
// tracked; then no entry matches and the list stays as it is.
HRESULT FormHost::ShutDown(IMAPIForm* form, HRESULT failure) {
    form->ShutdownForm(SAVEOPTS_NOSAVE);
    std::erase_if(m_open, [&](const auto& open) { return open->form.Get() == form; });
    return failure;
}

// Starts the form, creates a message of the wanted class in the Outbox and gives it to the form as
// new. Once the form exists, each failure goes through ShutDown, so no form is left running
// without a message.
HRESULT FormHost::ComposeInForm(HWND parent, const std::string& messageClass) {
    Ptr<IMAPIFormMgr> manager;
    HRESULT result = m_opener(m_store.Session(), manager.Out());
    if (FAILED(result))
        return result;
    Ptr<IMAPIFormInfo> info;
    // Here the match must be exact: a parent's form would compose a message of a class it was not
    // made for. A class without a form is a failure, not S_FALSE as in OpenInForm.
    if (FAILED(result = manager->ResolveMessageClass(messageClass.c_str(), MAPIFORM_EXACTMATCH,
                                                     nullptr, info.Out())))
        return result;
    Ptr<IPersistMessage> persist;
    Ptr<IMAPIForm> form;
    if (FAILED(result = CreateForm(manager.Get(), parent, MAPI_DIALOG, info.Get(), persist, form)))
        return result;
    auto shutDown = [&](HRESULT failure) { return ShutDown(form.Get(), failure); };
    // The form learns its host window before it is given the message, as the forms expect.
    if (FAILED(result = form->DoVerb(EXCHIVERB_OPEN, nullptr, reinterpret_cast<ULONG_PTR>(parent),
                                     nullptr)))
        return shutDown(result);
    Ptr<IMAPIFolder> outbox;
    if (FAILED(result = m_store.OpenFolder(m_store.OutboxId(), outbox)))
        return shutDown(result);
    Ptr<IMessage> message;
    if (FAILED(result = outbox->CreateMessage(nullptr, 0, message.Out())))
        return shutDown(result);
    // The class is set before InitNew, so the form already finds it on the message it is given.
    // SetProps only reads the string, which is why the const may be cast away.
    SPropValue classValue{};
    classValue.ulPropTag = PR_MESSAGE_CLASS;
    classValue.Value.lpszA = const_cast<LPSTR>(messageClass.c_str());
    if (FAILED(result = message->SetProps(1, &classValue, nullptr)))
        return shutDown(result);
    // From here on the form may show itself and be closed by its user, so the sink is connected
    // before InitNew.
    Track(form.Get());
    Ptr<IMAPIMessageSite> site = NewMessageSite(m_store, outbox.Get(), message.Get(), m_changed);
    Ptr<IMAPIViewContext> view = NewViewContext();
    if (FAILED(result = persist->InitNew(site.Get(), message.Get())))
        return shutDown(result);
    // The open verb is sent a second time, now with the view context set and the message in place.
    if (FAILED(result = Show(form.Get(), view.Get(), parent)))
        return shutDown(result);
    return result;
}

}  // namespace vl::mailclient
