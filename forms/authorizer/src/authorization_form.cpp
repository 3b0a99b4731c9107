// The authorizer form object: loading an authorization message and answering it.
#include "authorization_form.h"

#include "authorizer_app.h"

#include <forms/form_registration.h>
#include <forms/user_entry.h>
#include <library/error_text.h>

namespace vl::forms {

// Reads an authorization request out of a mail message, has the dialog show it and mails the
// decisions back. Load runs the whole opening: session, configured address and site, the
// authorizer's names, then the request's properties, which fill m_slots. The dialog changes the
// slots through GetSlot and calls SendReply, which builds the reply, submits it and then deletes
// the request message. A slot's value may change on the way, while requestedValue keeps what
// arrived.
template class FormObject<CVLAFormApp>;

namespace {

constexpr const char* kServiceDisplayName = "KS Vellora";

// Only for tags of 8-bit string type, since lpszA is the union member filled in. The const_cast is
// there because SPropValue has no const pointer; the property borrows the string's buffer for the
// call.
HRESULT SetOneProperty(IMessage* message, ULONG tag, const std::string& text) {
    SPropValue value{};
    value.ulPropTag = tag;
    value.Value.lpszA = const_cast<LPSTR>(text.c_str());
    return message->SetProps(1, &value, nullptr);
}

}  // namespace

CAuthorizationForm::CAuthorizationForm(CVLAFormApp& app)
    : FormObject(app, CLSID_AuthorizationForm) {}

HRESULT CAuthorizationForm::InitNew(LPMAPIMESSAGESITE, LPMESSAGE) {
    ShowFormError(
        "Vellora Authorization forms cannot be created.\nPlease contact your "
        "Administrator.");
    // Nothing else could ever reach this form: the program ends rather than wait.
    ShutdownForm(0);
    return E_FAIL;
}

HRESULT CAuthorizationForm::Load(LPMAPIMESSAGESITE pMessageSite, LPMESSAGE pMessage, ULONG, ULONG) {
    HRESULT hr = OpenSession(pMessageSite, pMessage);
    // Each step runs only if the one before succeeded, because the later ones use m_session and
    // m_message. hr keeps the first failure for the text below.
    if (SUCCEEDED(hr))
        hr = ReadConfiguration();
    if (SUCCEEDED(hr))
        hr = QueryIdentity();
    if (SUCCEEDED(hr))
        hr = ReadRequest();
    if (FAILED(hr)) {
        std::string text = "Could not load this form.\nPlease contact your administrator.\n" +
                           library::MapiErrorText(hr);
        ShowFormError(text);
        ShutdownForm(0);
        return hr;
    }
    if (m_app.GetDialog().ShowRequest(*this) == 0) {
        ShutdownForm(0);
        return E_FAIL;
    }
    return S_OK;
}

// The verb number is ignored: whatever the verb, the language data is loaded and the request shown
// again, with the rows refilled from the slots.
HRESULT CAuthorizationForm::DoVerb(LONG, LPMAPIVIEWCONTEXT, ULONG_PTR hwndParent, LPCRECT) {
    m_host = reinterpret_cast<HWND>(hwndParent);
    m_app.LoadLanguageData(m_host);
    m_app.GetDialog().ShowRequest(*this);
    return S_OK;
}

std::string CAuthorizationForm::RequesterCaptionName() const {
    if (!m_requesterGivenName.empty() || !m_requesterSurname.empty())
        return m_requesterGivenName + " " + m_requesterSurname;
    return m_requesterName;
}

HRESULT CAuthorizationForm::ReadConfiguration() {
    std::string errorText;
    // Site is read only after Address was found, so errorText belongs to the value that failed.
    // The address becomes the reply's recipient and the site the end of its message class.
    if (!ReadRegistrationValue(kAuthorizationFormKey, "Address", m_address, errorText) ||
        !ReadRegistrationValue(kAuthorizationFormKey, "Site", m_siteName, errorText)) {
        ShowFormError(errorText);
        return E_FAIL;
    }
    return S_OK;
}

HRESULT CAuthorizationForm::QueryIdentity() {
    com::Ptr<IMAPIProp> entry;
    PropertyValues values;
    HRESULT hr = ReadUserEntry(m_session.Get(), entry, values);
    if (FAILED(hr))
        return hr;
    m_authorizerName.clear();
    m_authorizerGivenName.clear();
    m_authorizerSurname.clear();
    for (const SPropValue& value : values.Values()) {
        // The whole tag is compared, type included, so a property returned as an error does not
        // match and its value is not read as a string. Only the display name is required; the
        // other two may stay empty.
        if (value.ulPropTag == PR_DISPLAY_NAME)
            m_authorizerName = value.Value.lpszA;
        else if (value.ulPropTag == PR_GIVEN_NAME)
            m_authorizerGivenName = value.Value.lpszA;
        else if (value.ulPropTag == PR_SURNAME)
            m_authorizerSurname = value.Value.lpszA;
    }
    if (m_authorizerName.empty()) {
        ShowFormError("Could not retrieve your name.");
        return E_FAIL;
    }
    return S_OK;
}

HRESULT CAuthorizationForm::ReadRequest() {
    if (!m_message)
        return E_FAIL;
    PropertyValues values;
    HRESULT hr = m_message->GetProps(nullptr, 0, values.Count(), values.Out());
    if (FAILED(hr))
        return hr;
    bool haveName = false;
    bool haveAddress = false;
    for (const SPropValue& value : values.Values()) {
        // lpszA is meaningful only for this type, so everything else is dropped before the text is
        // taken.
        if (PROP_TYPE(value.ulPropTag) != PT_STRING8 || !value.Value.lpszA)
            continue;
        std::string text = value.Value.lpszA;
        ULONG id = PROP_ID(value.ulPropTag);
        if (value.ulPropTag == PR_REQUESTER_NAME) {
            m_requesterName = text;
            haveName = true;
        } else if (value.ulPropTag == PR_REQUESTER_ADDRESS) {
            m_requesterAddress = text;
            haveAddress = true;
        } else if (value.ulPropTag == PR_REQUESTER_GIVEN_NAME) {
            m_requesterGivenName = text;
        } else if (value.ulPropTag == PR_REQUESTER_SURNAME) {
            m_requesterSurname = text;
        } else if (value.ulPropTag == PR_FORM_LANGUAGE) {
            m_language = text;
        } else if (id >= PROP_ID(PR_NEW_VALUE_BASE) &&
                   id < PROP_ID(PR_NEW_VALUE_BASE) + kTextSlotCount) {
            // The property id's distance from the base is the slot number: the base id plus 2
            // fills slot 2. The type was checked above, so comparing ids is enough.
            Slot& slot = m_slots[id - PROP_ID(PR_NEW_VALUE_BASE)];
            slot.value = slot.requestedValue = text;
            slot.requested = true;
        } else if (value.ulPropTag == PR_NEW_MANAGER || value.ulPropTag == PR_NEW_DIRECT_REPORTS) {
            Slot& slot =
                m_slots[value.ulPropTag == PR_NEW_MANAGER ? kManagerSlot : kDirectReportsSlot];
            slot.value = slot.requestedValue = text;
            slot.requested = true;
        }
    }
    // Presence counts, not content: an empty name or address passes, a missing one makes Load
    // fail.
    return haveName && haveAddress ? S_OK : E_FAIL;
}

HRESULT CAuthorizationForm::SetReplyRecipient(IMessage* reply) {
    com::Ptr<IAddrBook> book;
    HRESULT hr = m_session->OpenAddressBook(0, nullptr, AB_NO_DIALOG, book.Out());
    if (FAILED(hr)) {
        ShowFormError("Could not open the address book.\n" + library::MapiErrorText(hr));
        return hr;
    }
    // Local, writable copies: CreateOneOff takes non-const strings, and the recipient properties
    // below point into them until ModifyRecipients returns.
    std::string name = kServiceDisplayName;
    std::string type = "EX";
    std::string address = m_address;
    ULONG size = 0;
    LPENTRYID id = nullptr;
    hr = book->CreateOneOff(name.data(), type.data(), address.data(), 0, &size, &id);
    if (FAILED(hr)) {
        ShowFormError("Could not create a recipient for a reply message.\n" +
                      library::MapiErrorText(hr));
        return hr;
    }
    SPropValue recipient[5] = {};
    recipient[0].ulPropTag = PR_DISPLAY_NAME;
    recipient[0].Value.lpszA = name.data();
    recipient[1].ulPropTag = PR_RECIPIENT_TYPE;
    recipient[1].Value.l = MAPI_TO;
    recipient[2].ulPropTag = PR_ADDRTYPE;
    recipient[2].Value.lpszA = type.data();
    recipient[3].ulPropTag = PR_EMAIL_ADDRESS;
    recipient[3].Value.lpszA = address.data();
    recipient[4].ulPropTag = PR_ENTRYID;
    // Borrows the entry id, so MAPIFreeBuffer has to come after ModifyRecipients; it runs there
    // whether that call succeeded or not.
    recipient[4].Value.bin = {size, reinterpret_cast<LPBYTE>(id)};
    ADRLIST list{1, {{0, 5, recipient}}};
    hr = reply->ModifyRecipients(MODRECIP_ADD, &list);
    MAPIFreeBuffer(id);
    if (FAILED(hr))
        ShowFormError("Could not set the recipient of this form.\n" + library::MapiErrorText(hr));
    return hr;
}

HRESULT CAuthorizationForm::SetReplyProperties(IMessage* reply) {
    // One character per slot, at the slot's number. If only slot 0 is edited and only slot 2
    // rejected, accepted starts "110" and modified starts "100". Slots that were not requested
    // keep their default and go out as '1' in accepted; list slots stay '0' in modified.
    std::string accepted(kSlotCount, '0');
    std::string modified(kSlotCount, '0');
    for (int slot = 0; slot < kSlotCount; ++slot) {
        accepted[slot] = m_slots[slot].accepted ? '1' : '0';
        if (slot < kTextSlotCount && m_slots[slot].edited)
            modified[slot] = '1';
    }

    SPropValue deleteAfterSubmit{};
    deleteAfterSubmit.ulPropTag = PR_DELETE_AFTER_SUBMIT;
    deleteAfterSubmit.Value.b = TRUE;
    HRESULT hr = reply->SetProps(1, &deleteAfterSubmit, nullptr);
    // After a first failure the remaining calls do nothing, so hr returns the code of the property
    // that failed.
    auto set = [&](ULONG tag, const std::string& text) {
        if (SUCCEEDED(hr))
            hr = SetOneProperty(reply, tag, text);
    };
    set(PR_MESSAGE_CLASS, kAuthorizationClassPrefix + m_siteName);
    set(PR_REQUESTER_NAME, m_requesterName);
    set(PR_REQUESTER_ADDRESS, m_requesterAddress);
    set(PR_REQUESTER_GIVEN_NAME, m_requesterGivenName);
    set(PR_REQUESTER_SURNAME, m_requesterSurname);
    set(PR_AUTHORIZER_NAME, m_authorizerName);
    set(PR_ACCEPTED_FLAGS, accepted);
    set(PR_MODIFIED_FLAGS, modified);
    set(PR_AUTHORIZER_GIVEN_NAME, m_authorizerGivenName);
    set(PR_AUTHORIZER_SURNAME, m_authorizerSurname);
    if (!m_comments.empty())
        set(PR_AUTHORIZER_COMMENTS, m_comments);
    set(PR_FORM_LANGUAGE, m_language);
    // Requested text slots send their current value, edits included, whether accepted or rejected.
    // The two list slots further down send requestedValue, with its count and directory names, not
    // the shortened text the dialog shows.
    for (int slot = 0; slot < kTextSlotCount; ++slot) {
        if (m_slots[slot].requested)
            set(NewValueTag(slot), m_slots[slot].value);
    }
    if (m_slots[kManagerSlot].requested)
        set(PR_NEW_MANAGER, m_slots[kManagerSlot].requestedValue);
    if (m_slots[kDirectReportsSlot].requested)
        set(PR_NEW_DIRECT_REPORTS, m_slots[kDirectReportsSlot].requestedValue);
    return hr;
}

HRESULT CAuthorizationForm::SendReply() {
    if (!m_site || !m_session)
        return E_FAIL;
    com::Ptr<IMessage> reply;
    com::Ptr<IMAPIMessageSite> replySite;
    com::Ptr<IMAPIViewContext> replyView;
    std::string errorText;
    HRESULT hr = m_site->NewMessage(FALSE, nullptr, static_cast<IPersistMessage*>(this),
                                    reply.Out(), replySite.Out(), replyView.Out());
    // A success code without a message is turned into E_FAIL, or the check further down would take
    // it for a sent reply.
    if (FAILED(hr) || !reply) {
        errorText = "Could not create a new message to send back to Vellora.";
        if (SUCCEEDED(hr))
            hr = E_FAIL;
    } else {
        // SetReplyRecipient shows its own error, so this path returns at once instead of showing
        // another.
        hr = SetReplyRecipient(reply.Get());
        if (FAILED(hr))
            return hr;
        hr = SetReplyProperties(reply.Get());
        if (FAILED(hr)) {
            errorText = "Could not set the properties for a new message.";
        } else {
            hr = reply->SubmitMessage(0);
            if (FAILED(hr))
                errorText = "Could not submit a return message.";
        }
    }
    if (FAILED(hr)) {
        library::AppendMapiErrorText(errorText, hr);
        ShowFormError(errorText);
        return E_FAIL;
    }
    // Once submitted, a MAPI message may only be released.
    reply.Reset();
    replySite.Reset();
    replyView.Reset();
    // The answer is on its way: the authorization message has served.
    m_site->DeleteMessage(nullptr, nullptr);
    // The result of DeleteMessage is not looked at: the reply is already submitted, and a failure
    // code here would keep the dialog open for sending a second one.
    return hr;
}

}  // namespace vl::forms
