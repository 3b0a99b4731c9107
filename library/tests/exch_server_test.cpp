// The Exchange server: site information, its directory session, object reads and writes, the
// mailbox agent's extension data and the custom attribute names.
#include "library/exch_server.h"

#include "admin_world.h"
#include "library/error_text.h"

#include <directory/directory_builder.h>
#include <directory/directory_error.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vl::library {
namespace {

// Full names begin at the organization and can be read from any site's session; the tests also use
// the part from /cn=Recipients on, which depends on the session's container.
constexpr const char* kWestAgent = "/o=Acme/ou=West/cn=Recipients/cn=KSVELLORA";
constexpr const char* kJdoe = "/o=Acme/ou=East/cn=Recipients/cn=jdoe";

// The directory text the classes append for an event of that code.
std::string EventText(std::uint32_t code, std::vector<std::string> substitutions = {}) {
    // Zeroed first, so that fields other than the code and the substitutions stay empty.
    DAPI_EVENT event{};
    event.dwDAPIError = code;
    // The event only points into the strings of the parameter, so the text must be made before
    // this function returns.
    for (std::size_t i = 0; i < substitutions.size(); ++i)
        event.rgpszSubst[i] = substitutions[i].data();
    event.unSubst = static_cast<UINT>(substitutions.size());
    return DapiErrorText(event);
}

// Keeps one server object for each test and a second way into the directory that does not go
// through the class under test.
class ExchangeServer : public testing::AdminWorld {
protected:
    // The West server as setup and remote configuration find it: the workstation's own.
    CExchServer& Found() {
        // A fatal assertion cannot be used in a function that returns a value, so a failure is
        // recorded here and the test goes on.
        EXPECT_TRUE(m_server.LoadSiteInfo()) << m_server.GetErrorText();
        return m_server;
    }

    // The values of an attribute as the directory has them, all of them.
    static std::vector<std::string> DirectoryTexts(const char* dn, const std::string& name) {
        // A session of its own, so that the values come from the directory itself and not from
        // anything CExchServer may hold.
        DAPI_HANDLE session = nullptr;
        DAPI_PARMS parms{};
        parms.dwDAPISignature = DAPI_SIGNATURE;
        parms.pszDSAName = "EXSRV1";
        EXPECT_EQ(DAPIStart(&session, &parms), nullptr);
        PDAPI_ENTRY values = nullptr;
        PDAPI_ENTRY names = nullptr;
        // No attribute list is passed, so the entry comes back with its attributes and the wanted
        // one is picked out by name below.
        PDAPI_EVENT event = DAPIRead(session, 0, dn, nullptr, &values, &names);
        EXPECT_EQ(event, nullptr);
        std::vector<std::string> texts;
        // The two entries run in parallel: the name at index i belongs to the value at index i.
        // When the read fails, values is null and the loop is skipped.
        for (ULONG i = 0; values && i < names->unAttributes; ++i) {
            if (name != names->rgEntryValues[i].Value.pszA)
                continue;
            // The array holds the first value of an attribute and further ones hang from it as a
            // chain, so each section of the extension data becomes a text of its own.
            for (const ATT_VALUE* v = &values->rgEntryValues[i]; v; v = v->pNextValue) {
                if (v->DapiType == DAPI_BINARY) {
                    CBinaryValue bytes;
                    // Hexadecimal makes binary values comparable with the packed sections, which
                    // the test converts in the same way.
                    bytes.SetBytes(v->size, v->Value.lpBinary);
                    texts.push_back(bytes.ToHex());
                } else {
                    // Taken by its size rather than up to a terminator.
                    texts.emplace_back(v->Value.pszA, v->size);
                }
            }
        }
        // The texts are copies, so the entries can be freed before they are returned.
        DAPIFreeMemory(event);
        DAPIFreeMemory(values);
        DAPIFreeMemory(names);
        DAPIEnd(&session);
        return texts;
    }

    // Owned by the fixture, so a session started in a test lasts until the fixture ends unless the
    // test ends it earlier.
    CExchServer m_server;
};

TEST_F(ExchangeServer, SiteInformationComesFromTheNamedServerOrTheWorkstationsOwn) {
    CExchServer& local = Found();
    EXPECT_EQ(local.GetMachineName(), "EXSRV3");
    EXPECT_EQ(local.GetSiteName(), "West");
    EXPECT_EQ(local.GetOrganizationName(), "Acme");

    CExchServer named;
    // Given in lowercase; after loading, the name has the directory's own spelling, EXSRV2.
    named.SetMachineName("exsrv2");
    ASSERT_TRUE(named.LoadSiteInfo()) << named.GetErrorText();
    EXPECT_EQ(named.GetMachineName(), "EXSRV2");
    EXPECT_EQ(named.GetSiteName(), "East");

    CExchServer unknown;
    unknown.SetMachineName("NOSUCH");
    EXPECT_FALSE(unknown.LoadSiteInfo());
    EXPECT_EQ(unknown.GetErrorText(), "Could not access the computer: NOSUCH\n" +
                                          EventText(directory::kServerNotFound, {"NOSUCH"}));
    // A failed load leaves the name as the caller set it.
    EXPECT_EQ(unknown.GetMachineName(), "NOSUCH");

    // A workstation that was set up without a directory server finds none.
    m_organization->World().Workstation("WKS9");
    // Must come before the lookup, as the machine of the current identity decides which server
    // counts as its own.
    world::ScopedIdentity onWks9("WKS9", "ACME\\Administrator");
    CExchServer none;
    EXPECT_FALSE(none.LoadSiteInfo());
    EXPECT_EQ(none.GetErrorText(),
              "Could not locate a computer running Microsoft Exchange Server on your network.\n" +
                  EventText(directory::kNoServer));
}

TEST_F(ExchangeServer, TheSessionStartsOnceAndEndsWithTheObject) {
    CExchServer& server = Found();
    ASSERT_TRUE(server.StartDapi()) << server.GetErrorText();
    DAPI_HANDLE session = server.GetDapiSession();
    ASSERT_NE(session, nullptr);
    // The second start would fail; it is never made.
    AddFault({.operation = "DAPIStart", .code = 0xC00000D0});
    EXPECT_TRUE(server.StartDapi());
    EXPECT_EQ(server.GetDapiSession(), session);
    // Relative names are taken in the site's container.
    CAttributeSet agent;
    // The site is West, so this short name stands for the agent that kWestAgent names in full.
    EXPECT_TRUE(server.ReadObject("/cn=Recipients/cn=KSVELLORA", agent));
    server.EndDapi();
    EXPECT_EQ(server.GetDapiSession(), nullptr);

    // The fault rule from above is still in force, and here a start is really attempted. Its code,
    // 0xC00000D0, gives the same text as kDirectoryBusy.
    CExchServer failing;
    failing.SetMachineName("EXSRV1");
    EXPECT_FALSE(failing.StartDapi());
    EXPECT_EQ(failing.GetDapiSession(), nullptr);
    EXPECT_EQ(failing.GetErrorText(),
              "Could not initialize DAPI.\n" + EventText(directory::kDirectoryBusy));
}

TEST_F(ExchangeServer, AServerWithoutASiteStartsInItsServersContainer) {
    CExchServer server;
    // LoadSiteInfo is not called, so the object knows no site. The short name can be resolved only
    // because the session starts in the container of EXSRV1, which is in East.
    server.SetMachineName("EXSRV1");
    ASSERT_TRUE(server.StartDapi()) << server.GetErrorText();
    CAttributeSet set;
    EXPECT_TRUE(server.ReadObject("/cn=Recipients/cn=jdoe", set)) << server.GetErrorText();
    std::string alias;
    EXPECT_TRUE(set.GetString("Directory Name", alias));
    // A read returns the bare directory name, whereas a write takes the full path in the same
    // attribute.
    EXPECT_EQ(alias, "jdoe");
}

TEST_F(ExchangeServer, ObjectsAreReadAndWrittenAndAReadTellsWhetherTheDirectoryAnswered) {
    CExchServer& server = Found();
    ASSERT_TRUE(server.StartDapi());
    CAttributeSet change;
    // The class and the full name identify the object to be written; the attributes that follow
    // are the changes.
    change.SetString("Obj-Class", "Mailbox");
    change.SetString("Directory Name", kJdoe);
    change.SetString("City", "Boston");
    ASSERT_TRUE(server.WriteObject(change)) << server.GetErrorText();

    CAttributeSet read;
    bool answered = false;
    ASSERT_TRUE(server.ReadObject(kJdoe, read, &answered)) << server.GetErrorText();
    EXPECT_TRUE(answered);
    std::string city;
    EXPECT_TRUE(read.GetString("City", city));
    EXPECT_EQ(city, "Boston");

    const std::string missing = "/o=Acme/ou=East/cn=Recipients/cn=nobody";
    // A missing object makes the read fail although the directory did answer. The flag lets a
    // caller tell "not there" from "could not ask".
    EXPECT_FALSE(server.ReadObject(missing, read, &answered));
    EXPECT_TRUE(answered);
    EXPECT_EQ(server.GetErrorText(), "Could not retrieve the properties for a directory object.\n" +
                                         EventText(directory::kObjectNotFound, {missing}));
    // The pattern limits the fault to names that end in jdoe. The read now fails without an
    // answer, so the flag must go from true to false.
    AddFault({.operation = "DAPIRead", .code = 0xC00000D0, .match = "*jdoe"});
    EXPECT_FALSE(server.ReadObject(kJdoe, read, &answered));
    EXPECT_FALSE(answered);

    CAttributeSet wrongClass;
    // The object exists as a Mailbox, so a write under another class is refused.
    wrongClass.SetString("Obj-Class", "Mailbox-Agent");
    wrongClass.SetString("Directory Name", kJdoe);
    EXPECT_FALSE(server.WriteObject(wrongClass));
    // Searching backwards from position 0 can match only at the start, so this tests the heading
    // and leaves the directory's own text open.
    EXPECT_EQ(server.GetErrorText().rfind("Could not modify the properties of an object.\n", 0),
              0u);
}

TEST_F(ExchangeServer, ExtensionDataGoesToTheAgentOneSectionPerValue) {
    CExchServer& server = Found();
    ASSERT_TRUE(server.StartDapi());
    CPropertySetArray sections;
    CPropertySet* first = sections.AddNew();
    first->m_name = "VLDATA";
    first->AddString("011111111111111111111111111111", 0x6800);
    CPropertySet* second = sections.AddNew();
    second->m_name = "OTHER";
    second->AddLong(7, 0x6801);
    std::vector<std::string> packed;
    for (int i = 0; i < sections.GetSize(); ++i) {
        CBinaryValue bytes;
        // The expected bytes come from the same Pack the server uses, so the test checks how
        // sections are stored, not their layout.
        ASSERT_TRUE(sections.GetAt(i)->Pack(bytes));
        packed.push_back(bytes.ToHex());
    }
    // False leaves the computer name alone: the agent keeps ADMIN1. The two sections must arrive
    // as two values in the order of the array.
    ASSERT_TRUE(server.WriteExtensionData("KSVELLORA", sections, false)) << server.GetErrorText();
    EXPECT_EQ(DirectoryTexts(kWestAgent, "Extension-Data"), packed);
    EXPECT_EQ(DirectoryTexts(kWestAgent, "Computer-Name"), std::vector<std::string>{"ADMIN1"});

    // With the computer name, and one section only: no stale section stays.
    CPropertySetArray one;
    one.AddNew()->m_name = "VLDATA";
    one.GetAt(0)->AddBool(TRUE, 0x6801);
    // True also writes the name of this server, so ADMIN1 becomes EXSRV3. The new sections replace
    // the old ones, which brings two values down to one.
    ASSERT_TRUE(server.WriteExtensionData("KSVELLORA", one, true)) << server.GetErrorText();
    EXPECT_EQ(DirectoryTexts(kWestAgent, "Extension-Data").size(), 1u);
    EXPECT_EQ(DirectoryTexts(kWestAgent, "Computer-Name"), std::vector<std::string>{"EXSRV3"});

    // A section that cannot be packed: nothing is written.
    CPropertySetArray bad;
    // A good section stands before the bad one, so the failure shows up only at the second
    // element.
    bad.AddNew()->m_name = "VLDATA";
    bad.AddNew()->AddLong(1, 0x6800);  // no name
    EXPECT_FALSE(server.WriteExtensionData("KSVELLORA", bad, true));
    // The error text is taken over from the section that failed, without a heading of the
    // server's.
    EXPECT_EQ(server.GetErrorText(), bad.GetAt(1)->GetErrorText());
    EXPECT_EQ(DirectoryTexts(kWestAgent, "Extension-Data").size(), 1u);
}

TEST_F(ExchangeServer, TheServiceAccountIsTheDirectoryServicesOfTheServer) {
    {
        world::ScopedIdentity onServer("EXSRV1", "ACME\\Administrator");
        // No machine name is set, so the account is looked up on the machine the code runs on,
        // here the server itself.
        CExchServer server;
        std::string account;
        ASSERT_TRUE(server.GetServiceAccount(account)) << server.GetErrorText();
        EXPECT_EQ(account, "ACME\\ExchSvc");
    }
    // From the workstation, the named server is asked.
    CExchServer named;
    named.SetMachineName("EXSRV1");
    std::string fromServer;
    ASSERT_TRUE(named.GetServiceAccount(fromServer)) << named.GetErrorText();
    EXPECT_EQ(fromServer, "ACME\\ExchSvc");
    CExchServer onWorkstation;
    // Filled beforehand to show that a failed lookup leaves the caller's string untouched. With no
    // name set, the workstation is asked, and it does not have the service.
    std::string account = "kept";
    EXPECT_FALSE(onWorkstation.GetServiceAccount(account));
    EXPECT_EQ(account, "kept");
    EXPECT_EQ(onWorkstation.GetErrorText().rfind(
                  "Could not retrieve the name of the Microsoft Exchange Server service "
                  "account.\n",
                  0),
              0u);
}

TEST_F(ExchangeServer, CustomAttributeNamesAreReadAndTheUnreadableOnesNamedByNumber) {
    // Attributes are numbered from 1 and the names array from 0, so attribute 2 is found at index
    // 1.
    m_organization->Directory().RenameCustomAttribute("West", 2, "Badge");
    CExchServer& server = Found();
    ASSERT_TRUE(server.StartDapi());
    ASSERT_TRUE(server.LoadCustomAttributeNames(false)) << server.GetErrorText();
    EXPECT_EQ(server.GetCustomAttributeNames()[0], "Custom Attribute 1");
    EXPECT_EQ(server.GetCustomAttributeNames()[1], "Badge");

    // Loaded names are kept without a read; a reload reads them all.
    for (const char* n : {"4", "5", "6"})
        AddFault({.operation = "DAPIRead",
                  .code = 0xC00000D0,
                  .match = std::string("*Extension-Attribute-") + n});
    // The faults are already in place, so success with an empty text shows that the loaded names
    // were used and nothing was read.
    EXPECT_TRUE(server.LoadCustomAttributeNames(true));
    EXPECT_EQ(server.GetErrorText(), "");
    // The reload reports failure but does not stop there: attribute 7 is read after 4, 5 and 6
    // have failed.
    EXPECT_FALSE(server.LoadCustomAttributeNames(false));
    const auto& names = server.GetCustomAttributeNames();
    EXPECT_EQ(names[2], "Custom Attribute 3");
    // An unreadable name is replaced by one made from its number: index 3 holds attribute 4 and
    // becomes "Custom &4".
    EXPECT_EQ(names[3], "Custom &4");
    EXPECT_EQ(names[5], "Custom &6");
    EXPECT_EQ(names[6], "Custom Attribute 7");
    // Three reads failed, yet the text holds the message once and not three times.
    EXPECT_EQ(server.GetErrorText(), "Could not retrieve the properties for a directory object.\n" +
                                         EventText(directory::kDirectoryBusy));
}

TEST_F(ExchangeServer, TheAgentsHomeServerIsTheServerPartOfItsStore) {
    CExchServer& server = Found();
    ASSERT_TRUE(server.StartDapi());
    // A leftover value shows that the call overwrites the string in each outcome below.
    std::string home = "stale";
    // The last argument chooses the site to search, so a server in West can find the agent in
    // East. The answered flag is optional and may be null.
    ASSERT_TRUE(server.FindAgentHomeServer("KSVELLORA", nullptr, home, "East"));
    EXPECT_EQ(home, "EXSRV2");
    // An empty site name means the server's own site, here West.
    ASSERT_TRUE(server.FindAgentHomeServer("KSVELLORA", nullptr, home, ""));
    EXPECT_EQ(home, "EXSRV3");

    bool answered = false;
    // North has no agent. The call fails with the directory having answered, and the server name
    // is emptied rather than left at EXSRV3.
    EXPECT_FALSE(server.FindAgentHomeServer("KSVELLORA", &answered, home, "North"));
    EXPECT_TRUE(answered);
    EXPECT_EQ(home, "");

    // A store that names no server leaves the name empty.
    CAttributeSet change;
    change.SetString("Obj-Class", "Mailbox-Agent");
    change.SetString("Directory Name", kWestAgent);
    change.SetString("Home-MDB", "/o=Acme/ou=West");
    ASSERT_TRUE(server.WriteObject(change)) << server.GetErrorText();
    home = "stale";
    // The agent was found, so the call succeeds even without a server name. A caller has to check
    // for the empty string; FindInstallations puts *UNKNOWN* in its place.
    EXPECT_TRUE(server.FindAgentHomeServer("KSVELLORA", nullptr, home, "West"));
    EXPECT_EQ(home, "");
}

TEST_F(ExchangeServer, SiteNamesAreListedByTheServer) {
    CExchServer& server = Found();
    // Six entries against four sites: if the list were only overwritten from the front, "e" and
    // "f" would remain.
    std::vector<std::string> names = {"a", "b", "c", "d", "e", "f"};
    // No directory session has been started; the site names and the machine name from LoadSiteInfo
    // are enough for this listing.
    ASSERT_TRUE(server.EnumerateSites(names)) << server.GetErrorText();
    EXPECT_EQ(names, (std::vector<std::string>{"East", "West", "North", "South"}));

    struct Case {
        const char* organization;
        const char* machine;
        const char* missing;
    };
    for (const Case& c :
         {Case{"", "EXSRV1", "organization name."}, Case{"Acme", "", "server name."}}) {
        // The names are set directly, without loading site information, so that exactly one of
        // them is missing in each case.
        CExchServer misused;
        misused.SetOrganizationName(c.organization);
        misused.SetMachineName(c.machine);
        EXPECT_FALSE(misused.EnumerateSites(names));
        EXPECT_EQ(misused.GetErrorText(),
                  std::string("An attempt was made to enumerate Sites without a valid ") +
                      c.missing + "\n\n" + SupportContactText());
    }
}

}  // namespace
}  // namespace vl::library
