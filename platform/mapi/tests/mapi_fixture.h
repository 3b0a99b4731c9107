// A small organization for the messaging tests: site East with server EXSRV1, workstation WKS1
// where jdoe works, mailboxes for jdoe, asmith and bwong (bwong may also open jdoe's), a custom
// recipient, and helpers that log on and compose mail with owned results.
#pragma once

#include "com/ptr.h"
#include "directory/directory_builder.h"
#include "mapi/address_book_seam.h"
#include "mapi/entry_id.h"
#include "mapi/mapi.h"

#include <organization/organization_test.h>

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vl::mapi::testing {

// These must match the site and aliases that MapiTest::SetUp creates, since tests pass them to
// log-on and lookup and compare them with sender addresses.
inline constexpr const char* kJdoe = "/o=Acme/ou=East/cn=Recipients/cn=jdoe";
inline constexpr const char* kAsmith = "/o=Acme/ou=East/cn=Recipients/cn=asmith";
inline constexpr const char* kBwong = "/o=Acme/ou=East/cn=Recipients/cn=bwong";
inline constexpr const char* kPartner = "/o=Acme/ou=East/cn=Recipients/cn=partner";

template <typename T>
using Ptr = vl::com::Ptr<T>;

// Frees a buffer together with everything linked to it by MAPIAllocateMore. Give it only the
// parent buffer, never a linked one.
struct FreeWithMapi {
    void operator()(void* buffer) const { MAPIFreeBuffer(buffer); }
};
template <typename T>
using Buffer = std::unique_ptr<T, FreeWithMapi>;

// A row set holds a separately allocated property array per row. FreeProws releases those as well
// as the set, which MAPIFreeBuffer on the set alone would not do.
struct FreeRows {
    void operator()(SRowSet* rows) const { FreeProws(rows); }
};
using Rows = std::unique_ptr<SRowSet, FreeRows>;

// A value as a test writes it into SetProps or a restriction.
inline SPropValue Text(ULONG tag, const char* text) {
    // The value borrows the text without copying it, so the string must outlive each use of the
    // value. The const_cast is there only because lpszA is not const.
    SPropValue value{};
    value.ulPropTag = tag;
    value.Value.lpszA = const_cast<LPSTR>(text);
    return value;
}
inline SPropValue Number(ULONG tag, LONG number) {
    SPropValue value{};
    value.ulPropTag = tag;
    value.Value.l = number;
    return value;
}
inline SPropValue Boolean(ULONG tag, bool flag) {
    SPropValue value{};
    value.ulPropTag = tag;
    value.Value.b = flag ? 1 : 0;
    return value;
}

// The value of tag in an array, or null.
inline const SPropValue* Find(const SPropValue* values, ULONG count, ULONG tag) {
    // Compares the whole tag, type included. A property returned as an error has type 0x000A, so
    // PR_SUBJECT (0x0037001E) does not match 0x0037000A and counts as absent.
    for (ULONG i = 0; i < count; ++i)
        if (values[i].ulPropTag == tag)
            return &values[i];
    return nullptr;
}

// Gives "" both for a missing property and for an empty one. The tag must be of the 8-bit string
// type, because lpszA is read unchecked.
inline std::string TextIn(const SPropValue* values, ULONG count, ULONG tag) {
    const SPropValue* value = Find(values, count, tag);
    return value ? value->Value.lpszA : "";
}

// A recipient addressed the way the service and the forms address one: a one-off "EX" entry.
struct Recipient {
    std::string displayName;
    std::string address;
    // With "EX" the address is a directory name such as kJdoe; another type needs an address in
    // its own form.
    std::string type = "EX";
};

// Derived fixtures call this SetUp first and this TearDown last, because the base sets up
// messaging and finally checks for leaked buffers. Helpers that return a value report failures
// with EXPECT and carry on, so their result can be null.
class MapiTest : public organization::testing::OrganizationTest {
protected:
    void SetUp() override {
        OrganizationTest::SetUp();
        m_organization->Site("East").Server("EXSRV1", "East").Workstation("WKS1");
        m_organization->World().Workstation("WKS9", world::Platform::NT, false);
        // The accounts come first because RunAs and the mailboxes' ntAccount refer to them by
        // name.
        m_organization->Account({"jdoe", "x", "John Doe"})
            .Account({"asmith", "x", "Alice Smith"})
            .Account({"bwong", "x", "Bob Wong"});
        RunAs("WKS1", "ACME\\jdoe");
        m_organization->Mailbox({.site = "East",
                                 .alias = "jdoe",
                                 .displayName = "John Doe",
                                 .server = "EXSRV1",
                                 .ntAccount = "ACME\\jdoe",
                                 .attributes = {{"Obj-Users", "ACME\\bwong"}}});
        m_organization->Mailbox({.site = "East",
                                 .alias = "asmith",
                                 .displayName = "Alice Smith",
                                 .server = "EXSRV1",
                                 .ntAccount = "ACME\\asmith"});
        m_organization->Mailbox({.site = "East",
                                 .alias = "bwong",
                                 .displayName = "Bob Wong",
                                 .server = "EXSRV1",
                                 .ntAccount = "ACME\\bwong"});
        m_organization->CustomRecipient({.site = "East",
                                         .alias = "partner",
                                         .displayName = "Partner Inc",
                                         .emailAddress = "SMTP:info@partner.example"});
        ASSERT_EQ(MAPIInitialize(nullptr), S_OK);
        // The baseline is taken after initialisation, so buffers that messaging holds for itself
        // are not taken for leaks.
        m_buffers = LiveBufferCount();
    }

    // Locals of the test body are already destroyed here, so their buffers are no longer counted.
    // Buffers held in fixture members must be freed by the derived TearDown before it calls this
    // one.
    void TearDown() override {
        EndIdentities();
        // Every test frees what it was handed.
        EXPECT_EQ(LiveBufferCount(), m_buffers);
        MAPIUninitialize();
        OrganizationTest::TearDown();
    }

    // Runs the rest of the test as the account on WKS1.
    void ActAs(const std::string& account) { OrganizationTest::ActAs("WKS1", account); }

    // A session of the current account on a new profile for the mailbox.
    Ptr<IMAPISession> LogOn(const char* mailboxDn,
                            ULONG flags = MAPI_EXTENDED | MAPI_NO_MAIL | MAPI_NEW_SESSION) {
        // The counter gives Profile1, Profile2 and so on, so a test can log on several times
        // without reusing a profile name. It restarts for each test, as each gets a new fixture
        // object.
        std::string profile = "Profile" + std::to_string(++m_profiles);
        EXPECT_EQ(CreateMailboxProfile(profile, mailboxDn, "EXSRV1"), S_OK);
        Ptr<IMAPISession> session;
        EXPECT_EQ(MAPILogonEx(0, profile.data(), nullptr, flags, session.Out()), S_OK);
        return session;
    }

    // The session's default store, found through the message stores table.
    Ptr<IMsgStore> DefaultStore(IMAPISession* session) {
        Ptr<IMAPITable> table;
        EXPECT_EQ(session->GetMsgStoresTable(0, table.Out()), S_OK);
        // The column order fixes the indexes used below: values[0] is the entry identifier and
        // values[1] the default-store flag.
        SizedSPropTagArray(2, columns) = {2, {PR_ENTRYID, PR_DEFAULT_STORE}};
        LPSRowSet raw = nullptr;
        EXPECT_EQ(HrQueryAllRows(table.Get(), reinterpret_cast<LPSPropTagArray>(&columns), nullptr,
                                 nullptr, 0, &raw),
                  S_OK);
        Rows rows(raw);
        Ptr<IMsgStore> store;
        // The rows are null if the query failed. They own the memory behind each entry identifier,
        // so they must live until OpenMsgStore returns. With no default row the returned store
        // stays null.
        for (ULONG i = 0; rows && i < rows->cRows; ++i) {
            const SPropValue* values = rows->aRow[i].lpProps;
            if (values[1].Value.b) {
                EXPECT_EQ(
                    session->OpenMsgStore(0, values[0].Value.bin.cb,
                                          reinterpret_cast<LPENTRYID>(values[0].Value.bin.lpb),
                                          nullptr, MDB_NO_DIALOG | MDB_WRITE, store.Out()),
                    S_OK);
            }
        }
        return store;
    }

    // The folder whose entry identifier is the store property tag, or the Inbox for 0.
    Ptr<IMAPIFolder> Folder(IMsgStore* store, ULONG tag = 0) {
        // Both branches must leave in raw a MAPI buffer of its own, with its length in size, so
        // that one owner can free it afterwards.
        ULONG size = 0;
        LPENTRYID raw = nullptr;
        if (tag == 0) {
            EXPECT_EQ(store->GetReceiveFolder(nullptr, 0, &size, &raw, nullptr), S_OK);
        } else {
            SizedSPropTagArray(1, tags) = {1, {tag}};
            ULONG count = 0;
            LPSPropValue values = nullptr;
            EXPECT_EQ(store->GetProps(reinterpret_cast<LPSPropTagArray>(&tags), 0, &count, &values),
                      S_OK);
            // The property array is freed at the end of this block and the identifier's bytes lie
            // inside it, so they are copied to a separate buffer that outlives it.
            Buffer<SPropValue> owned(values);
            void* copy = nullptr;
            MAPIAllocateBuffer(values[0].Value.bin.cb, &copy);
            std::memcpy(copy, values[0].Value.bin.lpb, values[0].Value.bin.cb);
            size = values[0].Value.bin.cb;
            raw = static_cast<LPENTRYID>(copy);
        }
        // Takes over the buffer from either branch and frees it when the function returns.
        Buffer<ENTRYID> entryId(raw);
        Ptr<IMAPIFolder> folder;
        ULONG type = 0;
        // MAPI_MODIFY asks for write access, which tests need to create messages in the folder.
        EXPECT_EQ(store->OpenEntry(size, entryId.get(), nullptr, MAPI_MODIFY, &type,
                                   reinterpret_cast<LPUNKNOWN*>(folder.Out())),
                  S_OK);
        EXPECT_EQ(type, MAPI_FOLDER);
        return folder;
    }

    // A new message in the folder, addressed to one-off recipients.
    Ptr<IMessage> Compose(IMAPIFolder* folder, const char* subject,
                          const std::vector<Recipient>& recipients) {
        Ptr<IMessage> message;
        EXPECT_EQ(folder->CreateMessage(nullptr, 0, message.Out()), S_OK);
        // These own the arrays and identifiers that the address list merely points to, so both
        // must stay alive until ModifyRecipients returns. The display names and addresses are
        // borrowed from the caller's recipients.
        std::vector<std::vector<SPropValue>> values;
        std::vector<Blob> entryIds;
        for (const Recipient& recipient : recipients) {
            entryIds.push_back(
                OneOffEntryId({recipient.displayName, recipient.type, recipient.address}));
            SPropValue entryId{};
            entryId.ulPropTag = PR_ENTRYID;
            entryId.Value.bin = {static_cast<ULONG>(entryIds.back().size()),
                                 entryIds.back().data()};
            values.push_back({Text(PR_DISPLAY_NAME, recipient.displayName.c_str()),
                              Number(PR_RECIPIENT_TYPE, MAPI_TO),
                              Text(PR_ADDRTYPE, recipient.type.c_str()),
                              Text(PR_EMAIL_ADDRESS, recipient.address.c_str()), entryId});
        }
        // With no recipients the message is left without a recipient list and ModifyRecipients is
        // not called.
        if (!recipients.empty()) {
            // An ADRLIST is a count followed by its entries, so CbNewADRLIST computes the bytes
            // for that many. The vector owns them, which keeps the list out of the MAPI buffer
            // count.
            std::vector<BYTE> list(CbNewADRLIST(static_cast<ULONG>(recipients.size())));
            auto* adrList = reinterpret_cast<LPADRLIST>(list.data());
            adrList->cEntries = static_cast<ULONG>(recipients.size());
            // Entries are filled only after values has stopped growing. Each one holds a zero
            // reserved field, the count of five properties and a pointer to them.
            for (std::size_t i = 0; i < recipients.size(); ++i)
                adrList->aEntries[i] = {0, static_cast<ULONG>(values[i].size()), values[i].data()};
            EXPECT_EQ(message->ModifyRecipients(MODRECIP_ADD, adrList), S_OK);
        }
        // The message is not saved here. The caller must save or submit it for it to stay in the
        // folder.
        SPropValue subjectValue = Text(PR_SUBJECT, subject);
        EXPECT_EQ(message->SetProps(1, &subjectValue, nullptr), S_OK);
        return message;
    }

    // The rows of a table with the given columns, from the beginning.
    Rows AllRows(IMAPITable* table, std::vector<ULONG> columns) {
        // Lays the columns out as an SPropTagArray, a count followed by the tags: {PR_SUBJECT}
        // becomes {1, PR_SUBJECT}.
        std::vector<ULONG> tags(columns.size() + 1);
        tags[0] = static_cast<ULONG>(columns.size());
        std::copy(columns.begin(), columns.end(), tags.begin() + 1);
        LPSRowSet raw = nullptr;
        EXPECT_EQ(HrQueryAllRows(table, reinterpret_cast<LPSPropTagArray>(tags.data()), nullptr,
                                 nullptr, 0, &raw),
                  S_OK);
        return Rows(raw);
    }

    // The subjects in a folder, in table order.
    std::vector<std::string> Subjects(IMAPIFolder* folder) {
        Ptr<IMAPITable> table;
        EXPECT_EQ(folder->GetContentsTable(0, table.Out()), S_OK);
        Rows rows = AllRows(table.Get(), {PR_SUBJECT});
        std::vector<std::string> subjects;
        // A message without a subject comes back with an error-typed tag, and its value is then no
        // string pointer. It contributes "" so that positions still match the rows.
        for (ULONG i = 0; rows && i < rows->cRows; ++i)
            subjects.push_back(rows->aRow[i].lpProps[0].ulPropTag == PR_SUBJECT
                                   ? rows->aRow[i].lpProps[0].Value.lpszA
                                   : "");
        return subjects;
    }

    // Opens a message of the folder by the entry identifier in a row.
    Ptr<IMessage> OpenMessage(IMAPIFolder* folder, const SBinary& entryId) {
        Ptr<IMessage> message;
        ULONG type = 0;
        // With MAPI_DEFERRED_ERRORS the open may succeed and a failure appear only in a later call
        // on the message.
        EXPECT_EQ(folder->OpenEntry(entryId.cb, reinterpret_cast<LPENTRYID>(entryId.lpb), nullptr,
                                    MAPI_MODIFY | MAPI_DEFERRED_ERRORS, &type,
                                    reinterpret_cast<LPUNKNOWN*>(message.Out())),
                  S_OK);
        EXPECT_EQ(type, MAPI_MESSAGE);
        return message;
    }

    // The folder's first message.
    Ptr<IMessage> FirstMessage(IMAPIFolder* folder) {
        Ptr<IMAPITable> table;
        EXPECT_EQ(folder->GetContentsTable(0, table.Out()), S_OK);
        Rows rows = AllRows(table.Get(), {PR_ENTRYID});
        // Covers a failed query as well as an empty folder. The test is marked as failed and the
        // caller receives a null message.
        if (!rows || rows->cRows == 0) {
            ADD_FAILURE() << "the folder is empty";
            return {};
        }
        return OpenMessage(folder, rows->aRow[0].lpProps[0].Value.bin);
    }

    std::size_t m_buffers = 0;
    int m_profiles = 0;
};

// John Doe logged on, with his default store and Inbox open.
class InboxTest : public MapiTest {
protected:
    // Each step needs the one before: the store is found through the session and the Inbox through
    // the store.
    void SetUp() override {
        MapiTest::SetUp();
        m_session = LogOn(kJdoe);
        m_store = DefaultStore(m_session.Get());
        m_inbox = Folder(m_store.Get());
    }
    // Releases in the reverse order of opening, and before the base TearDown. Left to the members'
    // destructors, these objects would still be open during the buffer check and when messaging is
    // uninitialised.
    void TearDown() override {
        m_inbox.Reset();
        m_store.Reset();
        if (m_session)
            m_session->Logoff(0, 0, 0);
        m_session.Reset();
        MapiTest::TearDown();
    }

    Ptr<IMAPISession> m_session;
    Ptr<IMsgStore> m_store;
    Ptr<IMAPIFolder> m_inbox;
};

}  // namespace vl::mapi::testing
