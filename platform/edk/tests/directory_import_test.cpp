// Creating, probing and removing the mailbox agent and the administrator extension through
// one batch import each.
#include "edk_fixture.h"

#include "edk/directory_import.h"

#include <directory/directory_error.h>
#include <win32/files.h>

#include <functional>

namespace vl::edk::testing {
namespace {

// Creates, probes and removes directory objects through batch imports and reads the attributes
// back to see what was written. Expected failures are compared with the directory's own error
// codes, with argument errors or with codes set by fault rules. A second concern is the temporary
// import file: several tests count the files left over after successes and failures and expect
// none. Objects created by one step are used by later ones, so the order within a test matters.
constexpr const char* kAddIns = "/o=Acme/ou=East/cn=Configuration/cn=Add-Ins";
constexpr const char* kExtension = "/o=Acme/ou=East/cn=Configuration/cn=Add-Ins/cn=VLADMIN:i386";

using Importing = EdkTest;

// The import files the kit leaves in this machine's temporary folder.
int LeftoverImportFiles() {
    char folder[MAX_PATH] = {};
    // Fills folder, which the search pattern needs; MAX_PATH is the capacity of the array.
    EXPECT_NE(GetTempPath(MAX_PATH, folder), 0u);
    WIN32_FIND_DATA found{};
    HANDLE find = FindFirstFile((std::string(folder) + "EXCH*").c_str(), &found);
    // No match at all gives an invalid handle, which must not be passed to FindClose.
    if (find == INVALID_HANDLE_VALUE)
        return 0;
    // FindFirstFile has already delivered the first match, so counting starts at one.
    int count = 1;
    while (FindNextFile(find, &found))
        ++count;
    FindClose(find);
    return count;
}

TEST_F(Importing, TheMailboxAgentIsCreatedWithTheRowsValues) {
    CreateAgent();
    ASSERT_TRUE(Exists(kAgent));
    using Texts_ = std::vector<std::string>;
    EXPECT_EQ(Texts(kAgent, "Obj-Class"), Texts_{"Mailbox-Agent"});
    EXPECT_EQ(Texts(kAgent, "Display Name"), Texts_{"KS Vellora (East)"});
    EXPECT_EQ(Texts(kAgent, "Delivery-Mechanism"), Texts_{"0"});
    EXPECT_EQ(Texts(kAgent, "Deliv-Ext-Cont-Types"), Texts_{"2a864886f7140501"});
    EXPECT_EQ(Texts(kAgent, "Extension-Name"), Texts_{"VLADMIN"});
    // ADMIN1 runs the import while EXSRV1 is the home server, so the two names cannot be mixed up
    // unnoticed.
    EXPECT_EQ(Texts(kAgent, "Computer-Name"), Texts_{"ADMIN1"}) << "the machine that imports";
    EXPECT_EQ(Texts(kAgent, "Obj-Users"), Texts_{kServiceAccount});
    EXPECT_EQ(Texts(kAgent, "Home-Server"),
              Texts_{"/o=Acme/ou=East/cn=Configuration/cn=Servers/cn=EXSRV1"});
    // No section was given, so the attribute has no values at all, not an empty one.
    EXPECT_EQ(Texts(kAgent, "Extension-Data"), Texts_{});
    EXPECT_EQ(LeftoverImportFiles(), 0);
}

TEST_F(Importing, TheAgentsOptionalColumnsFollowWhatIsGiven) {
    const Bytes section = {0x56, 0x00, 0x00, 0x00, 0x10, 0x10, 0x10, 0x10};
    // Empty strings for the extension and the account mean that these attributes are left out, as
    // the last two checks confirm.
    ASSERT_EQ(CreateMailboxAgent("EXSRV1", kEast, "/cn=Recipients/cn=Other", "Other", "", "",
                                 section.data(), static_cast<ULONG>(section.size())),
              S_OK);
    const std::string agent = "/o=Acme/ou=East/cn=Recipients/cn=Other";
    // Binary data is stored as two hex digits a byte, so the 8 bytes give 16 digits in their
    // original order.
    EXPECT_EQ(Texts(agent, "Extension-Data"), std::vector<std::string>{"5600000010101010"});
    EXPECT_TRUE(Texts(agent, "Extension-Name").empty());
    EXPECT_TRUE(Texts(agent, "Obj-Users").empty());
}

TEST_F(Importing, TheRecipientPathGivesContainerAndCommonName) {
    ASSERT_EQ(CreateMailboxAgent("EXSRV2", "/o=Acme/ou=West", "/cn=Recipients/KSVELLORA",
                                 "KS Vellora (West)", "VLADMIN", kServiceAccount, nullptr, 0),
              S_OK);
    const std::string agent = "/o=Acme/ou=West/cn=Recipients/cn=KSVELLORA";
    ASSERT_TRUE(Exists(agent)) << "a last part without cn= is the name as it stands";
    EXPECT_EQ(Texts(agent, "Home-Server"),
              std::vector<std::string>{"/o=Acme/ou=West/cn=Configuration/cn=Servers/cn=EXSRV2"});
    // Spelling the last part with "cn=" reaches the same object that was created without it.
    EXPECT_EQ(ProbeMailboxAgent("EXSRV2", "/o=Acme/ou=West", "/cn=Recipients/cn=KSVELLORA"), S_OK);
}

TEST_F(Importing, AProbeFindsTheAgentUntilItIsRemoved) {
    EXPECT_LT(ProbeMailboxAgent("EXSRV1", kEast, kAgentPath), 0) << "not created yet";
    CreateAgent();
    // A probe is itself an import, so the display name is compared afterwards to show that nothing
    // was overwritten.
    EXPECT_EQ(ProbeMailboxAgent("EXSRV1", kEast, kAgentPath), S_OK);
    EXPECT_EQ(Texts(kAgent, "Display Name"), std::vector<std::string>{"KS Vellora (East)"})
        << "the probe changes nothing";
    EXPECT_EQ(RemoveMailboxAgent("EXSRV1", kEast, kAgentPath), S_OK);
    EXPECT_FALSE(Exists(kAgent));
    EXPECT_EQ(ProbeMailboxAgent("EXSRV1", kEast, kAgentPath),
              static_cast<HRESULT>(directory::kObjectNotFound));
    // Removing an object that is not there is an error, not a silent success.
    EXPECT_EQ(RemoveMailboxAgent("EXSRV1", kEast, kAgentPath),
              static_cast<HRESULT>(directory::kObjectNotFound));
    EXPECT_EQ(LeftoverImportFiles(), 0);
}

TEST_F(Importing, TheAdministratorExtensionIsCreatedProbedAndRemoved) {
    EXPECT_LT(ProbeAdminExtension("EXSRV1", kEast, "VLADMIN", "i386"), 0);
    // The version's high half is 3 << 16, or 0x00030000, and the low half is 0; it reads back as
    // the text checked below.
    ASSERT_EQ(CreateAdminExtension("EXSRV1", kEast, "VLADMIN", "i386",
                                   "Extension for Vellora for i386", "VLADMIN.DLL", 3 << 16, 0),
              S_OK);
    ASSERT_TRUE(Exists(kExtension));
    using Texts_ = std::vector<std::string>;
    EXPECT_EQ(Texts(kExtension, "Obj-Class"), Texts_{"Admin-Extension"});
    EXPECT_EQ(Texts(kExtension, "Admin-Display-Name"), Texts_{"Extension for Vellora for i386"});
    EXPECT_EQ(Texts(kExtension, "Admin-Extension-Dll"), Texts_{"VLADMIN.DLL"});
    EXPECT_EQ(Texts(kExtension, "File-Version"), Texts_{"0000000000000300"});
    EXPECT_EQ(ProbeAdminExtension("EXSRV1", kEast, "VLADMIN", "i386"), S_OK);
    // The platform is part of the object's name, "VLADMIN:i386", so the same extension for "alpha"
    // is another object.
    EXPECT_LT(ProbeAdminExtension("EXSRV1", kEast, "VLADMIN", "alpha"), 0);
    EXPECT_EQ(RemoveAdminExtension("EXSRV1", kEast, "VLADMIN", "i386"), S_OK);
    EXPECT_FALSE(Exists(kExtension));
    EXPECT_LT(ProbeAdminExtension("EXSRV1", kEast, "VLADMIN", "i386"), 0);
    EXPECT_EQ(LeftoverImportFiles(), 0);
}

// The low half is written before the high half, and each starts with its lowest byte: 0x00010004
// gives 04000100 and 0x00050002 gives 02000500, together "0400010002000500". The third case shows
// that the digits are lower case and that leading zeros are kept.
TEST_F(Importing, TheFileVersionIsWrittenAsItsLittleEndianBytes) {
    struct Case {
        DWORD high;
        DWORD low;
        const char* text;
    } cases[] = {
        {3 << 16, 0, "0000000000000300"},
        {0x00050002, 0x00010004, "0400010002000500"},
        {0xFFFFFFFF, 0x000000AB, "ab000000ffffffff"},
    };
    for (const Case& c : cases) {
        ASSERT_EQ(CreateAdminExtension("EXSRV1", kEast, "VLADMIN", "i386", "Extension",
                                       "VLADMIN.DLL", c.high, c.low),
                  S_OK);
        EXPECT_EQ(Texts(kExtension, "File-Version"), std::vector<std::string>{c.text});
        // Clears the way for the next pass, which creates an extension of the same name.
        ASSERT_EQ(RemoveAdminExtension("EXSRV1", kEast, "VLADMIN", "i386"), S_OK);
    }
}

TEST_F(Importing, AnImportErrorFailsWithItsEventCode) {
    CreateAgent();
    // A second creation must not overwrite the agent, although the display name differs.
    EXPECT_EQ(CreateMailboxAgent("EXSRV1", kEast, kAgentPath, "Again", "VLADMIN", kServiceAccount,
                                 nullptr, 0),
              static_cast<HRESULT>(directory::kObjectExists));
    // The agent exists, so these two failures come from the unknown server and the unknown site
    // alone.
    EXPECT_EQ(ProbeMailboxAgent("NOSUCH", kEast, kAgentPath),
              static_cast<HRESULT>(directory::kServerNotFound));
    EXPECT_EQ(ProbeMailboxAgent("EXSRV1", "/o=Acme/ou=Nowhere", kAgentPath),
              static_cast<HRESULT>(directory::kContainerNotFound));
    // This rule acts on the import underneath, not on the remove operation, and its code still
    // reaches the caller unchanged while the agent stays.
    AddFault("BatchImport", 0xC00000D1);
    EXPECT_EQ(RemoveMailboxAgent("EXSRV1", kEast, kAgentPath), static_cast<HRESULT>(0xC00000D1));
    EXPECT_TRUE(Exists(kAgent));
    EXPECT_EQ(LeftoverImportFiles(), 0) << "the file goes whatever the outcome";
}

TEST_F(Importing, EachOperationHasItsFaultRule) {
    // Arguments are fixed in each lambda, because the operations have different signatures.
    struct Case {
        const char* operation;
        std::function<HRESULT()> call;
    } cases[] = {
        {"CreateMailboxAgent",
         [] {
             return CreateMailboxAgent("EXSRV1", kEast, kAgentPath, "KS", "VLADMIN",
                                       kServiceAccount, nullptr, 0);
         }},
        {"ProbeMailboxAgent", [] { return ProbeMailboxAgent("EXSRV1", kEast, kAgentPath); }},
        {"RemoveMailboxAgent", [] { return RemoveMailboxAgent("EXSRV1", kEast, kAgentPath); }},
        {"CreateAdminExtension",
         [] {
             return CreateAdminExtension("EXSRV1", kEast, "VLADMIN", "i386", "X", "VLADMIN.DLL", 0,
                                         0);
         }},
        {"ProbeAdminExtension",
         [] { return ProbeAdminExtension("EXSRV1", kEast, "VLADMIN", "i386"); }},
        {"RemoveAdminExtension",
         [] { return RemoveAdminExtension("EXSRV1", kEast, "VLADMIN", "i386"); }},
    };
    for (const Case& c : cases) {
        // Keeps one rule in force at a time, so an operation cannot pass on its neighbour's fault.
        ClearFaults();
        AddFault(c.operation, 0x80004005);
        EXPECT_EQ(c.call(), static_cast<HRESULT>(0x80004005)) << c.operation;
    }
    // The create calls would have succeeded without their rule, so the missing objects show that
    // the fault comes before the import.
    EXPECT_FALSE(Exists(kAgent));
    EXPECT_FALSE(Exists(kExtension));
}

// Tabs and line ends separate the columns and rows of the import file, so inside a value they
// would shift what follows. The path must give both a container and a non-empty name.
TEST_F(Importing, ValuesThatWouldBreakTheFileAreRefused) {
    struct Case {
        const char* what;
        const char* path;
        const char* displayName;
    } cases[] = {
        {"a TAB in a value", kAgentPath, "KS\tVellora"},
        {"a line end in a value", kAgentPath, "KS\r\nVellora"},
        {"a path without a container", "KSVELLORA", "KS"},
        {"a path without a name", "/cn=Recipients/cn=", "KS"},
        {"no display name", kAgentPath, ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CreateMailboxAgent("EXSRV1", kEast, c.path, c.displayName, "VLADMIN",
                                     kServiceAccount, nullptr, 0),
                  MAPI_E_INVALID_PARAMETER)
            << c.what;
    // At 2100 characters the display name alone exceeds the limit of 2047 for a line, whatever the
    // other columns add.
    std::string longName(2100, 'x');
    EXPECT_EQ(CreateAdminExtension("EXSRV1", kEast, "VLADMIN", "i386", longName.c_str(),
                                   "VLADMIN.DLL", 0, 0),
              MAPI_E_INVALID_PARAMETER)
        << "a line longer than 2047 characters";
    EXPECT_FALSE(Exists(kAgent));
    // A refused call must leave no file behind either.
    EXPECT_EQ(LeftoverImportFiles(), 0);
}

}  // namespace
}  // namespace vl::edk::testing
