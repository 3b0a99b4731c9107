/*
 * Checks how recipients are looked up, by distinguished name and by display-name prefix, and which
 * accounts may open a mailbox. Lookups go through Query, which only reads; tests that need more
 * than the fixture's objects first add them with a directory builder or write them through
 * World().
 */
#include "dapi_fixture.h"

#include "directory/recipients.h"

#include <tuple>

namespace vl::directory {
namespace {

using dapi::testing::kBoss;
using dapi::testing::kJdoe;

class Recipients : public dapi::testing::DapiTest {
protected:
    template <typename F>
    auto Query(F&& body) {
        return World().Read([&](Db& db) { return body(db); });
    }
    // The default limit lies well above the number of recipients in these tests, so a list is cut
    // short only where a test passes its own limit.
    std::vector<std::string> DisplayNames(std::string_view prefix, std::size_t limit = 100) {
        std::vector<std::string> names;
        for (const auto& r :
             Query([&](Db& db) { return FindRecipientsByDisplayName(db, prefix, limit); }))
            names.push_back(r.displayName);
        return names;
    }
};

TEST_F(Recipients, AreFoundByDnWithTheirAddress) {
    auto jdoe =
        Query([](Db& db) { return FindRecipient(db, "/o=ACME/ou=east/cn=Recipients/cn=JDOE"); });
    ASSERT_TRUE(jdoe);
    EXPECT_EQ(jdoe->dn, kJdoe);
    EXPECT_EQ(jdoe->displayName, "User jdoe");
    EXPECT_EQ(jdoe->alias, "jdoe");
    // A mailbox has the address type "EX" and its own distinguished name as address, in the stored
    // case and not that of the query.
    EXPECT_EQ(jdoe->addressType, "EX");
    EXPECT_EQ(jdoe->address, kJdoe);

    auto partner =
        Query([](Db& db) { return FindRecipient(db, "/o=Acme/ou=East/cn=Recipients/cn=partner"); });
    ASSERT_TRUE(partner);
    EXPECT_EQ(partner->objectClass, "Remote-Address");
    // A remote address carries its own type and address instead of its distinguished name.
    EXPECT_EQ(partner->addressType, "SMTP");
    EXPECT_EQ(partner->address, "info@partner.example");

    // Servers and containers are not recipients.
    EXPECT_FALSE(Query([](Db& db) {
        return FindRecipient(db, "/o=Acme/ou=East/cn=Configuration/cn=Servers/cn=EXSRV1");
    }));
}

TEST_F(Recipients, AListKeptWithoutAnAddressHasNeitherAddressNorType) {
    m_organization->Directory().DistributionList(
        {.site = "East", .alias = "all", .displayName = "All Staff", .memberDns = {kJdoe}});
    // Differs from the list above in having no e-mail address, which must empty both the type and
    // the address but leave the list a recipient.
    m_organization->Directory().DistributionList({.site = "East",
                                                  .alias = "quiet",
                                                  .displayName = "Quiet List",
                                                  .memberDns = {kJdoe},
                                                  .hasEmailAddress = false});
    for (const auto& [dn, addressType, address] :
         {std::tuple{"/o=Acme/ou=East/cn=Recipients/cn=all", "EX",
                     "/o=Acme/ou=East/cn=Recipients/cn=all"},
          std::tuple{"/o=Acme/ou=East/cn=Recipients/cn=quiet", "", ""}}) {
        auto list = Query([&](Db& db) { return FindRecipient(db, dn); });
        ASSERT_TRUE(list) << dn;
        EXPECT_EQ(list->objectClass, "Distribution-List");
        EXPECT_EQ(list->addressType, addressType) << dn;
        EXPECT_EQ(list->address, address) << dn;
    }
    // Listed by its name all the same.
    auto byName = Query([](Db& db) { return FindRecipientsByDisplayName(db, "Quiet", 10); });
    ASSERT_EQ(byName.size(), 1u);
    EXPECT_EQ(byName[0].address, "");
}

TEST_F(Recipients, DisplayNamePrefixesMatchWithoutRegardToCaseInNameOrder) {
    // Adds a name that begins with an accented letter, for the case and order checks below.
    DirectoryBuilder("Acme").Mailbox(
        {.site = "West", .alias = "elise", .displayName = "Élise Ünal", .server = "EXSRV2"});
    // The trailing space belongs to the prefix. The mailboxes come back sorted by display name,
    // not in the order they were created.
    EXPECT_EQ(DisplayNames("user "),
              (std::vector<std::string>{"User asmith", "User bwong", "User jdoe"}));
    EXPECT_EQ(DisplayNames("USER B"), (std::vector<std::string>{"User bwong"}));
    EXPECT_EQ(DisplayNames("élise"), (std::vector<std::string>{"Élise Ünal"}));
    // An empty prefix matches every name, and the limit keeps the first two in order. Élise Ünal
    // does not come between them, so É is not sorted as a plain E.
    EXPECT_EQ(DisplayNames("", 2), (std::vector<std::string>{"Barbara Boss", "Partner Inc"}));
    EXPECT_TRUE(DisplayNames("Userx").empty());
    // Barbara Boss, Partner Inc, the three users and the mailbox added above make six.
    EXPECT_EQ(Query([](Db& db) { return ListRecipients(db); }).size(), 6u);
}

TEST_F(Recipients, EqualDisplayNamesAreAllFound) {
    // The two names are equal once case is ignored, so a lookup that kept one entry per name would
    // lose one of them.
    DirectoryBuilder("Acme")
        .Mailbox({.site = "West", .alias = "js1", .displayName = "John Smith"})
        .Mailbox({.site = "West", .alias = "js2", .displayName = "john smith"});
    auto found = Query([](Db& db) { return FindRecipientsByDisplayName(db, "John Smith", 10); });
    ASSERT_EQ(found.size(), 2u);
    EXPECT_EQ(found[0].alias, "js1");
    EXPECT_EQ(found[1].alias, "js2");
}

TEST_F(Recipients, MailboxesOpenForTheirAccountAndTheirObjectUsers) {
    auto objectUsers = *FindStandardAttribute(kAttrObjectUsers);
    World().Write([&](Db& db) {
        // Makes helper an object user of jdoe's mailbox, which gives a second way in besides the
        // mailbox's own account.
        WriteValues(db, GetObject(db, kJdoe), objectUsers,
                    {std::string("ACME\\ExchSvc"), std::string("ACME\\helper")});
    });
    struct Case {
        const char* dn;
        const char* account;
        bool opens;
    };
    // Accounts compare without regard to case. Being jdoe's manager does not let boss in, nor does
    // the reverse hold. A recipient that is no mailbox and a name that does not exist both give
    // false, not an error.
    const Case cases[] = {
        {kJdoe, "ACME\\jdoe", true},
        {kJdoe, "acme\\JDOE", true},
        {kJdoe, "ACME\\helper", true},
        {kJdoe, "ACME\\boss", false},
        {kBoss, "ACME\\jdoe", false},
        {"/o=Acme/ou=East/cn=Recipients/cn=partner", "ACME\\jdoe", false},
        {"/o=Acme/ou=East/cn=Recipients/cn=nobody", "ACME\\jdoe", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Query([&](Db& db) { return MayOpenMailbox(db, c.dn, c.account); }), c.opens)
            << c.dn << " " << c.account;
    // The search from the account's side finds the mailbox in its stored spelling, again whatever
    // the case of the account.
    EXPECT_EQ(Query([](Db& db) { return MailboxesOfAccount(db, "acme\\jdoe"); }),
              (std::vector<std::string>{kJdoe}));
}

}  // namespace
}  // namespace vl::directory
