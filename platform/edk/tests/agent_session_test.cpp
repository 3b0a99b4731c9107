// The mailbox-agent profile from the service's parameters, the logon on it, and the stores and
// folders the agent works with.
#include "edk_fixture.h"

#include "edk/agent_profile.h"
#include "edk/store_lookup.h"

#include <mapi/entry_id.h>
#include <win32/errors.h>

#include <cstring>
#include <functional>

namespace vl::edk::testing {
namespace {

// The display name of a folder, opened from the store by its entry identifier.
std::string FolderName(IMsgStore* store, ULONG size, LPENTRYID entryId) {
    Ptr<IMAPIFolder> folder;
    ULONG type = 0;
    // EXPECT is used because ASSERT cannot return from a function with a result; the null check
    // below stops the helper when the open failed.
    EXPECT_EQ(store->OpenEntry(size, entryId, nullptr, MAPI_MODIFY, &type,
                               reinterpret_cast<LPUNKNOWN*>(folder.Out())),
              S_OK);
    EXPECT_EQ(type, MAPI_FOLDER);
    if (!folder)
        return "";
    SizedSPropTagArray(1, tags) = {1, {PR_DISPLAY_NAME}};
    ULONG count = 0;
    LPSPropValue raw = nullptr;
    EXPECT_EQ(folder->GetProps(reinterpret_cast<LPSPropTagArray>(&tags), 0, &count, &raw), S_OK);
    // Frees the array on return. The name is turned into a std::string before that happens.
    Buffer<SPropValue> values(raw);
    return values && values->ulPropTag == PR_DISPLAY_NAME ? values->Value.lpszA : "";
}

TEST_F(AgentTest, TheProfileLogsOnToTheAgentsMailbox) {
    ASSERT_EQ(LogOnAsAgent(), S_OK);
    ULONG size = 0;
    LPENTRYID raw = nullptr;
    ASSERT_EQ(m_session->QueryIdentity(&size, &raw), S_OK);
    // Takes over the buffer; raw stays usable as a plain pointer while identity lives.
    Buffer<ENTRYID> identity(raw);
    EXPECT_EQ(mapi::DirectoryEntryDn(mapi::EntryIdBytes(size, raw)), std::string(kAgent));
}

// The first call leaves the profile behind, so the second, with the same arguments, can fail only
// because the name is taken.
TEST_F(AgentTest, AnExistingProfileIsNotReplaced) {
    ASSERT_EQ(CreateAgentProfile("KSVELLORA", "Taken"), S_OK);
    EXPECT_EQ(CreateAgentProfile("KSVELLORA", "Taken"), MAPI_E_COLLISION);
}

TEST_F(AgentTest, TheProfileNeedsEveryParameter) {
    for (const char* name : {"HomeDSA", "SiteDN", "ObjectGUID", "CommonName"}) {
        // Restores the full set on every pass, so that exactly one parameter is missing and not
        // those deleted earlier.
        WriteServiceParameters();
        HKEY key = nullptr;
        ASSERT_EQ(RegOpenKeyEx(HKEY_LOCAL_MACHINE,
                               "System\\CurrentControlSet\\Services\\KSVELLORA\\Parameters", 0,
                               KEY_ALL_ACCESS, &key),
                  ERROR_SUCCESS);
        ASSERT_EQ(RegDeleteValue(key, name), ERROR_SUCCESS);
        RegCloseKey(key);
        // Each pass has its own profile name, such as "P-HomeDSA", so a profile left by one pass
        // could not turn the next result into a collision.
        EXPECT_EQ(CreateAgentProfile("KSVELLORA", (std::string("P-") + name).c_str()),
                  MAPI_E_NOT_FOUND)
            << name;
    }
    EXPECT_EQ(CreateAgentProfile("NOSERVICE", "P"), MAPI_E_NOT_FOUND) << "no parameters at all";
    EXPECT_EQ(CreateAgentProfile("", "P"), MAPI_E_INVALID_PARAMETER);
    EXPECT_EQ(CreateAgentProfile("KSVELLORA", ""), MAPI_E_INVALID_PARAMETER);
}

// The parameters are in place for the fixture's machine; after the switch to EXSRV2 the same
// service name leads to none.
TEST_F(AgentTest, TheParametersOfAnotherMachineAreNotRead) {
    ActAs("EXSRV2", kServiceAccount);
    EXPECT_EQ(CreateAgentProfile("KSVELLORA", "Elsewhere"), MAPI_E_NOT_FOUND);
}

TEST_F(AgentTest, TheDefaultStoreHoldsTheAgentsFolders) {
    ASSERT_EQ(LogOnAsAgent(), S_OK);
    ULONG size = 0;
    LPENTRYID raw = nullptr;
    ASSERT_EQ(FindDefaultStore(m_session.Get(), &size, &raw), S_OK);
    Buffer<ENTRYID> storeId(raw);
    Ptr<IMsgStore> store;
    // Opening the store with the returned identifier shows that the lookup gave a usable
    // identifier, not just a successful result.
    ASSERT_EQ(
        m_session->OpenMsgStore(0, size, raw, nullptr, MDB_NO_DIALOG | MDB_WRITE, store.Out()),
        S_OK);

    // The three lookups share one signature, so a table of function pointers covers them; the
    // expected value is the folder's display name.
    struct Case {
        const char* name;
        HRESULT (*find)(LPMDB, ULONG*, LPENTRYID*);
    } cases[] = {
        {"Top of Information Store", FindIpmSubtree},
        {"Inbox", FindInbox},
        {"Outbox", FindOutbox},
    };
    for (const Case& c : cases) {
        ULONG folderSize = 0;
        LPENTRYID folderRaw = nullptr;
        ASSERT_EQ(c.find(store.Get(), &folderSize, &folderRaw), S_OK) << c.name;
        // Owns the identifier for one pass, while folderRaw is lent to FolderName.
        Buffer<ENTRYID> folderId(folderRaw);
        EXPECT_EQ(FolderName(store.Get(), folderSize, folderRaw), c.name);
    }
}

TEST_F(AgentTest, ThePublicStoreAndItsFoldersOpen) {
    ASSERT_EQ(LogOnAsAgent(), S_OK);
    Ptr<IMsgStore> store;
    // Goes through the session's stores table; the checks below ask the opened store itself which
    // provider it belongs to.
    ASSERT_EQ(OpenPublicStore(m_session.Get(), store.Out()), S_OK);
    SizedSPropTagArray(1, tags) = {1, {PR_MDB_PROVIDER}};
    ULONG count = 0;
    LPSPropValue raw = nullptr;
    ASSERT_EQ(store->GetProps(reinterpret_cast<LPSPropTagArray>(&tags), 0, &count, &raw), S_OK);
    Buffer<SPropValue> provider(raw);
    // The length is asserted first, so that the comparison of 16 bytes cannot run past the value.
    ASSERT_EQ(provider->Value.bin.cb, 16u);
    EXPECT_EQ(std::memcmp(provider->Value.bin.lpb, pbExchangeProviderPublicGuid.ab, 16), 0);

    Ptr<IMAPIFolder> folders;
    ASSERT_EQ(OpenPublicFolders(store.Get(), folders.Out()), S_OK);
    SizedSPropTagArray(1, name) = {1, {PR_DISPLAY_NAME}};
    // Reusing raw is fine here, since provider already owns the array it pointed to.
    ASSERT_EQ(folders->GetProps(reinterpret_cast<LPSPropTagArray>(&name), 0, &count, &raw), S_OK);
    Buffer<SPropValue> display(raw);
    EXPECT_STREQ(display->Value.lpszA, "Public Folders");
}

TEST_F(AgentTest, LookupsFailWithoutTheirSourceOrByFaultRule) {
    ASSERT_EQ(LogOnAsAgent(), S_OK);
    // Both outputs start with junk, so that the null expected below can only come from the lookup
    // clearing them.
    ULONG size = 7;
    LPENTRYID raw = reinterpret_cast<LPENTRYID>(&size);
    EXPECT_EQ(FindDefaultStore(nullptr, &size, &raw), MAPI_E_INVALID_PARAMETER);
    EXPECT_EQ(raw, nullptr);
    EXPECT_EQ(FindInbox(nullptr, &size, &raw), MAPI_E_INVALID_PARAMETER);

    Ptr<IMsgStore> publicStore;
    ASSERT_EQ(OpenPublicStore(m_session.Get(), publicStore.Out()), S_OK);
    // Any failure code will do: the Inbox lookup passes on whatever the store answers, whereas the
    // outbox lookup reports a missing property.
    EXPECT_LT(FindInbox(publicStore.Get(), &size, &raw), 0) << "the public store has no Inbox";
    EXPECT_LT(FindOutbox(publicStore.Get(), &size, &raw), 0);

    // publicStore is opened before any rule is set, because the OpenPublicFolders case needs a
    // working store to get as far as its own fault check.
    struct Case {
        const char* operation;
        std::function<HRESULT()> call;
    } cases[] = {
        {"CreateAgentProfile", [] { return CreateAgentProfile("KSVELLORA", "Faulty"); }},
        {"OpenPublicStore",
         [&] {
             Ptr<IMsgStore> store;
             return OpenPublicStore(m_session.Get(), store.Out());
         }},
        {"OpenPublicFolders",
         [&] {
             Ptr<IMAPIFolder> folder;
             return OpenPublicFolders(publicStore.Get(), folder.Out());
         }},
        {"FindDefaultStore",
         [&] {
             HRESULT hr = FindDefaultStore(m_session.Get(), &size, &raw);
             // With the fault in force raw is null, which MAPIFreeBuffer accepts; should the
             // lookup succeed unexpectedly, its buffer is still freed.
             MAPIFreeBuffer(raw);
             return hr;
         }},
    };
    for (const Case& c : cases) {
        // Removes the previous pass's rule, so the error can be traced to the operation under
        // test.
        ClearFaults();
        AddFault(c.operation, static_cast<std::uint32_t>(MAPI_E_NETWORK_ERROR));
        EXPECT_EQ(c.call(), MAPI_E_NETWORK_ERROR) << c.operation;
    }
}

}  // namespace
}  // namespace vl::edk::testing
