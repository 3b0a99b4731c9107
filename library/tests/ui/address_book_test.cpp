/*
 * Drives the address book through its prompts, its recipient list and its archive form, against a
 * small directory and scripted dialogs. The fixture logs on and opens one book per test; a test
 * registers a dialog script, calls a prompt and then compares outputs, error text and the
 * cancelled flag. The one-recipient prompt answers through the caller's strings, whereas the
 * prompt for several fills both the caller's list and the book's own recipients. Across the
 * failure cases the rule is the same: what the caller passed in as the current value stays
 * unchanged.
 */
#include "library/address_book.h"

#include "library/error_text.h"
#include "library_ui_world.h"

#include <mfc/archive.h>
#include <mfc/cstring.h>
#include <mfc/mem_file.h>
#include <mfc/window_messages.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vl::library {
namespace {

using testing::kAsmith;
using testing::kBwong;
using testing::kJdoe;
using testing::kSales;
using vl::ui::DialogDriver;

// Reads a list box through window messages, since the dialog is reached only by its window handle.
// LB_GETTEXT is told no buffer size, so an entry must stay below 256 characters. A failed count is
// LB_ERR, which is -1, and gives an empty result.
std::vector<std::string> ListItems(HWND list) {
    std::vector<std::string> items;
    auto count = static_cast<int>(SendMessage(list, LB_GETCOUNT, 0, 0));
    for (int i = 0; i < count; ++i) {
        char text[256] = {};
        SendMessage(list, LB_GETTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(text));
        items.emplace_back(text);
    }
    return items;
}

std::vector<std::string> Strings(const CStringList& list) {
    std::vector<std::string> strings;
    // GetNext returns the element at the position and moves the position on; it turns null behind
    // the last element. An empty list starts with null, so the loop body does not run.
    for (POSITION position = list.GetHeadPosition(); position;)
        strings.emplace_back(list.GetNext(position));
    return strings;
}

// The order is address, name, type, and the brace initializers in the tests depend on it. The
// book's prompt and GetRecipient take the name before the address, so pass the fields by name and
// not by position.
struct Triple {
    std::string address, name, type;
    bool operator==(const Triple&) const = default;
};

class AddressBookTest : public testing::LibraryUiTest {
protected:
    void SetUp() override {
        LibraryUiTest::SetUp();
        m_session = LogOn();
        ASSERT_TRUE(m_book.Open(m_session));
    }
    void TearDown() override {
        // The book was opened on the session, so it is closed before the session is released, and
        // both happen before the base class uninitializes MAPI. The session is null if the logon
        // failed.
        m_book.Close();
        if (m_session)
            m_session->Release();
        LibraryUiTest::TearDown();
    }

    // The one-recipient prompt, starting from values the caller already shows.
    bool Prompt(Triple& result, bool& cancelled) {
        // The fields of result are both the starting values and the outputs, which lets a test see
        // whether a failed prompt touched them.
        return m_book.PromptRecipient(Host(), result.name, result.address, result.type, cancelled,
                                      "Select Authorizer");
    }

    std::vector<Triple> Recipients() const {
        std::vector<Triple> triples;
        for (int i = 0; i < m_book.GetRecipientCount(); ++i) {
            Triple triple;
            // This is EXPECT and not ASSERT because a fatal assertion can only be used in a
            // function that returns void. A failed read therefore still adds an empty triple, and
            // the comparison in the test fails as well.
            EXPECT_TRUE(m_book.GetRecipient(i, triple.name, triple.address, triple.type));
            triples.push_back(triple);
        }
        return triples;
    }

    IMAPISession* m_session = nullptr;
    CAddressBook m_book;
};

TEST_F(AddressBookTest, OpeningNeedsASession) {
    CAddressBook book;
    // A null session is refused with a text that ends in the support contact, as for the other
    // misuses by a caller. Failures that come from the user's choice or from MAPI are worded
    // differently.
    EXPECT_FALSE(book.Open(nullptr));
    EXPECT_EQ(book.GetErrorText(),
              "An attempt to open the address book was made without a valid MAPI session.\n" +
                  SupportContactText());
    EXPECT_FALSE(book.IsOpen());
}

TEST_F(AddressBookTest, OnePickGivesTheRecipientsAddressNameAndType) {
    // The script has to be registered before the prompt, because the dialog is modal and runs
    // inside the call to Prompt.
    m_automation.OnDialog("Select Authorizer", [](DialogDriver& d) {
        d.Choose(vl::mfc::kAddressListId, "Bob Wong");
        d.Screenshot(Screenshot("address_dialog_one_pick"));
        d.Click(IDOK);
    });
    Triple result;
    // The flag starts as the opposite of the expected answer, so the later check proves that the
    // prompt wrote it.
    bool cancelled = true;
    ASSERT_TRUE(Prompt(result, cancelled)) << m_book.GetErrorText();
    EXPECT_FALSE(cancelled);
    EXPECT_EQ(result, (Triple{kBwong, "Bob Wong", "EX"}));
    // The one-recipient prompt answers in its outputs only.
    EXPECT_EQ(m_book.GetRecipientCount(), 0);
}

TEST_F(AddressBookTest, ADistributionListThatCarriesItsValuesIsTakenAsItIs) {
    m_automation.OnDialog("Select Authorizer", [](DialogDriver& d) {
        d.Choose(vl::mfc::kAddressListId, "Sales Team");
        d.Click(IDOK);
    });
    Triple result;
    bool cancelled = false;
    ASSERT_TRUE(Prompt(result, cancelled)) << m_book.GetErrorText();
    EXPECT_EQ(result, (Triple{kSales, "Sales Team", "EX"}));
}

// A list kept without an e-mail address is listed, but cannot stand for a recipient.
class AddressBookListWithoutAddressTest : public AddressBookTest {
protected:
    // The base class comes first: it creates the organization that the list is added to. The list
    // thus joins the directory after the book was opened, yet before a dialog shows it.
    void SetUp() override {
        AddressBookTest::SetUp();
        m_organization->Directory().DistributionList({.site = "East",
                                                      .alias = "allhands",
                                                      .displayName = "All Hands",
                                                      .memberDns = {kAsmith, kBwong},
                                                      .hasEmailAddress = false});
    }
};

TEST_F(AddressBookListWithoutAddressTest, OnePickOfItIsNotAMailUser) {
    m_automation.OnDialog("Select Authorizer", [](DialogDriver& d) {
        d.Choose(vl::mfc::kAddressListId, "All Hands");
        d.Click(IDOK);
    });
    // A complete recipient is passed in, so the last check can tell an untouched output from a
    // cleared one.
    Triple result{kAsmith, "Alice Smith", "EX"};
    bool cancelled = true;
    EXPECT_FALSE(Prompt(result, cancelled));
    EXPECT_EQ(m_book.GetErrorText(), "The selected recipient is not a mail user.");
    EXPECT_FALSE(cancelled);
    EXPECT_EQ(result, (Triple{kAsmith, "Alice Smith", "EX"}));
}

TEST_F(AddressBookListWithoutAddressTest, SeveralPicksWithItFailAndKeepTheCallersList) {
    m_automation.OnDialog("Select Notification Recipients", [](DialogDriver& d) {
        d.Choose(vl::mfc::kAddressListId, "All Hands");
        d.Click(vl::mfc::kFirstWellButtonId);
        d.Click(IDOK);
    });
    CStringList list;
    list.AddTail(kJdoe);
    bool cancelled = true;
    // The caller's list holds an address before the call. The chosen entry fails only after the
    // dialog was confirmed, so the list must not be emptied before the picks have been read
    // successfully.
    EXPECT_FALSE(m_book.PromptRecipients(Host(), cancelled, list));
    EXPECT_FALSE(cancelled);
    // The opened list answers its missing address with an error value, which the property set
    // keeps as an empty text and stops at: the display name is the first value it lacks.
    EXPECT_EQ(m_book.GetErrorText(), "Could not locate a recipient display name.");
    EXPECT_EQ(Strings(list), std::vector<std::string>{kJdoe});
}

TEST_F(AddressBookTest, CancellingTheOnePickReportsCancelledAndKeepsTheCurrentValue) {
    m_automation.OnDialog("Select Authorizer", [](DialogDriver& d) { d.Click(IDCANCEL); });
    Triple result{kAsmith, "Alice Smith", "EX"};
    bool cancelled = false;
    // A cancel returns false like an error does; only the flag tells the two apart. The error text
    // is set in both cases and here carries 80040113, the code of MAPI_E_USER_CANCEL.
    EXPECT_FALSE(Prompt(result, cancelled));
    EXPECT_TRUE(cancelled);
    EXPECT_TRUE(m_book.GetErrorText().starts_with("Could not use the address book.\n"));
    EXPECT_TRUE(m_book.GetErrorText().find("(80040113)") != std::string::npos)
        << m_book.GetErrorText();
    EXPECT_EQ(result, (Triple{kAsmith, "Alice Smith", "EX"}));
}

TEST_F(AddressBookTest, AFailingDialogIsNotACancel) {
    // The fault makes the address dialog's operation fail by itself, so no script is registered.
    // The code differs from the cancel code, and the flag must therefore be reset to false.
    AddFault({.operation = "Address", .code = static_cast<std::uint32_t>(MAPI_E_CALL_FAILED)});
    Triple result;
    bool cancelled = true;
    EXPECT_FALSE(Prompt(result, cancelled));
    EXPECT_FALSE(cancelled);
    EXPECT_TRUE(m_book.GetErrorText().starts_with("Could not use the address book.\n"));
}

TEST_F(AddressBookTest, PromptsNeedAParentWindow) {
    Triple result{kAsmith, "Alice Smith", "EX"};
    bool cancelled = true;
    // The handle is not null but belongs to no window, so a check for null alone would let it
    // through. The call for several recipients below covers the null handle.
    EXPECT_FALSE(m_book.PromptRecipient(reinterpret_cast<HWND>(0x4711), result.name, result.address,
                                        result.type, cancelled, "x"));
    EXPECT_EQ(m_book.GetErrorText(),
              "An attempt to prompt for a recipient was made without a valid parent window.\n" +
                  SupportContactText());
    // A call refused for its window leaves the flag as it was passed, so a caller must look at the
    // return value first.
    EXPECT_TRUE(cancelled);
    CStringList list;
    list.AddTail(CString(kAsmith));
    EXPECT_FALSE(m_book.PromptRecipients(nullptr, cancelled, list));
    EXPECT_EQ(m_book.GetErrorText(),
              "An attempt was made to prompt for multiple recipients "
              "without a valid parent window.\n" +
                  SupportContactText());
    EXPECT_EQ(Strings(list), std::vector<std::string>{kAsmith});
}

TEST_F(AddressBookTest, SeveralPicksStartFromTheKnownAddressesAndReplaceTheList) {
    m_automation.OnDialog("Select Notification Recipients", [](DialogDriver& d) {
        // The address the global address list does not know is left out.
        EXPECT_EQ(ListItems(d.Item(vl::mfc::kFirstWellListId)),
                  std::vector<std::string>{"Alice Smith"});
        // Choosing only selects the entry in the address list; the button then appends it to the
        // recipients already in the well.
        d.Choose(vl::mfc::kAddressListId, "Bob Wong");
        d.Click(vl::mfc::kFirstWellButtonId);
        d.Choose(vl::mfc::kAddressListId, "John Doe");
        d.Click(vl::mfc::kFirstWellButtonId);
        d.Screenshot(Screenshot("address_dialog_recipients"));
        d.Click(IDOK);
    });
    // The list is input and output at once: two addresses go in, one of them unknown, and three
    // come out, the known one first and then the picks in the order they were made.
    CStringList list;
    list.AddTail(CString(kAsmith));
    list.AddTail(CString("/o=Acme/ou=East/cn=Recipients/cn=gone"));
    bool cancelled = true;
    ASSERT_TRUE(m_book.PromptRecipients(Host(), cancelled, list)) << m_book.GetErrorText();
    EXPECT_FALSE(cancelled);
    EXPECT_EQ(Strings(list), (std::vector<std::string>{kAsmith, kBwong, kJdoe}));
    // The book keeps the full triples of the same picks, while the caller's list holds only the
    // addresses.
    EXPECT_EQ(Recipients(), (std::vector<Triple>{{kAsmith, "Alice Smith", "EX"},
                                                 {kBwong, "Bob Wong", "EX"},
                                                 {kJdoe, "John Doe", "EX"}}));
}

TEST_F(AddressBookTest, TheSameRecipientPickedTwiceIsKeptOnce) {
    m_automation.OnDialog("Select Notification Recipients", [](DialogDriver& d) {
        d.Choose(vl::mfc::kAddressListId, "Bob Wong");
        d.Click(vl::mfc::kFirstWellButtonId);
        // Bob Wong is still selected, so the second click adds the same entry again.
        d.Click(vl::mfc::kFirstWellButtonId);
        d.Click(IDOK);
    });
    CStringList list;
    bool cancelled = false;
    ASSERT_TRUE(m_book.PromptRecipients(Host(), cancelled, list)) << m_book.GetErrorText();
    EXPECT_EQ(Strings(list), std::vector<std::string>{kBwong});
}

TEST_F(AddressBookTest, CancellingSeveralPicksKeepsTheCallersList) {
    m_automation.OnDialog("Select Notification Recipients", [](DialogDriver& d) {
        d.Choose(vl::mfc::kAddressListId, "Bob Wong");
        // A pick is made before the cancel, which shows that picks reach the caller's list only
        // through OK.
        d.Click(vl::mfc::kFirstWellButtonId);
        d.Click(IDCANCEL);
    });
    CStringList list;
    list.AddTail(CString(kAsmith));
    bool cancelled = false;
    EXPECT_FALSE(m_book.PromptRecipients(Host(), cancelled, list));
    EXPECT_TRUE(cancelled);
    EXPECT_TRUE(m_book.GetErrorText().starts_with("Could not display the address book.\n"));
    EXPECT_EQ(Strings(list), std::vector<std::string>{kAsmith});
}

TEST_F(AddressBookTest, AddingARecipientNeedsAllThreeValuesAndReplacesTheSameAddress) {
    struct Case {
        Triple triple;
        const char* missing;
    };
    // The values are checked in the order address, name, type. With all three empty, the last case
    // gets the message about the address.
    const Case refused[] = {
        {{"", "Bob", "EX"}, "e-mail address."},
        {{kBwong, "", "EX"}, "display name."},
        {{kBwong, "Bob", ""}, "address type."},
        {{"", "", ""}, "e-mail address."},
    };
    for (const Case& c : refused) {
        SCOPED_TRACE(c.missing);
        EXPECT_FALSE(m_book.AddRecipient(c.triple.address, c.triple.name, c.triple.type));
        EXPECT_EQ(m_book.GetErrorText(),
                  std::string("An attempt to add a recipient was made without a valid ") +
                      c.missing + "\n" + SupportContactText());
    }
    // The address is the key. The third call finds the address of the first, so it changes the
    // name at index 0 instead of appending, and the count stays at 2.
    EXPECT_TRUE(m_book.AddRecipient(kBwong, "Bob", "EX"));
    EXPECT_TRUE(m_book.AddRecipient(kAsmith, "Alice", "EX"));
    EXPECT_TRUE(m_book.AddRecipient(kBwong, "Robert Wong", "EX"));
    EXPECT_EQ(Recipients(),
              (std::vector<Triple>{{kBwong, "Robert Wong", "EX"}, {kAsmith, "Alice", "EX"}}));
    Triple outside{"keep", "keep", "keep"};
    // With two recipients the valid indexes are 0 and 1, so these are the nearest invalid ones on
    // each side.
    for (int index : {-1, 2})
        EXPECT_FALSE(m_book.GetRecipient(index, outside.name, outside.address, outside.type));
    EXPECT_EQ(outside, (Triple{"keep", "keep", "keep"}));
}

TEST_F(AddressBookTest, TheArchiveFormKeepsTheRecipientsInOrder) {
    ASSERT_TRUE(m_book.AddRecipient(kBwong, "Bob Wong", "EX"));
    ASSERT_TRUE(m_book.AddRecipient("jane@example.com", "Jane", "SMTP"));
    CMemFile file;
    {
        // The archive buffers its output and writes out the rest when it is destroyed. The inner
        // scope makes that happen before the file is rewound and read.
        CArchive store(&file, CArchive::store);
        m_book.Serialize(store);
    }
    file.SeekToBegin();
    // This book is never opened: loading and reading recipients needs no session.
    CAddressBook loaded;
    {
        CArchive load(&file, CArchive::load);
        loaded.Serialize(load);
    }
    ASSERT_EQ(loaded.GetRecipientCount(), 2);
    Triple second;
    // Checking the entry at index 1 shows that the order is kept as well as the values.
    ASSERT_TRUE(loaded.GetRecipient(1, second.name, second.address, second.type));
    EXPECT_EQ(second, (Triple{"jane@example.com", "Jane", "SMTP"}));
}

}  // namespace
}  // namespace vl::library
