// A form manager, a form, a message, a message site and a view context of the test's own, so
// that the command can be followed to the form being shown; each records what it was given and
// can be made to fail one request.
#pragma once

#include <mapi/form_interfaces.h>
#include <mapi/form_manager.h>
#include <mapi/property_tags.h>
#include <mapi/property_value.h>

#include <string>

namespace vl::clientext::testing {

// Reference counts start at 1, the test's own; nothing is freed (the objects live in the test).
#define VL_STUB_UNKNOWN(iidOne)                                         \
    HRESULT QueryInterface(REFIID riid, void** out) override {          \
        if (riid == IID_IUnknown || riid == iidOne) {                   \
            *out = this;                                                \
            AddRef();                                                   \
            return S_OK;                                                \
        }                                                               \
        *out = nullptr;                                                 \
        return E_NOINTERFACE;                                           \
    }                                                                   \
    ULONG AddRef() override {                                           \
        return ++refs;                                                  \
    }                                                                   \
    ULONG Release() override {                                          \
        return --refs;                                                  \
    }                                                                   \
    HRESULT GetLastError(HRESULT, ULONG, LPMAPIERROR* error) override { \
        *error = nullptr;                                               \
        return S_OK;                                                    \
    }                                                                   \
    ULONG refs = 1;

// Takes the properties of a new message and remembers its class. Reading, recipients and sending
// answer E_FAIL, so a command that strays into them gets an error instead of a made-up result.
class StubMessage : public IMessage {
public:
    VL_STUB_UNKNOWN(IID_IMessage)
    HRESULT SaveChanges(ULONG) override { return S_OK; }
    HRESULT GetProps(LPSPropTagArray, ULONG, ULONG*, LPSPropValue*) override { return E_FAIL; }
    HRESULT GetPropList(ULONG, LPSPropTagArray*) override { return E_FAIL; }
    HRESULT OpenProperty(ULONG, LPCIID, ULONG, ULONG, LPUNKNOWN*) override { return E_FAIL; }
    // A failure set by the test returns before anything is recorded, so messageClass keeps its old
    // value. On success properties other than the message class are accepted and dropped, and the
    // problem array is not written.
    HRESULT SetProps(ULONG count, LPSPropValue values, LPSPropProblemArray*) override {
        if (FAILED(setPropsResult))
            return setPropsResult;
        // The class is copied into a string because the values belong to the caller and may be
        // gone when the test looks.
        for (ULONG i = 0; i < count; ++i)
            if (values[i].ulPropTag == PR_MESSAGE_CLASS)
                messageClass = values[i].Value.lpszA;
        return S_OK;
    }
    HRESULT DeleteProps(LPSPropTagArray, LPSPropProblemArray*) override { return E_FAIL; }
    HRESULT GetRecipientTable(ULONG, LPMAPITABLE*) override { return E_FAIL; }
    HRESULT ModifyRecipients(ULONG, LPADRLIST) override { return E_FAIL; }
    HRESULT SubmitMessage(ULONG) override { return E_FAIL; }
    HRESULT SetReadFlag(ULONG) override { return E_FAIL; }

    HRESULT setPropsResult = S_OK;
    std::string messageClass;
};

// Serves by its address and its reference count: the test checks that the form was given this very
// site and that the references were returned. Its own requests answer E_FAIL.
class StubSite : public IMAPIMessageSite {
public:
    VL_STUB_UNKNOWN(IID_IMAPIMessageSite)
    HRESULT GetSession(LPMAPISESSION*) override { return E_FAIL; }
    HRESULT NewMessage(ULONG, LPMAPIFOLDER, LPPERSISTMESSAGE, LPMESSAGE*, LPMAPIMESSAGESITE*,
                       LPMAPIVIEWCONTEXT*) override {
        return E_FAIL;
    }
    HRESULT DeleteMessage(LPMAPIVIEWCONTEXT, LPCRECT) override { return E_FAIL; }
    HRESULT SubmitMessage(ULONG) override { return E_FAIL; }
};

// Has nothing to answer beyond the IUnknown methods and GetLastError; the test compares its
// address with the one the form received.
class StubView : public IMAPIViewContext {
public:
    VL_STUB_UNKNOWN(IID_IMAPIViewContext)
};

// Both form interfaces on one object, as a form program's object has them.
class StubForm : public IPersistMessage, public IMAPIForm {
public:
    // Written out instead of using the macro because the object has two IUnknown bases. Each
    // interface has its own address, so a plain "this" would be ambiguous, and IUnknown is
    // answered with the IPersistMessage side each time to keep one identity. queryFormResult can
    // turn down IMAPIForm while IPersistMessage still works, which is how the form is created but
    // its second interface is refused.
    HRESULT QueryInterface(REFIID riid, void** out) override {
        if (riid == IID_IUnknown || riid == IID_IPersistMessage)
            *out = static_cast<IPersistMessage*>(this);
        else if (riid == IID_IMAPIForm && SUCCEEDED(queryFormResult))
            *out = static_cast<IMAPIForm*>(this);
        else {
            *out = nullptr;
            // A failure set by the test is the answer to unknown interfaces too; with
            // queryFormResult at S_OK they get E_NOINTERFACE.
            return FAILED(queryFormResult) ? queryFormResult : E_NOINTERFACE;
        }
        AddRef();
        return S_OK;
    }
    // One count serves both interfaces, so a reference taken through either may be given back
    // through the other.
    ULONG AddRef() override { return ++refs; }
    ULONG Release() override { return --refs; }
    HRESULT GetLastError(HRESULT, ULONG, LPMAPIERROR* error) override {
        *error = nullptr;
        return S_OK;
    }
    HRESULT GetClassID(LPCLSID) override { return E_FAIL; }
    HRESULT IsDirty() override { return S_FALSE; }
    // Records the arguments before answering, so they can be checked after a failure as well. No
    // reference is taken: the pointers are kept for comparison only and do not disturb the counts
    // the test checks.
    HRESULT InitNew(LPMAPIMESSAGESITE site, LPMESSAGE message) override {
        initSite = site;
        initMessage = message;
        return initNewResult;
    }
    HRESULT Load(LPMAPIMESSAGESITE, LPMESSAGE, ULONG, ULONG) override { return E_FAIL; }
    HRESULT Save(LPMESSAGE, ULONG) override { return E_FAIL; }
    HRESULT SaveCompleted(LPMESSAGE) override { return E_FAIL; }
    HRESULT HandsOffMessage() override { return S_OK; }
    // Keeps the pointer without a reference, as InitNew does.
    HRESULT SetViewContext(LPMAPIVIEWCONTEXT view) override {
        viewContext = view;
        return setViewContextResult;
    }
    HRESULT GetViewContext(LPMAPIVIEWCONTEXT*) override { return E_FAIL; }
    HRESULT ShutdownForm(ULONG) override { return S_OK; }
    // The command calls this twice, and the count decides the answer: call 1 gets firstVerbResult,
    // call 2 and later ones secondVerbResult. Verb and parent are overwritten each time, so a test
    // sees those of the last call.
    HRESULT DoVerb(LONG verb, LPMAPIVIEWCONTEXT, ULONG_PTR parent, LPCRECT) override {
        ++verbs;
        verbParent = parent;
        lastVerb = verb;
        return verbs == 1 ? firstVerbResult : secondVerbResult;
    }
    HRESULT Advise(LPMAPIVIEWADVISESINK, ULONG_PTR*) override { return E_FAIL; }
    HRESULT Unadvise(ULONG_PTR) override { return E_FAIL; }

    // Starts at 1 for the test's own reference; a test that finds 1 again afterwards knows the
    // command gave back what it took.
    ULONG refs = 1;
    HRESULT queryFormResult = S_OK;
    HRESULT initNewResult = S_OK;
    HRESULT setViewContextResult = S_OK;
    HRESULT firstVerbResult = S_OK;
    HRESULT secondVerbResult = S_OK;
    int verbs = 0;
    // Starts at -1 so that an expected verb of 0 cannot be met by a form that was never called.
    LONG lastVerb = -1;
    ULONG_PTR verbParent = 0;
    LPMAPIMESSAGESITE initSite = nullptr;
    LPMESSAGE initMessage = nullptr;
    LPMAPIVIEWCONTEXT viewContext = nullptr;
};

// Stands in for the search for a form and its creation. Its one form is a member, so assigning a
// fresh manager resets the form's results, counts and recorded pointers in the same step.
class StubFormManager : public IMAPIFormMgr {
public:
    VL_STUB_UNKNOWN(IID_IMAPIFormMgr)
    HRESULT ResolveMessageClass(LPCSTR messageClass, ULONG flags, LPMAPIFOLDER,
                                LPMAPIFORMINFO* result) override {
        // The class is copied and the flags are kept even when the answer is a failure.
        resolvedClass = messageClass;
        resolveFlags = flags;
        *result = nullptr;
        // The form info stays null on success too. That is enough here because CreateForm below
        // does not look at it.
        return resolveResult;
    }
    // Gives out the form only as IPersistMessage, so the command has to query it for IMAPIForm,
    // where queryFormResult applies. A failure set by the test goes before E_NOINTERFACE.
    HRESULT CreateForm(ULONG_PTR parent, ULONG flags, LPMAPIFORMINFO, REFIID iid,
                       LPVOID* object) override {
        createParent = parent;
        createFlags = flags;
        if (FAILED(createResult) || iid != IID_IPersistMessage) {
            *object = nullptr;
            return FAILED(createResult) ? createResult : E_NOINTERFACE;
        }
        // The reference belongs to the caller, although the object itself is a member and is never
        // freed by Release.
        form.AddRef();
        *object = static_cast<IPersistMessage*>(&form);
        return S_OK;
    }
    HRESULT OpenFormContainer(HFRMREG, LPUNKNOWN, LPMAPIFORMCONTAINER*) override { return E_FAIL; }

    HRESULT resolveResult = S_OK;
    HRESULT createResult = S_OK;
    std::string resolvedClass;
    ULONG resolveFlags = 0;
    ULONG_PTR createParent = 0;
    ULONG createFlags = 0;
    // Held by value, so a pointer to it is good only as long as the manager lives.
    StubForm form;
};

#undef VL_STUB_UNKNOWN

}  // namespace vl::clientext::testing
