/*
 * Checks the address dialog from a caller's side, through IAddrBook::Address. SetUp builds three
 * mailboxes, logs on to a session, opens its address book and registers the dialogs; a script or a
 * callback then plays the user while Address runs. Results come back in m_list, which Address both
 * reads and replaces, and Picks turns it into values that can be compared. TearDown releases
 * everything and compares the count of live MAPI buffers with the one taken in SetUp, so a leak in
 * the dialog fails each test here.
 */
#include "com/ptr.h"
#include "directory/directory_builder.h"
#include "mapi/address_dialog_ui.h"
#include "mapi/entry_id.h"
#include "mapi/logon_ui.h"
#include "mapi/mapi.h"
#include "mfc/messaging_dialogs.h"
#include "mfc/window_api.h"
#include "mfc/window_messages.h"
#include "window_fixture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

constexpr const char* kJdoe = "/o=Acme/ou=East/cn=Recipients/cn=jdoe";
constexpr const char* kAsmith = "/o=Acme/ou=East/cn=Recipients/cn=asmith";
constexpr const char* kBwong = "/o=Acme/ou=East/cn=Recipients/cn=bwong";

// One entry of an address list, reduced to what the tests compare.
struct Pick {
    std::string address;
    LONG recipientType;  // 0: none
    bool operator==(const Pick&) const = default;
};

// The test library finds this function by its name and uses it to print a Pick when a comparison
// fails.
void PrintTo(const Pick& pick, std::ostream* out) {
    *out << pick.address << " (" << pick.recipientType << ")";
}

// The address dialog as programs reach it: registered with the messaging dialogs and shown by
// the address book of a session in a world with three mailboxes.
class AddressDialogTest : public vl::mfc::testing::WindowWorldTest {
protected:
    void SetUp() override {
        WindowWorldTest::SetUp();
        m_organization->Account({"jdoe", "x", "John Doe"});
        // The process runs as the account that owns jdoe's mailbox, which is the mailbox of the
        // profile created below.
        RunAs("WKS1", "ACME\\jdoe");
        m_organization->Mailbox({.site = "East",
                                 .alias = "jdoe",
                                 .displayName = "John Doe",
                                 .server = "EXSRV1",
                                 .ntAccount = "ACME\\jdoe"});
        for (const auto& [alias, name] :
             {std::pair{"asmith", "Alice Smith"}, std::pair{"bwong", "Bob Wong"}})
            m_organization->Mailbox(
                {.site = "East", .alias = alias, .displayName = name, .server = "EXSRV1"});
        ASSERT_EQ(MAPIInitialize(nullptr), S_OK);
        // Taken after MAPI has started but before the profile, session and address book exist, so
        // that all they allocate is counted in TearDown.
        m_buffers = vl::mapi::LiveBufferCount();
        ASSERT_EQ(vl::mapi::CreateMailboxProfile("Test", kJdoe, "EXSRV1"), S_OK);
        ASSERT_EQ(MAPILogonEx(0, const_cast<LPSTR>("Test"), nullptr,
                              MAPI_EXTENDED | MAPI_NO_MAIL | MAPI_NEW_SESSION, m_session.Out()),
                  S_OK);
        ASSERT_EQ(m_session->OpenAddressBook(0, nullptr, AB_NO_DIALOG, m_book.Out()), S_OK);
        // Makes the dialogs available to the address book. TearDown removes them again by setting
        // empty functions.
        vl::mfc::RegisterMessagingDialogs();
    }

    void TearDown() override {
        vl::mapi::SetAddressDialog({});
        vl::mapi::SetProfileChooser({});
        // The list, the address book and the session must all be released before the buffers are
        // counted, and MAPI may shut down only after that.
        FreePadrlist(m_list);
        m_book.Reset();
        m_session.Reset();
        // The dialog frees every buffer it read the address book into.
        EXPECT_EQ(vl::mapi::LiveBufferCount(), m_buffers);
        MAPIUninitialize();
        WindowWorldTest::TearDown();
    }

    // Opens the dialog with one recipient well for each title in wells; with no titles the array
    // pointer is null and the count 0. m_list goes in as the initial entries and comes out as the
    // result.
    HRESULT Address(ULONG flags, const char* caption, std::vector<LPSTR> wells) {
        ULONG_PTR window = 0;
        ADRPARM parameters{};
        parameters.ulFlags = flags;
        parameters.lpszCaption = const_cast<LPSTR>(caption);
        parameters.cDestFields = static_cast<ULONG>(wells.size());
        parameters.lppszDestTitles = wells.empty() ? nullptr : wells.data();
        return m_book->Address(&window, &parameters, &m_list);
    }

    // A list holding one resolved entry, as a caller passes the wells' first entries.
    void StartWith(const char* dn, const char* name, LONG recipientType) {
        // Follows the memory layout that FreePadrlist expects: the list is one MAPI buffer and the
        // property array of its entry another. The entry identifier is allocated as part of the
        // property array's buffer and goes away with it.
        vl::mapi::Blob id = vl::mapi::DirectoryEntryId(dn);
        void* buffer = nullptr;
        MAPIAllocateBuffer(CbNewADRLIST(1), &buffer);
        m_list = static_cast<LPADRLIST>(buffer);
        void* values = nullptr;
        MAPIAllocateBuffer(3 * sizeof(SPropValue), &values);
        auto* props = static_cast<LPSPropValue>(values);
        MAPIAllocateMore(static_cast<ULONG>(id.size()), values, &buffer);
        std::copy(id.begin(), id.end(), static_cast<BYTE*>(buffer));
        props[0].ulPropTag = PR_ENTRYID;
        props[0].Value.bin = {static_cast<ULONG>(id.size()), static_cast<LPBYTE>(buffer)};
        props[1].ulPropTag = PR_DISPLAY_NAME;
        // Only the pointer is stored, so the name has to outlive the list; the tests pass string
        // literals.
        props[1].Value.lpszA = const_cast<LPSTR>(name);
        props[2].ulPropTag = PR_RECIPIENT_TYPE;
        props[2].Value.l = recipientType;
        m_list->cEntries = 1;
        m_list->aEntries[0] = {0, 3, props};
    }

    // Reads the address and recipient type of each entry. A property that is absent leaves "" or
    // 0, and a null list gives no picks. An entry made by StartWith has no PR_EMAIL_ADDRESS, so
    // until the dialog replaces the list its address reads as "".
    std::vector<Pick> Picks() const {
        std::vector<Pick> picks;
        for (ULONG i = 0; m_list && i < m_list->cEntries; ++i) {
            Pick pick{"", 0};
            const ADRENTRY& entry = m_list->aEntries[i];
            for (ULONG v = 0; v < entry.cValues; ++v) {
                if (entry.rgPropVals[v].ulPropTag == PR_EMAIL_ADDRESS)
                    pick.address = entry.rgPropVals[v].Value.lpszA;
                else if (entry.rgPropVals[v].ulPropTag == PR_RECIPIENT_TYPE)
                    pick.recipientType = entry.rgPropVals[v].Value.l;
            }
            picks.push_back(pick);
        }
        return picks;
    }

    static std::vector<std::string> ListItems(HWND list) {
        std::vector<std::string> items;
        auto count = static_cast<int>(SendMessage(list, LB_GETCOUNT, 0, 0));
        for (int i = 0; i < count; ++i) {
            char text[256] = {};
            SendMessage(list, LB_GETTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(text));
            items.emplace_back(text);
        }
        return items;
    }

    std::size_t m_buffers = 0;
    vl::com::Ptr<IMAPISession> m_session;
    vl::com::Ptr<IAddrBook> m_book;
    LPADRLIST m_list = nullptr;
};

TEST_F(AddressDialogTest, ASinglePickGivesTheEntryTheScriptChose) {
    // The title is matched with a wildcard and the list item in any case: "bob wong" chooses "Bob
    // Wong". Button 1 is IDOK.
    m_automation.LoadText(R"(
dialog "Select Man*"
  choose 1101 "bob wong"
  click 1
)");
    ASSERT_EQ(
        Address(DIALOG_MODAL | ADDRESS_ONE | AB_SELECTONLY | AB_RESOLVE, "Select Manager", {}),
        S_OK);
    // A single pick has no well, and so its recipient type stays 0.
    EXPECT_EQ(Picks(), (std::vector<Pick>{{kBwong, 0}}));
}

TEST_F(AddressDialogTest, WellsStartWithTheInitialEntriesAndGainWhatTheScriptAdds) {
    // MAPI_CC belongs to the second well, so Alice is expected in list 1121 while list 1120 starts
    // empty.
    StartWith(kAsmith, "Alice Smith", MAPI_CC);
    m_automation.OnDialog("Select Recipients", [](vl::ui::DialogDriver& d) {
        EXPECT_EQ(ListItems(d.Item(1101)),
                  (std::vector<std::string>{"Alice Smith", "Bob Wong", "John Doe"}));
        EXPECT_EQ(ListItems(d.Item(1120)), std::vector<std::string>{});
        EXPECT_EQ(ListItems(d.Item(1121)), std::vector<std::string>{"Alice Smith"});
        // List 1101 holds the address book. Button 1110 adds its selected name to the first well,
        // list 1120, and button 1111 adds it to the second, list 1121.
        d.Choose(1101, "John Doe");
        d.Click(1110);
        d.Choose(1101, "Bob Wong");
        d.Click(1111);
        EXPECT_EQ(ListItems(d.Item(1120)), std::vector<std::string>{"John Doe"});
        EXPECT_EQ(ListItems(d.Item(1121)), (std::vector<std::string>{"Alice Smith", "Bob Wong"}));
        d.Click(IDOK);
    });
    // Writable arrays, because the titles are passed as LPSTR.
    char to[] = "To";
    char copies[] = "Cc";
    ASSERT_EQ(Address(DIALOG_MODAL, "Select Recipients", {to, copies}), S_OK);
    // The entries come in the order of adding, not well by well: Alice was there first, then John
    // as To, then Bob as Cc. Alice went in without an email address and comes back with one.
    EXPECT_EQ(Picks(),
              (std::vector<Pick>{{kAsmith, MAPI_CC}, {kJdoe, MAPI_TO}, {kBwong, MAPI_CC}}));
}

TEST_F(AddressDialogTest, CancellingLeavesTheCallersList) {
    StartWith(kAsmith, "Alice Smith", MAPI_TO);
    LPADRLIST before = m_list;
    m_automation.LoadText(R"(
dialog "Select Recipients"
  choose 1101 "Bob Wong"
  click 1110
  click 2
)");
    char to[] = "To";
    EXPECT_EQ(Address(DIALOG_MODAL, "Select Recipients", {to}), MAPI_E_USER_CANCEL);
    // The same pointer and the still empty address together show that the list was neither
    // replaced nor rewritten, although Bob had been added in the dialog before the cancel.
    EXPECT_EQ(m_list, before);
    EXPECT_EQ(Picks(), (std::vector<Pick>{{"", MAPI_TO}}));
}

}  // namespace
