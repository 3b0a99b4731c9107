// A form program for the tests of CreateForm, built as the product's forms are: a local server
// of one form class that registers its class object for a single use, makes no COM
// initialisation call and serves the client's calls on its main thread until ShutdownForm.
// InitNew takes the client's session, writes the request on the client's message and submits
// it through the site; Load answers with a new message from the site and deletes the old one.
// The form's class key may hold "Mode" = "exit-at-once" (end before registering).
#include "../../../com/tests/local_server.h"
#include "com/class_factory.h"
#include "com/ptr.h"
#include "com/ref_counted.h"
#include "com/remoting.h"
#include "mapi/address_book.h"
#include "mapi/form_interfaces.h"
#include "mapi/mapi.h"
#include "win32/errors.h"
#include "win32/registry.h"

#include <cstring>
#include <string>

namespace {

using vl::com::Ptr;

DEFINE_GUID(CLSID_TestForm, 0x3C7A52E1, 0x94B0, 0x4D2F, 0xA8, 0x16, 0x5E, 0x0B, 0x7D, 0x19, 0xC2,
            0x99);
constexpr const char* kClassKey = "CLSID\\{3C7A52E1-94B0-4D2F-A816-5E0B7D19C299}";

// ShutdownForm sets this and the predicate that main hands to ServeClassObject reads it, so a
// client's shutdown call is what lets the program end.
bool g_done = false;

// Reads the default value of the subkey called name under the class key, so "Mode" is a key of its
// own and not a named value. A key that cannot be opened gives an empty string, which main takes
// as the ordinary mode.
std::string ClassValue(const char* name) {
    std::string path = std::string(kClassKey) + "\\" + name;
    HKEY key = nullptr;
    if (RegOpenKeyEx(HKEY_CLASSES_ROOT, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS)
        return "";
    char value[256] = {};
    // One byte of the zeroed buffer is held back, so text of up to 255 bytes stays terminated even
    // if it was stored without its null.
    DWORD size = sizeof value - 1;
    RegQueryValueEx(key, nullptr, nullptr, nullptr, reinterpret_cast<LPBYTE>(value), &size);
    RegCloseKey(key);
    return value;
}

// The property borrows the characters of text for the length of the call. The cast is there
// because the MAPI union has no const string member, and text is not written to here.
HRESULT SetText(IMessage* message, ULONG tag, const std::string& text) {
    SPropValue value{};
    value.ulPropTag = tag;
    value.Value.lpszA = const_cast<LPSTR>(text.c_str());
    return message->SetProps(1, &value, nullptr);
}

// The display name of the session's user, read through the session as the forms do.
HRESULT UserName(IMAPISession* session, std::string& name) {
    ULONG size = 0;
    LPENTRYID id = nullptr;
    HRESULT hr = session->QueryIdentity(&size, &id);
    if (FAILED(hr))
        return hr;
    Ptr<IUnknown> entry;
    ULONG type = 0;
    hr = session->OpenEntry(size, id, nullptr, 0, &type, entry.Out());
    // Freed before the result is looked at, so the failure path and the success path both release
    // the identifier.
    MAPIFreeBuffer(id);
    if (FAILED(hr))
        return hr;
    Ptr<IMAPIProp> props;
    hr = entry->QueryInterface(IID_IMAPIProp, reinterpret_cast<void**>(props.Out()));
    if (FAILED(hr))
        return hr;
    SizedSPropTagArray(1, tags) = {1, {PR_DISPLAY_NAME}};
    ULONG count = 0;
    LPSPropValue values = nullptr;
    hr = props->GetProps(reinterpret_cast<LPSPropTagArray>(&tags), 0, &count, &values);
    // GetProps can succeed with a warning and put an error value in the slot of a property it
    // lacks. Comparing the tag keeps such a slot from being read as a string; name then stays as
    // the caller passed it and the result still counts as success.
    if (SUCCEEDED(hr) && count == 1 && values[0].ulPropTag == PR_DISPLAY_NAME)
        name = values[0].Value.lpszA;
    MAPIFreeBuffer(values);
    return hr;
}

// Adds the user himself as the To recipient, resolved by the address book.
HRESULT AddressToSelf(IMAPISession* session, IMessage* message, const std::string& name) {
    Ptr<IAddrBook> book;
    HRESULT hr = session->OpenAddressBook(0, nullptr, AB_NO_DIALOG, book.Out());
    if (FAILED(hr))
        return hr;
    LPADRLIST list = nullptr;
    // The list and the property array of its entry are two separate allocations, because
    // FreePadrlist frees the array of each entry and then the list itself.
    MAPIAllocateBuffer(CbNewADRLIST(1), reinterpret_cast<void**>(&list));
    list->cEntries = 1;
    list->aEntries[0].cValues = 2;
    MAPIAllocateBuffer(2 * sizeof(SPropValue),
                       reinterpret_cast<void**>(&list->aEntries[0].rgPropVals));
    // The entry carries a display name and a recipient type but no entry identifier, which is what
    // marks it as unresolved for ResolveName. The address book fills in the rest before the list
    // goes to the message.
    list->aEntries[0].rgPropVals[0].ulPropTag = PR_DISPLAY_NAME;
    // The string still belongs to the caller, so name has to stay alive until the list is freed.
    // Freeing the array does not touch it.
    list->aEntries[0].rgPropVals[0].Value.lpszA = const_cast<LPSTR>(name.c_str());
    list->aEntries[0].rgPropVals[1].ulPropTag = PR_RECIPIENT_TYPE;
    list->aEntries[0].rgPropVals[1].Value.l = MAPI_TO;
    hr = book->ResolveName(0, 0, nullptr, list);
    if (SUCCEEDED(hr))
        hr = message->ModifyRecipients(MODRECIP_ADD, list);
    FreePadrlist(list);
    return hr;
}

class Form : public vl::com::RefCounted<IPersistMessage, IMAPIForm> {
public:
    // IUnknown is answered through the IMAPIForm base each time, since the object has two
    // interface bases at different addresses and COM compares IUnknown pointers to tell whether
    // two objects are the same. Other identifiers go to the base class.
    HRESULT QueryInterface(REFIID iid, void** object) override {
        if (object && (iid == IID_IUnknown || iid == IID_IMAPIForm)) {
            *object = static_cast<IMAPIForm*>(this);
            AddRef();
            return S_OK;
        }
        return RefCounted::QueryInterface(iid, object);
    }
    // Success with a null error tells the caller that there is no further detail, so there is
    // nothing for it to free.
    HRESULT GetLastError(HRESULT, ULONG, LPMAPIERROR* error) override {
        *error = nullptr;
        return S_OK;
    }
    HRESULT GetClassID(LPCLSID clsid) override {
        if (clsid)
            *clsid = CLSID_TestForm;
        return S_OK;
    }
    // S_FALSE is the answer for a form with no unsaved changes.
    HRESULT IsDirty() override { return S_FALSE; }
    // The steps stop at the first failure and return its code, so the site is asked to submit only
    // a message that has its recipient, subject and body. The view's sink hears OnNewMessage once
    // the user's name is known and OnSubmitted only after the submission succeeded.
    HRESULT InitNew(LPMAPIMESSAGESITE site, LPMESSAGE message) override {
        m_site = Ptr<IMAPIMessageSite>::Share(site);
        m_message = Ptr<IMessage>::Share(message);
        HRESULT hr = m_site->GetSession(m_session.Out());
        if (FAILED(hr))
            return hr;
        std::string name;
        if (FAILED(hr = UserName(m_session.Get(), name)))
            return hr;
        Notify(&IMAPIViewAdviseSink::OnNewMessage);
        if (FAILED(hr = AddressToSelf(m_session.Get(), m_message.Get(), name)))
            return hr;
        // Asks for the request to be deleted once it has been sent, so that no sent copy is left
        // behind.
        SPropValue deleteAfter{};
        deleteAfter.ulPropTag = PR_DELETE_AFTER_SUBMIT;
        deleteAfter.Value.b = TRUE;
        if (FAILED(hr = m_message->SetProps(1, &deleteAfter, nullptr)))
            return hr;
        if (FAILED(hr = SetText(m_message.Get(), PR_SUBJECT, "Request from " + name)))
            return hr;
        // Shows the client which parent window DoVerb received: a parent of 4660 gives "host
        // window 4660", and 0 means that DoVerb had not been called before InitNew.
        if (FAILED(hr = SetText(m_message.Get(), PR_BODY, "host window " + std::to_string(m_host))))
            return hr;
        if (FAILED(hr = m_site->SubmitMessage(0)))
            return hr;
        Notify(&IMAPIViewAdviseSink::OnSubmitted);
        return S_OK;
    }
    HRESULT Load(LPMAPIMESSAGESITE site, LPMESSAGE message, ULONG, ULONG) override {
        m_site = Ptr<IMAPIMessageSite>::Share(site);
        m_message = Ptr<IMessage>::Share(message);
        // The site calls this form back while it makes the new message.
        Ptr<IMessage> answer;
        // The site and view context of the new message are received because the call returns them,
        // and are released when Load ends.
        Ptr<IMAPIMessageSite> answerSite;
        Ptr<IMAPIViewContext> context;
        HRESULT hr =
            m_site->NewMessage(FALSE, nullptr, this, answer.Out(), answerSite.Out(), context.Out());
        if (FAILED(hr))
            return hr;
        SizedSPropTagArray(1, tags) = {1, {PR_SUBJECT}};
        ULONG count = 0;
        LPSPropValue values = nullptr;
        hr = m_message->GetProps(reinterpret_cast<LPSPropTagArray>(&tags), 0, &count, &values);
        // A message without a subject is no failure here: the text falls back to empty, the answer
        // is titled "Answer to ", and the result of GetProps is overwritten by the next call.
        std::string subject =
            SUCCEEDED(hr) && values[0].ulPropTag == PR_SUBJECT ? values[0].Value.lpszA : "";
        MAPIFreeBuffer(values);
        if (FAILED(hr = m_site->GetSession(m_session.Out())))
            return hr;
        std::string name;
        if (FAILED(hr = UserName(m_session.Get(), name)))
            return hr;
        if (FAILED(hr = AddressToSelf(m_session.Get(), answer.Get(), name)))
            return hr;
        if (FAILED(hr = SetText(answer.Get(), PR_SUBJECT, "Answer to " + subject)))
            return hr;
        // The answer is submitted on the message itself, while InitNew goes through the site;
        // m_site stands for the message that was loaded, not for the answer.
        if (FAILED(hr = answer->SubmitMessage(0)))
            return hr;
        // Comes last, so a failure in any earlier step leaves the received message in place.
        return m_site->DeleteMessage(nullptr, nullptr);
    }
    HRESULT Save(LPMESSAGE, ULONG) override { return S_OK; }
    HRESULT SaveCompleted(LPMESSAGE) override { return S_OK; }
    HRESULT HandsOffMessage() override { return S_OK; }

    HRESULT SetViewContext(LPMAPIVIEWCONTEXT) override { return S_OK; }
    HRESULT GetViewContext(LPMAPIVIEWCONTEXT* context) override {
        *context = nullptr;
        return S_OK;
    }
    // The sink is told first, while the form still holds its objects. The message, site and
    // session are dropped here and not left to the destructor, because main releases the form only
    // after MAPIUninitialize. The flag is set last, once those references are gone.
    HRESULT ShutdownForm(ULONG) override {
        Notify(&IMAPIViewAdviseSink::OnShutdown);
        m_message.Reset();
        m_site.Reset();
        m_session.Reset();
        g_done = true;
        return S_OK;
    }
    // Whatever the verb, only the parent window is kept, for InitNew to write into the body.
    HRESULT DoVerb(LONG, LPMAPIVIEWCONTEXT, ULONG_PTR parent, LPCRECT) override {
        m_host = parent;
        return S_OK;
    }
    // There is room for one sink: a second Advise replaces the first, and the connection number is
    // 1 each time. Unadvise therefore ignores the number it gets.
    HRESULT Advise(LPMAPIVIEWADVISESINK sink, ULONG_PTR* connection) override {
        m_sink = Ptr<IMAPIViewAdviseSink>::Share(sink);
        *connection = 1;
        return S_OK;
    }
    HRESULT Unadvise(ULONG_PTR) override {
        m_sink.Reset();
        return S_OK;
    }

private:
    // Does nothing while no sink is connected, and drops the sink's result, so a view that fails
    // cannot stop the form's work.
    void Notify(HRESULT (IMAPIViewAdviseSink::*event)()) {
        if (m_sink)
            (m_sink.Get()->*event)();
    }

    Ptr<IMAPIMessageSite> m_site;
    Ptr<IMessage> m_message;
    Ptr<IMAPISession> m_session;
    Ptr<IMAPIViewAdviseSink> m_sink;
    ULONG_PTR m_host = 0;
};

// A borrowed pointer: main owns the form and sets this before it serves the class object, so the
// factory finds it filled.
Form* g_form = nullptr;

class Factory : public vl::com::testing::ClassFactory {
protected:
    // Hands out the one form that main made instead of creating another. QueryInterface adds the
    // client's reference, and its failure for an unknown interface becomes the result of the
    // creation.
    HRESULT NewObject(REFIID iid, void** object) override {
        return g_form->QueryInterface(iid, object);
    }
};

}  // namespace

int main() {
    if (ClassValue("Mode") == "exit-at-once")
        return 4;
    MAPIInitialize(nullptr);
    // Both objects are made before serving starts and stay owned by main until it returns, so a
    // client that lets go of its last reference does not destroy the form early.
    Ptr<Factory> factory(new Factory);
    Ptr<Form> form(new Form);
    g_form = form.Get();
    vl::com::testing::ServeClassObject(CLSID_TestForm, factory.Get(), [] { return g_done; });
    MAPIUninitialize();
    return 0;
}
