// The service's directory object against a world directory: site information, custom attribute
// names, reads, property writes, manager and direct-reports writes, and their failure texts.
#include "service/directory_object.h"

#include "service_world.h"

#include <directory/directory_error.h>
#include <library/error_text.h>

#include <memory>
#include <string>
#include <vector>

namespace vl::service::testing {
namespace {

using Texts = std::vector<std::string>;

// Shaped like the fixture's mailbox DNs but held by no object. As a target it must give
// kObjectNotFound, and as a Manager value kManagerNotFound.
constexpr const char* kNobodyDn = "/o=Acme/ou=East/cn=Recipients/cn=nobody";
// The code the tests inject with AddFault. The expected texts are built from the same constant
// through CodeText, so the injected failure and the wording checked for it cannot drift apart.
constexpr std::uint32_t kBusy = directory::kDirectoryBusy;

// Closes the texts expected when a call is refused for a missing argument or session. Where the
// directory itself fails, the text ends with CodeText of the returned code instead.
std::string Support() {
    return library::SupportContactText();
}

// The service's text of a directory event code.
std::string CodeText(std::uint32_t code) {
    // Directory codes are unsigned while MapiErrorText takes a signed HRESULT; the cast keeps the
    // 32 bits as they are.
    return library::MapiErrorText(static_cast<HRESULT>(code));
}

// The lists handed out by ReadObject are released with DAPIFreeMemory, not delete. A unique_ptr
// does not call its deleter for null, so wrapping the outputs of a failed read is harmless.
struct FreeWithDapi {
    void operator()(void* memory) const { DAPIFreeMemory(memory); }
};
using OwnedEntry = std::unique_ptr<DAPI_ENTRY, FreeWithDapi>;

// Names and values shaped as a read returns them, for lists the directory cannot produce.
class ReadLists {
public:
    // Takes the pairs by value and keeps them, because each ATT_VALUE stores only a pointer into
    // these strings. An instance has to stay where it was built: a copy would own new strings, yet
    // its entries would still point into the first object.
    explicit ReadLists(std::vector<std::pair<std::string, std::string>> pairs)
        : m_pairs(std::move(pairs)) {
        // The binding is a reference to the stored pair. With a copy, data() would point into a
        // temporary that dies at the end of each round.
        for (auto& [name, value] : m_pairs) {
            // The size counts the characters without a terminator, so "Display Name" gives 12.
            m_names.push_back({DAPI_STRING8, {name.data()}, UINT(name.size()), nullptr});
            m_values.push_back({DAPI_STRING8, {value.data()}, UINT(value.size()), nullptr});
        }
        // Taken after the loop because push_back may move the vector's storage, which would leave
        // an earlier data() pointer dangling. Name i belongs to value i, so both lists must have
        // the same length and order.
        m_namesEntry = {ULONG(m_names.size()), VALUE_ARRAY, m_names.data()};
        m_valuesEntry = {ULONG(m_values.size()), VALUE_ARRAY, m_values.data()};
    }
    // Points into this object and is valid only as long as it lives.
    const DAPI_ENTRY* Names() const { return &m_namesEntry; }
    const DAPI_ENTRY* Values() const { return &m_valuesEntry; }

private:
    // Owns the characters that the entries in m_names and m_values point to, so it must not change
    // after construction.
    std::vector<std::pair<std::string, std::string>> m_pairs;
    std::vector<ATT_VALUE> m_names;
    std::vector<ATT_VALUE> m_values;
    DAPI_ENTRY m_namesEntry{};
    DAPI_ENTRY m_valuesEntry{};
};

// Gives each test a directory object with a live session and known server and site names. Most
// tests act through m_directory and then look at the world with DirectoryTexts, which does not go
// through m_directory, so a write is not confirmed merely by the object that made it.
class DirectoryObjectTest : public ServiceWorld {
protected:
    void SetUp() override {
        ServiceWorld::SetUp();
        // What the service's configuration step sets before it locates the server.
        m_directory.SetServerName(kServer);
        m_directory.SetSiteDN(kSiteDn);
        m_directory.SetSiteName(kSite);
        // The session comes from the environment, hence its error text in the assertion. A fatal
        // failure here makes the test framework skip the test body, so no test runs without a
        // session by accident.
        m_session = StartDapi();
        ASSERT_NE(m_session, nullptr) << m_environment->GetErrorText();
        // Without this handle, reads and writes are refused with "without first initializing
        // DAPI". Tests that need that state set the session to null themselves.
        m_directory.SetDapiSession(m_session);
    }

    // The value of one attribute of a read of the object through the directory object.
    Texts ReadTexts(const std::string& dn, const std::string& name) {
        // Both start as null so that the owners below hold nothing if the read fails. The check is
        // an EXPECT because the ASSERT macros return without a value and cannot be used in a
        // function that returns one.
        PDAPI_ENTRY attributes = nullptr;
        PDAPI_ENTRY values = nullptr;
        EXPECT_TRUE(m_directory.ReadObject(dn, &attributes, &values)) << m_directory.GetErrorText();
        OwnedEntry ownedAttributes(attributes);
        OwnedEntry ownedValues(values);
        // The texts are built before the two owners release the lists at the end of the function.
        // Exact matching keeps an attribute with a similar name from answering for the one asked
        // for.
        return DirectoryValueTexts(attributes, values, name, NameMatch::Exact);
    }

    // Value initialization leaves every other slot unmarked, so just this one is up for writing.
    // Slots 0 to 17 are fixed attributes, 18 to 27 are custom attributes 1 to 10, 28 is the
    // manager and 29 the direct reports list. Slot 20 is therefore custom attribute 3.
    static CDirectoryObject::Changes OneChange(int slot, std::string value) {
        CDirectoryObject::Changes changes{};
        changes[static_cast<std::size_t>(slot)] = {std::move(value), true};
        return changes;
    }

    // Each mailbox's Manager as the directory holds it, in the fixture's order.
    static Texts Managers() {
        // The order is boss, jdoe, asmith, bwong. Before a test changes anything the result is
        // {"", kBossDn, kBossDn, ""}. Comparing all four at once also catches a change to a
        // mailbox that should have been left alone.
        Texts managers;
        for (const char* dn : {kBossDn, kJdoeDn, kAsmithDn, kBwongDn}) {
            Texts manager = DirectoryTexts(dn, "Manager");
            // A mailbox without a manager still adds an empty text; leaving it out would shift the
            // later mailboxes to the wrong position.
            managers.push_back(manager.empty() ? "" : manager.front());
        }
        return managers;
    }

    CDirectoryObject m_directory;
    DAPI_HANDLE m_session = nullptr;
};

// Server and site.

TEST_F(DirectoryObjectTest, LocatingTheServerTakesTheNamesDapiReports) {
    // Deliberately different from what DAPI reports, in letter case or in content, so that the
    // checks can tell a name that was taken over from one that was merely kept.
    m_directory.SetServerName("exsrv1");
    m_directory.SetSiteName("from the site file");
    m_directory.SetSiteDN("/o=Acme/ou=from the site file");
    // An empty name asks for whatever server the network offers; a given name asks for that one.
    // Both ways must end with the same reported names.
    for (const std::string server : {"exsrv1", ""}) {
        ASSERT_TRUE(m_directory.LocateServer(server)) << m_directory.GetErrorText();
        EXPECT_EQ(m_directory.GetErrorText(), "");
        // The spelling comes from DAPI and not from the argument: "exsrv1" turns into "EXSRV1".
        EXPECT_EQ(m_directory.GetServerName(), "EXSRV1") << server;
        EXPECT_EQ(m_directory.GetSiteName(), "East");
        EXPECT_EQ(m_directory.GetSiteDN(), kSiteDn);
    }
}

TEST_F(DirectoryObjectTest, ServerThatCannotBeLocatedLeavesTheNamesAndSaysWhy) {
    // A case without a fault fails because the world has no such server; the others fail through
    // an injected code. The last two share that code, so they differ only in the first line: a
    // named server is quoted, an empty name gives the network wording.
    struct Case {
        const char* server;
        std::optional<std::uint32_t> fault;
        std::string text;
    } cases[] = {
        {"NOSUCH", std::nullopt,
         "Could not access the Exchange Server: NOSUCH\n" + CodeText(directory::kServerNotFound)},
        {"EXSRV1", kBusy, "Could not access the Exchange Server: EXSRV1\n" + CodeText(kBusy)},
        {"", kBusy, "Could not locate an Exchange Server on your network.\n" + CodeText(kBusy)},
    };
    for (const Case& c : cases) {
        // Rules stay in force until cleared. Without this, the rule of one case would still act in
        // the next, and a failure could not be put down to its own row.
        world::World::Current().Write([](world::Db& db) { world::ClearFaultRules(db); });
        if (c.fault)
            AddFault("DAPIGetSiteInfo", *c.fault);
        EXPECT_FALSE(m_directory.LocateServer(c.server));
        EXPECT_EQ(m_directory.GetErrorText(), c.text);
        // Still the values from SetUp: a failed lookup must not leave the object with a new server
        // name beside an old site, or the other way round.
        EXPECT_EQ(m_directory.GetServerName(), kServer);
        EXPECT_EQ(m_directory.GetSiteName(), kSite);
    }
}

// Custom attribute names.

TEST_F(DirectoryObjectTest, CustomAttributesKeepTheirDefaultNamesUntilLoaded) {
    // Renames the attribute in the directory only. The object goes on using its built-in name for
    // slot 20 (17 + 3) until LoadCustomAttributeNames fetches the new one.
    RenameCustomAttribute(3, "Shoe Size");
    EXPECT_EQ(m_directory.GetAttributeName(20), "Custom Attribute 3");
    ASSERT_TRUE(m_directory.LoadCustomAttributeNames()) << m_directory.GetErrorText();
    // Slots 18 and 27 are the two ends of the custom range, numbers 1 and 10. They were not
    // renamed, so the load must give them the same names as before.
    EXPECT_EQ(m_directory.GetAttributeName(18), "Custom Attribute 1");
    EXPECT_EQ(m_directory.GetAttributeName(20), "Shoe Size");
    EXPECT_EQ(m_directory.GetAttributeName(27), "Custom Attribute 10");
    std::string name;
    // This call takes the attribute number from 1 to 10, not the slot, so 3 here and slot 20 above
    // name the same attribute.
    ASSERT_TRUE(m_directory.GetCustomAttributeName(3, name));
    EXPECT_EQ(name, "Shoe Size");
}

TEST_F(DirectoryObjectTest, RenamedCustomAttributeIsWrittenUnderItsNewName) {
    RenameCustomAttribute(3, "Shoe Size");
    // Has to come before the write: until the names are loaded, the object knows slot 20 as
    // "Custom Attribute 3".
    ASSERT_TRUE(m_directory.LoadCustomAttributeNames());
    CDirectoryObject::Changes changes = OneChange(20, "44");
    ASSERT_TRUE(m_directory.WriteUserProperties(kJdoeDn, &changes)) << m_directory.GetErrorText();
    // Looked up once by number and once by name. The first shows that the value reached attribute
    // 3 itself, the second that a read returns it under the new name.
    EXPECT_EQ(CustomAttributeTexts(kJdoeDn, 3), Texts{"44"});
    EXPECT_EQ(ReadTexts(kJdoeDn, "Shoe Size"), Texts{"44"});
}

TEST_F(DirectoryObjectTest, UnreadableSchemaEntryStopsTheLoadAndKeepsTheRest) {
    // All ten are renamed so that each name tells whether its own entry was loaded.
    for (int n = 1; n <= 10; ++n)
        RenameCustomAttribute(n, "Field " + std::to_string(n));
    // The pattern hits only the schema entry of attribute 7; the reads for the other numbers would
    // succeed.
    AddFault("DAPIRead", kBusy, "*/cn=Extension-Attribute-7");
    EXPECT_FALSE(m_directory.LoadCustomAttributeNames());
    EXPECT_EQ(m_directory.GetErrorText(),
              "Could not access an Exchange directory object.\n" + CodeText(kBusy));
    // Names are loaded in ascending order and taken over one at a time. Slot 23 (17 + 6) already
    // has "Field 6", slot 24 (17 + 7) keeps "Custom Attribute 7", and 8 to 10 keep their defaults
    // because the load ended at 7.
    for (int n = 1; n <= 10; ++n)
        EXPECT_EQ(m_directory.GetAttributeName(17 + n),
                  (n < 7 ? "Field " : "Custom Attribute ") + std::to_string(n));
}

TEST_F(DirectoryObjectTest, CustomAttributeNumberOutsideOneToTenIsRefused) {
    // The values just outside both ends of the range, and a negative one. The caller's string must
    // come back untouched, which the "kept" marker shows.
    for (int n : {0, 11, -1}) {
        std::string name = "kept";
        EXPECT_FALSE(m_directory.GetCustomAttributeName(n, name));
        EXPECT_EQ(name, "kept");
        EXPECT_EQ(m_directory.GetErrorText(),
                  "An attempt was made to retrieve the Custom Attribute Display Name for an "
                  "invalid Custom Attribute.\n\n" +
                      Support());
    }
}

TEST_F(DirectoryObjectTest, AdminDisplayNameIsFoundByItsExactName) {
    std::string name = "kept";
    // The right name in the wrong letter case does not count, nor does the similar "Display Name".
    // A failed search leaves the output as it was.
    ReadLists lowerCase({{"Display Name", "X"}, {"admin-display-name", "lower"}});
    EXPECT_FALSE(m_directory.GetAdminDisplayName(lowerCase.Names(), lowerCase.Values(), name));
    EXPECT_EQ(m_directory.GetErrorText(),
              "Could not locate the display name property for an object.");
    EXPECT_EQ(name, "kept");

    // With duplicates the first one wins. Success also empties the error text left by the failed
    // search above, so callers can read an empty text as "no error".
    ReadLists twice({{"Admin-Display-Name", "first"}, {"Admin-Display-Name", "second"}});
    EXPECT_TRUE(m_directory.GetAdminDisplayName(twice.Names(), twice.Values(), name));
    EXPECT_EQ(name, "first");
    EXPECT_EQ(m_directory.GetErrorText(), "");

    // A missing list is treated as a call made too early, with its own text, and not as a list
    // that lacks the property.
    EXPECT_FALSE(m_directory.GetAdminDisplayName(nullptr, twice.Values(), name));
    EXPECT_EQ(m_directory.GetErrorText(),
              "An attempt was made to find the Admin Display Name for an object without first "
              "retrieving the objects properties.\n\n" +
                  Support());
}

// Reads.

TEST_F(DirectoryObjectTest, ReadingAnEntryGivesAllItsAttributes) {
    RenameCustomAttribute(3, "Shoe Size");
    // Writes by attribute number straight into the world, past the directory object, so the read
    // below is tested without depending on the write path.
    world::World::Current().Write([](world::Db& db) {
        auto object = directory::GetObject(db, kJdoeDn);
        directory::WriteValues(db, object, directory::CustomAttribute(3), {std::string("43")});
    });
    EXPECT_EQ(ReadTexts(kJdoeDn, "Display Name"), Texts{"John Doe"});
    EXPECT_EQ(ReadTexts(kJdoeDn, "Manager"), Texts{kBossDn});
    EXPECT_EQ(ReadTexts(kJdoeDn, "Shoe Size"), Texts{"43"});
    // Nobody wrote this attribute: it is the other side of the Manager values of jdoe and asmith.
    EXPECT_EQ(ReadTexts(kBossDn, "Direct reports"), (Texts{kJdoeDn, kAsmithDn}));
}

TEST_F(DirectoryObjectTest, ReadFailuresSayWhyAndHandOutNothing) {
    const std::string attempt = "An attempt was made to retrieve the properties of an object ";
    // Each row breaks one thing. The row whose fault is DAPIRead stands last because its rule is
    // not cleared; a row placed after it would run with that rule still in force.
    struct Case {
        const char* name;
        std::string dn;
        bool outputs;
        bool session;
        std::optional<std::uint32_t> fault;
        std::string text;
    } cases[] = {
        {"empty DN", "", true, true, std::nullopt,
         attempt + "without a valid object DN.\n\n" + Support()},
        {"no outputs", kJdoeDn, false, true, std::nullopt,
         attempt + "with invalid parameters." + Support()},
        {"no session", kJdoeDn, true, false, std::nullopt,
         attempt + "without first initializing DAPI.\n\n" + Support()},
        {"unknown DN", kNobodyDn, true, true, std::nullopt,
         "Could not access an Exchange directory object.\n" + CodeText(directory::kObjectNotFound)},
        {"DAPIRead fails", kJdoeDn, true, true, kBusy,
         "Could not access an Exchange directory object.\n" + CodeText(kBusy)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.fault)
            AddFault("DAPIRead", *c.fault);
        // Set anew for each row, so the row without a session does not affect the next ones.
        m_directory.SetDapiSession(c.session ? m_session : nullptr);
        // Any address other than null will do; it is never dereferenced. It shows that a failing
        // ReadObject sets both outputs to null itself, even when it gives up before the directory
        // call. A caller that frees them afterwards then frees nothing.
        PDAPI_ENTRY attributes = reinterpret_cast<PDAPI_ENTRY>(&m_directory);
        PDAPI_ENTRY values = attributes;
        EXPECT_FALSE(c.outputs ? m_directory.ReadObject(c.dn, &attributes, &values)
                               : m_directory.ReadObject(c.dn, nullptr, nullptr));
        EXPECT_EQ(m_directory.GetErrorText(), c.text);
        if (c.outputs) {
            EXPECT_EQ(attributes, nullptr);
            EXPECT_EQ(values, nullptr);
        }
    }
}

// Property writes.

TEST_F(DirectoryObjectTest, EverySlotIsWrittenUnderItsDirectoryAttribute) {
    // The position in this list is the slot number, so the order is part of what is tested: slot 0
    // is "Address", slot 17 "Pager number".
    const char* attributes[] = {"Address",
                                "City",
                                "State",
                                "Postal code",
                                "Country",
                                "Title",
                                "Company",
                                "Department",
                                "Office",
                                "Assistant",
                                "Phone number",
                                "Business phone number 2",
                                "Fax number",
                                "Assistant phone number",
                                "Home phone number",
                                "Home phone number 2",
                                "Mobile number",
                                "Pager number"};
    CDirectoryObject::Changes changes{};
    // Stops at 28 because slots 28 and 29 hold a manager's DN and a list of reports, which have
    // their own tests. Each value carries its slot number, so two swapped attributes would show
    // up.
    for (int slot = 0; slot < 28; ++slot)
        changes[static_cast<std::size_t>(slot)] = {"value " + std::to_string(slot), true};
    ASSERT_TRUE(m_directory.WriteUserProperties(kBwongDn, &changes)) << m_directory.GetErrorText();
    // Slots from 18 on are looked up as custom attributes: 18 - 17 = 1 up to 27 - 17 = 10.
    for (int slot = 0; slot < 28; ++slot)
        EXPECT_EQ(slot < 18 ? DirectoryTexts(kBwongDn, attributes[slot])
                            : CustomAttributeTexts(kBwongDn, slot - 17),
                  Texts{"value " + std::to_string(slot)})
            << slot;
}

TEST_F(DirectoryObjectTest, OnlyTheChangedSlotIsWritten) {
    // Gives three attributes a value that must survive or be replaced: one to be changed, one with
    // a value but no mark, and one not mentioned at all.
    world::World::Current().Write([](world::Db& db) {
        auto object = directory::GetObject(db, kJdoeDn);
        for (const char* name : {"City", "Pager number", "Phone number"})
            directory::WriteValues(db, object, *directory::ResolveAttribute(db, object, name),
                                   {std::string("old")});
    });
    CDirectoryObject::Changes changes = OneChange(17, "555-0199");
    // Slot 10 is "Phone number". The mark decides, not the presence of a value, so this text must
    // be ignored.
    changes[10] = {"not written", false};
    ASSERT_TRUE(m_directory.WriteUserProperties(kJdoeDn, &changes)) << m_directory.GetErrorText();
    EXPECT_EQ(DirectoryTexts(kJdoeDn, "Pager number"), Texts{"555-0199"});
    EXPECT_EQ(DirectoryTexts(kJdoeDn, "Phone number"), Texts{"old"});
    EXPECT_EQ(DirectoryTexts(kJdoeDn, "City"), Texts{"old"});
}

TEST_F(DirectoryObjectTest, EmptyValueClearsTheAttribute) {
    CDirectoryObject::Changes city = OneChange(1, "Springfield");
    ASSERT_TRUE(m_directory.WriteUserProperties(kJdoeDn, &city));
    ASSERT_EQ(DirectoryTexts(kJdoeDn, "City"), Texts{"Springfield"});
    // Only the value is emptied; the slot stays marked as changed. A marked empty value removes
    // the attribute, so the directory then gives no values at all and not one empty text.
    city[1].value.clear();
    ASSERT_TRUE(m_directory.WriteUserProperties(kJdoeDn, &city)) << m_directory.GetErrorText();
    EXPECT_EQ(DirectoryTexts(kJdoeDn, "City"), Texts{});
}

TEST_F(DirectoryObjectTest, NothingToWriteMakesNoDirectoryCall) {
    // The rule serves as a counter: FaultCalls tells at the end how often DAPIWrite was reached.
    // The expected count of 0 proves that these calls are refused before the directory is
    // involved.
    AddFault("DAPIWrite", kBusy);
    const std::string attempt = "An attempt was made to write user properties ";
    CDirectoryObject::Changes none{};
    // Slot 29 is marked and filled, yet WriteUserProperties does not treat it as something to
    // write. Direct reports are changed through WriteDirectReports.
    CDirectoryObject::Changes reportsOnly = OneChange(29, "1;" + std::string(kBwongDn) + ";Ben");
    struct Case {
        const char* name;
        std::string dn;
        const CDirectoryObject::Changes* changes;
        std::string text;
    } cases[] = {
        {"no slot marked", kJdoeDn, &none, "Could not find any user properties to change."},
        {"only direct reports", kJdoeDn, &reportsOnly,
         "Could not find any user properties to change."},
        {"empty DN", "", &none, attempt + "without a valid mailbox DN.\n\n" + Support()},
        {"no entries", kJdoeDn, nullptr, attempt + "without any properties.\n\n" + Support()},
    };
    for (const Case& c : cases) {
        EXPECT_FALSE(m_directory.WriteUserProperties(c.dn, c.changes)) << c.name;
        EXPECT_EQ(m_directory.GetErrorText(), c.text) << c.name;
    }
    EXPECT_EQ(FaultCalls("DAPIWrite"), 0);
}

TEST_F(DirectoryObjectTest, RefusedWriteNamesTheObjectAndChangesNothing) {
    struct Case {
        const char* name;
        std::string dn;
        CDirectoryObject::Changes changes;
        std::optional<std::uint32_t> fault;
        std::uint32_t code;
    } cases[] = {
        {"unknown mailbox", kNobodyDn, OneChange(1, "X"), std::nullopt, directory::kObjectNotFound},
        {"not a mailbox", kAgentDn, OneChange(1, "X"), std::nullopt, directory::kClassMismatch},
        {"unknown manager", kJdoeDn, OneChange(28, kNobodyDn), std::nullopt,
         directory::kManagerNotFound},
        {"DAPIWrite fails", kJdoeDn, OneChange(1, "X"), kBusy, kBusy},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.fault)
            AddFault("DAPIWrite", *c.fault);
        // Every case also carries a valid City, replacing the "X" where slot 1 was already used.
        // For the unknown manager this matters most: the City must stay empty although only the
        // Manager value is wrong, so a write takes effect completely or not at all.
        c.changes[1] = {"Shelbyville", true};
        EXPECT_FALSE(m_directory.WriteUserProperties(c.dn, &c.changes));
        EXPECT_EQ(m_directory.GetErrorText(), "Could not change the properties for the object: " +
                                                  c.dn + "\n" + CodeText(c.code));
        // Looked up on jdoe whatever the target was, so a write that landed on the wrong object
        // would be noticed too.
        EXPECT_EQ(DirectoryTexts(kJdoeDn, "City"), Texts{});
        EXPECT_EQ(DirectoryTexts(kJdoeDn, "Manager"), Texts{kBossDn});
    }
}

TEST_F(DirectoryObjectTest, ObjectWriteChecksItsArgumentsInOrder) {
    const std::string attempt = "An attempt was made to write properties to an object ";
    CDirectoryObject::Property city{"City", "X"};
    // Each row repairs one more argument and leaves the later ones wrong. The text therefore shows
    // which check comes first: class, DN, properties pointer, count, and the session last.
    struct Case {
        std::string objectClass;
        std::string dn;
        const CDirectoryObject::Property* properties;
        std::size_t count;
        bool session;
        std::string missing;
    } cases[] = {
        {"", "", nullptr, 0, false, "without a valid object class.\n\n"},
        {"Mailbox", "", nullptr, 0, false, "without a valid object DN.\n\n"},
        {"Mailbox", kJdoeDn, nullptr, 1, false, "without valid properties.\n\n"},
        {"Mailbox", kJdoeDn, &city, 0, false, "with no properties to write.\n\n"},
        {"Mailbox", kJdoeDn, &city, 1, false, "without first initializing DAPI.\n\n"},
    };
    for (const Case& c : cases) {
        m_directory.SetDapiSession(c.session ? m_session : nullptr);
        EXPECT_FALSE(m_directory.WriteObjectProperties(c.objectClass, c.dn, c.properties, c.count));
        EXPECT_EQ(m_directory.GetErrorText(), attempt + c.missing + Support());
    }
    // The loop ended with no session, so it has to be restored before the successful write.
    m_directory.SetDapiSession(m_session);
    CDirectoryObject::Property pair[] = {{"City", "Ogdenville"}, {"Title", "Clerk"}};
    // The class is accepted in lower case as well, although the table above spells it "Mailbox".
    ASSERT_TRUE(m_directory.WriteObjectProperties("mailbox", kJdoeDn, pair, 2));
    EXPECT_EQ(DirectoryTexts(kJdoeDn, "City"), Texts{"Ogdenville"});
    EXPECT_EQ(DirectoryTexts(kJdoeDn, "Title"), Texts{"Clerk"});
}

// Manager.

TEST_F(DirectoryObjectTest, ManagerWriteShowsInTheManagersReports) {
    // One write to the employee's Manager is enough: the manager's "Direct reports" follows
    // without being written.
    CDirectoryObject::Changes changes = OneChange(28, kBossDn);
    ASSERT_TRUE(m_directory.WriteUserProperties(kBwongDn, &changes)) << m_directory.GetErrorText();
    EXPECT_EQ(DirectoryTexts(kBwongDn, "Manager"), Texts{kBossDn});
    EXPECT_EQ(ReadTexts(kBossDn, "Direct reports"), (Texts{kJdoeDn, kAsmithDn, kBwongDn}));

    // The slot is still marked, so the emptied value now means "remove the manager". It is applied
    // to jdoe, who then disappears from the boss's reports while the other two stay.
    changes[28].value.clear();
    ASSERT_TRUE(m_directory.WriteUserProperties(kJdoeDn, &changes)) << m_directory.GetErrorText();
    EXPECT_EQ(DirectoryTexts(kJdoeDn, "Manager"), Texts{});
    EXPECT_EQ(ReadTexts(kBossDn, "Direct reports"), (Texts{kAsmithDn, kBwongDn}));
}

// Direct reports.

TEST_F(DirectoryObjectTest, DirectReportsBecomeExactlyTheListedMailboxes) {
    // The list is a count, that many DNs, then display names, all separated by semicolons. Here 2
    // is followed by asmith and bwong, and the names at the end are not looked up.
    std::string list = "2;" + std::string(kAsmithDn) + ";" + kBwongDn + ";Anna Smith; Ben Wong";
    ASSERT_TRUE(m_directory.WriteDirectReports(kBossDn, list)) << m_directory.GetErrorText();
    EXPECT_EQ(m_directory.GetErrorText(), "");
    // asmith stays, bwong is added, and jdoe, a report before but not listed now, loses his
    // manager.
    EXPECT_EQ(Managers(), (Texts{"", "", kBossDn, kBossDn}));
    EXPECT_EQ(ReadTexts(kBossDn, "Direct reports"), (Texts{kAsmithDn, kBwongDn}));
}

TEST_F(DirectoryObjectTest, EmptyDirectReportsListRemovesEveryReport) {
    for (const char* list : {"", "0;", "0;nobody; at all"}) {
        // Makes jdoe a report again in every round, since the round before removed him and there
        // would otherwise be nothing to remove. With a count of 0, whatever follows the semicolon
        // is ignored.
        CDirectoryObject::Changes changes = OneChange(28, kBossDn);
        ASSERT_TRUE(m_directory.WriteUserProperties(kJdoeDn, &changes));
        ASSERT_TRUE(m_directory.WriteDirectReports(kBossDn, list)) << m_directory.GetErrorText();
        EXPECT_EQ(Managers(), (Texts{"", "", "", ""})) << list;
    }
}

TEST_F(DirectoryObjectTest, MalformedDirectReportsListWritesNothing) {
    const std::string a = kAsmithDn;
    const std::string b = kBwongDn;
    // The count must consist of digits alone, so a sign or a space around it is refused, and so is
    // a number beyond 64 bits. Each counted DN must be present, not empty, and closed by a
    // semicolon: "1;" plus a DN fails for want of the last one, "2;" plus one DN for want of the
    // second.
    const std::string cases[] = {
        ";",
        "2",
        "x;" + a + ";",
        "-1;" + a + ";",
        "+1;" + a + ";",
        " 1;" + a + ";",
        "1 ;" + a + ";",
        "2;" + a + ";",
        "1;" + a,
        "2;" + a + ";;Anna",
        "1;;" + a + ";",
        "99999999999999999999999;" + a + ";",
    };
    // Set for the 1000th call, so it counts writes without stopping them. A rule that failed each
    // write would also keep the managers unchanged and so hide a write that was tried.
    AddFault("DAPIWrite", kBusy, std::nullopt, world::FaultWhen::Nth, 1000);
    for (const std::string& list : cases) {
        EXPECT_FALSE(m_directory.WriteDirectReports(kBossDn, list)) << list;
        EXPECT_EQ(m_directory.GetErrorText(),
                  "Could not change the direct reports for the object: " + std::string(kBossDn) +
                      "\nThe list of direct reports is not valid.")
            << list;
    }
    EXPECT_EQ(FaultCalls("DAPIWrite"), 0);
    EXPECT_EQ(Managers(), (Texts{"", kBossDn, kBossDn, ""}));
}

TEST_F(DirectoryObjectTest, UnsuitableDirectReportWritesNothing) {
    const std::string prefix =
        "Could not change the direct reports for the object: " + std::string(kBossDn) + "\n";
    // The last row spells the boss's own DN in capitals: the comparison with the manager ignores
    // case, so the spelling does not get round the rule.
    struct Case {
        const char* name;
        std::string report;
        std::string reason;
    } cases[] = {
        {"unknown DN", kNobodyDn,
         "Could not read the direct report: " + std::string(kNobodyDn) + "\n" +
             CodeText(directory::kObjectNotFound)},
        {"not a mailbox", kAgentDn, "The direct report is not a mailbox: " + std::string(kAgentDn)},
        {"the manager himself", "/O=ACME/OU=EAST/CN=RECIPIENTS/CN=BOSS",
         "A user cannot report to himself."},
    };
    for (const Case& c : cases) {
        // The valid bwong stands before the unsuitable report. All reports are checked before the
        // first write, otherwise bwong would already have the boss as manager when the second one
        // is refused.
        std::string list = "2;" + std::string(kBwongDn) + ";" + c.report + ";Ben; Someone";
        EXPECT_FALSE(m_directory.WriteDirectReports(kBossDn, list)) << c.name;
        EXPECT_EQ(m_directory.GetErrorText(), prefix + c.reason) << c.name;
        EXPECT_EQ(Managers(), (Texts{"", kBossDn, kBossDn, ""})) << c.name;
    }
}

TEST_F(DirectoryObjectTest, UnreadableManagerWritesNoDirectReports) {
    // Fails only the read of the manager. The reports to be removed are found through him, so
    // nothing may be written when he cannot be read, not even for the valid bwong.
    AddFault("DAPIRead", kBusy, kBossDn);
    std::string list = "1;" + std::string(kBwongDn) + ";Ben Wong";
    EXPECT_FALSE(m_directory.WriteDirectReports(kBossDn, list));
    EXPECT_EQ(m_directory.GetErrorText(), "Could not change the direct reports for the object: " +
                                              std::string(kBossDn) + "\n" + CodeText(kBusy));
    EXPECT_EQ(Managers(), (Texts{"", kBossDn, kBossDn, ""}));
}

TEST_F(DirectoryObjectTest, FormerReportThatCannotBeChangedIsPassedOver) {
    // jdoe is not listed and should lose his manager, but his write fails. The call still
    // succeeds: jdoe keeps the boss, asmith is cleared and bwong is added.
    AddFault("DAPIWrite", kBusy, kJdoeDn);
    std::string list = "1;" + std::string(kBwongDn) + ";Ben Wong";
    EXPECT_TRUE(m_directory.WriteDirectReports(kBossDn, list)) << m_directory.GetErrorText();
    EXPECT_EQ(Managers(), (Texts{"", kBossDn, "", kBossDn}));
}

TEST_F(DirectoryObjectTest, FailedReportWriteStopsTheRest) {
    // asmith is listed first. Unlike a former report, a listed one that cannot be written ends the
    // call, and bwong after it is not attempted. The text is that of the property write and names
    // the report, not the manager.
    AddFault("DAPIWrite", kBusy, kAsmithDn);
    std::string list = "2;" + std::string(kAsmithDn) + ";" + kBwongDn + ";Anna; Ben";
    EXPECT_FALSE(m_directory.WriteDirectReports(kBossDn, list));
    EXPECT_EQ(m_directory.GetErrorText(), "Could not change the properties for the object: " +
                                              std::string(kAsmithDn) + "\n" + CodeText(kBusy));
    EXPECT_EQ(DirectoryTexts(kBwongDn, "Manager"), Texts{});
}

// Without a session.

TEST_F(DirectoryObjectTest, FailedDapiStartLeavesEveryDirectoryCallRefused) {
    AddFault("DAPIStart", kBusy);
    // Replaces the session from SetUp with the null of the failed start, which is what the
    // directory object then receives.
    m_session = StartDapi();
    ASSERT_EQ(m_session, nullptr);
    m_directory.SetDapiSession(m_session);
    const std::string missing = "without first initializing DAPI.\n\n" + Support();

    PDAPI_ENTRY attributes = nullptr;
    PDAPI_ENTRY values = nullptr;
    EXPECT_FALSE(m_directory.ReadObject(kJdoeDn, &attributes, &values));
    EXPECT_EQ(m_directory.GetErrorText(),
              "An attempt was made to retrieve the properties of an object " + missing);
    // The names are loaded through the same read as above, so the refusal has the same wording.
    EXPECT_FALSE(m_directory.LoadCustomAttributeNames());
    EXPECT_EQ(m_directory.GetErrorText(),
              "An attempt was made to retrieve the properties of an object " + missing);
    CDirectoryObject::Changes changes = OneChange(1, "X");
    EXPECT_FALSE(m_directory.WriteUserProperties(kJdoeDn, &changes));
    EXPECT_EQ(m_directory.GetErrorText(),
              "An attempt was made to write properties to an object " + missing);
    // An empty list is valid in itself, so this refusal is due to the missing session alone. It
    // has a text of its own instead of that of the read or the property write.
    EXPECT_FALSE(m_directory.WriteDirectReports(kBossDn, ""));
    EXPECT_EQ(m_directory.GetErrorText(),
              "An attempt was made to write the direct reports of a user " + missing);
}

}  // namespace
}  // namespace vl::service::testing
