// The user request form object: its registration, the user's entry and the request it sends.
#include "request_form.h"

#include "user_app.h"

#include <forms/form_registration.h>
#include <forms/user_entry.h>
#include <language/language_set.h>
#include <library/error_text.h>

#include <algorithm>

namespace vl::forms {

// Opening a new message runs InitNew, which takes the session, loads the language data, reads the
// registration and then the user's directory entry, and only then hands the form to the dialog.
// The values live in slots: the current ones are filled here from the directory, while the new
// ones come in through the setters. SendRequest addresses the message, writes only what differs
// between the two sets, and submits it through the host's site. A failed start ends the form,
// whereas a failed send leaves it in place so that SendRequest can be called again.
template class FormObject<CVLUFormApp>;

namespace {

// The position is the slot number, so the order must not change: PR_TITLE stands at index 5 and
// therefore feeds slot 5. QueryIdentity searches the table to get from a tag to its slot, and
// SlotDirectoryTag indexes it the other way. The manager and direct reports slots have no entry
// because they are read as tables.
constexpr std::array<ULONG, kTextSlotCount> kSlotTags = {
    PR_STREET_ADDRESS,
    PR_LOCALITY,
    PR_STATE_OR_PROVINCE,
    PR_POSTAL_CODE,
    PR_COUNTRY,
    PR_TITLE,
    PR_COMPANY_NAME,
    PR_DEPARTMENT_NAME,
    PR_OFFICE_LOCATION,
    PR_ASSISTANT,
    PR_BUSINESS_TELEPHONE_NUMBER,
    PR_BUSINESS2_TELEPHONE_NUMBER,
    PR_PRIMARY_FAX_NUMBER,
    PR_ASSISTANT_TELEPHONE_NUMBER,
    PR_HOME_TELEPHONE_NUMBER,
    PR_HOME2_TELEPHONE_NUMBER,
    PR_MOBILE_TELEPHONE_NUMBER,
    PR_PAGER_TELEPHONE_NUMBER,
    PROP_TAG(PT_STRING8, 0x802D),
    PROP_TAG(PT_STRING8, 0x802E),
    PROP_TAG(PT_STRING8, 0x802F),
    PROP_TAG(PT_STRING8, 0x8030),
    PROP_TAG(PT_STRING8, 0x8031),
    PROP_TAG(PT_STRING8, 0x8032),
    PROP_TAG(PT_STRING8, 0x8033),
    PROP_TAG(PT_STRING8, 0x8034),
    PROP_TAG(PT_STRING8, 0x8035),
    PROP_TAG(PT_STRING8, 0x8036),
};

constexpr const char* kBody =
    "There is no text equivalent of this form.  Once sent to the Vellora it cannot be "
    "re-opened.\nPlease wait for your changes to be processed before sending another "
    "form.\nIf you are expeiriencing problems with this service please contact your "
    "administrator.";

// Equal when both hold the same addresses, in any order.
bool SameAddresses(const std::vector<std::string>& current, const std::vector<std::string>& next) {
    // The length has to be compared first, since the search below runs one way only: current {A}
    // against next {A, B} would otherwise count as equal.
    if (current.size() != next.size())
        return false;
    return std::all_of(current.begin(), current.end(), [&](const std::string& address) {
        return std::find(next.begin(), next.end(), address) != next.end();
    });
}

}  // namespace

// Slots without a text property of their own, 28 and 29, give 0, as does a number out of range.
ULONG SlotDirectoryTag(int slot) {
    return slot >= 0 && slot < kTextSlotCount ? kSlotTags[slot] : 0;
}

CRequestForm::CRequestForm(CVLUFormApp& app) : FormObject(app, CLSID_RequestForm) {}

// Each step runs only if those before it succeeded, and the first failure ends the form with its
// error text. LoadLanguageData returns no result, so a language file that cannot be read does not
// stop the opening.
HRESULT CRequestForm::InitNew(LPMAPIMESSAGESITE pMessageSite, LPMESSAGE pMessage) {
    HRESULT hr = OpenSession(pMessageSite, pMessage);
    if (SUCCEEDED(hr)) {
        m_app.LoadLanguageData();
        hr = ReadConfiguration();
    }
    if (SUCCEEDED(hr))
        hr = QueryIdentity();
    if (FAILED(hr)) {
        ShowFormError("Could not initialize a new form.\nPlease contact your administrator.\n" +
                      library::MapiErrorText(hr));
        ShutdownForm(0);
        return hr;
    }
    m_sinks.NotifyNewMessage();
    if (!m_app.GetDialog().ShowForm(*this)) {
        ShutdownForm(0);
        return E_FAIL;
    }
    return S_OK;
}

HRESULT CRequestForm::Load(LPMAPIMESSAGESITE, LPMESSAGE, ULONG, ULONG) {
    ShowFormError(
        "This form cannot be reopened once it has been sent.\nPlease compose a new "
        "Vellora form to change your properties.\nIf you are experiencing problems with "
        "this service please contact your administrator.");
    // Nothing else could ever reach this form: the program ends rather than wait.
    ShutdownForm(0);
    return E_FAIL;
}

// The verb itself is not looked at and the answer is S_OK for all of them, as InitNew has already
// shown the dialog. Only the host's window is kept from the call.
HRESULT CRequestForm::DoVerb(LONG, LPMAPIVIEWCONTEXT, ULONG_PTR hwndParent, LPCRECT) {
    m_host = reinterpret_cast<HWND>(hwndParent);
    return S_OK;
}

// Address and name must change together: WriteRequestProperties decides by the address whether
// there is a change, but takes the name from the slot to build the value.
void CRequestForm::SetNewManager(const std::string& address, const std::string& displayName) {
    m_newManager = address;
    m_newValues[kManagerSlot] = displayName;
}

void CRequestForm::SetNewDirectReports(std::vector<std::string> addresses,
                                       const std::string& text) {
    m_newDirectReports = std::move(addresses);
    m_newValues[kDirectReportsSlot] = text;
}

HRESULT CRequestForm::ReadConfiguration() {
    // The three reads stop at the first one that fails, so the box shows the error text of that
    // value.
    std::string errorText;
    std::string change;
    if (!ReadRegistrationValue(kRequestFormKey, "Address", m_address, errorText) ||
        !ReadRegistrationValue(kRequestFormKey, "Site", m_siteName, errorText) ||
        !ReadRegistrationValue(kRequestFormKey, "Change", change, errorText)) {
        ShowFormError(errorText);
        return E_FAIL;
    }
    // Only '1' and '2' let anybody change a slot; a missing or other character keeps it
    // read-only.
    for (int slot = 0; slot < kSlotCount; ++slot) {
        char c = slot < static_cast<int>(change.size()) ? change[slot] : '0';
        // The conditional covers the whole or-expression. A registered "1x2" gives slot 0 mode 1,
        // slot 1 mode 0 and slot 2 mode 2, and slots 3 to 29 get 0 because the text ends there.
        m_changeModes[slot] = c == '1' || c == '2' ? c - '0' : 0;
    }
    return S_OK;
}

// Reads the rows of a table property into a list of addresses and one comma-separated text of
// names. Both outputs are cleared first, so a failure leaves them empty rather than with older
// content.
HRESULT CRequestForm::ReadListTable(IMAPIProp* entry, ULONG tag,
                                    std::vector<std::string>& addresses, std::string& names) {
    addresses.clear();
    names.clear();
    com::Ptr<IMAPITable> table;
    // With deferred errors the open may report success although the table is unusable; the failure
    // then appears at the row query, which is why both results are checked.
    HRESULT hr = entry->OpenProperty(tag, &IID_IMAPITable, 0, MAPI_DEFERRED_ERRORS,
                                     reinterpret_cast<LPUNKNOWN*>(table.Out()));
    if (FAILED(hr))
        return hr;
    // Has the layout of an SPropTagArray with room for two tags, as the MAPI type itself declares
    // only one; hence the cast in the query.
    struct {
        ULONG cValues;
        ULONG aulPropTag[2];
    } columns = {2, {PR_EMAIL_ADDRESS, PR_DISPLAY_NAME}};
    LPSRowSet rows = nullptr;
    hr = HrQueryAllRows(table.Get(), reinterpret_cast<LPSPropTagArray>(&columns), nullptr, nullptr,
                        0, &rows);
    if (FAILED(hr))
        return hr;
    for (ULONG r = 0; r < rows->cRows; ++r) {
        const SRow& row = rows->aRow[r];
        // The comma depends on the row and not on the name, so a row without a name keeps its
        // place: Ann, no name, Bob becomes "Ann,,Bob".
        if (r > 0)
            names += ",";
        for (ULONG v = 0; v < row.cValues; ++v) {
            // A column the row lacks comes back with an error type in its tag. Comparing the full
            // tag passes over it, and its value is not read as a string.
            const SPropValue& value = row.lpProps[v];
            if (value.ulPropTag == PR_EMAIL_ADDRESS)
                addresses.emplace_back(value.Value.lpszA);
            else if (value.ulPropTag == PR_DISPLAY_NAME)
                names += value.Value.lpszA;
        }
    }
    FreeProws(rows);
    return S_OK;
}

// Sorts the values of the user's entry into the names, the address, the text slots and the two
// lists. The new manager and direct reports start as copies of the current ones, so that untouched
// lists are no change; the new slot values are not filled here.
HRESULT CRequestForm::QueryIdentity() {
    com::Ptr<IMAPIProp> entry;
    PropertyValues values;
    HRESULT hr = ReadUserEntry(m_session.Get(), entry, values);
    if (FAILED(hr))
        return hr;
    for (const SPropValue& value : values.Values()) {
        // The string branch requires the exact type, while the two list properties are matched by
        // their id alone, whatever type the entry reports for them.
        ULONG tag = value.ulPropTag;
        if (PROP_TYPE(tag) == PT_STRING8 && value.Value.lpszA) {
            std::string text = value.Value.lpszA;
            if (tag == PR_DISPLAY_NAME)
                m_displayName = text;
            else if (tag == PR_EMAIL_ADDRESS)
                m_emailAddress = text;
            else if (tag == PR_GIVEN_NAME)
                m_givenName = text;
            else if (tag == PR_SURNAME)
                m_surname = text;
            else if (auto found = std::find(kSlotTags.begin(), kSlotTags.end(), tag);
                     found != kSlotTags.end())
                m_currentValues[found - kSlotTags.begin()] = text;
        } else if (PROP_ID(tag) == PROP_ID(PR_EMS_AB_MANAGER)) {
            // A table that cannot be read leaves the manager empty; it is not reported.
            std::vector<std::string> addresses;
            ReadListTable(entry.Get(), PR_EMS_AB_MANAGER, addresses, m_currentValues[kManagerSlot]);
            // Only the first address counts as the manager; without one it stays empty.
            if (!addresses.empty())
                m_currentManager = addresses.front();
            m_newManager = m_currentManager;
        } else if (PROP_ID(tag) == PROP_ID(PR_EMS_AB_REPORTS)) {
            ReadListTable(entry.Get(), PR_EMS_AB_REPORTS, m_currentDirectReports,
                          m_currentValues[kDirectReportsSlot]);
            m_newDirectReports = m_currentDirectReports;
        }
    }
    // Both values go into the request as the requester's identity, so the form cannot open without
    // them. Other missing values simply stay empty.
    if (m_displayName.empty() || m_emailAddress.empty()) {
        ShowFormError("Could not retrieve your properites.");
        return E_FAIL;
    }
    return S_OK;
}

HRESULT CRequestForm::ResolveRecipient() {
    com::Ptr<IAddrBook> book;
    HRESULT hr = m_session->OpenAddressBook(0, nullptr, AB_NO_DIALOG, book.Out());
    if (FAILED(hr)) {
        ShowFormError("Could not open the address book.\n" + library::MapiErrorText(hr));
        return hr;
    }
    LPADRLIST list = nullptr;
    // The list and its property array are separate allocations, as MAPI requires of an address
    // list: ResolveName may replace the array of an entry, and FreePadrlist frees each one on its
    // own.
    SCODE sc = MAPIAllocateBuffer(CbNewADRLIST(1), reinterpret_cast<LPVOID*>(&list));
    LPSPropValue values = nullptr;
    if (SUCCEEDED(sc)) {
        list->cEntries = 0;
        sc = MAPIAllocateBuffer(2 * sizeof(SPropValue), reinterpret_cast<LPVOID*>(&values));
    }
    if (FAILED(sc)) {
        // Only the list can exist here, still without an entry, so freeing that one buffer is
        // enough.
        if (list)
            MAPIFreeBuffer(list);
        ShowFormError("Could not allocate memory to resolve the address for this form.\n" +
                      library::MapiErrorText(sc));
        return sc;
    }
    values[0] = {};
    values[0].ulPropTag = PR_DISPLAY_NAME;
    // Points into m_address without a copy, so the string must stay unchanged until the name is
    // resolved.
    values[0].Value.lpszA = m_address.data();
    values[1] = {};
    values[1].ulPropTag = PR_RECIPIENT_TYPE;
    values[1].Value.l = MAPI_TO;
    list->cEntries = 1;
    list->aEntries[0] = {0, 2, values};
    // Flags of 0 ask for no dialog: an ambiguous name comes back as an error instead of a question
    // to the user.
    hr = book->ResolveName(0, 0, nullptr, list);
    if (FAILED(hr)) {
        ShowFormError("Could not resolve the address: " + m_address + "\n" +
                      library::MapiErrorText(hr));
    } else {
        // Replaces any recipient an earlier, failed Send added.
        hr = m_message->ModifyRecipients(0, list);
        if (FAILED(hr))
            ShowFormError("Could not set the recipient of this form.\n" +
                          library::MapiErrorText(hr));
    }
    // The entry holds whatever values the resolution left it; they and the list go together.
    FreePadrlist(list);
    return hr;
}

HRESULT CRequestForm::SetStringProperty(ULONG tag, const std::string& text) {
    SPropValue value{};
    value.ulPropTag = tag;
    // The MAPI structure has no const string, but SetProps only reads it, so the cast changes
    // nothing in the text.
    value.Value.lpszA = const_cast<LPSTR>(text.c_str());
    return m_message->SetProps(1, &value, nullptr);
}

HRESULT CRequestForm::WriteRequestProperties(int languageIndex) {
    // A property an earlier, failed Send wrote must not stay when its value is no change now.
    struct {
        // The count stands here, in the initializer and in the loop, and all three must agree. Ids
        // 0x6800 to 0x6828 are cleared.
        ULONG cValues;
        ULONG aulPropTag[41];
    } requestTags{41, {}};
    for (ULONG i = 0; i < 41; ++i)
        requestTags.aulPropTag[i] = RequestTag(0x6800 + i);
    HRESULT hr = m_message->DeleteProps(reinterpret_cast<LPSPropTagArray>(&requestTags), nullptr);
    if (FAILED(hr))
        return hr;

    // Tells MAPI to delete the message once it is submitted, so that no sent copy remains.
    SPropValue deleteAfterSubmit{};
    deleteAfterSubmit.ulPropTag = PR_DELETE_AFTER_SUBMIT;
    deleteAfterSubmit.Value.b = TRUE;
    hr = m_message->SetProps(1, &deleteAfterSubmit, nullptr);
    // Carries the first failure through to the end: once hr is an error, later calls write nothing
    // and the error is what the method returns.
    auto set = [&](ULONG tag, const std::string& text) {
        if (SUCCEEDED(hr))
            hr = SetStringProperty(tag, text);
    };
    set(PR_MESSAGE_CLASS, kRequestClassPrefix + m_siteName);
    set(PR_BODY, kBody);
    set(PR_SUBJECT, "Request from " + m_displayName);
    set(PR_REQUESTER_NAME, m_displayName);
    set(PR_REQUESTER_ADDRESS, m_emailAddress);
    // A new value starts empty, so the caller must have set every text slot before sending. A slot
    // left unset with a current "Oslo" would go out as a change to empty.
    for (int slot = 0; slot < kTextSlotCount; ++slot) {
        if (m_newValues[slot] != m_currentValues[slot])
            set(NewValueTag(slot), m_newValues[slot]);
    }
    // The address decides, not the name. Address A with the name Ann Lee is written as "1;A;Ann
    // Lee"; an empty name writes an empty value.
    if (m_newManager != m_currentManager) {
        const std::string& name = m_newValues[kManagerSlot];
        set(PR_NEW_MANAGER, name.empty() ? std::string() : "1;" + m_newManager + ";" + name);
    }
    if (!SameAddresses(m_currentDirectReports, m_newDirectReports)) {
        const std::string& text = m_newValues[kDirectReportsSlot];
        std::string value = text;
        // The value is the count, then each address, then the text: A and B with "Ann,Bob" give
        // "2;A;B;Ann,Bob". If either the text or the list is empty, the text goes out alone,
        // without a count.
        if (!text.empty() && !m_newDirectReports.empty()) {
            value = std::to_string(m_newDirectReports.size()) + ";";
            for (const std::string& address : m_newDirectReports)
                value += address + ";";
            value += text;
        }
        set(PR_NEW_DIRECT_REPORTS, value);
    }
    set(PR_REQUESTER_GIVEN_NAME, m_givenName);
    set(PR_REQUESTER_SURNAME, m_surname);
    CLanguageSet languages;
    // An index without a language name falls back to ENGLISH below, so the property is not written
    // empty.
    std::string language(languages.NameOf(languageIndex));
    set(PR_FORM_LANGUAGE, language.empty() ? std::string("ENGLISH") : language);
    return hr;
}

// The recipient is resolved before anything is written, and the sinks hear of the submission only
// after it succeeded. ResolveRecipient shows its own error box, so its failure is passed on
// without a second one.
HRESULT CRequestForm::SendRequest(int languageIndex) {
    if (!m_message || !m_site || !m_session)
        return E_FAIL;
    HRESULT hr = ResolveRecipient();
    if (FAILED(hr))
        return hr;
    hr = WriteRequestProperties(languageIndex);
    if (FAILED(hr)) {
        ShowFormError("Could not set the properties for this form.\n" + library::MapiErrorText(hr));
        return hr;
    }
    hr = m_site->SubmitMessage(0);
    if (FAILED(hr)) {
        ShowFormError("Could not submit this form for sending.\n" + library::MapiErrorText(hr));
        return hr;
    }
    m_sinks.NotifySubmitted();
    return S_OK;
}

}  // namespace vl::forms
