// The address book of a logged-on session for the administration programs: the address dialog
// for one recipient or for a list of them, and the recipients chosen, as triples of e-mail
// address, display name and address type. Window programs only (vl_library_ui).
#pragma once

#include <mapi/address_book.h>
#include <mapi/session.h>
#include <mfc/object.h>
#include <mfc/string_list.h>
#include <win32/types.h>

#include <string>
#include <vector>

namespace vl::library {

class CAddressBook : public CObject {
    DECLARE_SERIAL(CAddressBook)
public:
    CAddressBook();
    ~CAddressBook() override;
    CAddressBook(const CAddressBook&) = delete;
    CAddressBook& operator=(const CAddressBook&) = delete;

    // The recipient count as a 32-bit word, then each triple: e-mail address, display name,
    // address type.
    void Serialize(CArchive& ar) override;

    [[nodiscard]] bool Open(IMAPISession* session);
    void Close();
    bool IsOpen() const { return m_open; }

    // One recipient. A pick fills the outputs; a confirmed dialog with nothing picked leaves
    // them as the caller had them, so that the value the caller shows is not lost.
    [[nodiscard]] bool PromptRecipient(HWND parent, std::string& displayName,
                                       std::string& emailAddress, std::string& addressType,
                                       bool& cancelled, const std::string& caption);
    // The "Recipients" well, started with the addresses of the list that the global address
    // list knows; on success the list becomes the addresses chosen. Cancel leaves it.
    [[nodiscard]] bool PromptRecipients(HWND parent, bool& cancelled, CStringList& addresses);

    [[nodiscard]] bool AddRecipient(const std::string& emailAddress, const std::string& displayName,
                                    const std::string& addressType);
    [[nodiscard]] bool GetRecipient(int index, std::string& displayName, std::string& emailAddress,
                                    std::string& addressType) const;
    int GetRecipientCount() const { return static_cast<int>(m_recipients.size()); }
    const std::string& GetErrorText() const { return m_errorText; }

private:
    struct Recipient {
        std::string emailAddress;
        std::string displayName;
        std::string addressType;
    };

    bool ReadValues(ULONG count, const SPropValue* values, bool wantEntryId, SBinary& entryId,
                    std::string& emailAddress, std::string& displayName, std::string& addressType);
    bool OpenMailUser(ULONG entryIdSize, LPENTRYID entryId, IMailUser** mailUser);
    bool ReadMailUser(IMailUser* mailUser, std::string& emailAddress, std::string& displayName,
                      std::string& addressType);
    // The address book's own failure text with its error record.
    std::string BookErrorText(HRESULT result);
    // The initial list for the well, or null when no address is known; FALSE on a failure.
    bool InitialList(CStringList& addresses, LPADRLIST& list);

    std::vector<Recipient> m_recipients;
    std::string m_errorText;
    IAddrBook* m_book = nullptr;
    bool m_open = false;
};

}  // namespace vl::library
