// The authorizer's choice in the address book.
#include "library/authorizer_choice.h"

#include "library/address_book.h"

namespace vl::library {

// Lets the user pick an authorizer from the address book and hands back the name, address and
// type. It prompts on copies, so the caller's three strings change only on success. A cancelled
// prompt or an empty name returns false with errorText empty; only real failures fill it.
bool PickAuthorizer(HWND parent, IMAPISession* session, std::string& displayName,
                    std::string& emailAddress, std::string& addressType, std::string& errorText) {
    errorText.clear();
    if (!session) {
        errorText = "Invalid MAPI session.";
        return false;
    }
    CAddressBook book;
    if (!book.Open(session)) {
        errorText = book.GetErrorText();
        return false;
    }
    std::string name = displayName;
    std::string address = emailAddress;
    std::string type = addressType;
    bool cancelled = false;
    const bool picked =
        book.PromptRecipient(parent, name, address, type, cancelled, "Select Authorizer");
    // Taken before Close, so the message doesn't depend on what closing leaves behind.
    const std::string error = book.GetErrorText();
    book.Close();
    if (!picked) {
        if (!cancelled)
            errorText = error;
        return false;
    }
    if (name.empty())
        return false;
    displayName = name;
    emailAddress = address;
    addressType = type;
    return true;
}

}  // namespace vl::library
