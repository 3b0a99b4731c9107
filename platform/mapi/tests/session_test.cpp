/*
 * Tests the life of a messaging session, from the counted initialization of the library through
 * logon by profile or dialog to logoff and the rights needed to open a mailbox. They run in a
 * simulated world of machines, accounts and servers, which some tests alter to bring about a
 * failure. The fixture holds one initialization during a test, so a test that gives it up must
 * take it again before it ends. Sessions are logged off explicitly, since it is Logoff that ends
 * one, even while pointers to it remain. Identities and the profile chooser outlive single calls
 * and are therefore reset between steps or at teardown.
 */
#include "mapi/logon_ui.h"
#include "mapi_fixture.h"
#include "world/faults.h"
#include "world/machines.h"
#include "world/paths.h"

#include <filesystem>
#include <fstream>

namespace vl::mapi::testing {
namespace {

class Initialize : public MapiTest {};

TEST_F(Initialize, IsCountedSoThatEachCallWantsItsUninitialize) {
    // The fixture holds one initialization.
    ASSERT_EQ(MAPIInitialize(nullptr), S_OK);
    // Takes the count from two back to one, so the logon that follows must still work. The second
    // call below takes it to zero, and from there a logon is refused.
    MAPIUninitialize();
    Ptr<IMAPISession> session = LogOn(kJdoe);
    EXPECT_TRUE(session);
    session->Logoff(0, 0, 0);
    MAPIUninitialize();
    Ptr<IMAPISession> refused;
    char profile[] = "Profile1";
    EXPECT_EQ(MAPILogonEx(0, profile, nullptr, MAPI_EXTENDED, refused.Out()),
              MAPI_E_NOT_INITIALIZED);
    ASSERT_EQ(MAPIInitialize(nullptr), S_OK);  // for the fixture's own MAPIUninitialize
}

// The accepted call is paired with its own MAPIUninitialize. The two refused calls are not,
// because a failed initialization leaves nothing to undo.
TEST_F(Initialize, TakesTheServiceAndNotificationFlags) {
    MAPIINIT init = {MAPI_INIT_VERSION, MAPI_MULTITHREAD_NOTIFICATIONS | MAPI_NT_SERVICE};
    EXPECT_EQ(MAPIInitialize(&init), S_OK);
    MAPIUninitialize();
    MAPIINIT unknown = {MAPI_INIT_VERSION, 0x100};
    EXPECT_EQ(MAPIInitialize(&unknown), MAPI_E_UNKNOWN_FLAGS);
    MAPIINIT version = {7, 0};
    EXPECT_EQ(MAPIInitialize(&version), MAPI_E_VERSION);
}

TEST_F(Initialize, FailsWhereTheMachineHasNoMessagingSystem) {
    // Gives up the fixture's initialization, so that the calls below start from a count of zero
    // and have to find the messaging system themselves.
    MAPIUninitialize();
    {
        // The identity lasts for this block only; after it the test is back on the fixture's
        // machine.
        world::ScopedIdentity elsewhere("WKS9", "ACME\\jdoe");
        EXPECT_EQ(MAPIInitialize(nullptr), MAPI_E_NOT_INITIALIZED);
    }
    // The library removed from a machine that had it.
    auto library = World().Read([](world::Db& db) {
        // Turns a path of the simulated machine into the host file that stands for it, so the test
        // can remove the library with ordinary file calls.
        return world::HostPathOnMachine(db, "WKS1", "C:\\WINNT\\system32\\MAPI32.DLL");
    });
    ASSERT_TRUE(library);
    ASSERT_TRUE(std::filesystem::remove(*library));
    EXPECT_EQ(MAPIInitialize(nullptr), MAPI_E_NOT_INITIALIZED);
    // The text does not matter: initialization succeeds again once a file is back at the path.
    // That call also restores the count which the fixture will give up.
    std::ofstream(*library) << "back";
    ASSERT_EQ(MAPIInitialize(nullptr), S_OK);
}

class Logon : public MapiTest {
protected:
    // The chooser is set for the whole process and may capture locals of the test that set it, so
    // it is cleared before the next test can reach it.
    void TearDown() override {
        SetProfileChooser({});
        MapiTest::TearDown();
    }
};

TEST_F(Logon, ByProfileNameGivesASessionOfTheProfilesMailbox) {
    Ptr<IMAPISession> session = LogOn(kJdoe);
    ASSERT_TRUE(session);
    auto identity = IdentityOf(session.Get());
    ASSERT_TRUE(identity);
    EXPECT_EQ(identity->mailboxDn, kJdoe);
    EXPECT_EQ(identity->displayName, "John Doe");
    EXPECT_EQ(identity->account, "ACME\\jdoe");
    ULONG size = 0;
    LPENTRYID raw = nullptr;
    ASSERT_EQ(session->QueryIdentity(&size, &raw), S_OK);
    // Takes ownership of the identifier, so it is freed even if a later check fails.
    Buffer<ENTRYID> entryId(raw);
    EXPECT_EQ(DirectoryEntryDn(EntryIdBytes(size, raw)), std::string(kJdoe));
    session->Logoff(0, 0, 0);
    // The pointer is still held here, so an empty identity shows that Logoff ended the session and
    // not the release of the object.
    EXPECT_FALSE(IdentityOf(session.Get()));
}

TEST_F(Logon, FailuresHaveTheirCodes) {
    // Creating a profile checks neither the mailbox nor the server, so these broken profiles can
    // be made, and the fault shows only at logon.
    ASSERT_EQ(CreateMailboxProfile("Gone", "/o=Acme/ou=East/cn=Recipients/cn=nobody", "EXSRV1"),
              S_OK);
    ASSERT_EQ(CreateMailboxProfile("Custom", kPartner, "EXSRV1"), S_OK);
    ASSERT_EQ(CreateMailboxProfile("NoServer", kJdoe, "EXSRV7"), S_OK);
    ASSERT_EQ(CreateMailboxProfile("Other", kAsmith, "EXSRV1"), S_OK);
    // The last case names a profile that fails with MAPI_E_LOGON_FAILED under valid flags. Getting
    // MAPI_E_UNKNOWN_FLAGS instead shows that the flags are checked before the profile is used.
    struct Case {
        const char* profile;
        ULONG flags;
        HRESULT result;
    } cases[] = {
        {"Missing", MAPI_EXTENDED, MAPI_E_LOGON_FAILED},
        {"Gone", MAPI_EXTENDED, MAPI_E_LOGON_FAILED},       // no such mailbox
        {"Custom", MAPI_EXTENDED, MAPI_E_LOGON_FAILED},     // a recipient without a mailbox
        {"NoServer", MAPI_EXTENDED, MAPI_E_NETWORK_ERROR},  // the home server is not there
        {"Other", MAPI_EXTENDED, MAPI_E_LOGON_FAILED},      // jdoe may not open asmith's
        {"", MAPI_EXTENDED, MAPI_E_LOGON_FAILED},           // no name and no dialog
        {"Other", 0x40000000, MAPI_E_UNKNOWN_FLAGS},
    };
    for (const Case& c : cases) {
        // MAPILogonEx takes a writable string, so each case works on its own copy of the name.
        std::string profile = c.profile;
        Ptr<IMAPISession> session;
        EXPECT_EQ(MAPILogonEx(0, profile.data(), nullptr, c.flags, session.Out()), c.result)
            << c.profile;
        EXPECT_FALSE(session);
    }
}

// Here the server exists but a fault rule makes reaching it fail. The code is the same as for a
// profile whose server does not exist at all.
TEST_F(Logon, AnUnreachableHomeServerFailsTheLogon) {
    world::FaultRule rule;
    rule.operation = "Reach";
    rule.machine = "EXSRV1";
    rule.code = 53;
    World().Write([&](world::Db& db) { world::AddFaultRule(db, rule); });
    ASSERT_EQ(CreateMailboxProfile("Mine", kJdoe, "EXSRV1"), S_OK);
    Ptr<IMAPISession> session;
    char profile[] = "Mine";
    EXPECT_EQ(MAPILogonEx(0, profile, nullptr, MAPI_EXTENDED, session.Out()), MAPI_E_NETWORK_ERROR);
}

TEST_F(Logon, WithoutANameTheLogonDialogChoosesTheProfile) {
    ASSERT_EQ(CreateMailboxProfile("Work", kJdoe, "EXSRV1"), S_OK);
    std::vector<std::string> offered;
    // Any recognisable number will do, since the handle is only passed through to the chooser and
    // compared there.
    HWND parent = reinterpret_cast<HWND>(0x1234);
    HWND shownOver = nullptr;
    SetProfileChooser([&](HWND owner, const std::vector<std::string>& profiles) {
        shownOver = owner;
        offered = profiles;
        return std::optional<std::string>("Work");
    });
    Ptr<IMAPISession> session;
    ASSERT_EQ(MAPILogonEx(reinterpret_cast<ULONG_PTR>(parent), nullptr, nullptr,
                          MAPI_LOGON_UI | MAPI_EXTENDED | MAPI_NO_MAIL, session.Out()),
              S_OK);
    EXPECT_EQ(shownOver, parent);
    EXPECT_EQ(offered, std::vector<std::string>{"Work"});
    EXPECT_EQ(IdentityOf(session.Get())->profile, "Work");
    session->Logoff(0, 0, 0);
}

TEST_F(Logon, CancellingTheDialogIsUserCancel) {
    SetProfileChooser([](HWND, const std::vector<std::string>&) { return std::nullopt; });
    Ptr<IMAPISession> session;
    EXPECT_EQ(MAPILogonEx(0, nullptr, nullptr, 0x8029, session.Out()), MAPI_E_USER_CANCEL);
    // With no chooser there is no dialog to ask, and the same call then reports a failed logon,
    // which a caller can tell apart from a user who cancelled.
    SetProfileChooser({});
    EXPECT_EQ(MAPILogonEx(0, nullptr, nullptr, 0x8029, session.Out()), MAPI_E_LOGON_FAILED);
}

// The shared session counts its logons. The first two calls bring it to two, the session asked for
// with MAPI_NEW_SESSION stands apart, and logging that one off changes nothing. The logoff through
// first leaves one logon, and the logoff through second ends the session for both pointers.
TEST_F(Logon, AllowOthersSharesTheSessionUntilItsLastLogoff) {
    ASSERT_EQ(CreateMailboxProfile("Shared", kJdoe, "EXSRV1"), S_OK);
    char profile[] = "Shared";
    Ptr<IMAPISession> first;
    ASSERT_EQ(MAPILogonEx(0, profile, nullptr, MAPI_ALLOW_OTHERS | MAPI_EXTENDED, first.Out()),
              S_OK);
    // The dialog is not needed: the shared session is handed out before it.
    Ptr<IMAPISession> second;
    // No name is given and no chooser is set, so this call could not succeed without a session to
    // share. The same call at the end of the test fails for that reason.
    ASSERT_EQ(MAPILogonEx(0, nullptr, nullptr, 0x8029, second.Out()), S_OK);
    EXPECT_EQ(first.Get(), second.Get());
    Ptr<IMAPISession> fresh;
    ASSERT_EQ(MAPILogonEx(0, profile, nullptr, MAPI_NEW_SESSION | MAPI_EXTENDED, fresh.Out()),
              S_OK);
    EXPECT_NE(fresh.Get(), first.Get());
    fresh->Logoff(0, 0, 0);
    first->Logoff(0, 0, 0);
    EXPECT_TRUE(IdentityOf(second.Get()));  // one logon remains
    second->Logoff(0, 0, 0);
    EXPECT_FALSE(IdentityOf(second.Get()));
    Ptr<IMAPISession> after;
    EXPECT_EQ(MAPILogonEx(0, nullptr, nullptr, 0x8029, after.Out()), MAPI_E_LOGON_FAILED);
}

// The folder and the session are still referenced after the logoff, so calls on them reach live
// objects, which must answer with an error of their own.
TEST_F(Logon, ObjectsOfASessionThatLoggedOffFailWithEndOfSession) {
    Ptr<IMAPISession> session = LogOn(kJdoe);
    Ptr<IMsgStore> store = DefaultStore(session.Get());
    Ptr<IMAPIFolder> inbox = Folder(store.Get());
    ASSERT_EQ(session->Logoff(0, 0, 0), S_OK);
    Ptr<IMAPITable> table;
    EXPECT_EQ(inbox->GetContentsTable(0, table.Out()), MAPI_E_END_OF_SESSION);
    Ptr<IMessage> message;
    EXPECT_EQ(inbox->CreateMessage(nullptr, 0, message.Out()), MAPI_E_END_OF_SESSION);
    ULONG size = 0;
    LPENTRYID raw = nullptr;
    EXPECT_EQ(session->QueryIdentity(&size, &raw), MAPI_E_END_OF_SESSION);
}

TEST_F(Logon, TheSessionOpensStoreEntriesAndHandsOthersToTheAddressBook) {
    Ptr<IMAPISession> session = LogOn(kJdoe);
    Ptr<IMsgStore> store = DefaultStore(session.Get());
    Ptr<IMAPIFolder> inbox = Folder(store.Get());
    ASSERT_EQ(Compose(inbox.Get(), "by session", {})->SaveChanges(0), S_OK);
    Ptr<IMAPITable> table;
    ASSERT_EQ(inbox->GetContentsTable(0, table.Out()), S_OK);
    Rows rows = AllRows(table.Get(), {PR_ENTRYID});
    ASSERT_EQ(rows->cRows, 1u);
    // Refers into the row set, so rows must stay alive until the entry has been opened.
    const SBinary& entryId = rows->aRow[0].lpProps[0].Value.bin;
    ULONG type = 0;
    LPUNKNOWN object = nullptr;
    ASSERT_EQ(session->OpenEntry(entryId.cb, reinterpret_cast<LPENTRYID>(entryId.lpb), nullptr, 0,
                                 &type, &object),
              S_OK);
    EXPECT_EQ(type, MAPI_MESSAGE);
    // The object came back as a raw pointer with a reference of its own, which has to be released
    // before the variable is used for the next entry.
    object->Release();
    ULONG size = 0;
    LPENTRYID raw = nullptr;
    ASSERT_EQ(session->QueryIdentity(&size, &raw), S_OK);
    Buffer<ENTRYID> identity(raw);
    // The user's own identifier belongs to the directory and not to a store, so the same method
    // now gives a mail user.
    ASSERT_EQ(session->OpenEntry(size, raw, nullptr, 0, &type, &object), S_OK);
    EXPECT_EQ(type, MAPI_MAILUSER);
    object->Release();
    Ptr<IAddrBook> book;
    EXPECT_EQ(session->OpenAddressBook(0, nullptr, AB_NO_DIALOG, book.Out()), S_OK);
    session->Logoff(0, 0, 0);
}

class MailboxAccess : public MapiTest {
protected:
    // The entry identifier of jdoe's private store.
    Blob JdoeStore() {
        Ptr<IMAPISession> session = LogOn(kJdoe);
        Ptr<IMsgStore> store = DefaultStore(session.Get());
        SizedSPropTagArray(1, tags) = {1, {PR_ENTRYID}};
        ULONG count = 0;
        LPSPropValue values = nullptr;
        EXPECT_EQ(store->GetProps(reinterpret_cast<LPSPropTagArray>(&tags), 0, &count, &values),
                  S_OK);
        Buffer<SPropValue> owned(values);
        // The bytes are copied out because the property array that holds them is freed when this
        // helper returns.
        Blob entryId(values[0].Value.bin.lpb, values[0].Value.bin.lpb + values[0].Value.bin.cb);
        session->Logoff(0, 0, 0);
        return entryId;
    }

    // Logs on to the account's own mailbox first, so what is tested is the right to open the given
    // store and not the right to log on. The result of OpenMsgStore is returned after the session
    // is closed.
    HRESULT OpenAs(const std::string& account, const char* ownMailbox, const Blob& store) {
        ActAs(account);
        Ptr<IMAPISession> session = LogOn(ownMailbox);
        Ptr<IMsgStore> opened;
        HRESULT hr =
            session->OpenMsgStore(0, static_cast<ULONG>(store.size()),
                                  reinterpret_cast<LPENTRYID>(const_cast<BYTE*>(store.data())),
                                  nullptr, MDB_WRITE, opened.Out());
        // A refusal must also leave an error text that names jdoe's mailbox, which is why this
        // helper fits only stores of that mailbox.
        if (FAILED(hr)) {
            LPMAPIERROR error = nullptr;
            EXPECT_EQ(session->GetLastError(hr, 0, &error), S_OK);
            EXPECT_NE(error, nullptr);
            if (error) {
                EXPECT_NE(std::string(error->lpszError).find(kJdoe), std::string::npos);
            }
            MAPIFreeBuffer(error);
        }
        session->Logoff(0, 0, 0);
        // Ends the identity taken by ActAs, so that the next call does not start as this account.
        m_identities.clear();
        return hr;
    }
};

TEST_F(MailboxAccess, OnlyTheAssociatedAccountAndObjUsersOpenAMailbox) {
    Blob store = JdoeStore();
    EXPECT_EQ(OpenAs("ACME\\asmith", kAsmith, store), MAPI_E_LOGON_FAILED);
    EXPECT_EQ(OpenAs("ACME\\bwong", kBwong, store), S_OK);  // named in Obj-Users
    EXPECT_EQ(OpenAs("ACME\\jdoe", kJdoe, store), S_OK);
}

TEST_F(MailboxAccess, AProfileOfAnotherAccountsMailboxDoesNotLogOn) {
    ActAs("ACME\\asmith");
    ASSERT_EQ(CreateMailboxProfile("Borrowed", kJdoe, "EXSRV1"), S_OK);
    char profile[] = "Borrowed";
    Ptr<IMAPISession> session;
    EXPECT_EQ(MAPILogonEx(0, profile, nullptr, MAPI_EXTENDED, session.Out()), MAPI_E_LOGON_FAILED);
    // Through Obj-Users the same profile works for bwong.
    m_identities.clear();
    ActAs("ACME\\bwong");
    // The same name can be created a second time because profiles belong to the account that made
    // them; bwong does not see the one made by asmith.
    ASSERT_EQ(CreateMailboxProfile("Borrowed", kJdoe, "EXSRV1"), S_OK);
    ASSERT_EQ(MAPILogonEx(0, profile, nullptr, MAPI_EXTENDED, session.Out()), S_OK);
    session->Logoff(0, 0, 0);
}

}  // namespace
}  // namespace vl::mapi::testing
