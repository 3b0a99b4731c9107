// The request property set's readers and the pieces of a request as the user form writes it.
#include "service/request_messages.h"

#include "service/request_service.h"

#include <com/ptr.h>
#include <edk/store_lookup.h>
#include <library/error_text.h>

#include <charconv>

namespace vl::service {

// Turns a form message into a fixed array of tagged properties and routes it by its message class.
// ProcessMessage takes the class apart into a prefix and a site and hands a form of this site to
// the request or the authorization handler. The handlers fill their array through
// ReadFormProperties, which resets it first so that every entry has its own tag and no value.
// CreateOutboxMessage serves the way out: it makes a message in the default store's Outbox,
// already addressed.
void ResetRequestProperties(RequestPropertySpan properties) {
    for (ULONG k = 0; k < kRequestPropertyCount; ++k)
        properties[k] = {RequestPropertyTag(k), {}, false};
}

// The value is a count, that many fields and then the text to show, all parted by semicolons.
// "2;a;b;Ann, Bob" has its separators at 1, 3 and 5, so the text from 6 on, "Ann, Bob", is
// returned. Without a semicolon the result is empty.
std::string ListDisplayText(std::string_view value) {
    std::size_t end = value.find(';');
    if (end == std::string_view::npos)
        return {};
    std::string_view count = value.substr(0, end);
    unsigned long n = 0;
    auto [rest, error] = std::from_chars(count.data(), count.data() + count.size(), n);
    // A count that is empty, too large or followed by other characters ("2x") is taken as 0, so
    // everything after the first semicolon is shown.
    if (error != std::errc() || rest != count.data() + count.size())
        n = 0;
    for (unsigned long field = 0; field < n; ++field) {
        end = value.find(';', end + 1);
        if (end == std::string_view::npos)
            return {};  // fewer fields than the count says: no list to show
    }
    return std::string(value.substr(end + 1));
}

// Takes the first field of the same list form: "1;/o=X/cn=bob;Bob Ray" gives "/o=X/cn=bob", and
// "0;" gives the empty DN that stands for removing the manager. A value without a semicolon is
// taken as the DN itself.
std::string ManagerDn(std::string_view value) {
    std::size_t first = value.find(';');
    if (first == std::string_view::npos)
        return std::string(value);
    std::size_t second = value.find(';', first + 1);
    return std::string(value.substr(
        first + 1, second == std::string_view::npos ? std::string_view::npos : second - first - 1));
}

// Only the requester's fields and the language become present; the change slots stay absent until
// a caller sets them.
RequestProperties RequestFrom(const std::string& displayName, const std::string& mailboxDn,
                              const std::string& givenName, const std::string& surname,
                              const std::string& language) {
    RequestProperties properties;
    ResetRequestProperties(properties);
    SetRequestProperty(properties, kRequesterName, displayName);
    SetRequestProperty(properties, kRequesterAddress, mailboxDn);
    SetRequestProperty(properties, kRequesterGivenName, givenName);
    SetRequestProperty(properties, kRequesterSurname, surname);
    SetRequestProperty(properties, kFormLanguage, language);
    return properties;
}

// The entry becomes present even with an empty value, because an empty present value is a change
// and an absent one is not. The index is not checked and must be below kRequestPropertyCount.
void SetRequestProperty(RequestProperties& properties, ULONG index, std::string value) {
    properties[index] = {RequestPropertyTag(index), std::move(value), true};
}

std::string GreetingName(const std::string& displayName, const std::string& givenName,
                         const std::string& surname) {
    if (givenName.empty() && surname.empty())
        return displayName;
    return givenName + " " + surname;
}

std::vector<FormProperty> AuthorizationFormValues(ConstRequestPropertySpan properties,
                                                  const std::string& siteName) {
    // The five first values always, the empty text for an absent name.
    std::vector<FormProperty> values = {
        {PR_REQUESTER_NAME, properties[kRequesterName].value, true},
        {PR_REQUESTER_ADDRESS, properties[kRequesterAddress].value, true},
        {PR_MESSAGE_CLASS, std::string(kAuthorizationClassPrefix) + siteName, true},
        {PR_REQUESTER_GIVEN_NAME, properties[kRequesterGivenName].value, true},
        {PR_REQUESTER_SURNAME, properties[kRequesterSurname].value, true},
    };
    // An absent slot is left out instead of being written as empty text, which would read as a
    // request to clear the value.
    for (int slot = 0; slot < 30; ++slot) {
        const FormProperty& change = properties[SlotProperty(slot)];
        if (change.present)
            values.push_back({RequestPropertyTag(SlotProperty(slot)), change.value, true});
    }
    values.push_back({PR_FORM_LANGUAGE, properties[kFormLanguage].value, true});
    return values;
}

namespace {

// The finder is passed in, so that one routine can open whichever folder it locates; the entry ID
// it allocates is released here once the folder has been opened or refused.
HRESULT OpenFolderOf(IMsgStore* store, HRESULT (*find)(LPMDB, ULONG*, LPENTRYID*),
                     com::Ptr<IMAPIFolder>& folder) {
    ULONG size = 0;
    LPENTRYID id = nullptr;
    HRESULT hr = find(store, &size, &id);
    if (FAILED(hr))
        return hr;
    ULONG type = 0;
    hr = store->OpenEntry(size, id, nullptr, MAPI_MODIFY, &type,
                          reinterpret_cast<LPUNKNOWN*>(folder.Out()));
    MAPIFreeBuffer(id);
    return hr;
}

HRESULT AddServiceRecipient(IMAPISession* session, IMessage* message, const std::string& dn) {
    com::Ptr<IAddrBook> book;
    HRESULT hr = session->OpenAddressBook(0, nullptr, AB_NO_DIALOG, book.Out());
    if (FAILED(hr))
        return hr;
    // MAPI takes these as writable strings, and the recipient row below points into them, so they
    // must live until ModifyRecipients returns.
    std::string name = dn, type = "EX", address = dn;
    ULONG size = 0;
    LPENTRYID id = nullptr;
    hr = book->CreateOneOff(name.data(), type.data(), address.data(), 0, &size, &id);
    if (FAILED(hr))
        return hr;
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
    // The row only borrows the one-off entry ID, which is why it is freed after ModifyRecipients
    // and not before.
    recipient[4].Value.bin = {size, reinterpret_cast<LPBYTE>(id)};
    ADRLIST list{1, {{0, 5, recipient}}};
    hr = message->ModifyRecipients(MODRECIP_ADD, &list);
    MAPIFreeBuffer(id);
    return hr;
}

}  // namespace

// The caller's pointer is set only when every step has succeeded. The message is not saved or
// submitted here; that is left to the caller.
HRESULT CreateOutboxMessage(IMAPISession* session, const std::string& recipientDn,
                            com::Ptr<IMessage>& message) {
    ULONG size = 0;
    LPENTRYID id = nullptr;
    HRESULT hr = edk::FindDefaultStore(session, &size, &id);
    if (FAILED(hr))
        return hr;
    com::Ptr<IMsgStore> store;
    hr = session->OpenMsgStore(0, size, id, nullptr, MDB_WRITE, store.Out());
    MAPIFreeBuffer(id);
    if (FAILED(hr))
        return hr;
    com::Ptr<IMAPIFolder> outbox;
    if (FAILED(hr = OpenFolderOf(store.Get(), edk::FindOutbox, outbox)))
        return hr;
    com::Ptr<IMessage> created;
    if (FAILED(hr = outbox->CreateMessage(nullptr, 0, created.Out())))
        return hr;
    if (FAILED(hr = AddServiceRecipient(session, created.Get(), recipientDn)))
        return hr;
    message = std::move(created);
    return S_OK;
}

static_assert(kRequestPropertyCount == kFormPropertyCount);

// False means that the error text says why. A class with neither prefix is no error and returns
// true.
bool CRequestService::ProcessMessage(LPMESSAGE message, bool& deleteMessage) {
    if (!message) {
        SetErrorText(
            "An attempt was made to process a message with an invalid message "
            "pointer.\n\n" +
            library::SupportContactText());
        return false;
    }
    // Set before the first step that can fail, so a message that cannot be processed is marked for
    // deletion as well.
    deleteMessage = true;
    // The one copy that every step of this message reads.
    const library::ServiceSettings settings = GetSettings();
    std::string messageClass;
    if (!GetMessageClass(message, messageClass))
        return false;
    std::string_view prefix = std::string_view(messageClass).substr(0, kClassPrefixLength);
    // Taking a substring that starts beyond the end would throw, so a class shorter than the
    // prefix gets an empty site.
    std::string site = messageClass.size() > kClassPrefixLength
                           ? messageClass.substr(kClassPrefixLength)
                           : std::string();
    if (prefix == kRequestClassPrefix) {
        if (site == m_directoryObject.GetSiteName())
            return ProcessRequestForm(settings, message);
        SetErrorText(OtherSiteText(prefix, site));
        return false;
    }
    if (prefix == kAuthorizationClassPrefix) {
        if (site == m_directoryObject.GetSiteName())
            return ProcessAuthorizationForm(settings, message);
        SetErrorText(OtherSiteText(prefix, site));
        return false;
    }
    return true;  // ordinary mail: deleted unread
}

// The caller's array must hold kRequestPropertyCount entries, since a bare pointer cannot show its
// length.
bool CRequestService::ReadFormProperties(LPMESSAGE message, FormProperty* properties) {
    std::string attempt = "An attempt was made to get the properties of a form ";
    if (!message || !properties) {
        SetErrorText(attempt +
                     (message ? "without a valid pointer to message properties.\n\n"
                              : "without a valid message pointer.\n\n") +
                     library::SupportContactText());
        return false;
    }
    RequestPropertySpan entries(properties, kRequestPropertyCount);
    ResetRequestProperties(entries);
    return GetMessageProperties(message, properties, kRequestPropertyCount);
}

std::string OtherSiteText(std::string_view prefix, const std::string& site) {
    if (prefix == kRequestClassPrefix)
        return "Received a 'Request for Property Changes' form that was meant for the site: " +
               site + "\nCannot process this form.";
    return "Received an 'Authorization' form that was meant for site: " + site +
           "\nCannot process this form.";
}

// The search runs on a lower-case copy, but the result is cut from the original to keep its letter
// case; folding single bytes leaves the offsets equal. In "/o=Org/OU=North/cn=ann" the name starts
// at 10 and "/cn=" at 15, giving "North". A DN without "/ou=" gives an empty site.
std::string SiteOfDn(std::string_view dn) {
    std::string folded(dn);
    for (char& c : folded)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    std::size_t start = folded.find("/ou=");
    if (start == std::string::npos)
        return {};
    start += 4;
    std::size_t end = folded.find("/cn=", start);
    return std::string(
        dn.substr(start, end == std::string::npos ? std::string_view::npos : end - start));
}

}  // namespace vl::service
