/*
 * Exercises the directory store on the organization that the fixture sets up: finding, creating
 * and deleting objects, writing and reading values, links between objects and the names of custom
 * attributes in a site. The tests reach the store through Change, which runs a body inside
 * World().Write and hands back its result, or through Failure, which turns a refusal into its
 * error code. Links are looked at from both ends: a manager is written on one object, and the
 * reports are then read from the other.
 */
#include "dapi_fixture.h"

#include "directory/attribute_schema.h"
#include "directory/object_classes.h"

#include <functional>

namespace vl::directory {
namespace {

using dapi::testing::kAsmith;
using dapi::testing::kBoss;
using dapi::testing::kEast;
using dapi::testing::kJdoe;

class DirectoryStore : public dapi::testing::DapiTest {
protected:
    // Both the inner lambda and this function return plain auto, so a reference the body returns
    // becomes a copy that outlives the Write call.
    template <typename F>
    auto Change(F&& body) {
        return World().Write([&](Db& db) { return body(db); });
    }
    // Gives 0 when the body succeeds, so a test can expect success and refusal in the same form.
    // Only DirectoryError is caught; another exception leaves the function and fails the test.
    std::uint32_t Failure(const std::function<void(Db&)>& body) {
        try {
            Change(body);
        } catch (const DirectoryError& error) {
            return error.Code();
        }
        return 0;
    }
    // The name must be one that FindStandardAttribute knows, since its result is dereferenced at
    // once.
    static const AttributeDefinition& Standard(std::string_view name) {
        return *FindStandardAttribute(name);
    }
};

TEST_F(DirectoryStore, ObjectsAreFoundWithoutRegardToCaseAndKeepTheirOwnCase) {
    auto found =
        Change([](Db& db) { return FindObject(db, "/O=ACME/OU=EAST/CN=RECIPIENTS/CN=JDOE"); });
    // ASSERT rather than EXPECT: the lines below read through the result and must not run when
    // nothing was found.
    ASSERT_TRUE(found);
    EXPECT_EQ(found->dn, kJdoe);
    EXPECT_EQ(found->objectClass, "Mailbox");
    EXPECT_EQ(found->relativeName, "jdoe");
}

TEST_F(DirectoryStore, CreationNeedsAParentAndANewName) {
    // Differs from the existing jdoe only in letter case, and that is enough to collide.
    EXPECT_EQ(Failure([](Db& db) {
                  CreateObject(db, "/o=acme/ou=east/cn=recipients/cn=JDOE", "Mailbox");
              }),
              kObjectExists);
    // There is no site North, so the parent "/o=Acme/ou=North" is what is missing, not the new
    // name itself.
    EXPECT_EQ(
        Failure([](Db& db) { CreateObject(db, "/o=Acme/ou=North/cn=Recipients", "Container"); }),
        kContainerNotFound);
    // The parent "/o=Acme/ou=East" exists here; the refusal comes from the component type "x",
    // which a name may not have.
    EXPECT_EQ(Failure([](Db& db) { CreateObject(db, "/o=Acme/ou=East/x=1", "Container"); }),
              kInvalidValue);
}

TEST_F(DirectoryStore, ClassesTakeTheirKnownSpelling) {
    auto created = Change([](Db& db) {
        // The class is matched without regard to case, and the object gets the spelling of the
        // constant, not "mailbox-AGENT".
        return CreateObject(db, "/o=Acme/ou=East/cn=Recipients/cn=agent", "mailbox-AGENT");
    });
    EXPECT_EQ(created.objectClass, kClassMailboxAgent);
}

TEST_F(DirectoryStore, WritingReplacesEveryValue) {
    const auto& data = Standard(kAttrExtensionData);
    auto values = Change([&](Db& db) {
        DirectoryObject jdoe = GetObject(db, kJdoe);
        // Three values go in first so that the second write has something to replace: appending
        // would leave four values, and overwriting by position would leave three.
        WriteValues(db, jdoe, data, {Bytes{1}, Bytes{2}, Bytes{3}});
        WriteValues(db, jdoe, data, {Bytes{9, 9}});
        return ReadValues(db, jdoe, data);
    });
    ASSERT_EQ(values.size(), 1u);
    EXPECT_EQ(std::get<Bytes>(values[0]), (Bytes{9, 9}));
}

TEST_F(DirectoryStore, ValuesAreCheckedAgainstTheSchema) {
    // Each call is a write of its own that yields the error code, or 0. The values can be moved
    // out because the body runs once per call.
    auto write = [&](std::string_view name, std::vector<Value> values) {
        return Failure([&](Db& db) {
            WriteValues(db, GetObject(db, kJdoe), Standard(name), std::move(values));
        });
    };
    // City holds a single value, so two are refused although each would do alone.
    EXPECT_EQ(write("City", {std::string("a"), std::string("b")}), kInvalidValue);
    // This attribute takes bytes. Text is refused even when it reads as hexadecimal; the store
    // does not convert it.
    EXPECT_EQ(write(kAttrExtensionData, {std::string("0a")}), kInvalidValue);
    // Reports are worked out from the managers of other objects, and the class is set at creation,
    // so neither can be written directly.
    EXPECT_EQ(write(kAttrReports, {std::string(kAsmith)}), kReadOnlyAttribute);
    EXPECT_EQ(write(kAttrObjectClass, {std::string("Mailbox")}), kReadOnlyAttribute);
    // A manager must be a recipient; other links must name some object.
    EXPECT_EQ(write(kAttrManager, {std::string("/o=Acme/ou=East/cn=Recipients/cn=nobody")}),
              kManagerNotFound);
    // The server object exists, yet the code is the same as for a missing manager, because a
    // server is not a recipient.
    EXPECT_EQ(write(kAttrManager, {std::string(ServerDn(kEast, "EXSRV1"))}), kManagerNotFound);
    EXPECT_EQ(write(kAttrHomeStore, {std::string("/o=Acme/ou=East/cn=Nowhere")}),
              kReferenceNotFound);
    EXPECT_EQ(write(kAttrManager, {std::string(kAsmith)}), 0u);
}

TEST_F(DirectoryStore, LinksTakeTheCaseOfTheObjectTheyName) {
    auto manager = Change([&](Db& db) {
        DirectoryObject jdoe = GetObject(db, kJdoe);
        // The name is written all in upper case and must read back as kAsmith, so the store keeps
        // the target's own spelling and not the text it was given.
        WriteValues(db, jdoe, Standard(kAttrManager),
                    {std::string("/O=ACME/OU=EAST/CN=RECIPIENTS/CN=ASMITH")});
        return ReadValues(db, jdoe, Standard(kAttrManager));
    });
    ASSERT_EQ(manager.size(), 1u);
    EXPECT_EQ(std::get<std::string>(manager[0]), kAsmith);
}

TEST_F(DirectoryStore, ReportsFollowTheManagerAttribute) {
    const std::string bwong = RecipientsDn(kEast) + "/cn=bwong";
    auto reports = [&](const char* dn) {
        return Change([&](Db& db) { return ReportsOf(db, dn); });
    };
    // The comparison covers the order too: jdoe stands before asmith, so the reports are not
    // sorted by name. The manager's name is again given in another case.
    EXPECT_EQ(reports("/O=Acme/OU=East/CN=Recipients/CN=Boss"),
              (std::vector<std::string>{kJdoe, kAsmith, bwong}));
    Change([&](Db& db) {
        WriteValues(db, GetObject(db, kJdoe), Standard(kAttrManager), {std::string(kAsmith)});
        // An empty list removes the attribute's values, which leaves bwong without a manager.
        // Together with the line above, boss loses two of three reports and asmith gains one.
        WriteValues(db, GetObject(db, bwong), Standard(kAttrManager), {});
    });
    EXPECT_EQ(reports(kBoss), (std::vector<std::string>{kAsmith}));
    EXPECT_EQ(reports(kAsmith), (std::vector<std::string>{kJdoe}));
}

TEST_F(DirectoryStore, DeletingAnObjectDropsTheLinksToIt) {
    // jdoe names boss as manager beforehand. After the deletion the attribute must be empty and
    // not hold the name of an object that is gone.
    Change([&](Db& db) { DeleteObject(db, GetObject(db, kBoss)); });
    auto manager = Change(
        [&](Db& db) { return ReadValues(db, GetObject(db, kJdoe), Standard(kAttrManager)); });
    EXPECT_TRUE(manager.empty());
}

TEST_F(DirectoryStore, OnlyLeavesAreDeleted) {
    // The container still has the site's mailboxes below it, so the deletion is refused and does
    // not cascade.
    EXPECT_EQ(Failure([](Db& db) { DeleteObject(db, GetObject(db, RecipientsDn(kEast))); }),
              kObjectHasChildren);
}

TEST_F(DirectoryStore, CustomAttributesAreNamedByTheirSiteSchemaEntries) {
    auto names = [&](const char* dn) {
        return Change([&](Db& db) { return CustomAttributeNamesAt(db, dn); });
    };
    // The list counts from 0 and the attributes from 1, so index 2 is custom attribute 3.
    EXPECT_EQ(names(kJdoe)[2], "Custom Attribute 3");
    DirectoryBuilder("Acme").RenameCustomAttribute("East", 3, "Cost Center");
    EXPECT_EQ(names(kJdoe)[2], "Cost Center");
    EXPECT_EQ(names(kJdoe)[3], "Custom Attribute 4");
    // Each site has its own schema entries.
    EXPECT_EQ(names("/o=Acme/ou=West/cn=Recipients")[2], "Custom Attribute 3");

    auto resolved = Change([&](Db& db) {
        DirectoryObject jdoe = GetObject(db, kJdoe);
        // The new name resolves in any letter case, while the default name stops resolving once
        // the site has renamed the attribute.
        return std::pair(ResolveAttribute(db, jdoe, "COST CENTER"),
                         ResolveAttribute(db, jdoe, "Custom Attribute 3"));
    });
    // Compares addresses: resolving must yield the one shared definition, not a copy of it.
    EXPECT_EQ(resolved.first, &CustomAttribute(3));
    EXPECT_EQ(resolved.second, nullptr);
}

TEST_F(DirectoryStore, ReadingListsComputedAttributesInSchemaOrder) {
    auto attributes = Change([&](Db& db) { return ReadAttributes(db, GetObject(db, kBoss)); });
    std::vector<std::string> names;
    for (const auto& attribute : attributes)
        names.push_back(attribute.name);
    // "Direct reports" appears although nobody wrote it on boss: it is computed from the objects
    // that name boss as manager, and takes its schema place among the stored attributes.
    EXPECT_EQ(names,
              (std::vector<std::string>{"Obj-Class", "Directory Name", "Obj-Dist-Name",
                                        "Display Name", "Given Name", "Surname", "Direct reports",
                                        "Assoc-NT-Account", "Home-MDB", "Home-Server"}));
    // Index 8 is Home-MDB in the list above, counting from 0.
    EXPECT_EQ(std::get<std::string>(attributes[8].values[0]),
              PrivateStoreDn(ServerDn(kEast, "EXSRV1")));
}

TEST_F(DirectoryStore, ChildrenAreListedByClassInCreationOrder) {
    auto servers = Change([&](Db& db) { return ListChildren(db, ServersDn(kEast), "computer"); });
    // Stops the test before the next line indexes a list that may be empty.
    ASSERT_EQ(servers.size(), 1u);
    EXPECT_EQ(servers[0].relativeName, "EXSRV1");
    // Only direct children count, so the sites come back without anything that lies below them.
    auto sites = Change([&](Db& db) { return ListChildren(db, "/o=Acme", kClassSite); });
    ASSERT_EQ(sites.size(), 2u);
    EXPECT_EQ(sites[0].relativeName, "East");
    EXPECT_EQ(sites[1].relativeName, "West");
}

}  // namespace
}  // namespace vl::directory
