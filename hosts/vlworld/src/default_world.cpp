/*
 * Builds the demo organization in a given folder, in an order that later steps lean on. One
 * builder first makes the domain, sites, machines and accounts, then the mailboxes that refer to
 * them by name, and finally a mail profile on each user workstation. The same site names, server
 * names and aliases recur as plain strings in these steps, so a renamed one has to be changed
 * wherever it appears. A profile that can't be made ends the build with an exception.
 */
#include "default_world.h"

#include <mapi/profiles.h>
#include <organization/organization_builder.h>
#include <world/identity.h>

#include <stdexcept>

namespace vl::vlworld {

void BuildDefaultWorld(const std::filesystem::path& folder) {
    using world::Platform;
    organization::OrganizationBuilder acme(folder, "Acme");
    acme.World().Domain("ACME");
    // The second argument of each Server call below names one of these sites, and the mailboxes
    // use the same site and server pairs: East with EXSRV1, West with EXSRV2.
    acme.Site("East").Site("West");
    acme.Server("EXSRV1", "East").Server("EXSRV2", "West");
    acme.AdminWorkstation("ADMIN1", "EXSRV1");
    acme.Workstation("WKS1").Workstation("WKS95", Platform::Win95);
    // The default world's passwords are world data, known to whoever drives the demo.
    acme.Account({"Administrator", "admin", "Administrator"})
        .Account({"ExchSvc", "service", "Exchange Service Account"})
        .Account({"jdoe", "jdoe", "John Doe"})
        .Account({"asmith", "asmith", "Alice Smith"})
        .Account({"bwong", "bwong", "Bob Wong"})
        .Account({"cmeyer", "cmeyer", "Carla Meyer"});
    // Default accounts are written as domain and account, so each must match the domain "ACME" and
    // an account added above. Both servers share the one service account.
    for (const char* server : {"EXSRV1", "EXSRV2"})
        acme.World().DefaultAccount(server, "ACME\\ExchSvc");
    acme.World().DefaultAccount("ADMIN1", "ACME\\Administrator");
    acme.World().DefaultAccount("WKS1", "ACME\\jdoe");
    // The two user workstations get different default users, John on WKS1 and Alice on WKS95. Both
    // have a profile on either machine, made at the end.
    acme.World().DefaultAccount("WKS95", "ACME\\asmith");
    acme.World().DefaultMachine("ADMIN1");

    // Managers come before their reports: a manager must exist when a report names it.
    std::string carla = acme.RecipientDn("East", "cmeyer");
    // Both names are asked for before any mailbox exists, so they come from site and alias alone.
    // The mailboxes below must keep exactly these sites and aliases, or the manager references
    // would point elsewhere.
    std::string alice = acme.RecipientDn("East", "asmith");
    // Carla heads the reporting line and has no managerDn, so her mailbox can come first.
    acme.Mailbox({.site = "East",
                  .alias = "cmeyer",
                  .displayName = "Carla Meyer",
                  .givenName = "Carla",
                  .surname = "Meyer",
                  .server = "EXSRV1",
                  .ntAccount = "ACME\\cmeyer",
                  .attributes = {{"Title", "Director"},
                                 {"Company", "Acme"},
                                 {"Department", "Operations"},
                                 {"Phone number", "555-0100"},
                                 {"City", "Boston"}}});
    // Alice reports to Carla and is John's manager, so her mailbox has to stand between theirs.
    acme.Mailbox({.site = "East",
                  .alias = "asmith",
                  .displayName = "Alice Smith",
                  .givenName = "Alice",
                  .surname = "Smith",
                  .server = "EXSRV1",
                  .ntAccount = "ACME\\asmith",
                  .managerDn = carla,
                  .attributes = {{"Title", "Team Lead"},
                                 {"Company", "Acme"},
                                 {"Department", "Operations"},
                                 {"Phone number", "555-0110"},
                                 {"Mobile number", "555-0111"},
                                 {"City", "Boston"}},
                  .customAttributes = {"Badge 1042"}});
    // John ends the longest chain, John to Alice to Carla, and has the fullest set of attributes
    // plus two custom ones.
    acme.Mailbox({.site = "East",
                  .alias = "jdoe",
                  .displayName = "John Doe",
                  .givenName = "John",
                  .surname = "Doe",
                  .server = "EXSRV1",
                  .ntAccount = "ACME\\jdoe",
                  .managerDn = alice,
                  .attributes = {{"Title", "Engineer"},
                                 {"Company", "Acme"},
                                 {"Department", "Operations"},
                                 {"Office", "B 2.14"},
                                 {"Phone number", "555-0123"},
                                 {"Home phone number", "555-0199"},
                                 {"Address", "12 Harbor Street"},
                                 {"City", "Boston"},
                                 {"State", "MA"},
                                 {"Postal code", "02110"},
                                 {"Country", "US"}},
                  .customAttributes = {"Badge 2077", "Shift A"}});
    // Bob sits in West on EXSRV2 but reports to Carla in East, which gives the world a manager
    // reference across sites.
    acme.Mailbox({.site = "West",
                  .alias = "bwong",
                  .displayName = "Bob Wong",
                  .givenName = "Bob",
                  .surname = "Wong",
                  .server = "EXSRV2",
                  .ntAccount = "ACME\\bwong",
                  .managerDn = carla,
                  .attributes = {{"Title", "Analyst"},
                                 {"Company", "Acme"},
                                 {"Department", "Finance"},
                                 {"Phone number", "555-0200"},
                                 {"City", "Seattle"}}});
    // Members left out of the braces keep their defaults; this mailbox has no given name, surname,
    // manager or attributes. It is also absent from the profile list below.
    acme.Mailbox({.site = "East",
                  .alias = "Administrator",
                  .displayName = "Administrator",
                  .server = "EXSRV1",
                  .ntAccount = "ACME\\Administrator"});
    // A recipient without server or account: only an outside address, written with its address
    // type in front of the colon.
    acme.CustomRecipient({.site = "East",
                          .alias = "partner",
                          .displayName = "Partner Desk",
                          .emailAddress = "SMTP:desk@partner.example"});

    // Every mail user has a profile of his own on both user workstations, so the mail client
    // logs on as whichever of them it is run as there.
    struct MailUser {
        const char* alias;
        const char* site;
        const char* server;
    };
    // Four users on two workstations make eight profiles. Each row must repeat the site, alias and
    // server of a mailbox above, since the profile is made from those three.
    for (const MailUser& user :
         {MailUser{"jdoe", "East", "EXSRV1"}, MailUser{"asmith", "East", "EXSRV1"},
          MailUser{"cmeyer", "East", "EXSRV1"}, MailUser{"bwong", "West", "EXSRV2"}}) {
        for (const char* workstation : {"WKS1", "WKS95"}) {
            // Lives for one pass of the inner loop, so each profile is made as that user on that
            // machine. It has to be declared before CreateMailboxProfile, which is told neither
            // machine nor account.
            world::ScopedIdentity as(workstation, std::string("ACME\\") + user.alias);
            if (FAILED(mapi::CreateMailboxProfile(
                    kMailProfile, acme.RecipientDn(user.site, user.alias), user.server)))
                throw std::runtime_error(std::string("The mail profile of ") + user.alias +
                                         " could not be made on " + workstation + ".");
        }
    }
}

}  // namespace vl::vlworld
