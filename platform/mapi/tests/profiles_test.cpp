/*
 * Checks how mailbox profiles are made, used for logon and deleted, by looking at the current
 * user's registry keys beside the results of the calls. A profile is a key with sub-keys for its
 * sections. Deleting one that no session uses removes the key; deleting one in use moves it to a
 * second place, where it stays until the session logs off.
 */
#include "mapi_fixture.h"
#include "win32/errors.h"
#include "win32/registry.h"

namespace vl::mapi::testing {
namespace {

class Profiles : public MapiTest {
protected:
    static std::string ProfileKey(const char* base, const std::string& name) {
        return std::string("HKCU\\") + base + "\\" + name;
    }

    // The names of a key's sub-keys.
    static std::vector<std::string> SubKeys(const std::string& path) {
        // A key that cannot be opened gives the same empty list as one without sub-keys, which is
        // why the caller first checks that the profile has sections.
        std::vector<std::string> names;
        HKEY key = nullptr;
        // The paths from ProfileKey start with HKCU and a backslash. Those 5 characters are cut
        // off, because the root is passed as a handle of its own.
        if (RegOpenKeyEx(HKEY_CURRENT_USER, path.substr(5).c_str(), 0, KEY_READ, &key) !=
            ERROR_SUCCESS)
            return names;
        char name[256];
        for (DWORD i = 0; RegEnumKey(key, i, name, sizeof name) == ERROR_SUCCESS; ++i)
            names.emplace_back(name);
        RegCloseKey(key);
        return names;
    }

    static bool Exists(const std::string& path) {
        HKEY key = nullptr;
        LONG rc = RegOpenKeyEx(HKEY_CURRENT_USER, path.substr(5).c_str(), 0, KEY_READ, &key);
        if (rc == ERROR_SUCCESS)
            RegCloseKey(key);
        return rc == ERROR_SUCCESS;
    }

    static HRESULT Delete(const char* name) {
        Ptr<IProfAdmin> admin;
        EXPECT_EQ(MAPIAdminProfiles(0, admin.Out()), S_OK);
        // DeleteProfile takes a pointer to writable characters, so the constant name is copied
        // into a string first.
        std::string text = name;
        return admin->DeleteProfile(text.data(), 0);
    }
};

TEST_F(Profiles, AProfileNamesItsMailboxAndServerAtMostOneKeyDeep) {
    ASSERT_EQ(CreateMailboxProfile("Agent", kJdoe, "EXSRV1"), S_OK);
    EXPECT_EQ(CreateMailboxProfile("Agent", kJdoe, "EXSRV1"), MAPI_E_COLLISION);
    EXPECT_EQ(CreateMailboxProfile("", kJdoe, "EXSRV1"), MAPI_E_INVALID_PARAMETER);
    std::string path = ProfileKey(kProfilesKey, "Agent");
    auto sections = SubKeys(path);
    ASSERT_FALSE(sections.empty());
    for (const std::string& section : sections)
        EXPECT_TRUE(SubKeys(path + "\\" + section).empty()) << section;
    Ptr<IMAPISession> session;
    char profile[] = "Agent";
    ASSERT_EQ(MAPILogonEx(0, profile, nullptr, MAPI_EXTENDED | MAPI_NEW_SESSION, session.Out()),
              S_OK);
    EXPECT_EQ(IdentityOf(session.Get())->server, "EXSRV1");
    session->Logoff(0, 0, 0);
}

TEST_F(Profiles, ProfilesBelongToTheAccountThatMadeThem) {
    ASSERT_EQ(CreateMailboxProfile("Mine", kJdoe, "EXSRV1"), S_OK);
    // Profiles sit under the current user's key, so after this switch the same name leads nowhere
    // and the logon fails.
    ActAs("ACME\\bwong");
    Ptr<IMAPISession> session;
    char profile[] = "Mine";
    EXPECT_EQ(MAPILogonEx(0, profile, nullptr, MAPI_EXTENDED, session.Out()), MAPI_E_LOGON_FAILED);
}

TEST_F(Profiles, DeletingAnUnusedProfileRemovesIt) {
    ASSERT_EQ(CreateMailboxProfile("Old", kJdoe, "EXSRV1"), S_OK);
    ASSERT_EQ(Delete("Old"), S_OK);
    EXPECT_FALSE(Exists(ProfileKey(kProfilesKey, "Old")));
    // Nothing is left waiting here either, since no session held the profile.
    EXPECT_FALSE(Exists(ProfileKey(kDeletedProfilesKey, "Old")));
    EXPECT_EQ(Delete("Old"), MAPI_E_NOT_FOUND);
}

TEST_F(Profiles, AProfileDeletedInUseWaitsUnderDeletedProfilesUntilLogoff) {
    ASSERT_EQ(CreateMailboxProfile("Temporary", kJdoe, "EXSRV1"), S_OK);
    char profile[] = "Temporary";
    Ptr<IMAPISession> session;
    ASSERT_EQ(MAPILogonEx(0, profile, nullptr, MAPI_NEW_SESSION | MAPI_EXTENDED | MAPI_NO_MAIL,
                          session.Out()),
              S_OK);
    ASSERT_EQ(Delete("Temporary"), S_OK);
    EXPECT_FALSE(Exists(ProfileKey(kProfilesKey, "Temporary")));
    // A section is checked and not just the key, to show that the profile's contents moved along
    // with it.
    EXPECT_TRUE(Exists(ProfileKey(kDeletedProfilesKey, "Temporary") + "\\Mailbox"));
    // The session works on.
    Ptr<IMsgStore> store = DefaultStore(session.Get());
    ASSERT_TRUE(store);
    Ptr<IMAPIFolder> inbox = Folder(store.Get());
    Ptr<IMAPITable> table;
    EXPECT_EQ(inbox->GetContentsTable(0, table.Out()), S_OK);
    // A new logon no longer finds it.
    Ptr<IMAPISession> again;
    EXPECT_EQ(MAPILogonEx(0, profile, nullptr, MAPI_NEW_SESSION | MAPI_EXTENDED, again.Out()),
              MAPI_E_LOGON_FAILED);
    session->Logoff(0, 0, 0);
    EXPECT_FALSE(Exists(ProfileKey(kDeletedProfilesKey, "Temporary")));
}

TEST_F(Profiles, AdministrationNeedsAnInitializedMessagingSystem) {
    // One uninitialize is enough to make the administration call fail. The initialize at the end
    // takes it back, so that whatever runs after this test finds the messaging system as it was.
    MAPIUninitialize();
    Ptr<IProfAdmin> admin;
    EXPECT_EQ(MAPIAdminProfiles(0, admin.Out()), MAPI_E_NOT_INITIALIZED);
    ASSERT_EQ(MAPIInitialize(nullptr), S_OK);
}

}  // namespace
}  // namespace vl::mapi::testing
